// The follow camera: which world object it follows and how (first person,
// chase from behind, chase from a fixed direction, fly-by), a smoothed copy
// of the target's position and heading, and the camera handed to view_Setup
// as the main view.
//
// cam_Smooth runs once per game tick, last in the tick; cam_Update once per
// drawn frame. Only cam_Follow changes `mode` and `target` (the simulation's
// firing point depends on the mode); the camera commands and the frame
// routine change the orbit values through cam_State().
#pragma once
#include <cstdint>

#include "world/dcb.h"

enum : int32_t { CAM_EYE = 0, CAM_CHASE = 1, CAM_FIXED = 2, CAM_FLYBY = 3 };

constexpr uint32_t CAM_ORBIT_PITCH_START = 0x4000000;  // 5.625 degrees
constexpr int32_t CAM_DISTANCE_START = 0x30000;        // 3 units
constexpr int32_t CAM_DISTANCE_MIN = 0x10000;          // 1 unit
constexpr int32_t CAM_DISTANCE_MAX = 0x1f40000;        // 500 units
constexpr int32_t CAM_DISTANCE_STEP = 0x2000;
constexpr uint32_t CAM_ANGLE_STEP = 0x2000000;         // 2.8125 degrees
constexpr uint32_t CAM_ORBIT_PITCH_LOW = 0xd0000000u;  // -67.5 degrees
constexpr uint32_t CAM_ORBIT_PITCH_HIGH = 0x40000000u; // +90 degrees

struct CameraOut {
  int32_t x, y, z;            // 16.16
  uint32_t yaw, pitch, roll;  // about Z, Y, X
};

struct CameraState {
  ObjRef target;              // a freed object is no target
  int32_t mode;               // CAM_*
  int32_t smoothX, smoothY, smoothZ;
  uint32_t smoothHeading;
  int32_t deltaX, deltaY, deltaZ;  // target minus smoothed position at the last step
  CameraOut out;
  int32_t flyByX, flyByY, flyByZ;
  uint32_t orbitAngle;        // about Z: added to the heading in mode 1, absolute in mode 2
  uint32_t orbitPitch;        // about Y
  int32_t distance;           // chase distance, 16.16
};

CameraState* cam_State();
// The followed object, or null (none, or freed).
DCB* cam_Target();
// Clears the camera: no target, mode 0, orbit values at their start.
void cam_Reset();

// Selects the target and the mode (0..3; other modes are ignored).
void cam_Follow(DCB* object, int32_t mode);
// One smoothing step (per tick).
void cam_Smooth();
// Places the camera for the current mode (per frame).
void cam_Update();
