// One drawn frame of the Game Loop, the view rows, the depth buffer, the
// reticle, the video-mode change and the screenshot.
#include "world/game_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/math.h"
#include "core/session.h"
#include "gfx2d/color.h"
#include "gfx2d/surf.h"
#include "hud/cmap.h"
#include "hud/font.h"
#include "hud/hud.h"
#include "hud/mapv.h"
#include "hud/scope.h"
#include "render/cam.h"
#include "render/hw3d.h"
#include "render/tview.h"
#include "render/view.h"
#include "render/viewlist.h"
#include "render/workers.h"
#include "session/client.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "shell/vid.h"
#include "world/cmd.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/group.h"
#include "world/msglog.h"
#include "world/player.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

// 1.0 in 16.16 fixed point, the scale of the depth values and of the width fractions below.
constexpr int32_t kOne = 0x10000;
constexpr uint32_t kHudOrange = 0xff8000;
constexpr uint32_t kHudRed = 0xff0000;
// The weapon number whose reticle ignores the crosshair switch and depends on the scope instead;
// see game_DrawReticle.
constexpr int32_t kDesignator = 27;

GameViewRows g_rows{0, 0, 0, 768, 768};
int32_t* g_depth = nullptr;
int32_t g_depthResolution = 0;
int32_t g_depthAllocations = 0;
int g_statusPanel = 0;
// 1 while game_TickCamera holds the chase camera, so that the first tick after it ends hands the
// eye camera back once.
int g_cameraForced = 0;
// Whether the last drawn frame was zoomed. The change from 0 to 1 is what draws a new aim offset.
int g_zoomLast = 0;
GameReticle g_reticle;
uint32_t g_viewSeed = 0x2545F491u;

int32_t camMode() { return cam_State()->mode; }

bool isZoom(int32_t mode) {
  return mode == PLAYER_VIEW_ZOOM_A || mode == PLAYER_VIEW_ZOOM_B || mode == PLAYER_VIEW_ZOOM_C;
}

// The same option sits in a different bit for multiplayer and single player, so the session type
// has to be known before the word is tested.
bool spreadOption() {
  return (g_session.gameOptions & (g_session.multiplayer ? 0x800u : 0x1000u)) != 0;
}

// Here the bit has the opposite sense to the spread option: a set bit turns the target marks off.
bool targetBoxOption() {
  return (g_session.gameOptions & (g_session.multiplayer ? 0x08u : 0x100u)) == 0;
}

// The fraction is in 65536ths of the width, so reticle parts keep their proportions in each mode:
// 640 gives 10 pixels at width 1024 and 6 at width 640. The product is formed in 64 bits because a
// large fraction would overflow 32.
int32_t scaleWidth(int32_t width, int32_t fraction) {
  return int32_t((int64_t(width) * fraction) / 65536);
}

void hLine(DrawSurface* s, int x0, int x1, int y, uint32_t c) { surf_DrawLine(s, x0, y, 0, x1, y, 0, c); }
void vLine(DrawSurface* s, int x, int y0, int y1, uint32_t c) { surf_DrawLine(s, x, y0, 0, x, y1, 0, c); }

// Returns 0 when there is no depth buffer or the point is off the surface. The target search then
// reaches only its 2.0 margin and the range readout shows 0.
int32_t centreDepth(const DrawSurface* s, int cx, int cy) {
  if (!s->depth || cx < 0 || cy < 0 || cx >= s->width || cy >= s->height) return 0;
  return s->depthRows[cy][cx];
}

}  // namespace

const GameViewRows* game_ViewRows() { return &g_rows; }

// The second argument is the height of the bottom strip, not a row. With a height of 600 and a
// strip of 100 rows, bottom becomes 500 and bottom768 becomes 640. A display without a height
// counts as 1 row, which avoids a division by zero.
void game_SetViewRows(int32_t top, int32_t bottomHeight) {
  const int32_t h = app_display.height > 0 ? app_display.height : 1;
  g_rows.top = top;
  g_rows.bottom = h - bottomHeight;
  g_rows.top768 = int32_t(int64_t(g_rows.top) * 768 / h);
  g_rows.bottom768 = int32_t(int64_t(g_rows.bottom) * 768 / h);
  g_rows.lines = 768;
}

int32_t game_DepthBytes(int32_t resolution) {
  int w = 0, h = 0;
  if (!app_ResolutionSize(resolution, &w, &h)) return 0;
  return w * h * 4;
}

int32_t* game_DepthBuffer() { return g_depth; }
int32_t game_DepthResolution() { return g_depthResolution; }
int32_t game_DepthAllocations() { return g_depthAllocations; }

// Returns 1 when a buffer for this index is ready. An unknown index returns 0 and leaves the
// present buffer and its index untouched.
int game_ReallocDepth(int32_t resolution) {
  if (resolution == g_depthResolution && g_depth) return 1;
  const int32_t bytes = game_DepthBytes(resolution);
  if (bytes <= 0) return 0;
  // The old block goes first, so two are never held at once. A surface still bound to it has a
  // dangling depth pointer until game_BeginFrame binds it again.
  std::free(g_depth);
  // On a cache line, like the frame buffer (the drawing threads split rows
  // on lines).
  g_depth = static_cast<int32_t*>(std::aligned_alloc(64, (size_t(bytes) + 63) & ~size_t(63)));
  if (g_depth) std::memset(g_depth, 0, size_t(bytes));
  // A failed allocation leaves index 0, so the next game_BeginFrame sees a mismatch and tries
  // again.
  g_depthResolution = g_depth ? resolution : 0;
  if (g_depth) g_depthAllocations++;
  return g_depth ? 1 : 0;
}

void game_FreeDepth() {
  std::free(g_depth);
  g_depth = nullptr;
  g_depthResolution = 0;
}

// Binds anew on each call, because a mode change can replace both the frame buffer and the depth
// block. A null result means there is nothing to draw on, and game_RenderFrame then skips the
// whole frame.
DrawSurface* game_BeginFrame(DrawSurface* surface) {
  if (!surface) return nullptr;
  auto* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  const int w = app_display.width, h = app_display.height;
  if (!fb || w <= 0 || h <= 0) return nullptr;
  if (g_depthResolution != app_display.resolution) game_ReallocDepth(app_display.resolution);
  // A buffer too small for the display is not attached. Drawing then goes on without depth instead
  // of writing past the block's end.
  int32_t* depth = g_depth && game_DepthBytes(g_depthResolution) >= w * h * 4 ? g_depth : nullptr;
  if (!surf_Bind(surface, DrawSurfaceDesc{w, h, w * 4, fb, depth})) return nullptr;
  return surface;
}

void game_Present() {
  if (app_display.renderer == 2) {
    if (Hw3dDescriptor* d = hw3d_Driver())
      if (d->present) d->present();
    return;
  }
  app_PresentFrame();
}

// A linear congruential step modulo 2^32. The low 8 bits repeat after short periods, so they are
// dropped and the result has 24 bits; the zoom code shifts it back up to cover the full 32-bit
// range.
uint32_t game_ViewRand() {
  g_viewSeed = g_viewSeed * 1664525u + 1013904223u;
  return g_viewSeed >> 8;
}

int game_StatusPanelShown() { return g_statusPanel; }
void game_ToggleStatusPanel() { g_statusPanel ^= 1; }

// Runs in the tick, not in the frame, and does nothing until the local player has a soldier. Death
// or the countdown takes the camera over, and the branches below give it back.
void game_TickCamera() {
  DCB* me = player_Soldier();
  if (!me) return;
  const bool dead = (me->flags & DCB_F_DESTROYED) != 0;
  if (dead || server_Countdown() > 0) {
    // The camera is told to follow only when its target or mode differs, so the hold does not
    // start it again on each tick.
    if (cam_Target() != me || camMode() != CAM_CHASE) cam_Follow(me, CAM_CHASE);
    cam_State()->orbitAngle = client_FrameCount(0) << 21;  // one turn every 2,048 ticks
    g_cameraForced = 1;
    return;
  }
  if (g_cameraForced) {
    cam_Follow(me, CAM_EYE);
    g_cameraForced = 0;
  } else if (g_session.multiplayer && (g_session.gameOptions & 0x40u) &&
             (cam_Target() != me || camMode() != CAM_EYE)) {
    cam_Follow(me, CAM_EYE);
  }
}

// The order matters: inset view, camera, main view, reticle, overlays, HUD, then the present. The
// reticle reads the depth the main view leaves behind, and the HUD needs the target the reticle
// finds.
void game_RenderFrame() {
  DrawSurface* s = game_BeginFrame(surf_Frame());
  if (!s) return;
  // The drawing threads stay awake for the whole frame: the view's passes,
  // the HUD's strips and the present's copy each start at once.
  const WorkersHold hold;
  DCB* me = player_Soldier();
  if (cmap_IsOpen()) {
    // Death closes the map, and this same frame goes on to draw the world. While the map stays
    // open it replaces the view and the HUD entirely.
    if (me && (me->flags & DCB_F_DESTROYED)) {
      cmap_Close();
    } else {
      cmap_DrawFrame();
      game_Present();
      return;
    }
  }
  // The inset view: the scope, else one of the picture-in-picture windows.
  const bool scope = scope_IsShown() != 0;
  // The index of the window rendered below, or -1 for none. At most one inset is rendered in a
  // frame; its frame or overlay is drawn only after the main view.
  int32_t pip = -1;
  if (scope) {
    scope_RenderView(s, 0);
  } else if (scope_PlayerPipOn() && camMode() != CAM_EYE) {
    scope_RenderPlayerPip(s, 0);
    pip = 0;
  } else if (scope_ObjectPipOpen()) {
    scope_RenderObjectPip(s, 0);
    pip = 2;
  } else if (scope_MatePipOpen()) {
    scope_RenderMatePip(s, 0);
    pip = 1;
  }
  // The main view must start from the full surface, whatever clip the inset rendering left.
  surf_ResetClip(s);
  // Has to run before the angles and position are copied. The reticle later reads the same output,
  // so its ray matches the picture.
  cam_Update();
  const CameraOut* cam = &cam_State()->out;
  PlayerState* ps = player_State();
  const bool eye = camMode() == CAM_EYE;
  const bool zoom = ps && eye && isZoom(ps->viewMode);
  ViewParams view{};
  view.x = cam->x;
  view.y = cam->y;
  view.z = cam->z;
  view.yaw = cam->yaw;
  view.pitch = cam->pitch;
  view.roll = cam->roll;
  view.pixels = s->pixels;
  view.depth = s->depth;
  view.width = s->width;
  view.rows = s->height;
  view.rowPitch = s->pitch;
  view.clipX0 = 0;
  view.clipX1 = s->width - 1;
  view.clipY0 = g_rows.top;
  // The view's clip limits are inclusive while g_rows.bottom is the first row of the strip, hence
  // the 1 taken off.
  view.clipY1 = g_rows.bottom - 1;
  view.fov = 90;
  if (zoom) {
    // The offset is drawn once as the zoom begins and then kept, so the aim does not jump from
    // frame to frame. It must be set before the two additions below.
    if (!g_zoomLast) player_SetAimOffset(game_ViewRand() << 8);
    view.fov = 22;
    view.yaw += ps->aimOffsetYaw;
    view.pitch += ps->aimOffsetPitch;
  }
  g_zoomLast = zoom ? 1 : 0;
  ViewRecord* record = view_Main();
  view_Setup(record, &view);
  const bool gun = eye && me && cam_Target() == me && !scope;
  // 3.2 while zoomed and 2.0 otherwise, in 16.16.
  const int32_t detail = zoom ? 0x33333 : 2 * kOne;
  ViewFrameState* vf = view_FrameState();
  // The ticks since the last drawn frame, so it must be taken before vf->tick is overwritten: 100
  // then 103 gives 3. A tick counter that has gone back, as when it starts again from 0, gives 0
  // and not a negative step.
  vf->unpausedTicks = std::max<int32_t>(0, g_game.tick - int32_t(vf->tick));
  vf->tick = uint32_t(g_game.tick);
  vf->nameTagMode = g_game.nameTags ? 1 : 0;
  vf->fastTerrain = g_cmdOpt.turbo ? 1 : 0;     // the "turbo" switch: fewer near terrain bands
  vf->settingsFlags = g_session.gameOptions;   // 0x400: no name tags over team-mates
  vf->viewerTeam = me ? me->team : -1;
  vf->cameraTarget = cam_Target();
  vf->firstPerson = eye ? 1 : 0;
  view_Render(0, detail, detail, kOne, record, gun ? 1 : 0);
  if (g_game.debugFlags & GAME_DEBUG_DRAW_LISTS) view_DebugLists();
  // Names, labels and the reticle must stay out of the HUD strips. The clip is lifted again before
  // hud_Draw, which needs those rows.
  surf_SetClip(s, 0, g_rows.top, s->width - 1, g_rows.bottom - 1);
  if (g_game.nameTags) view_DrawNameTags();
  view_DrawMarkerLabels();
  hud_SetTarget(game_DrawReticle());
  if (scope) {
    scope_DrawOverlay(s);
    surf_ResetClip(s);
  } else {
    if (pip >= 0) scope_DrawPip(s, pip);
    surf_ResetClip(s);
    if (ps && ps->nightVision && eye && app_display.renderer != 2) view_BrightenScopeCircle();
  }
  hud_Draw();
  if (app_display.renderer == 2) {
    // The finished frame buffer, HUD included, is copied to the driver's surface before the
    // hardware pass runs. The fog is mixed in during that copy.
    game_PresentFrame();
    view_RenderHw(0, detail, detail, kOne, record, gun ? 1 : 0);
    if (!scope && ps && ps->nightVision && eye) view_DrawScopeMask();
  }
  if (ps && ps->damageFlash > 0) {
    // The stronger the flash, the less green and blue remain in the tint: 255 gives pure red
    // 0xffff0000, 64 gives 0xffffbfbf.
    const uint32_t v = uint32_t(ps->damageFlash & 0xff);
    view_TintRows(g_rows.top, g_rows.bottom, 0xffff0000u | (255 - v) << 8 | (255 - v));
  }
  game_Present();
}

const GameReticle* game_Reticle() { return &g_reticle; }
void game_ResetReticle() { g_reticle = GameReticle{}; }

// Works out the four lengths that game_DrawReticle adds up. The movement and recoil terms carry
// over from frame to frame, each with its own time base, so this should run once a frame.
void game_UpdateSpread(int32_t width, int32_t moveClass, int32_t now) {
  PlayerState* ps = player_State();
  const PlayerWeapon* w = ps ? wpn_Weapon(ps->weapon) : nullptr;
  // Without the option or a weapon the cross is fixed, with arms of 10 pixels and a gap of 5 at
  // width 1024. The spread terms are cleared so that nothing old shows when the option comes back.
  if (!spreadOption() || !w) {
    g_reticle.arm = scaleWidth(width, 640);
    g_reticle.gap = scaleWidth(width, 320);
    g_reticle.move = 0;
    g_reticle.recoil = 0;
    g_reticle.moveClass = moveClass;
    return;
  }
  g_reticle.arm = scaleWidth(width, w->reticleArm);
  g_reticle.gap = scaleWidth(width, w->reticleGap);
  // Movement term.
  if (g_reticle.moveBase == 0 || (g_reticle.moveClass == 0) != (moveClass == 0)) g_reticle.moveBase = now;
  // Stored only after the test above has compared it with the old class. That test restarts the
  // time base when the soldier starts or stops moving; a change between two moving classes keeps
  // it.
  g_reticle.moveClass = moveClass;
  const int32_t d = now - g_reticle.moveBase;
  if (moveClass == 0) {
    const int32_t k = d / 16;
    g_reticle.move = g_reticle.move - k < 0 ? 0 : g_reticle.move - k;
    g_reticle.moveBase += k;
  } else {
    const int32_t k = d / 4;
    if (k > 0) {
      const int32_t spread = moveClass == 1 ? w->moveSpread1 : moveClass == 2 ? w->moveSpread2 : w->moveSpread3;
      const int32_t limit = scaleWidth(width, spread);
      g_reticle.move = game_AddSaturated(g_reticle.move, k);
      // The limit belongs to the present class, so a change to one with a smaller spread cuts the
      // term back here.
      if (g_reticle.move > limit) g_reticle.move = limit;
    }
    g_reticle.moveBase += k;
  }
  // Recoil term.
  if (ps->recoilBase == 0) {
    // A base of 0 marks a recoil that has no start time yet, so it begins at zero from now.
    ps->recoil = 0;
    ps->recoilBase = now;
  }
  // Taken before the decay below, so this frame shows the recoil as it stood and the decay shows
  // in the next one.
  g_reticle.recoil = scaleWidth(width, ps->recoil);
  const int32_t k = (now - ps->recoilBase) / 32;
  // Recoil is stored as a fraction of the width, so k pixels are turned back into that scale: at
  // width 1024 one pixel is 64.
  if (width > 0) ps->recoil -= int32_t(int64_t(k) * 65536 / width);
  ps->recoilBase += k;
  if (ps->recoil < 0) ps->recoil = 0;
  if (ps->recoil > w->recoilLimit) ps->recoil = w->recoilLimit;
}

// Must follow view_Render, since it reads the depth at the crosshair. The object found is returned
// for each camera mode, but the cross and the texts are drawn only for the eye camera.
DCB* game_DrawReticle() {
  DrawSurface* s = surf_Frame();
  if (!s || !s->pixels) return nullptr;
  const int cx = s->width / 2;
  // The middle of the free view rows, not of the screen, so the cross moves when the HUD strips
  // change.
  const int cy = (g_rows.top + g_rows.bottom) / 2;
  const int32_t depth = centreDepth(s, cx, cy);
  DCB* me = player_Soldier();
  const CameraOut* cam = &cam_State()->out;
  DCB* found = nullptr;
  // The search goes 2.0 past the surface seen at the crosshair, far enough to reach the object
  // drawn there but not what lies well behind it. The saturating sum keeps a very large depth from
  // wrapping to a negative length.
  if (me)
    found = dcb_FindAlongRay(cam->x, cam->y, cam->z, cam->yaw, cam->pitch, game_AddSaturated(depth, 2 * kOne),
                             2 * kOne);
  if (camMode() != CAM_EYE) return found;
  PlayerState* ps = player_State();
  int32_t moveClass = 0;
  if (me) {
    moveClass = int32_t((me->control & DCB_C_GAIT_MASK) >> DCB_C_GAIT_SHIFT);
    if (moveClass > 2) moveClass = 2;
    // Moving while prone gets class 3 whatever the gait; lying still remains class 0.
    if (moveClass && (me->control & DCB_C_PRONE)) moveClass = 3;
  }
  game_UpdateSpread(s->width, moveClass, int32_t(client_FrameCount(1)));
  // With gap 5, movement 3, recoil 2 and arm 10, the arms run from 10 to 20 pixels from the
  // centre.
  const int inner = g_reticle.gap + g_reticle.move + g_reticle.recoil;
  const int outer = inner + g_reticle.arm;
  const HudFont* font = hud_FontSmall();
  const bool designator = ps && ps->weapon == kDesignator;
  bool arms = g_cmdOpt.crosshairs != 0;  // the "crosshairs" switch, from the session at mission start
  if (designator) {
    arms = player_ScopeActive() != 0;
    // Bit 4 of the count makes the text blink, 16 counts off and 16 on.
    if (!arms && (client_FrameCount(0) & 16))
      surf_DrawText(s, cx, cy - scaleWidth(s->width, 896), 0, "No Target", font, kHudOrange, 2);
  }
  if (arms) {
    hLine(s, cx - outer, cx - inner, cy, kHudOrange);
    hLine(s, cx + inner, cx + outer, cy, kHudOrange);
    vLine(s, cx, cy - outer, cy - inner, kHudOrange);
    vLine(s, cx, cy + inner, cy + outer, kHudOrange);
  }
  if (found && targetBoxOption()) {
    // A team-mate under the crosshair gets four red diagonals, which span the same inner and outer
    // distances as the arms.
    if (me && found->team == me->team) {
      for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
          surf_DrawLine(s, cx + sx * inner, cy + sy * inner, 0, cx + sx * outer, cy + sy * outer, 0, kHudRed);
    }
    // The name is raised by the outer distance as well, so it stays clear of the cross as the
    // spread grows.
    if (found->brain && found->name[0])
      surf_DrawText(s, cx, cy - (scaleWidth(s->width, 1920) + outer), 0, found->name, font, kHudRed, 2);
  }
  if (ps && isZoom(ps->viewMode)) {
    const int centre768 = (g_rows.top768 + g_rows.bottom768) / 2;
    char text[96];
    // Whole units, rounded down: 300.5 gives 300. The sum is made in 64 bits so that the largest
    // depth cannot overflow. From 1000 on, a text without a number is shown.
    const int32_t n = int32_t((int64_t(depth) + 2 * kOne) >> 16) - 2;
    if (n < 1000)
      std::snprintf(text, sizeof text, "%s %3im", game_Text("Misc", "STRMISC02"), int(n));
    else
      std::snprintf(text, sizeof text, "%s", game_Text("Misc", "STRMISC01"));
    surf_PrintText(s, 768, centre768 - 15, 0, text, font, kHudOrange, 0);
    // Bearings start a quarter turn away from yaw 0, and the unsigned subtraction wraps: yaw
    // 0xC0000000 becomes 0x80000000 and shows 180, yaw 0 shows 270. The 64-bit product keeps the
    // result within 0 to 359.
    const uint32_t yaw = cam->yaw + ps->aimOffsetYaw - 0x40000000u;
    const int deg = int((uint64_t(yaw) * 360) >> 32);
    std::snprintf(text, sizeof text, "%s %3i", game_Text("Misc", "STRMISC03"), deg);
    surf_PrintText(s, 256, centre768 - 15, 0, text, font, kHudOrange, 0);
  }
  return found;
}

// An unknown renderer number takes the first name. When the render width differs from the
// screen's, the text says so, as in "DirectX, emulating 640x480".
void game_VideoModeText(char* out, int size, int32_t renderer, int32_t width, int32_t height,
                        int32_t screenWidth) {
  static const char* const kNames[3] = {"Windowed", "DirectX", "D3D"};
  const char* name = kNames[renderer >= 0 && renderer < 3 ? renderer : 0];
  if (width == screenWidth)
    std::snprintf(out, size_t(size), "%s, %ix%i", name, int(width), int(height));
  else
    std::snprintf(out, size_t(size), "%s, emulating %ix%i", name, int(width), int(height));
}

// The mode change comes first because the later steps read the new size from app_display. The view
// rows return to the full height, and the fonts and HUD are loaded for the new width before the
// logs wrap to it.
void game_SetVideoMode(int32_t renderer, int32_t resolution, int32_t flag) {
  app_SetVideoMode(renderer, resolution, flag);
  color_SetAdjust(g_session.brightness, 128, 128, 128, 128);
  tview_InvalidateTiles();
  mapv_BuildColourRamp();
  game_SetViewRows(0, 0);
  game_ReallocDepth(app_display.resolution);
  hud_LoadFonts(app_display.width);
  hud_Load(app_display.width);
  // The logs wrap to the new HUD's widths.
  msglog_Rewrap();
  char text[64];
  // Built from the display's state after the change, so the message names the mode in use and not
  // the one asked for.
  game_VideoModeText(text, sizeof text, app_display.renderer, app_display.width, app_display.height,
                     vid_state.modeWidth);
  game_SystemMessage(text, hud_SystemTextColour());
  if (app_display.width != vid_state.modeWidth) {
    sys_PumpMessages();
    vid_ClearBorders();
  }
  // Mouse look holds the pointer at the client centre, which moves with the
  // mode: the pointer goes to the new centre without turning the soldier.
  cmd_DrainMouse();
}

int game_SaveScreenshot() {
  DrawSurface* s = surf_Frame();
  if (app_display.renderer == 2) {
    Hw3dDescriptor* d = hw3d_Driver();
    Hw3dSurface hs{};
    // With the hardware renderer the picture is in the driver's surface, so that is locked and
    // wrapped with its own pitch. If the lock fails, the frame buffer is saved instead.
    if (d && d->lockColour && d->lockColour(&hs) == 0 && hs.pixels) {
      DrawSurface shot{};
      surf_Bind(&shot, DrawSurfaceDesc{app_display.width, app_display.height, hs.pitch,
                                       static_cast<uint32_t*>(hs.pixels), nullptr});
      const int n = surf_SaveScreenshot(&shot);
      // Only after the save, since the wrapped pixels belong to the driver and are valid only
      // while locked.
      if (d->unlockColour) d->unlockColour();
      game_BeginFrame(s);
      return n;
    }
  }
  return surf_SaveScreenshot(s);
}

uint32_t game_FogPixel(uint32_t c, int32_t depth, int32_t level, uint32_t fog) {
  // At level 0 a depth of 0x8000 gives f = 128, which takes a channel from 0 to 127 toward a fog
  // value of 255. A negative depth turns into a huge unsigned number and so counts as far. The
  // mask keeps the shift count legal.
  int32_t f = int32_t(uint32_t(depth) >> ((level + 8) & 31));
  if (f > 255 || f < 0) f = 255;
  uint32_t out = c & 0xff000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t a = int32_t((c >> shift) & 0xff), b = int32_t((fog >> shift) & 0xff);
    int32_t v = a + f * (b - a) / 256;
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    out |= uint32_t(v) << shift;
  }
  return out;
}

// The row range is not checked against the buffers, so the caller must keep it inside them. Each
// pixel depends only on its own index, so source and dest may be the same buffer.
void game_FogRows(const uint32_t* source, const int32_t* depth, uint32_t* dest, int32_t width, int32_t first,
                  int32_t last, int32_t level, uint32_t fog) {
  if (!source || !depth || !dest || width <= 0) return;
  for (int32_t y = first; y < last; y++)
    for (int32_t x = 0; x < width; x++) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      dest[i] = game_FogPixel(source[i], depth[i], level, fog);
    }
}

void game_PresentFrame() {
  Hw3dDescriptor* d = hw3d_Driver();
  if (!d || !d->lockColour) return;
  Hw3dSurface hs{};
  if (d->lockColour(&hs) != 0 || !hs.pixels) return;
  const auto* fb = static_cast<const uint32_t*>(vid_GetFrameBuffer());
  const int w = app_display.width, h = app_display.height;
  int32_t level = 0;
  uint32_t fog = 0;
  terr_GetFog(&level, &fog);
  // The driver's pitch is in bytes and may exceed the packed width, so rows are addressed
  // separately. A pitch too small for a row skips the copy, but the surface is still unlocked
  // below.
  if (fb && hs.pitch >= w * 4) {
    auto* dst = static_cast<uint8_t*>(hs.pixels);
    for (int y = 0; y < h; y++) {
      auto* row = reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(hs.pitch));
      const uint32_t* src = fb + size_t(y) * size_t(w);
      // Fog belongs to the world view only: the strips, an open map and level 0 are copied
      // unchanged.
      const bool blend = level != 0 && !cmap_IsOpen() && g_depth && y >= g_rows.top && y < g_rows.bottom;
      for (int x = 0; x < w; x++)
        row[x] = blend ? game_FogPixel(src[x], g_depth[size_t(y) * size_t(w) + size_t(x)], level, fog) : src[x];
    }
  }
  if (d->unlockColour) d->unlockColour();
}
