# JPEG fixtures: djpeg re-decodes them and must still give the committed
# reference pictures that test_gfx2d compares our decoder with.
if(EXISTS /usr/bin/djpeg)
  add_test(NAME jpg_fixtures_djpeg
           COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/tests/gfx2d/fixtures/jpg/check.sh)
  set_tests_properties(jpg_fixtures_djpeg PROPERTIES LABELS gfx2d)
endif()
