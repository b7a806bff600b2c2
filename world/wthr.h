// Weather: rain or snow falling around the local player, and the wind that
// drives the particles, the rounds' drag and the HUD's wind read-out.
//
// Part of the world simulation: the update draws math_Rand and spawns
// effects, so it runs inside the game tick only; the drawing reads.
#pragma once
#include <cstdint>

struct ViewRecord;

enum : int32_t {
  WTHR_NONE = 0,
  WTHR_RAIN = 1,
  WTHR_SNOW = 2,
};

constexpr int WTHR_PARTICLES = 1024;
constexpr int32_t WTHR_RAIN_FALL = 20480;
constexpr int32_t WTHR_SNOW_FALL = 2048;
constexpr int WTHR_RAIN_BIRTHS = 5;
constexpr int WTHR_SNOW_BIRTHS = 1;
constexpr int32_t WTHR_SPLASH_EFFECT = 17;
constexpr int32_t WTHR_SNOW_ITEM = 7018;
constexpr uint32_t WTHR_RAIN_COLOUR = 0x806a7e9au;

struct WthrParticle {
  int32_t x, y, z;  // 16.16
  int32_t reserved;
  int32_t alive;
};

struct WthrState {
  int32_t kind;
  int32_t degrees, speed;  // as given
  uint32_t angle;          // binary angle of the wind
  int32_t perTick;         // 16.16 per tick
  int32_t windX, windY;    // per tick, 16.16
  int32_t halfX, halfY;
  int32_t viewX, viewY, viewZ;
  WthrParticle particles[WTHR_PARTICLES];
};

void wthr_SetKind(int32_t kind);
void wthr_SetWind(int32_t degrees, int32_t speed);
void wthr_SetRandomWind();
// Every particle dead and the state zero.
void wthr_Clear();
// Once per game tick at the viewer's position.
void wthr_Update(int32_t x, int32_t y, int32_t z);
// Once per frame inside the view.
void wthr_Draw(ViewRecord* view);
const WthrState* wthr_State();
// The wind vector per tick (the rounds and the HUD read it).
void wthr_Wind(int32_t* x, int32_t* y);
// The height at which a particle ends: the terrain's water surface plus
// 1024/65536 (0 without water).
int32_t wthr_FloorHeight();
