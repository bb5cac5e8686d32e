// scripts/fetch_eye_models.sh copying from a local folder (no network): good files are
// installed in the model-zoo layout, a wrong checksum or a missing file installs nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/source_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Runs a shell command; returns its exit status and fills `output` with stdout and stderr.
int shell(const std::string& command, std::string& output) {
    // Appending 2>&1 merges stderr into the output. fgets reads up to 511 characters at a time, so
    // long lines arrive in pieces but are joined unchanged.
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // -1 lies outside exit statuses 0 to 255. It marks both a failed popen and, below, a command
    // that did not exit normally.
    if (!pipe) return -1;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lays out net-a nested in net-a/FP32 and net-b flat in the source folder. The tests expect both
// under dest/<name>/FP32, so flat and nested sources must both end up in that layout.
class FetchEyeModels : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        // A random suffix gives each test its own folder under the system temp directory.
        root_ = fs::temp_directory_path() / ("vantor-fetch-" + std::to_string(rd()));
        source_ = root_ / "source";
        dest_ = root_ / "dest";
        fs::create_directories(source_ / "net-a" / "FP32");
        fs::create_directories(source_);
        write(source_ / "net-a" / "FP32" / "net-a.xml", "<net/>");
        write(source_ / "net-a" / "FP32" / "net-a.bin", std::string(100, '\x01'));
        write(source_ / "net-b.xml", "<net version=\"11\"/>");
        write(source_ / "net-b.bin", std::string(64, '\x02'));
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Binary mode writes the bytes exactly as given. The temporary stream closes at the end of the
    // statement, so the file is complete before the script reads it.
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // cut keeps the first field, the hex digest, and trailing newlines are stripped. If the tool
    // prints nothing, the result is empty and the check on its status reports the failure.
    std::string sum(const std::string& tool, const fs::path& file) {
        std::string out;
        EXPECT_EQ(shell(tool + " '" + file.string() + "' | cut -d' ' -f1", out), 0);
        out.erase(out.find_last_not_of('\n') + 1);
        return out;
    }

    // The table the script checks against: every file as it is in the source folder.
    void write_table(const std::string& wrong_checksum_of = "") {
        std::string table;
        for (const auto& [name, dir] :
             {std::pair{"net-a", source_ / "net-a" / "FP32"}, std::pair{"net-b", source_}}) {
            for (const std::string ext : {"xml", "bin"}) {
                const fs::path file = dir / (std::string(name) + "." + ext);
                const std::string tool = ext == "xml" ? "sha256sum" : "sha384sum";
                std::string checksum = sum(tool, file);
                // Toggling the low bit of the first character makes that one digest differ while
                // the size stays right, so only the checksum comparison can reject the file.
                if (wrong_checksum_of == std::string(name) + "." + ext) checksum[0] ^= 1;
                table += std::string(name) + " " + ext + " " + std::to_string(fs::file_size(file)) +
                         " " + tool.substr(0, 6) + " " + checksum + " https://example.invalid/" +
                         name + "." + ext + "\n";
            }
        }
        write(root_ / "table", table);
    }

    int fetch(std::string& output) {
        // A path, not text concatenation: GCC 12 misreads the latter under some optimisations.
        const std::string script =
            (fs::path(VANTOR_SOURCE_DIR) / "scripts" / "fetch_eye_models.sh").string();
        // The table and the destination reach the script through environment variables, and the
        // source folder is its only argument.
        return shell("VANTOR_EYE_MODELS_TABLE='" + (root_ / "table").string() +
                         "' VANTOR_EYE_MODELS_DIR='" + dest_.string() + "' bash '" + script +
                         "' '" + source_.string() + "'",
                     output);
    }

    // Counts every regular file below dest_ at any depth, so a leftover temporary file would show
    // up. An absent destination counts as zero.
    size_t files_installed() const {
        size_t n = 0;
        if (!fs::exists(dest_)) return 0;
        for (const auto& entry : fs::recursive_directory_iterator(dest_))
            n += entry.is_regular_file();
        return n;
    }

    fs::path root_, source_, dest_;
};

TEST_F(FetchEyeModels, GoodFilesAreInstalledInTheModelZooLayout) {
    write_table();
    std::string output;
    ASSERT_EQ(fetch(output), 0) << output;
    EXPECT_TRUE(fs::exists(dest_ / "net-a" / "FP32" / "net-a.xml"));
    EXPECT_EQ(fs::file_size(dest_ / "net-b" / "FP32" / "net-b.bin"), 64u);
    EXPECT_EQ(files_installed(), 4u);  // no temporary files left
    // Running again over installed files is harmless.
    ASSERT_EQ(fetch(output), 0) << output;
    EXPECT_EQ(files_installed(), 4u);
}

TEST_F(FetchEyeModels, AWrongChecksumInstallsNothing) {
    // net-b.bin is the last file in the table, after three whose digests match. The test still
    // requires that none of those three be installed.
    write_table("net-b.bin");
    std::string output;
    EXPECT_EQ(fetch(output), 1);
    EXPECT_NE(output.find("net-b.bin does not match its sha384 checksum"), std::string::npos)
        << output;
    EXPECT_EQ(files_installed(), 0u);
}

TEST_F(FetchEyeModels, AMissingFileInstallsNothing) {
    write_table();
    // Removed after the table is written, so the table still lists the file with its size and
    // digest.
    fs::remove(source_ / "net-b.xml");
    std::string output;
    EXPECT_EQ(fetch(output), 1);
    EXPECT_NE(output.find("net-b.xml is missing"), std::string::npos) << output;
    EXPECT_EQ(files_installed(), 0u);
}

}  // namespace
