// Reading "br2.mnu": letter sets, hot keys, sizes, priorities, texts and
// the files the reader refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/strtbl.h"
#include "frontend/mnu.h"
#include "gfx2d/vfont.h"
#include "tests/frontend/frontend_env.h"
#include "tools/kit/kitio.h"
#include "tools/kit/sample_menus.h"
#include "tools/kit/strtbl.h"

namespace {

// Builds small "br2.mnu" texts in memory, hands them to the loader and checks the lists, names and
// error texts that come out. SetUp puts a string table and a font file in place first, because the
// buttons refer to both; load() then feeds one text to MNU_LOADMNUMEMORY and keeps the message in
// error_. Most texts come from file(), which wraps a fixed menu around the lines a case adds.
// Results are read through the MNU_FIND functions and the global mnu_lists, so a case that loads
// several texts has to call MNU_FREEALL between them.
class MnuLoadTest : public MenuEnv {
 protected:
  void SetUp() override {
    MenuEnv::SetUp();
    std::vector<uint8_t> t;
    std::string error;
    ASSERT_TRUE(kit_StrtblBuild({{"Menu", {{"QUIT", "E&xit"}, {"PLAIN", "Plain"}, {"LONG", "Words"}}}}, &t, &error));
    ASSERT_TRUE(kit_WriteBytes("br2.bin", t));
    ASSERT_TRUE(kit_WriteBytes("font.pcx", kit_SampleMenuFontFile()));
    // The table can be loaded only after br2.bin is written above. The miss counter is global, so
    // it is set back here and a test can expect an exact count.
    mnu_SetTables(strtbl_Load("br2.bin"), nullptr, nullptr);
    mnu_ResetTextMisses();
  }
  // Returns the loader's own result, 1 for accepted and 0 for refused. The message is emptied
  // first, so an error printed by a failing check belongs to this load and not to an earlier one.
  int load(const std::string& text) {
    error_[0] = '\0';
    return MNU_LOADMNUMEMORY(text.data(), text.size(), error_, sizeof error_);
  }
  char error_[200];
};

// Puts '\r' before each '\n', so the literals below can be written with plain "\n" and still reach
// the reader with CR LF line ends.
std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A menu "M" with buttons A, B, C and one more line given by the case.
std::string file(const std::string& extraButtons = "", const std::string& extraSections = "") {
  return crlf(
      "[ARGBS]\nARGB = White, 255, 255, 255, 255\n"
      "[FONTS]\nFONT = F1, font.pcx, White, 0, White, 0, White, 0\n"
      "[MENUS]\nMENU = M, 0, NULL, 0, 0, 0, 0, 0\n"
      "[APS]\nAP = Zero, 0, 0\nAP = Ten, 10, 20\n" +
      extraSections +
      "[BUTTONS]\n"
      "BUTTON = A, M, Zero, 1, 0, NULL, mm_Quit, 0, 0, F1, NULL, 50, 20, 0, 1, 0, 0, 1, 0, 0\n"
      "BUTTON = C, M, Zero, 1, 0, NULL, NULL, 0, 40, F1, NULL, 50, 20, 0, 1, 0, 0, 2, 0, 0\n"
      "BUTTON = B, M, Ten, 1, 0, QUIT, NULL, 0, 80, F1, NULL, 50, 20, 0, 1, 0, 0, 1, 0, 0\n" +
      extraButtons);
}

TEST_F(MnuLoadTest, LetterSets) {
  struct Case {
    const char* text;
    int32_t bits;
  };
  // A letter sets the bit of its place in the alphabet, whatever its case: "abc" is 1 + 2 + 4 = 7,
  // and "mJ" sets bits 12 and 9. Other characters add nothing, so "a1-b!" keeps only a and b and
  // gives 3.
  const Case cases[] = {{"abc", 7}, {"ABC", 7}, {"a1-b!", 3}, {"", 0}, {"0", 0}, {"Z", 1 << 25}, {"mJ", (1 << 12) | (1 << 9)}};
  for (const Case& c : cases) EXPECT_EQ(MNU_LETTERSTOFLAGS(c.text), c.bits) << c.text;
  EXPECT_EQ(MNU_LETTERSTOFLAGS(nullptr), 0);
  // The same rule through the flags field of a button line: "dfh" has to arrive as the three
  // matching flags.
  ASSERT_EQ(load(file("BUTTON = L, M, Zero, 0, dfh, NULL, NULL, 0, 0, F1, NULL, 1, 1, 0, 1, 0, 0, 0, 0, 0\n")), 1)
      << error_;
  EXPECT_EQ(MNU_FINDBUTTONS("l")->flags, MNUF_D | MNUF_F | MNUF_H);
}

TEST_F(MnuLoadTest, HotKeysFromTheAmpersand) {
  struct Case {
    const char* in;
    const char* stored;
    int32_t key, index;
  };
  // The first '&' that has a character after it is removed, and that character, in upper case,
  // becomes the key; the index is its place in the stored text. "A&b&c" therefore keeps its second
  // '&', and a trailing '&' as in "End&" stays as plain text with key 0.
  const Case cases[] = {
      {"&quit", "quit", 'Q', 0}, {"Ex&it", "Exit", 'I', 2}, {"End&", "End&", 0, 0},
      {"A&b&c", "Ab&c", 'B', 1}, {"none", "none", 0, 0},
  };
  // One button serves all the cases, so "End&" right after "Ex&it" also shows that the earlier key
  // 'I' and index 2 are cleared. It starts zeroed, with no text of its own.
  MnuButton b{};
  for (const Case& c : cases) {
    MNU_SETBUTTONTEXT(&b, c.in);
    EXPECT_STREQ(b.text, c.stored) << c.in;
    EXPECT_EQ(b.hotKey, c.key) << c.in;
    EXPECT_EQ(b.hotKeyIndex, c.index) << c.in;
  }
  // A marked text of any length (the marker far past 127 characters).
  std::string longText(300, 'x');
  // 300 characters plus "&k" make 302; without the marker 301 are stored, and 'k' lands at index
  // 250.
  longText.insert(250, "&k");
  MNU_SETBUTTONTEXT(&b, longText.c_str());
  EXPECT_EQ(std::strlen(b.text), 301u);
  EXPECT_EQ(b.hotKey, 'K');
  EXPECT_EQ(b.hotKeyIndex, 250);
  // This button is a local outside the loaded lists, so its text is released by hand.
  VMM_FREEMEM(&b.text);
  MNU_SETBUTTONTEXT(nullptr, "x");  // nothing happens
  // From the file: the text key's item.
  ASSERT_EQ(load(file()), 1) << error_;
  EXPECT_STREQ(MNU_FINDBUTTONS("B")->text, "Exit");
  EXPECT_EQ(MNU_FINDBUTTONS("B")->hotKey, 'X');
}

TEST_F(MnuLoadTest, SizeRules) {
  // The width and height sources differ by type, the fourth field. Type 1 takes x2 - x and y2 - y,
  // so T2 is 105 - 5 = 100 by 35 - 5 = 30. Type 0 takes p1 by p2, 70 by 30 for R1. For types 2 and
  // 3 p3 is the length along the track: H1's width of 120 and V1's height of 90.
  const std::string lines =
      "BUTTON = T1, M, Zero, 1, 0, PLAIN, NULL, 5, 5, F1, NULL, 0, 0, 0, 1, 0, 0, 0, 5, 5\n"
      "BUTTON = T2, M, Zero, 1, 0, PLAIN, NULL, 5, 5, F1, NULL, 0, 0, 0, 1, 0, 0, 0, 105, 35\n"
      "BUTTON = R1, M, Zero, 0, 0, NULL, NULL, 5, 5, F1, NULL, 70, 30, 0, 1, 0, 0, 0, 0, 0\n"
      "BUTTON = H1, M, Zero, 2, 0, NULL, NULL, 5, 5, F1, NULL, 100, 0, 120, 1, 0, 0, 0, 0, 0\n"
      "BUTTON = V1, M, Zero, 3, 0, NULL, NULL, 5, 5, F1, NULL, 100, 0, 90, 1, 0, 0, 0, 0, 0\n";
  ASSERT_EQ(load(file(lines)), 1) << error_;
  int w = 0, h = 0;
  VFONT_GETMETRIX(MNU_FINDFONT("F1")->font, "Plain", &w, &h);
  // A font that measured nothing would let the T1 checks pass with 0 on both sides, so a real
  // width is required first.
  ASSERT_GT(w, 0);
  EXPECT_EQ(MNU_FINDBUTTONS("T1")->width, w);  // x2, y2 equal to x, y: sized to the text
  EXPECT_EQ(MNU_FINDBUTTONS("T1")->height, h);
  EXPECT_EQ(MNU_FINDBUTTONS("T2")->width, 100);
  EXPECT_EQ(MNU_FINDBUTTONS("T2")->height, 30);
  EXPECT_EQ(MNU_FINDBUTTONS("R1")->width, 70);
  EXPECT_EQ(MNU_FINDBUTTONS("R1")->height, 30);
  EXPECT_EQ(MNU_FINDBUTTONS("H1")->width, 120);
  EXPECT_EQ(MNU_FINDBUTTONS("V1")->height, 90);
}

TEST_F(MnuLoadTest, EqualPrioritiesEndInReverseNameOrder) {
  ASSERT_EQ(load(file()), 1) << error_;
  MnuMenu* m = MNU_FINDMENUS("m");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->filled, 3);
  // C has priority 2 and comes before the two buttons with 1. B and A are equal and end with B
  // first, although the file lists A before B.
  EXPECT_STREQ(m->buttons[0]->name, "C");
  EXPECT_STREQ(m->buttons[1]->name, "B");
  EXPECT_STREQ(m->buttons[2]->name, "A");
  // Names, anchors and callbacks were resolved.
  EXPECT_EQ(MNU_FINDBUTTONS("b")->ap, MNU_FINDAP("Ten"));
  EXPECT_EQ(MNU_FINDBUTTONS("A")->callback, MNU_FUNCLOOKUP("MM_QUIT"));
  EXPECT_EQ(MNU_FINDBUTTONS("C")->callback, nullptr);
  EXPECT_EQ(MNU_FINDBUTTONS("nosuch"), nullptr);
  EXPECT_EQ(MNU_FINDIMAGES(nullptr), nullptr);
}

TEST_F(MnuLoadTest, MissingTextShowsItsKey) {
  ASSERT_EQ(load(file("BUTTON = X, M, Zero, 1, 0, NO_SUCH_TEXT, NULL, 0, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0\n")),
            1);
  // The key itself, between question marks, stands in for the text, and the load still succeeds.
  // The miss is counted once; the successful lookup below leaves the count at 1.
  EXPECT_STREQ(MNU_FINDBUTTONS("X")->text, "??NO_SUCH_TEXT??");
  EXPECT_EQ(mnu_GetTextMisses(), 1);
  EXPECT_STREQ(MNU_GETTEXT(mnu_MenuTable(), "MENU", "plain"), "Plain");  // groups and keys without case
  EXPECT_EQ(mnu_GetTextMisses(), 1);
}

TEST_F(MnuLoadTest, DuplicateNamesResolveToTheFirstLine) {
  const std::string lines =
      "BUTTON = D, M, Zero, 1, 0, NULL, NULL, 1, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0\n"
      "BUTTON = d, M, Zero, 1, 0, NULL, NULL, 2, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0\n";
  ASSERT_EQ(load(file(lines)), 1);
  // Names compare without case, so "D" and "d" are duplicates. Both lines load, and x tells them
  // apart: 1 is the first, 2 the second.
  EXPECT_EQ(MNU_FINDBUTTONS("D")->x, 1);
}

TEST_F(MnuLoadTest, HostileFiles) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // NULL: loads
  };
  const std::string okLine = "BUTTON = Z, M, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0";
  // The checks after the loop pick entries 6, 7 and 8 by index, so a new case belongs at the end
  // or those indexes must move too. The expected line numbers follow from the layout in file().
  const Case cases[] = {
      {"too few fields", file("BUTTON = Z, M, Zero, 1, 0\n"), "br2.mnu line 14: too few fields"},
      {"slider p3 0", file("BUTTON = S, M, Zero, 2, 0, NULL, NULL, 0, 0, F1, NULL, 9, 0, 0, 1, 0, 0, 0, 0, 0\n"),
       "br2.mnu line 14: slider with p3 <= 0"},
      {"slider p3 -4", file("BUTTON = S, M, Zero, 3, 0, NULL, NULL, 0, 0, F1, NULL, 9, 0, -4, 1, 0, 0, 0, 0, 0\n"),
       "br2.mnu line 14: slider with p3 <= 0"},
      {"state 5", file("BUTTON = S, M, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 9, 0, 0, 5, 0, 0, 0, 0, 0\n"),
       "br2.mnu line 14: state outside 0..4"},
      {"frames 0", file("", crlf("[IMAGES]\nIMAGE = I, x.tga, A, 0, 0\n")), "br2.mnu line 11: frames < 1"},
      {"short font", crlf("[FONTS]\nFONT = F1, font.pcx, White\n"), "br2.mnu line 2: too few fields"},
      {"unknown menu", file("BUTTON = U, Elsewhere, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0\n"),
       nullptr},
      {"lower-case label", file("", crlf("[images]\nIMAGE = I, x.tga, A, 0, 0\n")), nullptr},
      {"no final line end", file(okLine), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // error_ is compared only for refused texts; an accepted one is judged by the return value
    // alone.
    EXPECT_EQ(load(c.text), c.error ? 0 : 1) << error_;
    if (c.error) {
      EXPECT_STREQ(error_, c.error);
      EXPECT_EQ(mnu_lists.buttons, nullptr);  // nothing kept
    }
    // Runs after refused and accepted texts alike, so the next case starts from empty lists.
    MNU_FREEALL();
  }
  // What the accepted ones gave: a button of an unknown menu belongs to none.
  ASSERT_EQ(load(cases[6].text), 1);
  EXPECT_NE(MNU_FINDBUTTONS("U"), nullptr);
  // U is in the button list, yet M still counts just A, B and C.
  EXPECT_EQ(MNU_FINDMENUS("M")->filled, 3);
  MNU_FREEALL();
  ASSERT_EQ(load(cases[7].text), 1);
  EXPECT_EQ(mnu_lists.imageCount, 0);  // "[images]" is no label of the reader
  MNU_FREEALL();
  ASSERT_EQ(load(cases[8].text), 1);
  EXPECT_EQ(MNU_FINDBUTTONS("Z"), nullptr);  // text after the last line end is no line
}

TEST_F(MnuLoadTest, NamesAreCutAt31) {
  const std::string name(40, 'n');
  ASSERT_EQ(load(file("BUTTON = " + name + ", M, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0\n")), 1);
  // The full 40-letter name finds the button too, although only 31 letters are stored.
  EXPECT_NE(MNU_FINDBUTTONS(name.c_str()), nullptr);
  EXPECT_EQ(std::strlen(MNU_FINDBUTTONS(name.substr(0, 31).c_str())->name), 31u);
}

TEST_F(MnuLoadTest, TheCallbackTableHoldsEachNameOnce) {
  std::set<std::string> names;
  for (const MnuCallback& c : mnu_callbacks) {
    EXPECT_NE(c.handler, nullptr) << c.name;
    names.insert(c.name);
  }
  // A repeated name would fold into one set entry and leave the set smaller than the table. The
  // first and last names below also pin the ends of the table's order.
  EXPECT_EQ(names.size(), size_t(MNU_CALLBACKS));
  EXPECT_STREQ(mnu_callbacks[0].name, "mm_Border");
  EXPECT_STREQ(mnu_callbacks[MNU_CALLBACKS - 1].name, "mb_MapVSlide");
  EXPECT_NE(MNU_FUNCLOOKUP("OPT4_MCTOGGLE"), nullptr);
  EXPECT_EQ(MNU_FUNCLOOKUP("no_Such"), nullptr);
}

TEST_F(MnuLoadTest, FreeAllForgetsTheRuntimesPointers) {
  ASSERT_EQ(load(file()), 1);
  MNU_SETMENU(MNU_FINDMENUS("M"));
  // Set by hand instead of through mouse events. All these pointers lead into the lists that
  // MNU_FREEALL releases, so one left behind would dangle and the mouse event at the end could
  // follow it.
  mnu_rt.hovered = MNU_FINDBUTTONS("A");
  mnu_rt.dragged = MNU_FINDBUTTONS("B");
  MNU_STARTEDIT(MNU_FINDBUTTONS("C"), 8, 0, 1);
  MNU_FREEALL();
  EXPECT_EQ(mnu_rt.current, nullptr);
  EXPECT_EQ(mnu_rt.hovered, nullptr);
  EXPECT_EQ(mnu_rt.dragged, nullptr);
  EXPECT_EQ(mnu_rt.edit, nullptr);
  EXPECT_EQ(mnu_rt.editSaved, nullptr);
  MNU_MOUSEEVENT(MOUSEEV_LDOWN);  // reaches nothing
}

}  // namespace

namespace {

// The fuzz target's seeds: the kit's file and the hostile ones above.
TEST_F(MnuLoadTest, FuzzSeedsAreTheKitsFiles) {
  std::string sample, error;
  ASSERT_TRUE(kit_SampleMnuText(&sample, &error)) << error;
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const std::string img = "IMAGE = I, img.tga, A, 4, 1\n";
  // None of these texts is loaded here; they are only built and compared. The refused cases and
  // the odd accepted ones each get a file, and small.mnu adds an image shared by a push button and
  // a slider. The last one ends without a line end on purpose.
  const std::pair<const char*, std::string> seeds[] = {
      {"sample.mnu", sample},
      {"small.mnu", file("BUTTON = G, M, Zero, 1, G, NULL, mm_Rect, 5, 5, F1, I, 0, 0, 0, 1, 0, 0, 0, 0, 0\n"
                         "BUTTON = S, M, Zero, 3, 0, NULL, NULL, 5, 5, F1, I, 9, 3, 40, 1, 0, 0, 0, 0, 0\n",
                         crlf("[IMAGES]\n" + img))},
      {"few_fields.mnu", file("BUTTON = Z, M, Zero, 1, 0\n")},
      {"slider_p3_0.mnu", file("BUTTON = S, M, Zero, 2, 0, NULL, NULL, 0, 0, F1, NULL, 9, 0, 0, 1, 0, 0, 0, 0, 0\n")},
      {"state5.mnu", file("BUTTON = S, M, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 9, 0, 0, 5, 0, 0, 0, 0, 0\n")},
      {"frames0.mnu", file("", crlf("[IMAGES]\nIMAGE = I, img.tga, A, 0, 1\n"))},
      {"lower_label.mnu", file("", crlf("[images]\n" + img))},
      {"unknown_menu.mnu", file("BUTTON = U, Else, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0\n")},
      {"no_crlf.mnu", file("BUTTON = Z, M, Zero, 1, 0, NULL, NULL, 0, 0, F1, NULL, 9, 9, 0, 1, 0, 0, 0, 0, 0")},
  };
  // test_SeedFile has to hand back exactly the bytes built here, so a change to file() or to the
  // kit's sample shows up as a difference by seed name.
  for (const auto& [name, text] : seeds) EXPECT_EQ(test_SeedFile("mnu", name, bytes(text)), bytes(text)) << name;
}

}  // namespace
