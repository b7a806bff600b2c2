// File output shared by the kit's writers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes bytes to a host path, replacing what was there; false on failure,
// with "cannot create <path>" or "cannot write <path>" in *error when given.
bool kit_WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);
