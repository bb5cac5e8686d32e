#pragma once
// The data folder (DATA_PATH): the JSON files and ml_models/. Found beside the program: the
// first folder up from the executable that holds data/config.json (a build tree inside the
// checkout finds the checkout's) or share/vantor/data/config.json (an installed program), else
// the "data" folder of the working directory. Nothing depends on where the program was built.

#include <filesystem>
#include <optional>

namespace vantor {

std::filesystem::path data_path();

// `relative` below the executable's folder or the nearest folder above it that holds it, as a
// whole path; no value when no folder on the way does (or the executable cannot be found).
std::optional<std::filesystem::path> find_beside_executable(const std::filesystem::path& relative);

// Points the whole process at another data folder (hosts and tests); an empty path goes back
// to the located one. Call it before anything reads the data folder, or reload what did.
void set_data_path(const std::filesystem::path& folder);

}  // namespace vantor
