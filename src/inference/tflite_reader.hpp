#pragma once
// Reads a TensorFlow Lite model file into a Graph. The file is verified as a whole before any
// field is read, and every index, shape and buffer size is checked, so a truncated or hostile
// file gives a ValueError naming the file rather than a crash.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "inference/graph.hpp"

namespace vantor::inference {

// FileNotFoundError when the file is missing, ValueError when it is not a usable model.
Graph read_tflite_file(const std::filesystem::path& path);

// `origin` names the bytes in error messages (usually the file name).
Graph read_tflite_bytes(std::span<const uint8_t> bytes, const std::string& origin);

}  // namespace vantor::inference
