// Writer of "loop.def", the ambient loop definitions: one line a loop,
// name, wave name, volume, maximum volume, range in whole units, two numbers
// and the optional flags "UseRPM" and "UseDoppler", after a "version" line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitLoopDef {
  std::string name;  // at most 11 characters
  std::string wave;  // the WAV's file name without ".wav", at most 11 characters
  int volume = 255;
  int maximum = 255;
  int range = 100;
  int value6 = 0, value7 = 0;
  bool useRpm = false, useDoppler = false;
};

// The lines of the file (to write with kit_DefFileBuild / kit_DefFileWrite).
std::vector<std::string> kit_LoopDefLines(const std::vector<KitLoopDef>& loops, int version = 1);
