#pragma once
// The data folder (DATA_PATH): the JSON files and ml_models/. Found beside the program: the
// first folder up from the executable that holds data/config.json, else the source tree's.

#include <filesystem>

namespace vantor {

std::filesystem::path data_path();

// Points the whole process at another data folder (hosts and tests); an empty path goes back
// to the located one. Call it before anything reads the data folder, or reload what did.
void set_data_path(const std::filesystem::path& folder);

}  // namespace vantor
