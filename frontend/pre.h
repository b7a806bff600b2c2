// "Pre Menu" and "Post Menu": the hand-over screens between the menus and a
// mission.
#pragma once

struct ScreenRecord;

// The "Post Menu" screen the Game Loop leaves to.
const ScreenRecord* pre_PostMenuScreen();
// Adds the mission's statistics to the operative's profile and saves it.
void pre_RecordMissionResult();
