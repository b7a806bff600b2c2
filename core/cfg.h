// Reader of sectioned text files (the menu definition and the credits
// script): labelled sections of key=value lines.
//
//   [LABEL          a label: '[' in the first column, then the longest run of
//                   A-Z, 0-9 and '_' (a lower-case letter ends it; no ']'
//                   needed); labels are matched without regard to case
//   key = value ; comment
//
// Lines end with CR LF (a lone LF is accepted too); tabs count as blanks;
// text after the last line end is not a line. A section ends at the next line
// that starts with '[' followed by anything but a blank.
//
// One global parser, one file at a time: load, go to a label, then ask for
// keys in their file order (each search moves forward from the last hit).
// The buffer and the label table live in SysMem. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CFG_LABEL_SIZE = 64;  // label names are cut to 63 characters
constexpr int CFG_KEY_LINE = 255;   // a key search looks at this much of a line

struct CfgLabel {
  char name[CFG_LABEL_SIZE];  // lower-cased
  int32_t lineIndex;          // the line after the label
  const char* line;           // that line
};

// Loads a file through the file module. Any file loaded before is unloaded
// first. 1, or 0 when the file does not exist, its size cannot be taken or
// SysMem has no room (nothing is loaded then).
int cfg_Load(const char* fileName);
// The same over a file image in memory (copied into the parser's buffer).
int cfg_LoadMemory(const void* data, size_t size);
// Frees the label table and the buffer; returns 1 (also when nothing is loaded).
int cfg_Unload();

// Makes the line after the label current and returns it (a zero-terminated
// line without its line end), or NULL when there is no such label (the current
// line is then unchanged). Where a label occurs twice the first one counts.
const char* cfg_FindLabel(const char* name);

// Searches forward from the current line, within the section, for the key
// (without regard to case). On a hit: copies the value into text (at most
// textSize - 1 characters, terminated) when text is given, stores its decimal
// value (0 when it is not a number) when value is given, makes the line after
// the hit current, returns 1. At the end of the section or the file: 0
// (*value is 0).
int cfg_GetKey(const char* key, char* text, int textSize, int32_t* value);

// Copies the current line with a line feed (at most size - 1 characters,
// terminated) and advances; NULL at the end of the file.
char* cfg_NextLine(char* buffer, int size);

// Compares a name with a label as the label search does: without regard to
// case, on the first 63 characters; <0, 0 or >0.
int cfg_LabelCompare(const char* name, const CfgLabel* label);

// The 0-based index of the current line: after a key hit, the hit's line
// number counted from 1 (readers name bad lines with it).
int32_t cfg_CurrentIndex();

// For tests and tools.
int32_t cfg_LineCount();
int32_t cfg_LabelCount();
uint32_t cfg_FileSize();
