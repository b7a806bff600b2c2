// The main menu: the sample menu "Main" run by the menu system, headless
// from the start-up over a kit-built folder. The program starts on
// ChooseSoldier; each script first clicks its main-menu button.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "gfx2d/vblit.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_menus.h"
#include "core/math.h"
#include "world/terrain.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BR2_PLATFORM", "headless", 1);
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    util_ErrorLogEnable(0);
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir_ = tmp_.path();
  }
  void TearDown() override {
    terr_Free();
    terr_SetFatalHook(nullptr);
    VBLIT_SETPRESENTHOOK(nullptr);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    tmp_.remove();
  }

  // Writes the sample, runs the program with the script and keeps the last frame.
  void run(const KitSampleOptions& o, const char* script, const char* cmdLine = "br2", int exitCode = 0,
           const std::string& looseMnu = "") {
    std::string error;
    ASSERT_TRUE(kit_WriteSample(dir_.string(), o, &error)) << error;
    if (!looseMnu.empty()) {
      FILE* f = std::fopen((dir_ / "br2.mnu").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(looseMnu.data(), 1, looseMnu.size(), f), looseMnu.size());
      std::fclose(f);
    }
    ASSERT_TRUE(plat_HeadlessLoadScript(script)) << plat_HeadlessScriptError();
    EXPECT_EQ(sys_WinMain(cmdLine, app_Configure, app_Main), exitCode);
    int w = 0, h = 0;
    const uint32_t* f = plat_HeadlessLastFrame(&w, &h);
    if (exitCode != 0) return;  // a failed start may present nothing
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    frame_.assign(f, f + size_t(w) * size_t(h));
  }

  uint32_t at(int x, int y) const { return frame_[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; }


  int boxCount(const std::string& prefix) const {
    int n = 0;
    for (int i = 0; i < plat_HeadlessBoxCount(); i++) n += std::string(plat_HeadlessBox(i)).rfind(prefix, 0) == 0;
    return n;
  }

  TestDir tmp_{"br2_screen_"};
  fs::path dir_;
  std::vector<uint32_t> frame_;
};

// The sample's first main-menu button and where a script points at it: the
// pointer's client position is the cursor's top-left, the hit point lies
// 12, 12 further.
const KitMnuButton& quickButton() { return *kit_SampleMnuButton("but_mm_qmb"); }

std::string pointAt(int ms, const char* what, int x, int y) {
  return std::to_string(ms) + " mouse " + what + " " + std::to_string(x - 12) + " " + std::to_string(y - 12) + "\n";
}

// Leaves ChooseSoldier for the main menu; the main menu is in by 700 ms.
std::string toMain() {
  const KitMnuButton& b = *kit_SampleMnuButton("but_cs_mmtxt");
  return pointAt(250, "move", b.x + 20, b.y + 8) + pointAt(300, "down left", b.x + 20, b.y + 8) +
         pointAt(320, "up left", b.x + 20, b.y + 8);
}

// Close to the colour: the backgrounds are JPEG pictures.
bool near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 6) return false;
  return true;
}

TEST_F(ScreenTest, ShowsTheMainMenuWithItsButtonsAndTheCursor) {
  run(KitSampleOptions{}, (toMain() + "1000 mouse move 20 440\n1400 close\n").c_str());
  EXPECT_EQ(plat_HeadlessBoxCount(), 0) << plat_HeadlessBox(0);
  EXPECT_TRUE(near(at(KIT_MENU_SIG_X + 8, KIT_MENU_SIG_Y + 8), kit_MenuSignature("Main")));
  const KitMnuButton& b = quickButton();
  EXPECT_EQ(at(b.x + 4, b.y + 4), KIT_BUTTON_FRAME[0]);  // normal
  EXPECT_EQ(at(b.x, b.y), KIT_BUTTON_EDGE);
  // Disabled buttons show their disabled frame.
  const KitMnuButton& off = *kit_SampleMnuButton("but_mm_mpb");
  EXPECT_EQ(at(off.x + 4, off.y + 4), KIT_BUTTON_FRAME[3]);
  // The cursor: its centre at the hit point (client position + 12, 12).
  EXPECT_EQ(at(20 + 12, 440 + 12), KIT_CURSOR_COLOUR);
  EXPECT_EQ(at(20 + 12, 440 + 2), KIT_CURSOR_COLOUR);
}

TEST_F(ScreenTest, HoveringAndPressingAButtonShowItsFrames) {
  const KitMnuButton& b = quickButton();
  const int hx = b.x + 60, hy = b.y + 12;
  struct Case {
    std::string script;
    uint32_t frame;
  };
  const Case cases[] = {
      {toMain() + pointAt(1000, "move", hx, hy) + "1400 close\n", KIT_BUTTON_FRAME[1]},
      {toMain() + pointAt(1000, "move", hx, hy) + pointAt(1100, "down left", hx, hy) + "1400 close\n",
       KIT_BUTTON_FRAME[2]},
      {toMain() + pointAt(1000, "move", hx, hy) + pointAt(1100, "down left", hx, hy) +
           // the click leads to QuickMission; Escape comes back with the pointer on the button
           pointAt(1200, "up left", hx, hy) + "1700 key down ESCAPE\n1720 key up ESCAPE\n" +
           pointAt(2300, "move", hx, hy + 1) + "2600 close\n",
       KIT_BUTTON_FRAME[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    plat_HeadlessReset();
    run(KitSampleOptions{}, c.script.c_str());
    EXPECT_EQ(at(b.x + 4, b.y + 4), c.frame);
    EXPECT_EQ(at(b.x + 196, b.y + 20), c.frame);  // the whole rectangle
    EXPECT_EQ(at(hx, hy), KIT_CURSOR_COLOUR);     // the cursor over it
    EXPECT_EQ(at(b.x + 4, b.y + 4 + 32), KIT_BUTTON_FRAME[0]);  // the next button stays normal
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    file_Reset();
    mem_ResetAll();
  }
}

TEST_F(ScreenTest, EscapeClicksTheExitButtonAndEnds) {
  run(KitSampleOptions{}, (toMain() + "1000 key down ESCAPE\n1020 key up ESCAPE\n5000 close\n").c_str());
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
  EXPECT_LT(plat_HeadlessFrameCount(), 100);  // ended long before the close
}

TEST_F(ScreenTest, OneScriptGivesTheSameFramesTwice) {
  const KitMnuButton& b = quickButton();
  const std::string script = toMain() + pointAt(900, "move", b.x + 20, b.y + 8) +
                             pointAt(1020, "down left", b.x + 20, b.y + 8) + pointAt(1080, "move", b.x + 30, b.y + 40) +
                             "1300 close\n";
  math_SetSeed(MATH_RAND_SEED);
  run(KitSampleOptions{}, script.c_str());
  EXPECT_EQ(math_GetSeed(), MATH_RAND_SEED);  // the menus never draw from the world's generator
  const std::vector<uint32_t> first = frame_;
  const int frames = plat_HeadlessFrameCount();
  sys_ResetForTests();
  app_ResetForTests();
  state_Reset();
  file_Reset();
  mem_ResetAll();
  plat_HeadlessReset();
  run(KitSampleOptions{}, script.c_str());
  EXPECT_EQ(plat_HeadlessFrameCount(), frames);
  EXPECT_TRUE(first == frame_);
}

TEST_F(ScreenTest, BadMenuFilesStopTheStartWithAFatalBox) {
  std::string text;
  std::string error;
  ASSERT_TRUE(kit_SampleMnuText(&text, &error)) << error;
  // A slider whose track length (a divisor) is 0.
  KitMnu slider = kit_SampleMnu();
  for (KitMnuButton& b : slider.buttons)
    if (b.name == "but_qm_vsl") b.p3 = 0;
  std::string sliderText;
  ASSERT_TRUE(kit_MnuBuild(slider, &sliderText, &error));
  int line = 1;
  for (size_t p = 0; p < sliderText.find("but_qm_vsl"); p++) line += sliderText[p] == '\n';
  // A button a screen names, left out.
  KitMnu lacking = kit_SampleMnu();
  lacking.buttons.erase(std::remove_if(lacking.buttons.begin(), lacking.buttons.end(),
                                       [](const KitMnuButton& b) { return b.name == "but_cg_smtxt"; }),
                        lacking.buttons.end());
  std::string lackingText;
  ASSERT_TRUE(kit_MnuBuild(lacking, &lackingText, &error));
  struct Case {
    std::string file;
    std::string box;
  };
  const Case cases[] = {
      {sliderText, "Fatal Error: br2.mnu line " + std::to_string(line) + ": slider with p3 <= 0"},
      {lackingText, "Fatal Error: br2.mnu: button \"but_cg_smtxt\" of screen ChangeGear is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    plat_HeadlessReset();
    run(KitSampleOptions{}, "3000 close\n", "br2 /d", 1, c.file);
    ASSERT_EQ(boxCount("Fatal Error: "), 1);
    EXPECT_EQ(boxCount(c.box), 1) << plat_HeadlessBox(0);
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    file_Reset();
    mem_ResetAll();
  }
}

TEST_F(ScreenTest, TerrainFailuresGoToTheGamesFatalMessage) {
  run(KitSampleOptions{}, "200 close\n");
  plat_HeadlessClearBoxes();
  // The start-up left its hooks in place: a terrain that cannot load ends
  // in the game's own fatal box.
  EXPECT_EQ(terr_Load("nosuch", 0, 0, nullptr), 0);
  EXPECT_EQ(boxCount("Program Error: "), 1) << (plat_HeadlessBoxCount() ? plat_HeadlessBox(0) : "");
}

}  // namespace
