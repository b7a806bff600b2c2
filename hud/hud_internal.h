// What the HUD's own files share, and the test and fuzz entry points.
#pragma once
#include <cstddef>
#include <cstdint>

struct HudImageSize {
  int width, height;
};
// 0 top strip, 1 bottom strip.
const HudImageSize* hud_StripSize(int bottom);
void hud_ClearImages();

// PCX images in memory, in the order top strip, bottom strip, guns, stances,
// carried items, radar overlay; a null entry leaves its buffer empty.
struct HudImageData {
  const uint8_t* data[6];
  size_t size[6];
};
void hud_LoadImagesFromMemory(const HudImageData* images);

struct DCB;
struct MsgScoreboard;
struct PlayerWeaponReadout;

// What the HUD reads of the game, through one table: the defaults call the
// player, the client, the logs and the events; tests put in their own.
struct HudSources {
  void (*weapon)(PlayerWeaponReadout* out);
  DCB* (*navPoint)();
  const char* (*logLine)(int log, int age, uint32_t* colour);
  int (*promptOpen)();
  const char* (*promptTitle)();
  const char* (*promptText)();
  void (*objectiveBits)(uint32_t* win, uint32_t* lose);
  int32_t (*breathTicks)();
  int32_t (*respawnSeconds)();
  int32_t (*startCountdown)();
  int32_t (*silenceSeconds)();
  int (*roundOver)();
  const MsgScoreboard* (*scoreboard)();
  int (*hostLeft)();
  int (*paused)();
  void (*runLine)(const char* line);
  void (*setVideoMode)(int32_t renderer, int32_t resolution, int32_t flag);
};
const HudSources& hud_Src();
// Copied; null restores the defaults.
void hud_SetSources(const HudSources* sources);
