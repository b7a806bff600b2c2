# The kit's "br2.mnu", read on its own by a Python script.
if(EXISTS /usr/bin/python3 AND TARGET br2kit)
  add_test(NAME kit_mnu_python_check
           COMMAND /bin/sh -c "d=$(mktemp -d) && '$<TARGET_FILE:br2kit>' mnu \"$d/br2.mnu\" && /usr/bin/python3 '${CMAKE_CURRENT_LIST_DIR}/mnu_check.py' \"$d/br2.mnu\" '${CMAKE_SOURCE_DIR}/frontend/mnu_callbacks.cpp'; r=$?; rm -rf \"$d\"; exit $r")
  set_tests_properties(kit_mnu_python_check PROPERTIES LABELS kit)
endif()
