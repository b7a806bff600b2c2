// Scope and picture-in-picture: a second, magnified view for weapon scopes
// and small windows from the player, a squad mate or another object.
#pragma once
#include <cstdint>

struct DrawSurface;

int scope_IsShown();
void scope_RenderView(DrawSurface* surface, int32_t a);
void scope_DrawOverlay(DrawSurface* surface);
// Which windows are open (the player's needs the option and an external camera).
int scope_PlayerPipOn();
int scope_ObjectPipOpen();
int scope_MatePipOpen();
void scope_RenderPlayerPip(DrawSurface* surface, int32_t a);
void scope_RenderObjectPip(DrawSurface* surface, int32_t a);
void scope_RenderMatePip(DrawSurface* surface, int32_t a);
// Copies a window into the frame: mode 0 the player's, 1 the mate's, 2 the object's.
void scope_DrawPip(DrawSurface* surface, int32_t mode);
