# The platform layer's own tests check the SDL back end against SDL itself.
if(BR2_SDL)
  target_link_libraries(test_platform PRIVATE SDL2::SDL2)
endif()

# The SDL back end under SDL's dummy video and disk audio drivers.
if(BR2_SDL)
  add_test(NAME platform_sdl_dummy
           COMMAND test_platform --gtest_filter=SdlDummy.*)
  set_tests_properties(platform_sdl_dummy PROPERTIES LABELS platform
                       ENVIRONMENT "BR2_TEST_SDL_DUMMY=1;BR2_PLATFORM=sdl;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=disk")
endif()
