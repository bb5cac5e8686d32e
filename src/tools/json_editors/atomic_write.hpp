#pragma once
// Replacing a file's content so that a reader (or a crash) sees either the old or the new
// content, never a mixture or a truncated file.

#include <filesystem>
#include <string_view>

namespace vantor {

// Writes `content` to a new file beside the target, flushes it to disk and renames it over the
// target, which keeps its permission bits. A symbolic link is followed, so the file it points
// to is replaced and the link stays. Writers of the same file within this process take turns.
// RuntimeError naming the file and the system's reason on failure; the old file is then whole.
void write_file_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace vantor
