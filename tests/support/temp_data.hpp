#pragma once
// A temporary copy of the repository's data folder that the whole process points at while the
// object lives, so tests can change and save the data files without touching the real ones.

#include <filesystem>
#include <random>
#include <string>

#include "data_path.hpp"
#include "support/source_dir.hpp"
#include "tools/config.hpp"

namespace vantor::testing {

class TempDataDir {
  public:
    TempDataDir() {
        namespace fs = std::filesystem;
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("vantor-data-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
        const fs::path source = fs::path(VANTOR_SOURCE_DIR) / "data";
        for (const auto& entry : fs::directory_iterator(source)) {
            if (entry.is_regular_file()) {
                fs::copy_file(entry.path(), dir_ / entry.path().filename());
            } else if (entry.is_directory()) {
                // Models are large and read-only: link them rather than copy.
                fs::create_directory_symlink(entry.path(), dir_ / entry.path().filename());
            }
        }
        set_data_path(dir_);
        Config::instance().reload();
    }
    ~TempDataDir() {
        set_data_path({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        try {
            Config::instance().reload();
        } catch (...) {
        }
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

}  // namespace vantor::testing
