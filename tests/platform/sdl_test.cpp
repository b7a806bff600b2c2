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

#if BR2_HAVE_SDL
#include <SDL.h>
#endif

#if BR2_HAVE_SDL
namespace {

// A frame is two samples, so a request for 1024 frames has to fill 2048 values.
void Silence(void*, int16_t* out, int frames) {
  for (int i = 0; i < frames * 2; ++i) out[i] = 0;
}

}  // namespace
#endif

// The steps build on each other: each goes on with the window, mode and cursor state that the one
// before it left, so their order matters.
TEST(SdlDummy, WindowModePresentAudioAndBoxFallback) {
#if !BR2_HAVE_SDL
  GTEST_SKIP() << "built without SDL";
#else
  if (!std::getenv("BR2_TEST_SDL_DUMMY")) GTEST_SKIP() << "run by the SDL dummy-driver test";
  char dir[] = "/tmp/br2sdlXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string audioFile = std::string(dir) + "/audio.raw";
  // The driver variables have to be in place before plat_Init, since SDL looks at them when it
  // starts a driver. The disk audio driver writes its samples to the named file, so no sound
  // device is needed.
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
  // The last argument is the row length in bytes. A row of the buffer is 1028 pixels or 4112
  // bytes, which equals 1024 * 4 + 16; code that worked out the row length from the width alone
  // would drift by 16 bytes a row.
  plat_Present(big.data(), 1024, 768, 1024 * 4 + 16);
  EXPECT_EQ(plat_SetDisplayMode(640, 480, false), 0);
  PlatRect r;
  plat_GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 640);  // back to its client size
  EXPECT_EQ(r.bottom - r.top, 480);
  // Moving the window to the rectangle it has just reported must not change its size, so both
  // calls have to measure the window in the same way.
  plat_MoveWindow(r);
  PlatRect again;
  plat_GetWindowRect(&again);
  EXPECT_EQ(again.right - again.left, 640);
  EXPECT_EQ(again.bottom - again.top, 480);

  // The result is a running count, not the former state: hiding takes it from 0 to -1 and showing
  // brings it back to 0.
  EXPECT_EQ(plat_ShowCursor(false), -1);
  EXPECT_EQ(plat_ShowCursor(true), 0);

  plat_HeadlessClearBoxes();
  testing::internal::CaptureStderr();
  // No box can be shown here, so the text goes to stderr and to the list of recorded boxes, and
  // the caller gets IDYES without anyone answering.
  EXPECT_EQ(plat_MessageBox("SysMgr", "Cannot show this", MB_YESNO), IDYES);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SysMgr: Cannot show this\n"), std::string::npos);
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "SysMgr: Cannot show this");

  // A device that does not open does not fail the test; the lock calls are tried only between a
  // successful open and the close.
  if (plat_AudioOpen(22050, 1024, Silence, nullptr)) {
    plat_AudioLock();
    plat_AudioUnlock();
    plat_AudioClose();
  }

  PlatMsg m;
  // Empties the queue first, or plat_GetMessage below could return a message about the window
  // instead of the posted one.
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

TEST(SdlFallback, NoDisplayMeansHeadless) {
  if (std::getenv("BR2_TEST_SDL_DUMMY")) GTEST_SKIP() << "dummy-driver run";
  const char* display = std::getenv("DISPLAY");
  // A copy is needed because the pointer from getenv may no longer be valid once the environment
  // has been changed.
  const std::string savedDisplay = display ? display : "";
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);  // x11 without a display cannot start
  setenv("BR2_PLATFORM", "sdl", 1);
  plat_Shutdown();
  testing::internal::CaptureStderr();
  const PlatBackend b = plat_Init();
  const std::string err = testing::internal::GetCapturedStderr();
  // The results are already stored, so the environment can be put back before the checks for the
  // tests that follow.
  plat_Shutdown();
  unsetenv("SDL_VIDEODRIVER");
  setenv("BR2_PLATFORM", "headless", 1);
  if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
  EXPECT_EQ(b, PLAT_HEADLESS);
#if BR2_HAVE_SDL
  // Without SDL the fall back to headless is still checked, but this message is not asked for.
  EXPECT_NE(err.find("no display available: running headless"), std::string::npos) << err;
#endif
}

TEST(SdlDummy, EventsBecomeWindowMessages) {
#if !BR2_HAVE_SDL
  GTEST_SKIP() << "built without SDL";
#else
  if (!std::getenv("BR2_TEST_SDL_DUMMY")) GTEST_SKIP() << "run by the SDL dummy-driver test";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("BR2_PLATFORM", "sdl", 1);
  plat_Shutdown();
  ASSERT_EQ(plat_Init(), PLAT_SDL);
  ASSERT_TRUE(plat_CreateWindow("events", 0, 0, 640, 480));
  PlatMsg m;
  // Drops the messages from creating the window, so that what is collected later comes from the
  // pushed events alone.
  while (plat_PeekMessage(&m, true)) {
  }
  auto key = [](Uint32 type, SDL_Scancode sc, Uint16 mod, Uint8 repeat) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    // SDL copies the event into its own queue, so the local variable may go out of scope.
    SDL_PushEvent(&e);
  };
  auto text = [](const char* t) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    SDL_PushEvent(&e);
  };
  key(SDL_KEYDOWN, SDL_SCANCODE_KP_5, KMOD_NUM, 0);
  text("5");  // the character already sent for the numpad key
  key(SDL_KEYUP, SDL_SCANCODE_KP_5, KMOD_NUM, 0);
  key(SDL_KEYDOWN, SDL_SCANCODE_E, 0, 0);
  // The bytes C3 A9 decode to 0xE9, which fits in one byte and becomes a WM_CHAR. E2 82 AC decode
  // to 0x20AC, which does not fit, so no message comes of it.
  text("\xC3\xA9\xE2\x82\xAC");  // e acute (Latin-1) and the euro sign (dropped)
  key(SDL_KEYDOWN, SDL_SCANCODE_E, 0, 1);
  // No text event follows for Backspace; its WM_CHAR with 8 has to come from the key press itself.
  key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, 0, 0);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 12;
  e.button.y = 34;
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  // Only the window event code changes; the type set for the focus event is still in place.
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);

  std::vector<PlatMsg> got;
  while (plat_PeekMessage(&m, true)) got.push_back(m);
  struct Want {
    uint32_t message;
    uintptr_t wParam;
  };
  // One wheel step down is -120, stored as 0xFF88 in the high half, and MK_RBUTTON is joined to it
  // because the right button was never released. The 11 pushed events make 13 messages: numpad 5,
  // Backspace and the focus loss give two each, and the "5" text gives none.
  const Want want[] = {
      {WM_KEYDOWN, VK_NUMPAD5}, {WM_CHAR, '5'},          {WM_KEYUP, VK_NUMPAD5},
      {WM_KEYDOWN, 'E'},        {WM_CHAR, 0xE9},         {WM_KEYDOWN, 'E'},
      {WM_KEYDOWN, VK_BACK},    {WM_CHAR, 8},            {WM_RBUTTONDOWN, MK_RBUTTON},
      {WM_MOUSEWHEEL, (static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16) | MK_RBUTTON},
      {WM_ACTIVATEAPP, 0},      {WM_KILLFOCUS, 0},       {WM_CLOSE, 0},
  };
  // The sizes must agree before the loop, which uses the length of one list to index the other.
  ASSERT_EQ(got.size(), sizeof want / sizeof want[0]);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, want[i].message) << i;
    EXPECT_EQ(got[i].wParam, want[i].wParam) << i;
  }
  EXPECT_EQ(static_cast<uint32_t>(got[2].lParam) & KF_UP_BIT, KF_UP_BIT);
  EXPECT_EQ(static_cast<uint32_t>(got[5].lParam) & KF_REPEAT_BIT, KF_REPEAT_BIT);
  // The position is packed with x in the low half and y in the high half.
  EXPECT_EQ(got[8].lParam, (34 << 16) | 12);
  plat_Shutdown();
#endif
}
