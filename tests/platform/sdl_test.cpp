// The SDL back end under SDL's dummy video driver (and the disk audio
// driver): run by its own CTest with BR2_TEST_SDL_DUMMY set; skipped
// otherwise and in builds without SDL.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/plat.h"

namespace {

void Silence(void*, int16_t* out, int frames) {
  for (int i = 0; i < frames * 2; ++i) out[i] = 0;
}

}  // namespace

TEST(SdlDummy, WindowModePresentAudioAndBoxFallback) {
#if !BR2_HAVE_SDL
  GTEST_SKIP() << "built without SDL";
#else
  if (!std::getenv("BR2_TEST_SDL_DUMMY")) GTEST_SKIP() << "run by the SDL dummy-driver test";
  char dir[] = "/tmp/br2sdlXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string audioFile = std::string(dir) + "/audio.raw";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
  setenv("BR2_PLATFORM", "sdl", 1);
  plat_Shutdown();
  ASSERT_EQ(plat_Init(), PLAT_SDL);

  ASSERT_TRUE(plat_CreateWindow("Brisalt 2", 100, 100, 640, 480));
  EXPECT_TRUE(plat_WindowExists());
  EXPECT_STREQ(plat_GetWindowTitle(), "Brisalt 2");
  int w = 0, h = 0;
  plat_GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  PlatMode modes[64];
  const int n = plat_EnumDisplayModes(modes, 64);
  EXPECT_GE(n, 7);

  EXPECT_EQ(plat_SetDisplayMode(800, 600, false), 0);
  EXPECT_FALSE(plat_IsFullscreen());
  plat_GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);  // the picture is stretched into the window
  std::vector<uint32_t> frame(800 * 600, 0x00336699);
  plat_Present(frame.data(), 800, 600, 800 * 4);
  EXPECT_EQ(plat_SetDisplayMode(1024, 768, true), 0);
  EXPECT_TRUE(plat_IsFullscreen());
  std::vector<uint32_t> big((1024 + 4) * 768, 0x00FF0000);  // 16 bytes of padding a row
  plat_Present(big.data(), 1024, 768, 1024 * 4 + 16);
  EXPECT_EQ(plat_SetDisplayMode(640, 480, false), 0);

  EXPECT_EQ(plat_ShowCursor(false), -1);
  EXPECT_EQ(plat_ShowCursor(true), 0);

  plat_HeadlessClearBoxes();
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat_MessageBox("SysMgr", "Cannot show this", MB_YESNO), IDYES);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SysMgr: Cannot show this\n"), std::string::npos);
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "SysMgr: Cannot show this");

  if (plat_AudioOpen(22050, 1024, Silence, nullptr)) {
    plat_AudioLock();
    plat_AudioUnlock();
    plat_AudioClose();
  }

  PlatMsg m;
  while (plat_PeekMessage(&m, true)) {
  }
  plat_PostMessage(WM_USER, 7, 0);
  ASSERT_TRUE(plat_GetMessage(&m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_USER));

  plat_DestroyWindow();
  EXPECT_FALSE(plat_WindowExists());
  plat_Shutdown();
  std::filesystem::remove_all(dir);
#endif
}
