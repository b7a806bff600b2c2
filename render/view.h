// View set-up: one view record per drawn view (main view, scope, picture in
// picture), projection of camera-space points and clipping of 3D segments.
//
// Units: positions 16.16 (1.0 = one metre), angles 32-bit binary angles,
// plane normals, sines and cosines Q22. Camera space: x forward (depth), y
// left, z up. Screen x grows to the right and screen y downwards.
//
// Every 3D pass reads the record that view_Setup has just built for the view
// being drawn. A record that view_Setup refused (a field of view outside
// 1..178, a focal length below 1, a bad buffer or an empty rectangle) has
// usable == 0 and no pass draws into it.
#pragma once
#include <cstdint>

#include "core/math.h"

// The tallest display mode the game sets (1280x960): every per-row table of
// the renderer has this many entries.
constexpr int VIEW_MAX_ROWS = 960;
constexpr int VIEW_MAX_WIDTH = 1280;

// Plane order in ViewRecord::planes.
enum : int { VIEW_PLANE_NEAR = 0, VIEW_PLANE_LEFT, VIEW_PLANE_RIGHT, VIEW_PLANE_TOP, VIEW_PLANE_BOTTOM };

// Near distance: 1/16 unit.
constexpr int32_t VIEW_NEAR = 0x1000;
// Screen positions written by the projection are saturated to +-16384 pixels
// (16.16), so later arithmetic on them never wraps.
constexpr int32_t VIEW_SCREEN_GUARD = 0x40000000;

// Clip flags of view_ProjectPoint.
enum : int32_t {
  VIEW_INSIDE = 0,
  VIEW_OUTSIDE = 1,   // wholly outside a plane or beyond 4080 units; point not written
  VIEW_CLIP_NEAR = 2,
  VIEW_CLIP_LEFT = 4,
  VIEW_CLIP_RIGHT = 8,
  VIEW_CLIP_TOP = 0x10,
  VIEW_CLIP_BOTTOM = 0x20,
  VIEW_TOO_NEAR = 62,  // centre nearer than the radius: touches every plane; point not written
};

// What the caller fills for each view; read once by view_Setup.
struct ViewParams {
  int32_t x, y, z;              // camera position, 16.16
  uint32_t yaw, pitch, roll;    // about Z, Y and X
  uint32_t* pixels;             // colour buffer, 0x00RRGGBB
  int32_t* depth;               // depth buffer, one cell per pixel, same pitch
  int32_t width;                // buffer width in pixels
  int32_t rows;                 // buffer rows, 1..VIEW_MAX_ROWS
  int32_t rowPitch;             // bytes from one row to the next, >= width * 4
  int32_t clipX0, clipY0, clipX1, clipY1;  // inclusive view rectangle in the buffer
  int32_t fov;                  // horizontal field of view, whole degrees (1..178)
};

struct ViewRecord {
  int32_t x, y, z;
  uint32_t yaw, pitch, roll;
  uint32_t* pixels;
  int32_t* depth;
  int32_t width, rows, rowPitch;  // rowPitch in bytes
  int32_t pitchPixels;          // rowPitch >> 2
  int32_t clipX0, clipY0, clipX1, clipY1;  // clamped into the buffer
  int32_t viewWidth, viewHeight;
  int32_t fov;
  int32_t focal;                // focal length in pixels
  int32_t centreX, centreY;     // pixels
  int32_t centreX16, centreY16; // 16.16
  uint32_t* colourRows[VIEW_MAX_ROWS];
  int32_t* depthRows[VIEW_MAX_ROWS];
  int32_t cosYaw, sinYaw, cosPitch, sinPitch, cosRoll, sinRoll;  // Q22
  int32_t planes[5][4];         // {a, b, c, d}: normal Q22, d 16.16; near, left, right, top, bottom
  Matrix34 camera;              // world to camera space
  int32_t lastFlags;            // clip flags of the last projected point
  int32_t lastRadius;           // projected radius of the last projected point, 16.16 pixels
  int32_t usable;               // 1 when the last view_Setup accepted the view
  // Counters of rebuilds (tests read them): row tables, focal length and planes.
  uint32_t rowBuilds, focalBuilds;
};

// The one view record of the program.
ViewRecord* view_Main();
// Clears a record to "nothing set up" (tests; start-up).
void view_Reset(ViewRecord* view);

// Builds the record from the parameters: row tables rebuilt only when the
// buffers, row count or pitch change; focal length and planes only when the
// view size or field of view change; then centre, camera copies, sines and
// the world-to-camera matrix.
void view_Setup(ViewRecord* view, const ViewParams* params);

// Projects a camera-space point (16.16) with a bounding radius. Returns clip
// flags; unless they are VIEW_OUTSIDE or VIEW_TOO_NEAR, the point becomes
// screen x, screen y (16.16 pixels, saturated to the guard range) and depth.
// Sets lastFlags and lastRadius.
int32_t view_ProjectPoint(ViewRecord* view, Point3* point, int32_t radius);

// Clips the camera-space segment a-b against the five planes, moving the ends
// onto the frustum in place. 1 when some of it is left, 0 when none.
int view_ClipSegment(const ViewRecord* view, Point3* a, Point3* b);

// Moves p toward q by |dp| / (|dp| + |dq|).
void view_LerpToPlane(Point3* p, const Point3* q, int32_t dp, int32_t dq);

// tan(k * 0.01745329) for whole degrees k = 0..89: the half angles of the
// field of view, from a table built into the program so every machine gets
// the same focal lengths and planes.
const double* view_TanTable();

// ---------------------------------------------------------------- view composition
// Renders the view; detail values are 16.16.
void view_Render(int32_t mode, int32_t detailA, int32_t detailB, int32_t scale, ViewRecord* view, int drawGun);
void view_RenderHw(int32_t mode, int32_t detailA, int32_t detailB, int32_t scale, ViewRecord* view,
                   int drawGun);
void view_DebugLists();
void view_DrawNameTags();
void view_DrawMarkerLabels();
void view_BrightenScopeCircle();
void view_DrawScopeMask();
// Tints rows [top, bottom) toward a colour (damage flash).
void view_TintRows(int32_t top, int32_t bottom, uint32_t colour);
