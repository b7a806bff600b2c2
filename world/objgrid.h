// A grid over the decorations for the sight pass (los_TestDecorations).
//
// Decorations stay where they were placed: the grid is built from the table
// once and reused until something changes it. It is built again when the
// table's count or the geometry differs from the build's, after a
// decoration's slot was freed or cleared (dcb_Free and dcb_ClearSlot, which
// every maker of an object calls first, tell objgrid_SlotChanged), after the
// world reset and once a mission's decorations have their models, and when
// a gathered decoration no longer matches what the build saw
// (objgrid_Matches). Code that moves a decoration in the world, or gives it
// another model, calls objgrid_Invalidate.
//
// Each decoration is entered in every cell of 4.0 (in x and y, hashed into
// 128 x 128 buckets) that its half-size square, widened by an eighth and
// 1/8 unit, touches; the half-size is the larger of the geometry's answers
// for the object as it is and with its wrecked flag turned over, so wrecking
// changes nothing. A segment's cells are those its x-y line crosses, widened
// by 1/16 unit.
//
// The geometry's model function must answer from the object's model, husk
// and wrecked flag alone. Main thread only.
#pragma once
#include <cstdint>

struct DCB;
struct LosGeometry;
struct LosSegment;

// The next gather builds the grid again.
void objgrid_Invalidate();
// Calls objgrid_Invalidate when the object lies in the decoration table.
void objgrid_SlotChanged(const DCB* object);

// The decoration slots near the piece of the segment between the fractions
// t0 and t1 (1.0 = 0x40000000; the points a + ((b - a) t >> 30)) into out,
// which holds DCB_MAX_DECORATIONS; the count. A fresh gather (the segment's
// first piece) starts the list again; later pieces add only the slots not
// gathered before. Any decoration whose half-size and an eighth, as a square
// about its position, holds such a point of the piece is gathered.
int32_t objgrid_Gather(const LosSegment* segment, int32_t t0, int32_t t1, bool fresh, const LosGeometry* geometry,
                       int32_t* out);
// Whether the decoration in the slot still has the position and models the
// grid was built with.
bool objgrid_Matches(int32_t slot);
