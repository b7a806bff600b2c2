// Declarations of the model renderer entries the view composition calls,
// until the model renderer's header is in the tree; render/standin_models.cpp
// serves them with weak stand-ins that draw nothing. Temporary.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "render/view.h"

#if __has_include("render/rend.h")
#include "render/rend.h"
#else
struct DCB;
struct SubModelHeader;
void rend_SetView(const ViewRecord* view);
void rend_SetCountOnly(int on);
void rend_BeginFrame(const Point3* light, int32_t ambient, int32_t diffuse, int32_t scale2, int32_t value3,
                     int32_t value4);
void rend_ClearAnimCounters();
void rend_SetListMode(int on);
SubModelHeader* rend_SelectLod(DCB* object, int32_t radius, uint32_t clipFlags);
void rend_FlushLists();
int rend_DrawTranslucent();
#endif

// The gun in hand (command and local player module) and the weather (game
// loop), until their headers declare them.
#if __has_include("world/wthr.h")
#include "world/wthr.h"
#else
void wthr_Draw(ViewRecord* view);
#endif
void player_DrawGun();
