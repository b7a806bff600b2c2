# The driver on the real SDL back end, with SDL's dummy video and disk audio
# drivers (the test makes its own temporary folder for the audio file).
if(BR2_SDL)
  add_test(NAME audio_sdl_disk
           COMMAND test_audio --gtest_filter=SndSdlDisk.*)
  set_tests_properties(audio_sdl_disk PROPERTIES LABELS audio
                       ENVIRONMENT "BR2_TEST_SND_SDL_DISK=1;BR2_PLATFORM=sdl;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=disk")
endif()

# The headless sink played by the clock into a capture file.
add_test(NAME audio_capture COMMAND test_audio --gtest_filter=SndCapture.*)
set_tests_properties(audio_capture PROPERTIES LABELS audio
                     ENVIRONMENT "BR2_TEST_SND_CAPTURE=1;BR2_PLATFORM=headless;BR2_AUDIO_CAPTURE=${CMAKE_BINARY_DIR}/audio_capture.wav")
