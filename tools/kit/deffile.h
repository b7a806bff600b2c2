// Writer of definition files ("items.def", "loop.def", "hud.def", animation
// tables) in the form util_ReadDefFile reads: CR LF lines, optionally keyed
// (the 4-byte head, then the body scrambled with the program's key).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Joins the lines with CR LF (a line end after the last line too).
std::string kit_DefFileText(const std::vector<std::string>& lines);

// The file image of a definition file's text: the plain text, or, when keyed,
// the head followed by the text scrambled with key.
std::vector<uint8_t> kit_DefFileBuild(const std::string& text, bool keyed, uint32_t key);

// Builds the image and writes it to a host path; false when it cannot be written.
bool kit_DefFileWrite(const std::string& path, const std::vector<std::string>& lines, bool keyed,
                      uint32_t key, std::string* error);
