// The sample data set: a small, complete set of game data in the real
// formats, written by the kit so the game starts and runs without the
// original data. It grows with every part of the game that reads data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What goes into the sample folder.
struct KitSampleOptions {
  bool errorTable = true;  // "br2error.bin" in "br2.pff"
  bool gameTable = true;   // "br2game.bin"
  bool earlyErrors = true; // "earlyerr.txt"
  bool items = true;       // "items.def" (keyed)
};

// The lines of "earlyerr.txt" (index = the line number the start-up shows).
const std::vector<std::string>& kit_SampleEarlyErrors();

// Writes the data set into dir (created when missing): "earlyerr.txt",
// "br2.pff" (the string tables and "items.def") and "terrains.pff". False (with a reason) when a file cannot be
// written.
bool kit_WriteSample(const std::string& dir, const KitSampleOptions& options, std::string* error);
bool kit_WriteSample(const std::string& dir, std::string* error);

// The br2kit sub-command "sample DIR" (argv[0] is DIR): 0, or 1 with the
// reason on standard error.
int kit_CmdSample(int argc, char** argv);
