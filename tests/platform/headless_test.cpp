/*
 * Checks the headless platform, where what would reach a screen, speaker or user is recorded for
 * the test to read back. Message boxes answer themselves, presented frames are kept in memory or
 * written as images, and audio is produced when the test pulls it. The last two tests set
 * environment variables and then restart the platform, because those settings have to be in place
 * before plat_Init.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plat.h"
#include "tests/platform/helpers.h"

using BoxTest = HeadlessTest;
using FrameTest = HeadlessTest;
using CursorTest = HeadlessTest;
using AudioTest = HeadlessTest;
using DisplayTest = HeadlessTest;

TEST_F(BoxTest, BoxesAreRecordedWrittenToStderrAndAnswerTheDefault) {
  struct Case {
    uint32_t style;
    int answer;
  };
  // The expected answer is the affirmative button, OK or Yes, whatever icon is added to the style.
  const Case cases[] = {{MB_OK, IDOK},
                        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
                        {MB_YESNO, IDYES},
                        {MB_YESNOCANCEL | MB_ICONWARNING, IDYES}};
  testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(plat_MessageBox("Cap", "Text", c.style), c.answer);
  EXPECT_EQ(plat_MessageBox("Brisalt", "Line one\n\nLine two", MB_OK | MB_ICONERROR), IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cap: Text\n"), std::string::npos);
  // Each line break becomes one space, so the empty line gives two spaces and every box stays on a
  // single line.
  EXPECT_NE(err.find("Brisalt: Line one  Line two\n"), std::string::npos);
  // Four boxes from the table and one more, so the valid indexes run from 0 to 4.
  ASSERT_EQ(plat_HeadlessBoxCount(), 5);
  EXPECT_STREQ(plat_HeadlessBox(0), "Cap: Text");
  EXPECT_STREQ(plat_HeadlessBox(4), "Brisalt: Line one  Line two");
  EXPECT_EQ(plat_HeadlessBox(5), nullptr);
  EXPECT_EQ(plat_HeadlessBox(-1), nullptr);
  plat_HeadlessClearBoxes();
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
}

TEST_F(CursorTest, ShowAndHideCountLikeTheDesktop) {
  // The count starts at 0 and each call returns its new value. Two hides therefore need two shows
  // to get back to 0.
  EXPECT_EQ(plat_ShowCursor(false), -1);
  EXPECT_EQ(plat_ShowCursor(false), -2);
  EXPECT_EQ(plat_ShowCursor(true), -1);
  EXPECT_EQ(plat_ShowCursor(true), 0);
  EXPECT_EQ(plat_ShowCursor(true), 1);
  EXPECT_EQ(plat_ShowCursor(false), 0);
}

TEST_F(FrameTest, PresentKeepsTheLastFrameWithoutPadding) {
  EXPECT_EQ(plat_HeadlessLastFrame(nullptr, nullptr), nullptr);
  // A row is 3 * 4 = 12 bytes of pixels in a pitch of 20, or 5 array elements.
  const int w = 3, h = 2, pitch = 20;  // 8 bytes of padding per row
  std::vector<uint32_t> buf(pitch / 4 * h, 0xDEADBEEF);
  // Row 1 starts at 16, so a frame kept without padding reads 0, 1, 2, 16, 17, 18. A wrong row
  // step would bring in 0xDEADBEEF.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) buf[static_cast<size_t>(y * pitch / 4 + x)] = static_cast<uint32_t>(y * 16 + x);
  plat_Present(buf.data(), w, h, pitch);
  plat_Present(buf.data(), w, h, pitch);
  EXPECT_EQ(plat_HeadlessFrameCount(), 2);
  int fw = 0, fh = 0;
  const uint32_t* f = plat_HeadlessLastFrame(&fw, &fh);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fw, 3);
  ASSERT_EQ(fh, 2);
  EXPECT_EQ(std::vector<uint32_t>(f, f + 6), (std::vector<uint32_t>{0, 1, 2, 16, 17, 18}));
  // A row needs 12 bytes, so 8 is too short and the frame count stays at 2.
  plat_Present(buf.data(), w, h, 8);  // pitch shorter than a row: refused
  EXPECT_EQ(plat_HeadlessFrameCount(), 2);
}

TEST_F(DisplayTest, ModesAndModeSetting) {
  PlatMode modes[16];
  const int n = plat_EnumDisplayModes(modes, 16);
  ASSERT_EQ(n, 7);
  EXPECT_EQ(modes[0].width, 320);
  EXPECT_EQ(modes[6].width, 1280);
  EXPECT_EQ(modes[6].height, 960);
  EXPECT_EQ(modes[3].bpp, 32);
  // The array size limits the answer to 2, although 7 modes exist.
  EXPECT_EQ(plat_EnumDisplayModes(modes, 2), 2);
  ASSERT_TRUE(plat_CreateWindow("w", 0, 0, 640, 480));
  EXPECT_EQ(plat_SetDisplayMode(1024, 768, true), 0);
  EXPECT_TRUE(plat_IsFullscreen());
  int w = 0, h = 0;
  plat_GetClientSize(&w, &h);
  EXPECT_EQ(w, 1024);
  // A refused mode changes nothing: the window is still fullscreen afterwards.
  EXPECT_EQ(plat_SetDisplayMode(1000, 700, true), -1);  // not a display mode
  EXPECT_TRUE(plat_IsFullscreen());
  EXPECT_EQ(plat_SetDisplayMode(800, 600, false), 0);  // any size in a window
  EXPECT_FALSE(plat_IsFullscreen());
  plat_GetClientSize(&w, &h);
  // Neither the fullscreen 1024 nor the requested 800 x 600 replaces the size given to
  // plat_CreateWindow.
  EXPECT_EQ(w, 640);  // the window keeps its client size
  EXPECT_EQ(h, 480);
  EXPECT_EQ(plat_SetDisplayMode(0, 480, false), -1);
  PlatRect r;
  plat_GetWindowRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 640);
  plat_MoveWindow({100, 50, 740, 530});
  // The width of this rectangle doesn't fit in 32 signed bits. The rectangle from the line before
  // must survive.
  plat_MoveWindow({INT32_MIN, 0, INT32_MAX, 10});  // absurd: ignored
  plat_GetWindowRect(&r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 740);
  EXPECT_EQ(r.bottom, 530);
  int dw = 0, dh = 0;
  plat_GetDesktopSize(&dw, &dh);
  EXPECT_EQ(dw, 1920);
  EXPECT_EQ(dh, 1080);
}

namespace {
// Fills two samples per frame with their own index, so 8 frames end in the value 15. The user
// pointer counts the calls.
void Ramp(void* user, int16_t* out, int frames) {
  int* calls = static_cast<int*>(user);
  ++*calls;
  for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(i);
}
}  // namespace

TEST_F(AudioTest, NullSinkRunsTheCallbackWhenPulled) {
  int calls = 0;
  int16_t buf[16] = {};
  EXPECT_EQ(plat_HeadlessAudioPull(buf, 8), 0);  // nothing open
  ASSERT_TRUE(plat_AudioOpen(22050, 512, Ramp, &calls));
  EXPECT_TRUE(plat_AudioIsOpen());
  EXPECT_EQ(plat_HeadlessAudioPull(buf, 8), 8);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(buf[15], 15);
  plat_AudioPause(true);
  // A paused pull still delivers 8 frames but skips the callback. The buffer held 15 at its end,
  // so the 0 below was written by this pull.
  EXPECT_EQ(plat_HeadlessAudioPull(buf, 8), 8);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(buf[15], 0);  // silence while paused
  plat_AudioPause(false);
  plat_AudioLock();
  plat_AudioUnlock();
  plat_AudioClose();
  EXPECT_FALSE(plat_AudioIsOpen());
  EXPECT_FALSE(plat_AudioOpen(22050, 512, nullptr, nullptr));
}

TEST(FrameCapture, WritesEveryNthFrameAsPpm) {
  char dir[] = "/tmp/br2capXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Ends any earlier session so that plat_Init starts again with the variables set below.
  plat_Shutdown();
  setenv("BR2_PLATFORM", "headless", 1);
  setenv("BR2_CAPTURE_DIR", dir, 1);
  setenv("BR2_CAPTURE_EVERY", "2", 1);
  ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
  const uint32_t px[2] = {0x00102030, 0x00FFFFFF};
  // With an interval of 2, frames 0 and 2 of the three are written. File names carry the frame
  // number, so frame000001 is absent.
  for (int i = 0; i < 3; ++i) plat_Present(px, 2, 1, 8);
  unsetenv("BR2_CAPTURE_DIR");
  unsetenv("BR2_CAPTURE_EVERY");
  plat_Shutdown();
  const std::string f0 = std::string(dir) + "/frame000000.ppm";
  const std::string f1 = std::string(dir) + "/frame000001.ppm";
  const std::string f2 = std::string(dir) + "/frame000002.ppm";
  std::ifstream in(f0, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header takes 11 bytes and two pixels take 6, making 17. 0x00102030 is stored as 10 20 30,
  // red first, and the top byte is dropped.
  EXPECT_EQ(data, std::string("P6\n2 1\n255\n\x10\x20\x30\xFF\xFF\xFF", 17));
  EXPECT_NE(access(f1.c_str(), F_OK), 0);
  EXPECT_EQ(access(f2.c_str(), F_OK), 0);
  unlink(f0.c_str());
  unlink(f2.c_str());
  rmdir(dir);
}

TEST(FrameTime, EachPresentTakesTheFrameTimeOnTheVirtualClock) {
  struct Case {
    const char* value;
    uint32_t msPerFrame;
  };
  // Whole numbers from 1 to 1000 count; 1001, a negative value or a word leaves the clock standing
  // still during a present.
  const Case cases[] = {{"48", 48}, {"1", 1}, {"1000", 1000}, {"0", 0}, {"1001", 0}, {"-16", 0}, {"fast", 0}};
  const uint32_t px[1] = {0};
  for (const Case& c : cases) {
    plat_Shutdown();
    setenv("BR2_PLATFORM", "headless", 1);
    setenv("BR2_FRAME_MS", c.value, 1);
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS) << c.value;
    const uint32_t t0 = plat_GetTickCount();
    for (int i = 0; i < 3; ++i) plat_Present(px, 1, 1, 4);
    // Three presents at 48 must move the clock by 144.
    EXPECT_EQ(plat_GetTickCount() - t0, 3 * c.msPerFrame) << c.value;
  }
  unsetenv("BR2_FRAME_MS");
  plat_Shutdown();
}
