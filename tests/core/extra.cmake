# The committed archive and string-table fixtures must be what their script
# writes: rerun it into a temporary folder and compare.
if(EXISTS /usr/bin/python3)
  add_test(NAME core_fixtures_match_script
           COMMAND /bin/sh -c "d=$(mktemp -d) && /usr/bin/python3 '${CMAKE_CURRENT_LIST_DIR}/fixtures/make_fixtures.py' \"$d\" && diff -r -x make_fixtures.py -x __pycache__ '${CMAKE_CURRENT_LIST_DIR}/fixtures' \"$d\"; r=$?; rm -rf \"$d\"; exit $r")
  set_tests_properties(core_fixtures_match_script PROPERTIES LABELS core)
endif()
