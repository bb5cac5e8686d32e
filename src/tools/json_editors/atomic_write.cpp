/*
 * Replaces a file's content in a crash-safe way. It follows symbolic links to the real file, takes
 * an in-process mutex for that file, and writes the content to a uniquely named hidden temporary
 * file in the same directory with the old permission bits. It then fsyncs and closes that file,
 * renames it over the target and fsyncs the directory. A failure before the rename unlinks the
 * temporary file and throws RuntimeError naming the file, the step and the system's reason; the Fd
 * guard closes the descriptor on every exit.
 */
#include "tools/json_editors/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>

#include "core/errors.hpp"

namespace vantor {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& file, const std::string& what, int err) {
    throw RuntimeError(std::vector<std::string>{"Cannot save ", file.string(), ": ", what, ": ",
                                                std::strerror(err)});
}

// The file a chain of symbolic links ends at (which need not exist yet).
fs::path resolve_links(const fs::path& target) {
    fs::path p = target;
    // At most 40 links are followed; a longer chain or a loop ends in ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) fail(target, "reading the link " + p.string(), ec.value());
        // A relative link target is resolved against the link's own directory, e.g. a/b pointing
        // to ../c gives a/../c, normalised to c.
        p = next.is_absolute() ? next : (p.parent_path() / next).lexically_normal();
    }
    fail(target, "following links", ELOOP);
}

std::mutex& lock_for(const fs::path& file) {
    static std::mutex table_lock;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> g(table_lock);
    // Keyed by the absolute, normalised path, so different spellings of one file share a mutex;
    // entries are never removed, so the returned reference stays valid.
    auto& slot = table[fs::absolute(file).lexically_normal().string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // For a caller that closes the descriptor itself, so the destructor does not close it a second
    // time.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Opens a fresh file beside `file`; the umask applies to its permissions as to any new file.
std::pair<fs::path, int> create_temporary(const fs::path& file) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += file.filename().string();
        name += ".tmp";
        name += std::to_string(rd());
        const fs::path candidate = file.parent_path() / name;
        // O_EXCL fails with EEXIST when the name is taken, so a collision retries with a new
        // random number instead of sharing a file.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {candidate, fd};
        if (errno != EEXIST) fail(file, "creating a temporary file", errno);
    }
    fail(file, "creating a temporary file", EEXIST);
}

}  // namespace

void write_file_atomically(const fs::path& target, std::string_view content) {
    const fs::path file = resolve_links(target);
    std::lock_guard<std::mutex> turn(lock_for(file));

    const auto created = create_temporary(file);
    const fs::path temp = created.first;
    Fd fd(created.second);
    const auto discard = [&](const std::string& what, int err) {
        ::unlink(temp.c_str());
        fail(file, what, err);
    };
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0) {
        // Keeps the owner too where the process may (as root, saving another user's file).
        [[maybe_unused]] const int owner_kept = ::fchown(fd.get(), old.st_uid, old.st_gid);
        // Only the permission and special bits (07777) are copied, not the file type bits of
        // st_mode.
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) discard("copying the permissions", errno);
    }

    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            discard("writing", errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) discard("flushing", errno);
    if (::close(fd.release()) != 0) discard("closing", errno);
    // Renaming within one directory replaces the target in one step, which is why the temporary
    // file is created beside it.
    if (::rename(temp.c_str(), file.c_str()) != 0) discard("replacing the file", errno);

    // Makes the rename itself durable; a failure here no longer risks the content.
    const int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace vantor
