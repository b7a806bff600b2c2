// The kit's class models: a soldier (org0: 15 bones, a skinned torso, a head
// with face frames, a uniform with team frames) with its standing and walking
// frames, a helicopter (helo), a building with breakable parts and an
// animated sign (bldg), a tree whose leaves face the viewer (tree), and the
// models only the scenes use: a rifle with its flashes, a flag, a bomb with
// four ten-frame digits (bmb0), a glowing billboard (efct), a blended window
// and an alpha-mapped fence. Vertices are in model space except the
// soldier's, which sit about their bones' pivots.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/ksa.h"
#include "tools/kit/model3di.h"

KitModel kit_ModelSoldier(const char* name);
KitModel kit_ModelHelicopter(const char* name);
KitModel kit_ModelBuilding(const char* name);
KitModel kit_ModelTree(const char* name);
KitModel kit_ModelRifle(const char* name);
KitModel kit_ModelFlag(const char* name);
// The parachute canopy over a person: gliding (item 7037) or round (7038).
KitModel kit_ModelCanopy(const char* name, bool gliding);
KitModel kit_ModelBomb(const char* name);
KitModel kit_ModelBillboard(const char* name);
KitModel kit_ModelWindow(const char* name);
KitModel kit_ModelFence(const char* name);

// The soldier's bone angles (four bytes a bone) of the standing frames and of
// frame i of the eight-frame walk cycle.
std::vector<uint8_t> kit_SoldierStandPose();
std::vector<uint8_t> kit_SoldierWalkPose(int frame);

// The class models in the sample data set: the items, their model files,
// and the decorations near the mission's start (a building, two trees and a
// parked helicopter).
struct KitItem;
struct KitSampleModel;
struct KitBmsRecord;
constexpr int32_t KIT_SAMPLE_HOUSE_ID = 2050;
constexpr int32_t KIT_SAMPLE_TREE_ID = 2030;
constexpr int32_t KIT_SAMPLE_HELO_ID = 2040;
std::vector<KitItem> kit_SampleClassItems();
std::vector<KitSampleModel> kit_SampleClassModels();
void kit_SampleClassDecorations(std::vector<KitBmsRecord>* decorations);
