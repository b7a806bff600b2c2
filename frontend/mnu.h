// The menu system: the records read from "br2.mnu" (sounds, colours, fonts,
// images, menus, anchor points, buttons), their lookups, the callback table
// that binds button lines to code, the runtime that moves buttons through
// their states, and the per-frame menu drawing.
//
// "br2.mnu" is a sectioned text file (core/cfg.h). Each record line's value
// is split into fields at every run of commas and blanks:
//   [SOUNDS]  SOUND  = name, file, flags, volume
//   [ARGBS]   ARGB   = name, alpha, red, green, blue
//   [FONTS]   FONT   = name, file, normal, -, hover, -, disabled, -
//   [IMAGES]  IMAGE  = name, file, flags (A key, B half blend, C 8-bit PCX as
//                      32-bit), frames, preload
//   [MENUS]   MENU   = name, flags, background or NULL, five integers
//   [APS]     AP     = name, x, y
//   [BUTTONS] BUTTON = name, menu, ap, kind, flags, text key or NULL,
//                      callback, x, y, font, image or NULL, p1, p2, p3,
//                      state, key1, key2, priority, x2, y2
// Flags are letter sets (A bit 0 ... Z bit 25). Names hold at most 31
// characters and are compared without regard to case.
//
// Everything runs on the main thread; the mouse handler runs inside the
// message pump of MNU_UPDATE.
#pragma once
#include <cstdint>
#include <mutex>

#include "audio/vsnd.h"
#include "gfx2d/vblit.h"

struct StringTable;
struct VFont;

constexpr int MNU_NAME = 32;

// Button kinds, states, flags and messages.
enum : int32_t { MNU_LABEL = 0, MNU_PUSH = 1, MNU_HSLIDER = 2, MNU_VSLIDER = 3, MNU_ANIM = 4 };
enum : int32_t { MNU_INACTIVE = 0, MNU_NORMAL = 1, MNU_HOVER = 2, MNU_PRESSED = 3, MNU_DISABLED = 4 };
enum : int32_t {
  MNUF_A = 1 << 0, MNUF_B = 1 << 1, MNUF_C = 1 << 2, MNUF_D = 1 << 3, MNUF_E = 1 << 4, MNUF_F = 1 << 5,
  MNUF_G = 1 << 6, MNUF_H = 1 << 7, MNUF_I = 1 << 8, MNUF_J = 1 << 9, MNUF_M = 1 << 12,
};
enum : int32_t {
  MNUMSG_ENTER = 1, MNUMSG_LEAVE = 2, MNUMSG_PRESS = 3, MNUMSG_CLICK = 4, MNUMSG_DRAW = 7,
  MNUMSG_EDITOK = 8, MNUMSG_EDITCANCEL = 9, MNUMSG_SLIDER = 10, MNUMSG_DRAWLEAVING = 12,
  MNUMSG_HOVERSOUND = 100, MNUMSG_PRESSSOUND = 103, MNUMSG_RELEASE = 104,
};
// Menu stages.
enum : int32_t { MNU_ENTERING = 0, MNU_ACTIVE = 1, MNU_LEAVING = 2, MNU_LEFT = 3 };
constexpr int MNU_PHASE_FRAMES = 12;
constexpr uint32_t MNU_REPEAT_MS = 250;

struct MnuButton;
using MnuHandler = int32_t (*)(MnuButton* button, int32_t message);

struct MnuSound {
  char file[MNU_NAME];
  char name[MNU_NAME];
  int32_t flags;
  int32_t volume;
  VsndSound slot;
};

struct MnuArgb {
  char name[MNU_NAME];
  uint32_t colour;  // 0xAARRGGBB
};

struct MnuFont {
  char file[MNU_NAME];
  char name[MNU_NAME];
  VFont* font;
  MnuArgb* normal;
  MnuArgb* hover;
  MnuArgb* disabled;
};

struct MnuImage {
  char file[MNU_NAME];  // upper-cased
  char name[MNU_NAME];
  BMImage picture;      // pixels NULL while not loaded
  int32_t flags;
  int32_t frames;
  int32_t preload;
};

struct MnuMenu {
  char name[MNU_NAME];
  MnuImage* background;
  int32_t flags;
  int32_t buttonCount;
  int32_t filled;
  MnuButton** buttons;  // highest priority first
  int32_t values[5];
};

struct MnuAp {
  char name[MNU_NAME];
  int32_t x, y;
  int32_t curX, curY;  // buttons are placed relative to these
};

struct MnuButton {
  char name[MNU_NAME];
  char menu[MNU_NAME];
  MnuAp* ap;
  int32_t kind;
  int32_t flags;
  char* text;
  MnuHandler callback;
  int32_t state;
  int32_t x, y;
  MnuFont* font;
  MnuImage* image;
  int32_t p1, p2, p3;
  int32_t width, height;
  int32_t x2, y2;
  int32_t key1, key2;
  int32_t hotKey, hotKeyIndex;
  int32_t priority;
  int32_t selected;
  int32_t changed;
  int32_t flash;
};

// The loaded lists.
struct MnuLists {
  MnuSound* sounds;   int32_t soundCount;
  MnuArgb* argbs;     int32_t argbCount;
  MnuFont* fonts;     int32_t fontCount;
  MnuImage* images;   int32_t imageCount;   // sorted by name
  MnuMenu* menus;     int32_t menuCount;    // sorted by name
  MnuAp* aps;         int32_t apCount;
  MnuButton* buttons; int32_t buttonCount;  // sorted by name
};
extern MnuLists mnu_lists;

// ---------------------------------------------------------------- callbacks

struct MnuCallback {
  char name[MNU_NAME];
  MnuHandler handler;
};
// The 218 names a BUTTON line may use, by screen, in lookup order.
constexpr int MNU_CALLBACKS = 218;
extern const MnuCallback mnu_callbacks[MNU_CALLBACKS];
// The handler of the screens not built yet: does nothing, returns 0.
int32_t mnu_Placeholder(MnuButton* button, int32_t message);

// ---------------------------------------------------------------- names the screens use

// Every menu, button, image, sound, font and anchor name that the front-end
// screens look up without testing for none; the load check and the kit's
// sample both use this list.
enum MnuNameKind { MNUN_MENU, MNUN_BUTTON, MNUN_IMAGE, MNUN_SOUND, MNUN_FONT, MNUN_AP };
struct MnuRequiredName {
  MnuNameKind kind;
  const char* name;
  const char* screen;
};
// The list (built once), and its length.
const MnuRequiredName* mnu_RequiredNames(int* count);
// Checks the loaded records against the list: 1, or 0 with a message naming
// the first missing name and its screen in out.
int mnu_CheckRequired(char* out, int outSize);

// ---------------------------------------------------------------- reading and freeing

// Reads "br2.mnu" (two passes). A file that cannot be opened or that holds a
// malformed line raises the fatal error and gives 0; 1 otherwise.
int MNU_LOADMNUFILE();
// The same from a file image in memory (tests, fuzzing); no fatal box: the
// reason goes to error (may be NULL).
int MNU_LOADMNUMEMORY(const void* data, size_t size, char* error, int errorSize);
int MNU_PROCESSBUTTONS();
void MNU_FREEALL();
void MNU_FREEIMAGEDATA();
void MNU_RELOADIMAGES();

// Lookups (NULL for none).
MnuSound* MNU_FINDSOUND(const char* name);
MnuArgb* MNU_FINDARGB(const char* name);
MnuFont* MNU_FINDFONT(const char* name);
MnuAp* MNU_FINDAP(const char* name);
MnuImage* MNU_FINDIMAGES(const char* name);
MnuMenu* MNU_FINDMENUS(const char* name);
MnuButton* MNU_FINDBUTTONS(const char* name);
MnuButton* MNU_FINDKEY(int32_t vk);
MnuButton* MNU_FINDHOTKEY(int32_t ch);
MnuHandler MNU_FUNCLOOKUP(const char* name);
int32_t MNU_LETTERSTOFLAGS(const char* text);
// Stores a copy of the text; "&" before a character marks the hot key.
void MNU_SETBUTTONTEXT(MnuButton* button, const char* text);
char* MNU_STRDUP(const char* text);
// The first field of the string-table item, or "??key??" in a shared buffer
// when it is missing.
const char* MNU_GETTEXT(const StringTable* table, const char* group, const char* key);
// The number of missing texts MNU_GETTEXT has met since the menus loaded.
int mnu_GetTextMisses();
void mnu_ResetTextMisses();
// True for a loaded 640x480 32-bit picture: the only kind a menu background
// (the source the screen is restored from) may be.
bool mnu_BackgroundFits(const MnuImage* image);

// The menu string tables (NULL while not loaded).
StringTable* mnu_MenuTable();      // "br2.bin"
StringTable* mnu_MissionTable();   // "br2mis.bin"
StringTable* mnu_BriefTable();     // "br2brief.bin"
// Hands in tables loaded elsewhere (tests); the menus free them as their own.
void mnu_SetTables(StringTable* menu, StringTable* mission, StringTable* brief);

// ---------------------------------------------------------------- runtime

struct MnuRuntime {
  MnuMenu* current;
  MnuButton* hovered;
  MnuButton* dragged;
  uint32_t pressTime;
  MnuButton* edit;
  int32_t editMax;
  int32_t editDigits;
  int32_t editLength;
  char* editSaved;
  int32_t frame;
  int32_t stage;
  uint32_t tick;
  MnuSound* sndTran;  // "mnu_tran"
  MnuSound* sndSlct;  // "btn_slct"
  MnuSound* sndRoll;  // "btn_roll"
  const BMImage* cursor;
  int32_t hotX, hotY;
  BMImage teamIcons[4];  // red, green, blue, yellow
  int32_t loaded;
};
extern MnuRuntime mnu_rt;

// Serialises the browser library's page rendering with the page drawing.
std::mutex& MNU_BROWSERMUTEX();

int MNU_INITIALIZE();
int MNU_SHUTDOWN();
void MNU_SETMENU(MnuMenu* menu);
int MNU_LEAVEMENU();
int32_t MNU_UPDATE();
void MNU_MOUSEEVENT(uint32_t event);
MnuButton* MNU_HITTEST(MnuMenu* menu, int x, int y);
void MNU_BUTTONEVENT(uint32_t event, MnuButton* button, int x, int y);
void MNU_PUSHBUTTONEVENT(uint32_t event, MnuButton* button, int x, int y);
void MNU_HSLIDEREVENT(uint32_t event, MnuButton* button, int x, int y);
void MNU_VSLIDEREVENT(uint32_t event, MnuButton* button, int x, int y);
void MNU_STARTEDIT(MnuButton* button, int maximum, int digitsOnly, int startEmpty);
void MNU_EDITACCEPT();
void MNU_EDITCANCEL();
void MNU_SETCURSOR(const BMImage* image, int hotX, int hotY);
void MNU_PLAYSOUND(MnuSound* sound, int mode);

// ---------------------------------------------------------------- drawing

struct MnuDirty {
  int32_t minX, maxX, minY, maxY;
};
extern MnuDirty mnu_dirty;

void MNU_ADDDIRTYRECT(int x1, int y1, int x2, int y2);
void MNU_RESETDIRTYRECT();
void MNU_INITMOUSEBACK();
void MNU_FREEMOUSEBACK();
void MNU_DRAWMOUSE();
void MNU_DRAWBUTTONS();
void MNU_DRAW();
void MNU_DRAWSCREEN();
void MNU_DRAWLINE(int x1, int y1, int x2, int y2, int left, int top, int right, int bottom, uint32_t colour);
// The 640x480 screen the menus draw on is bound to the frame buffer when the
// display has the menu mode; otherwise to a buffer of the menus' own.
void mnu_BindScreen();
// Clears the screen the menus bound (nothing when they bound none).
void mnu_ClearScreen();
// Drops the saved cursor pixels (the screen under them was replaced).
void mnu_ForgetMouseBack();
