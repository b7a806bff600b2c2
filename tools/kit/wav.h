// Writer of PCM WAV files in the canonical layout the game reads: "RIFF",
// "WAVE", a 16-byte "fmt " chunk and the "data" chunk (a 44-byte header).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit signed samples. False (with a reason) for a channel
// count other than 1 or 2, a rate outside 1..384000, a sample count that is
// not a whole number of frames, or a file past 4 GB.
bool kit_WavBuild16(const std::vector<int16_t>& samples, int channels, int rate,
                    std::vector<uint8_t>* out, std::string* error);
// Interleaved unsigned 8-bit samples (128 = silence); the same checks.
bool kit_WavBuild8(const std::vector<uint8_t>& samples, int channels, int rate,
                   std::vector<uint8_t>* out, std::string* error);
// Writes a built file to a host path.
bool kit_WavWrite(const std::string& path, const std::vector<uint8_t>& file, std::string* error);

// A sine tone of the given frequency and length for sample data: 16-bit mono
// at rate, peak amplitude amp (0..32767).
std::vector<int16_t> kit_WavTone(int frequency, int milliseconds, int rate, int amp);
