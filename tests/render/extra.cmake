# The render tests use pixman's ADD operator as the oracle of the additive
# span routines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(test_render PRIVATE PkgConfig::PIXMAN)
