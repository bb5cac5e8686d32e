#pragma once
// Data files with chosen content in a temporary data folder, for the editor tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_data.hpp"

namespace vantor::testing {

class EditorFiles {
  public:
    const std::filesystem::path& dir() const { return data_.path(); }
    std::filesystem::path file(const std::string& name) const { return dir() / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Names in the folder that are not data files (left-over temporary files).
    std::size_t stray_files() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            n += e.path().filename().string().starts_with(".");
        return n;
    }

  private:
    TempDataDir data_;
};

}  // namespace vantor::testing
