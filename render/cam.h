// Cameras: the camera follows an object in eye mode (through its eyes) or in
// a chase mode, is smoothed once per game tick and computed once per frame.
#pragma once
#include <cstdint>

struct DCB;

enum : int32_t {
  CAM_EYE = 0,
  CAM_CHASE = 1,
};

struct CamView {
  int32_t x, y, z;  // 16.16
  uint32_t yaw, pitch, roll;
};

// Follows the object in a mode (eye, chase); orbit is the chase mode's orbit angle.
void cam_Follow(DCB* target, int32_t mode, uint32_t orbit);
DCB* cam_Target();
int32_t cam_Mode();
// Once per game tick: the camera's smoothing.
void cam_Smooth();
// Once per frame: the camera's position and angles.
void cam_Update();
const CamView* cam_Current();
