// Reading "br2.mnu" into the seven record lists, the lookups, the button
// texts and the menu text lookup.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/cfg.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/strtbl.h"
#include "frontend/mnu.h"
#include "gfx2d/vfont.h"
#include "shell/vms.h"

// Builds the record lists from the menu file in two passes: loadAll counts the lines of each
// section, then allocates and fills each list. The order follows the links between records:
// colours before fonts, images before menus, and everything a button refers to before the buttons.
// Images, menus and buttons are sorted before any pointer into them is stored, because sorting
// moves records, and because their lookups search by halves. A refused line leaves its reason in
// g_error, and both load functions then release the partly built lists through MNU_FREEALL.
MnuLists mnu_lists;

namespace {

const char kMnuFile[] = "br2.mnu";
constexpr int kMaxFields = 24;
constexpr int kFieldSize = 256;

// Rewritten by each missing text, so a caller that keeps the string must copy it. MNU_FREEALL
// releases it.
char* g_badText = nullptr;  // the shared "??key??" buffer
int g_textMisses = 0;

// The reason the file was refused ("" while none).
char g_error[160];

// Compares at most 31 characters, as many as copyName stores, so a longer name still finds its
// shortened record.
int cmpName(const char* a, const char* b) { return strncasecmp(a, b, MNU_NAME - 1); }

// Cuts the name to 31 characters and always ends it; a null source gives an empty name.
void copyName(char (&dst)[MNU_NAME], const char* src) {
  const size_t n = src ? strnlen(src, MNU_NAME - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

bool isNull(const char* s) { return strcasecmp(s, "NULL") == 0; }

int32_t toInt(const char* s) {
  // Decimal with an optional sign; anything after the digits is ignored and
  // the value saturates at the int32 range.
  int64_t v = 0;
  bool neg = false;
  // The sign is consumed here, so "-12x" gives -12 and a lone "-" gives 0.
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  for (; *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    // Held one above the maximum, which stops v from overflowing on long digit strings and still
    // lets a negative value reach INT32_MIN exactly.
    if (v > INT32_MAX) v = int64_t(INT32_MAX) + 1;
  }
  if (neg) v = -v;
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One record line split at every run of commas and blanks.
struct Fields {
  // Only the first n entries belong to the current record. The loaders reuse one Fields for a
  // whole section, so the rest may hold text of earlier lines; needFields must pass before an
  // entry is read.
  char f[kMaxFields][kFieldSize];
  int n = 0;
  int line = 0;  // 1-based line number of the record in the file
};

// Reads the next line of the key in the current section: false at its end.
bool readFields(const char* key, Fields* out) {
  char value[CFG_KEY_LINE + 1];
  if (!cfg_GetKey(key, value, sizeof value, nullptr)) return false;
  out->n = 0;
  out->line = cfg_CurrentIndex();
  const char* p = value;
  while (*p) {
    while (*p == ',' || *p == ' ' || *p == '\t') p++;
    if (!*p) break;
    int len = 0;
    char field[kFieldSize];
    while (*p && *p != ',' && *p != ' ' && *p != '\t') {
      // A field is cut at 255 characters, but its remainder is still skipped, so it does not turn
      // into a field of its own.
      if (len < kFieldSize - 1) field[len++] = *p;
      p++;
    }
    field[len] = '\0';
    // Fields past the 24th are dropped without refusing the line.
    if (out->n < kMaxFields) std::memcpy(out->f[out->n++], field, size_t(len) + 1);
  }
  return true;
}

// Always returns false, so that a loader can record the reason and fail in one statement.
bool refuse(const Fields& fl, const char* reason) {
  std::snprintf(g_error, sizeof g_error, "br2.mnu line %d: %s", fl.line, reason);
  return false;
}

bool needFields(const Fields& fl, int n) { return fl.n >= n || refuse(fl, "too few fields"); }

// Counting uses up the section's lines, which is why each loader looks its label up again before
// it reads. A missing section counts as 0.
int32_t countKey(const char* label, const char* key) {
  if (!cfg_FindLabel(label)) return 0;
  int32_t n = 0;
  while (cfg_GetKey(key, nullptr, 0, nullptr)) n++;
  return n;
}

struct Counts {
  int32_t sounds, argbs, fonts, images, menus, aps, buttons;
};
Counts g_counts;

// Returns true even when there is no memory; callers must go by the count, which is above 0 only
// when the list exists.
template <class T>
bool allocList(T** list, int32_t* count, int32_t n, const char* tag) {
  *count = 0;
  if (n <= 0) return true;
  if (!VMM_GETMEM(list, uint64_t(n) * sizeof(T), tag)) return true;  // no room: the section stays empty
  *count = n;
  return true;
}

// Picks the decoder by an upper-case extension anywhere in the file name, so the name must have
// been upper-cased first, as loadImages does. Another extension loads nothing and gives false.
bool loadImageFile(MnuImage* im) {
  const char* f = im->file;
  // Error boxes are off during the load, and the previous setting returns afterwards, so a missing
  // picture stays quiet.
  const int boxes = file_SetErrorBoxes(0);
  int ok = 0;
  if (std::strstr(f, ".PCX"))
    ok = (im->flags & MNUF_C) ? VBLIT_LOADPCX32(im->name, f, &im->picture) : VBLIT_LOADPCX(im->name, f, &im->picture);
  else if (std::strstr(f, ".TGA"))
    ok = VBLIT_LOADTGA(im->name, f, &im->picture);
  else if (std::strstr(f, ".JPG"))
    ok = VBLIT_LOADJPG(im->name, f, &im->picture);
  file_SetErrorBoxes(boxes);
  return ok != 0;
}

bool loadSounds() {
  // A list that already exists is kept; only after MNU_FREEALL is the section read again. The
  // other loaders do the same.
  if (mnu_lists.sounds) return true;
  allocList(&mnu_lists.sounds, &mnu_lists.soundCount, g_counts.sounds, "{VMS}ARGBList");
  if (!mnu_lists.soundCount || !cfg_FindLabel("SOUNDS")) return true;
  Fields fl;
  // Both limits matter: the count bounds the array, and readFields ends the loop if the lines run
  // out sooner.
  for (int i = 0; i < mnu_lists.soundCount && readFields("SOUND", &fl); i++) {
    if (!needFields(fl, 4)) return false;
    MnuSound& s = mnu_lists.sounds[i];
    copyName(s.name, fl.f[0]);
    copyName(s.file, fl.f[1]);
    s.flags = MNU_LETTERSTOFLAGS(fl.f[2]);
    s.volume = std::clamp(toInt(fl.f[3]), 0, 255);
    VSND_LOADSOUND(&s.slot, s.file);
  }
  return true;
}

bool loadArgbs() {
  if (mnu_lists.argbs) return true;
  allocList(&mnu_lists.argbs, &mnu_lists.argbCount, g_counts.argbs, "{VMS}ARGBList");
  if (!mnu_lists.argbCount || !cfg_FindLabel("ARGBS")) return true;
  Fields fl;
  for (int i = 0; i < mnu_lists.argbCount && readFields("ARGB", &fl); i++) {
    if (!needFields(fl, 5)) return false;
    MnuArgb& a = mnu_lists.argbs[i];
    copyName(a.name, fl.f[0]);
    // Each part keeps its low 8 bits: 255, 202, 68, 9 gives 0xFFCA4409, while 256 would wrap to 0.
    a.colour = (uint32_t(toInt(fl.f[1])) & 0xFF) << 24 | (uint32_t(toInt(fl.f[2])) & 0xFF) << 16 |
               (uint32_t(toInt(fl.f[3])) & 0xFF) << 8 | (uint32_t(toInt(fl.f[4])) & 0xFF);
  }
  return true;
}

bool loadFonts() {
  if (mnu_lists.fonts) return true;
  allocList(&mnu_lists.fonts, &mnu_lists.fontCount, g_counts.fonts, "{VMS}FontList");
  if (!mnu_lists.fontCount || !cfg_FindLabel("FONTS")) return true;
  Fields fl;
  for (int i = 0; i < mnu_lists.fontCount && readFields("FONT", &fl); i++) {
    if (!needFields(fl, 8)) return false;
    MnuFont& f = mnu_lists.fonts[i];
    copyName(f.name, fl.f[0]);
    copyName(f.file, fl.f[1]);
    // Fields 2, 4 and 6 name colours, and those between them are not read. An unknown colour
    // leaves a null pointer, which the drawing code accepts.
    f.normal = MNU_FINDARGB(fl.f[2]);
    f.hover = MNU_FINDARGB(fl.f[4]);
    f.disabled = MNU_FINDARGB(fl.f[6]);
    // A missing font file does not refuse the menu file; the record stays, without a loaded font.
    if (file_Exists(f.file)) f.font = VFONT_LOADFONT(f.file);
  }
  return true;
}

bool nameLess(const char* a, const char* b) { return cmpName(a, b) < 0; }

bool loadImages() {
  if (mnu_lists.images) return true;
  allocList(&mnu_lists.images, &mnu_lists.imageCount, g_counts.images, "{VMS}ImageList");
  if (!mnu_lists.imageCount || !cfg_FindLabel("IMAGES")) return true;
  Fields fl;
  for (int i = 0; i < mnu_lists.imageCount && readFields("IMAGE", &fl); i++) {
    if (!needFields(fl, 5)) return false;
    MnuImage& im = mnu_lists.images[i];
    copyName(im.name, fl.f[0]);
    copyName(im.file, fl.f[1]);
    for (char* c = im.file; *c; c++)
      if (*c >= 'a' && *c <= 'z') *c = char(*c - 32);
    im.flags = MNU_LETTERSTOFLAGS(fl.f[2]);
    im.frames = toInt(fl.f[3]);
    // Animated buttons divide the picture's height by this number.
    if (im.frames < 1) return refuse(fl, "frames < 1");
    im.preload = toInt(fl.f[4]);
    // The result is ignored: a picture that fails to load leaves its record in place and can be
    // tried again by MNU_RELOADIMAGES.
    if (im.preload) loadImageFile(&im);
  }
  return true;
}

// The sort is stable, so among equal names the first line in the file stays first, and that is the
// one findSorted returns. It moves whole records and must run before pointers to them are taken.
template <class T>
void sortByName(T* list, int32_t n) {
  if (list && n > 1) std::stable_sort(list, list + n, [](const T& a, const T& b) { return nameLess(a.name, b.name); });
}

bool loadMenus() {
  if (mnu_lists.menus) return true;
  allocList(&mnu_lists.menus, &mnu_lists.menuCount, g_counts.menus, "{VMS}MenuList");
  if (!mnu_lists.menuCount || !cfg_FindLabel("MENUS")) return true;
  Fields fl;
  for (int i = 0; i < mnu_lists.menuCount && readFields("MENU", &fl); i++) {
    if (!needFields(fl, 8)) return false;
    MnuMenu& m = mnu_lists.menus[i];
    copyName(m.name, fl.f[0]);
    m.flags = MNU_LETTERSTOFLAGS(fl.f[1]);
    // Needs the images sorted already. A name that is not found gives a null background, just as
    // NULL does.
    m.background = isNull(fl.f[2]) ? nullptr : MNU_FINDIMAGES(fl.f[2]);
    for (int k = 0; k < 5; k++) m.values[k] = toInt(fl.f[3 + k]);
  }
  return true;
}

bool loadAps() {
  if (mnu_lists.aps) return true;
  allocList(&mnu_lists.aps, &mnu_lists.apCount, g_counts.aps, "{VMS}APList");
  if (!mnu_lists.apCount || !cfg_FindLabel("APS")) return true;
  Fields fl;
  for (int i = 0; i < mnu_lists.apCount && readFields("AP", &fl); i++) {
    if (!needFields(fl, 3)) return false;
    MnuAp& a = mnu_lists.aps[i];
    copyName(a.name, fl.f[0]);
    // The current position starts at the one from the file; buttons are drawn relative to the
    // current one.
    a.x = a.curX = toInt(fl.f[1]);
    a.y = a.curY = toInt(fl.f[2]);
  }
  return true;
}

// Takes the size from the picture, else from the text, else from p1 and p2. Sliders then have
// their long side replaced by p3, the track length.
void sizeButton(MnuButton* b) {
  if (b->image) {
    if (b->kind == MNU_PUSH) {
      b->width = b->image->picture.width;
      // A push button's picture stacks four frames, so a sheet 80 high makes a button 20 high.
      b->height = b->image->picture.height / 4;
    } else if (b->kind == MNU_HSLIDER || b->kind == MNU_VSLIDER) {
      b->width = b->image->picture.width;
      b->height = b->image->picture.height;
    }
  } else if (b->text) {
    b->width = int32_t(std::clamp<int64_t>(int64_t(b->x2) - b->x, INT32_MIN, INT32_MAX));
    b->height = int32_t(std::clamp<int64_t>(int64_t(b->y2) - b->y, INT32_MIN, INT32_MAX));
    // Corners that give no positive size mean that the text is measured instead: x 10 and x2 90
    // give a width of 80, but x2 0 gives -10 and falls back to the font.
    if (b->width < 1 || b->height < 1) {
      int w = 0, h = 0;
      VFONT_GETMETRIX(b->font ? b->font->font : nullptr, b->text, &w, &h);
      b->width = w;
      b->height = h;
    }
  } else {
    b->width = b->p1;
    b->height = b->p2;
  }
  if (b->kind == MNU_VSLIDER) b->height = b->p3;
  if (b->kind == MNU_HSLIDER) b->width = b->p3;
}

bool loadButtons() {
  if (mnu_lists.buttons) return true;
  allocList(&mnu_lists.buttons, &mnu_lists.buttonCount, g_counts.buttons, "{VMS}ButtonList");
  if (!mnu_lists.buttonCount || !cfg_FindLabel("BUTTONS")) return true;
  Fields fl;
  for (int i = 0; i < mnu_lists.buttonCount && readFields("BUTTON", &fl); i++) {
    if (!needFields(fl, 20)) return false;
    MnuButton& b = mnu_lists.buttons[i];
    copyName(b.name, fl.f[0]);
    copyName(b.menu, fl.f[1]);
    b.ap = MNU_FINDAP(fl.f[2]);
    b.kind = toInt(fl.f[3]);
    b.flags = MNU_LETTERSTOFLAGS(fl.f[4]);
    if (!isNull(fl.f[5])) MNU_SETBUTTONTEXT(&b, MNU_GETTEXT(mnu_MenuTable(), "Menu", fl.f[5]));
    // An unknown name gives a null callback and does not refuse the line.
    b.callback = MNU_FUNCLOOKUP(fl.f[6]);
    b.x = toInt(fl.f[7]);
    b.y = toInt(fl.f[8]);
    b.font = MNU_FINDFONT(fl.f[9]);
    b.image = isNull(fl.f[10]) ? nullptr : MNU_FINDIMAGES(fl.f[10]);
    b.p1 = toInt(fl.f[11]);
    b.p2 = toInt(fl.f[12]);
    b.p3 = toInt(fl.f[13]);
    b.state = toInt(fl.f[14]);
    b.key1 = toInt(fl.f[15]);
    b.key2 = toInt(fl.f[16]);
    b.priority = toInt(fl.f[17]);
    b.x2 = toInt(fl.f[18]);
    b.y2 = toInt(fl.f[19]);
    // drawPush derives the picture frame from the state, so a value outside the range would choose
    // a frame that does not exist.
    if (b.state < 0 || b.state > 4) return refuse(fl, "state outside 0..4");
    if ((b.kind == MNU_HSLIDER || b.kind == MNU_VSLIDER) && b.p3 <= 0) return refuse(fl, "slider with p3 <= 0");
    // Comes after all the fields are set, since the size can depend on the kind, font, text,
    // picture, corners and p1 to p3.
    sizeButton(&b);
  }
  return true;
}

// A preloaded background must be a 640x480 32-bit picture: it is the source
// the screen is restored from.
bool checkBackgrounds() {
  for (int i = 0; i < mnu_lists.menuCount; i++) {
    const MnuImage* im = mnu_lists.menus[i].background;
    // Pictures that are not loaded yet are passed over here; MNU_DRAW tests the background again
    // before it copies from it.
    if (im && im->picture.pixels && !mnu_BackgroundFits(im)) {
      std::snprintf(g_error, sizeof g_error, "br2.mnu: background %s of menu %s is not 640x480 32-bit", im->name,
                    mnu_lists.menus[i].name);
      return false;
    }
  }
  return true;
}

bool loadAll() {
  g_counts.sounds = countKey("SOUNDS", "SOUND");
  g_counts.argbs = countKey("ARGBS", "ARGB");
  g_counts.fonts = countKey("FONTS", "FONT");
  g_counts.images = countKey("IMAGES", "IMAGE");
  g_counts.menus = countKey("MENUS", "MENU");
  g_counts.aps = countKey("APS", "AP");
  g_counts.buttons = countKey("BUTTONS", "BUTTON");
  if (!loadSounds() || !loadArgbs() || !loadFonts() || !loadImages()) return false;
  // loadMenus and loadButtons look images up by halving and keep the pointers, so the sort has to
  // fall between the loading of images and menus.
  sortByName(mnu_lists.images, mnu_lists.imageCount);
  if (!loadMenus()) return false;
  sortByName(mnu_lists.menus, mnu_lists.menuCount);
  if (!loadAps() || !loadButtons()) return false;
  // MNU_PROCESSBUTTONS stores pointers into this list, so it must not be reordered afterwards.
  sortByName(mnu_lists.buttons, mnu_lists.buttonCount);
  MNU_PROCESSBUTTONS();
  return checkBackgrounds();
}

// Finds the first record not below the name and then checks that it is equal. The list must be in
// cmpName order.
template <class T>
T* findSorted(T* list, int32_t n, const char* name) {
  if (!list || !name) return nullptr;
  T* end = list + n;
  T* it = std::lower_bound(list, end, name, [](const T& a, const char* key) { return cmpName(a.name, key) < 0; });
  return it != end && cmpName(it->name, name) == 0 ? it : nullptr;
}

// For the lists that stay in file order; with duplicate names the first line wins.
template <class T>
T* findLinear(T* list, int32_t n, const char* name) {
  if (!list || !name) return nullptr;
  for (int32_t i = 0; i < n; i++)
    if (cmpName(list[i].name, name) == 0) return &list[i];
  return nullptr;
}

}  // namespace

bool mnu_BackgroundFits(const MnuImage* image) {
  return image && image->picture.width == VBLIT_W && image->picture.height == VBLIT_H &&
         image->picture.bpp == 32 && image->picture.pixels;
}

int MNU_LOADMNUMEMORY(const void* data, size_t size, char* error, int errorSize) {
  g_error[0] = '\0';
  if (!cfg_LoadMemory(data, size)) std::snprintf(g_error, sizeof g_error, "Unable to load .MNU file!");
  else if (!loadAll() && !g_error[0]) std::snprintf(g_error, sizeof g_error, "br2.mnu: refused");
  cfg_Unload();
  if (g_error[0]) MNU_FREEALL();
  if (error && errorSize > 0) std::snprintf(error, size_t(errorSize), "%s", g_error);
  return g_error[0] ? 0 : 1;
}

int MNU_LOADMNUFILE() {
  g_error[0] = '\0';
  if (!cfg_Load(kMnuFile)) {
    vms_FatalError("Unable to load .MNU file!");
    return 0;
  }
  const bool ok = loadAll();
  cfg_Unload();
  if (!ok) {
    if (!g_error[0]) std::snprintf(g_error, sizeof g_error, "br2.mnu: refused");
    // The records go before the error is raised; g_error is storage of its own, so the message
    // outlives them.
    MNU_FREEALL();
    vms_FatalError(g_error);
    return 0;
  }
  return 1;
}

// Gives each menu an array of pointers to its buttons by counting, allocating and filling in turn.
// Old arrays are released first, so it can run again. A button whose menu is unknown joins none,
// and 0 is returned when memory runs out.
int MNU_PROCESSBUTTONS() {
  for (int i = 0; i < mnu_lists.menuCount; i++) {
    MnuMenu& m = mnu_lists.menus[i];
    VMM_FREEMEM(&m.buttons);
    m.buttonCount = m.filled = 0;
  }
  for (int i = 0; i < mnu_lists.buttonCount; i++)
    if (MnuMenu* m = MNU_FINDMENUS(mnu_lists.buttons[i].menu)) m->buttonCount++;
  for (int i = 0; i < mnu_lists.menuCount; i++) {
    MnuMenu& m = mnu_lists.menus[i];
    if (m.buttonCount > 0 && !VMM_GETMEM(&m.buttons, uint64_t(m.buttonCount) * sizeof(MnuButton*), "{VMS}MenuButtonList")) {
      m.buttonCount = 0;
      return 0;
    }
  }
  for (int i = 0; i < mnu_lists.buttonCount; i++) {
    MnuMenu* m = MNU_FINDMENUS(mnu_lists.buttons[i].menu);
    if (m && m->buttons && m->filled < m->buttonCount) m->buttons[m->filled++] = &mnu_lists.buttons[i];
  }
  // Highest priority first, by the exchange sort (equal priorities end in
  // reverse name order).
  for (int k = 0; k < mnu_lists.menuCount; k++) {
    MnuMenu& m = mnu_lists.menus[k];
    // Priorities 1, 5, 3 become 5, 1, 3 in the first round and 5, 3, 1 in the second.
    for (int i = 0; i + 1 < m.filled; i++)
      for (int j = i; j < m.filled; j++)
        if (m.buttons[i]->priority < m.buttons[j]->priority) std::swap(m.buttons[i], m.buttons[j]);
  }
  return 1;
}

void MNU_FREEALL() {
  // The runtime's pointers into the records go first: the installed mouse
  // handler must not reach freed records.
  mnu_rt.current = nullptr;
  mnu_rt.hovered = nullptr;
  mnu_rt.dragged = nullptr;
  mnu_rt.edit = nullptr;
  VMM_FREEMEM(&mnu_rt.editSaved);
  mnu_rt.sndTran = mnu_rt.sndSlct = mnu_rt.sndRoll = nullptr;
  // What a record owns is released before the list that holds it, here and for the fonts, images,
  // menus and button texts below.
  for (int i = 0; i < mnu_lists.soundCount; i++) VSND_NUKESOUND(&mnu_lists.sounds[i].slot);
  VMM_FREEMEM(&mnu_lists.sounds);
  VMM_FREEMEM(&mnu_lists.argbs);
  for (int i = 0; i < mnu_lists.fontCount; i++)
    if (mnu_lists.fonts[i].font) VFONT_FREEFONT(mnu_lists.fonts[i].font);
  VMM_FREEMEM(&mnu_lists.fonts);
  for (int i = 0; i < mnu_lists.imageCount; i++) VBLIT_FREEIMAGE(&mnu_lists.images[i].picture);
  VMM_FREEMEM(&mnu_lists.images);
  for (int i = 0; i < mnu_lists.menuCount; i++) VMM_FREEMEM(&mnu_lists.menus[i].buttons);
  VMM_FREEMEM(&mnu_lists.menus);
  VMM_FREEMEM(&mnu_lists.aps);
  for (int i = 0; i < mnu_lists.buttonCount; i++) VMM_FREEMEM(&mnu_lists.buttons[i].text);
  VMM_FREEMEM(&mnu_lists.buttons);
  VMM_FREEMEM(&g_badText);
  // Clears the counts along with the pointers, so lookups give null and the loaders, which skip
  // existing lists, will read again. The string tables are not touched here.
  mnu_lists = MnuLists{};
}

// Drops only the pixels. The records stay where they are, so menus and buttons keep valid pointers
// until MNU_RELOADIMAGES fills them again.
void MNU_FREEIMAGEDATA() {
  for (int i = 0; i < mnu_lists.imageCount; i++) VBLIT_FREEIMAGE(&mnu_lists.images[i].picture);
}

void MNU_RELOADIMAGES() {
  for (int i = 0; i < mnu_lists.imageCount; i++) {
    MnuImage& im = mnu_lists.images[i];
    if (im.preload && !im.picture.pixels) loadImageFile(&im);
  }
  MnuImage* bg = mnu_rt.current ? mnu_rt.current->background : nullptr;
  // The current background is needed at once, so it is loaded even when it is not marked for
  // preloading.
  if (bg && !bg->picture.pixels) loadImageFile(bg);
  if (mnu_BackgroundFits(bg)) VBLIT_FULLSCREENBLITIMAGE(&bg->picture);
}

MnuSound* MNU_FINDSOUND(const char* name) { return findLinear(mnu_lists.sounds, mnu_lists.soundCount, name); }
MnuArgb* MNU_FINDARGB(const char* name) { return findLinear(mnu_lists.argbs, mnu_lists.argbCount, name); }
MnuFont* MNU_FINDFONT(const char* name) { return findLinear(mnu_lists.fonts, mnu_lists.fontCount, name); }
MnuAp* MNU_FINDAP(const char* name) { return findLinear(mnu_lists.aps, mnu_lists.apCount, name); }
MnuImage* MNU_FINDIMAGES(const char* name) { return findSorted(mnu_lists.images, mnu_lists.imageCount, name); }
MnuMenu* MNU_FINDMENUS(const char* name) { return findSorted(mnu_lists.menus, mnu_lists.menuCount, name); }
MnuButton* MNU_FINDBUTTONS(const char* name) { return findSorted(mnu_lists.buttons, mnu_lists.buttonCount, name); }

MnuButton* MNU_FINDKEY(int32_t vk) {
  MnuMenu* m = mnu_rt.current;
  if (!m) return nullptr;
  // The list runs from the highest priority down, so that button wins when several share a key.
  for (int i = 0; i < m->filled; i++)
    if (m->buttons[i]->key1 == vk || m->buttons[i]->key2 == vk) return m->buttons[i];
  return nullptr;
}

MnuButton* MNU_FINDHOTKEY(int32_t ch) {
  MnuMenu* m = mnu_rt.current;
  if (!m) return nullptr;
  // MNU_SETBUTTONTEXT stores hot keys in upper case, so the typed letter is folded to match.
  const int32_t up = ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
  for (int i = 0; i < m->filled; i++)
    if (m->buttons[i]->hotKey == up) return m->buttons[i];
  return nullptr;
}

MnuHandler MNU_FUNCLOOKUP(const char* name) {
  if (!name) return nullptr;
  for (const MnuCallback& c : mnu_callbacks)
    if (cmpName(c.name, name) == 0) return c.handler;
  return nullptr;
}

// "AC" gives 5, bits 0 and 2, in either case. Other characters such as "-" add nothing, and
// reading stops after 63 characters.
int32_t MNU_LETTERSTOFLAGS(const char* text) {
  int32_t flags = 0;
  if (!text) return 0;
  for (int i = 0; i < 63 && text[i]; i++) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c >= 'A' && c <= 'Z') flags |= int32_t(1u << (c - 'A'));
  }
  return flags;
}

char* MNU_STRDUP(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* p = nullptr;
  if (!VMM_GETMEM(&p, n + 1, "{VMS}String")) return nullptr;
  std::memcpy(p, text, n + 1);
  return p;
}

void MNU_SETBUTTONTEXT(MnuButton* button, const char* text) {
  if (!button) return;
  if (mnu_rt.edit == button) mnu_rt.edit = nullptr;  // the edit buffer goes with the old text
  // Copied before the old text is released, so the caller may pass the button's own text or a part
  // of it. If there is no memory the button is left without text.
  char* copy = MNU_STRDUP(text ? text : "");
  VMM_FREEMEM(&button->text);
  button->text = copy;
  button->hotKey = button->hotKeyIndex = 0;
  if (!copy) return;
  char* amp = std::strchr(copy, '&');
  // "E&xit" gives index 1 and hot key X and is stored as "Exit". An "&" at the very end marks
  // nothing and stays, as does any after the first.
  if (amp && amp[1]) {
    button->hotKeyIndex = int32_t(amp - copy);
    const char c = amp[1];
    button->hotKey = c >= 'a' && c <= 'z' ? c - 32 : static_cast<unsigned char>(c);
    // The ranges overlap, hence memmove; the count includes the terminator.
    std::memmove(amp, amp + 1, std::strlen(amp + 1) + 1);
  }
}

// A null table counts as a miss like an unknown key, so buttons loaded without tables show their
// keys. The result never is null: without memory for the shared buffer it is an empty string.
const char* MNU_GETTEXT(const StringTable* table, const char* group, const char* key) {
  const StrItem* item = table && group && key ? strtbl_Find(table, group, key) : nullptr;
  if (item) return strtbl_ItemText(table, item);
  g_textMisses++;
  if (!g_badText && !VMM_GETMEM(&g_badText, 256, "{VMS}BadTTString")) return "";
  std::snprintf(g_badText, 256, "??%s??", key ? key : "");
  return g_badText;
}

int mnu_GetTextMisses() { return g_textMisses; }
void mnu_ResetTextMisses() { g_textMisses = 0; }
