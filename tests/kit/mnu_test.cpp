// The kit's "br2.mnu" writer.
#include "tools/kit/mnu.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the writer against the smallest description it accepts. small() makes a menu set whose
// one button refers by name to the menu, position and font beside it. The first test compares the
// built text with exact lines; the second changes one field of a fresh copy per case, so a refusal
// comes from that field alone.
KitMnu small() {
  KitMnu m;
  m.argbs = {{"White", 255, 255, 255, 255}};
  m.fonts = {{"F1", "font.pcx", "White", "White", "White"}};
  m.menus = {{"Main", "", "NULL", {}}};
  m.aps = {{"Zero", 0, 0}};
  KitMnuButton b;
  b.name = "Go";
  b.menu = "Main";
  b.ap = "Zero";
  b.font = "F1";
  b.p1 = 10;
  m.buttons = {b};
  return m;
}

TEST(KitMnu, WritesEveryLineWithCrLfAndLabelsInCapitals) {
  std::string text, error;
  ASSERT_TRUE(kit_MnuBuild(small(), &text, &error)) << error;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p++) EXPECT_EQ(text[p - 1], '\r') << p;
  for (const char* label : {"[SOUNDS]\r\n", "[ARGBS]\r\n", "[FONTS]\r\n", "[IMAGES]\r\n", "[MENUS]\r\n", "[APS]\r\n",
                            "[BUTTONS]\r\n"})
    EXPECT_NE(text.find(label), std::string::npos) << label;
  EXPECT_NE(text.find("MENU = Main, 0, NULL, 0, 0, 0, 0, 0\r\n"), std::string::npos);  // empty letters as 0
  // p1 is the twelfth value, here 10; the NULLs and the other numbers come from fields small()
  // leaves at their defaults.
  EXPECT_NE(text.find("BUTTON = Go, Main, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 10, 0, 0, 1, 0, 0, 0, 0, 0\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("FONT = F1, font.pcx, White, 0, White, 0, White, 0\r\n"), std::string::npos);
}

TEST(KitMnu, RefusesWhatTheReaderCannotRead) {
  struct Case {
    const char* what;
    void (*change)(KitMnu*);
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Case.
  const Case cases[] = {
      {"name of 32", [](KitMnu* m) { m->buttons[0].name = std::string(32, 'n'); }},
      {"blank", [](KitMnu* m) { m->buttons[0].callback = "mm Quit"; }},
      {"comma", [](KitMnu* m) { m->fonts[0].file = "a,b.pcx"; }},
      {"semicolon", [](KitMnu* m) { m->aps[0].name = "Zero;"; }},
      {"empty", [](KitMnu* m) { m->buttons[0].text = ""; }},
  };
  for (const Case& c : cases) {
    KitMnu m = small();
    c.change(&m);
    std::string text, error;
    EXPECT_FALSE(kit_MnuBuild(m, &text, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  KitMnu ok = small();
  // 31 letters pass where 32 fail above, which pins the limit from both sides.
  ok.buttons[0].name = std::string(31, 'n');
  std::string text, error;
  EXPECT_TRUE(kit_MnuBuild(ok, &text, &error)) << error;
}

}  // namespace
