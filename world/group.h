// Group actions: counting, alarming, regrouping, paths, AI parameter
// changes, area tests, destroying and removing the objects of a mission
// group; picking up, dropping and putting back objects.
//
// The group table itself lives with the mission world (mission_Group).
// Every group argument outside 0..63 is ignored; group 0 (no group) is
// never acted on where it says so below.
//
// Host only; main thread only.
#pragma once
#include <cstdint>

struct DCB;
struct EvtAction;
struct EvtTrigger;

constexpr int32_t GROUP_AI_WEAPONS = 11;
// Item ids the group actions know.
constexpr int32_t GROUP_ITEM_PLACEABLE = 4138;
constexpr int32_t GROUP_ITEM_INSERTION = 6088;
constexpr int32_t GROUP_ITEM_AREA = 6013;

// The weapon index of AI weapon value v (0..10); 0 outside.
int32_t group_AiWeapon(int32_t v);

void mission_InitGroups();
void mission_CountGroups();
void mission_SetGroupAlert(int32_t group);
void mission_ClearGroupAlert(int32_t group);
void mission_RegroupObjects(int32_t from, int32_t to);
void mission_SetGroupTeam(int32_t group, int32_t team);
void mission_AssignPath(int32_t group, int32_t path);
void mission_SetGroupBehaviour(const EvtAction* action);
void mission_SetAreaBehaviour(const EvtAction* action);
void ai_ApplyBehaviour(const EvtAction* action, DCB* dcb);
int mission_GroupInBox(const EvtTrigger* trigger);
int mission_GroupCarries(int32_t group, int32_t carriedGroup);
void dcb_DestroyGroup(int32_t group);
void mission_MoveGroupToInsertion(int32_t group, int32_t number);
void mission_RemoveGroup(int32_t group);

// Removes an object through the server (unset: freed here).
void group_RemoveObject(DCB* dcb);

void dcb_PickUp(DCB* soldier, DCB* object);
// Drops what the object carries: a destroyed carrier leaves it where it
// stands, another puts it 2.0 ahead; on the ground there.
void dcb_DropCarried(DCB* dcb);
// Puts an object with an AI record back at its start: 1 when it moved.
int dcb_ReturnToStart(DCB* dcb);
// The movement hook's form: the old position out.
int group_ReturnToStartHook(DCB* dcb, int32_t* oldX, int32_t* oldY, int32_t* oldZ);
void dcb_RemovePlacedItems(DCB* soldier);
// The first organic of the object's team or of team 0 along its view ray
// (range and radius 16.16); null when none. The local player's ray runs
// lower by its sight's zero elevation.
DCB* dcb_FindAlongRay(DCB* dcb, int32_t range, int32_t radius);
// The same from a point (the camera) along a heading and pitch, for the
// local player's soldier (lowered by the zero likewise): the first organic
// of its team or of team 0 other than the soldier itself; null when none
// (or no local soldier).
DCB* dcb_FindAlongRay(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, int32_t range,
                      int32_t radius);
