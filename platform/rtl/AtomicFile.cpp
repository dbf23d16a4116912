#include "platform/rtl/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAllTo(int fd, std::string_view Bytes) {
    const char* data = Bytes.data();
    std::size_t left = Bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A file descriptor that is closed on every way out.
class TOpenFile {
  public:
    explicit TOpenFile(int fd) : fd_(fd) {}
    ~TOpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    int Fd() const { return fd_; }
    bool WriteAll(std::string_view Bytes) { return WriteAllTo(fd_, Bytes); }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// The temporary file: closed and removed unless it has been renamed over the target.
class TTemporaryFile {
  public:
    TTemporaryFile() = default;
    ~TTemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // Creates a new file beside Target; false with errno set when none can be created.
    bool Create(const std::string& Target) {
        const std::size_t slash = Target.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : Target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? Target : Target.substr(slash + 1);
        // A name near the file system's limit leaves no room for the additions.
        const std::string stem = base.size() > 200 ? std::string("save") : base;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = folder + "." + stem + "." + std::to_string(::getpid()) +
                                          "." + std::to_string(attempt) + ".tmp";
            // 0666 as for any new file: the process's umask applies.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        errno = EEXIST;
        return false;
    }

    int Fd() const { return fd_; }

    bool WriteAll(std::string_view Bytes) { return WriteAllTo(fd_, Bytes); }

    // Flushes to the disk and closes; false with errno set when either fails.
    bool Finish() {
        if (::fsync(fd_) != 0)
            return false;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

    bool RenameTo(const std::string& Target) {
        if (::rename(path_.c_str(), Target.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

  private:
    int fd_ = -1;
    std::string path_;
};

// A symbolic link is written through, as opening it would: the file it names is replaced.
// A link that leads nowhere (dangling, or a loop) is refused: replacing it by a regular file
// would silently cut the link. Errno tells why when the result is empty.
std::string ResolvedTarget(const AnsiString& Path) {
    struct stat link {};
    if (::lstat(Path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return Path;
    char* resolved = ::realpath(Path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string target = resolved;
    std::free(resolved);
    return target;
}

// Gives the new file the replaced one's owner and group; 0, or -1 with errno set. Only the
// superuser may give a file away, so another user's file cannot be replaced by anyone else.
int KeepOwner(int Fd, const struct stat& Existing) {
    struct stat created {};
    if (::fstat(Fd, &created) != 0)
        return -1;
    if (created.st_uid == Existing.st_uid && created.st_gid == Existing.st_gid)
        return 0;
    return ::fchown(Fd, Existing.st_uid, Existing.st_gid);
}

void SyncFolderOf(const std::string& Target) {
    const std::size_t slash = Target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : Target.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // the data is safe already; this only makes the new name durable sooner
        ::close(fd);
    }
}

} // namespace

void WriteFileAtomically(const AnsiString& Path, std::string_view Bytes,
                         const AnsiString& ShownName) {
    const AnsiString& shown = ShownName.empty() ? Path : ShownName;
    const auto cannotCreate = [&] {
        throw EFCreateError("Cannot create file \"" + shown + "\". " + std::strerror(errno));
    };
    const auto cannotWrite = [&] {
        throw EWriteError("Cannot write file \"" + shown + "\". " + std::strerror(errno));
    };

    const std::string target = ResolvedTarget(Path);
    if (target.empty()) {
        const bool loop = errno == ELOOP;
        throw EFCreateError(
            "Cannot create file \"" + shown + "\". " +
            (loop ? "Its symbolic links form a loop"
                  : "It is a symbolic link to a file or folder that does not exist"));
    }
    // An existing file is replaced only where it could have been overwritten, and keeps its
    // permissions and owner.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        cannotCreate();
    }
    if (exists && ::access(target.c_str(), W_OK) != 0)
        cannotCreate();
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe is written to, never replaced: there is nothing to truncate.
        TOpenFile device(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (device.Fd() < 0)
            cannotCreate();
        if (!device.WriteAll(Bytes) || !device.Close())
            cannotWrite();
        return;
    }
    // A file with other hard links is refused rather than written in place: replacing it
    // would cut the links, and writing into it could leave every name of it truncated.
    if (exists && existing.st_nlink > 1) {
        throw EFCreateError("Cannot create file \"" + shown + "\". It has " +
                            std::to_string(existing.st_nlink) +
                            " hard links, which replacing it would break; choose another name");
    }

    TTemporaryFile file;
    if (!file.Create(target))
        cannotCreate();
    if (exists &&
        (KeepOwner(file.Fd(), existing) != 0 || ::fchmod(file.Fd(), existing.st_mode & 07777) != 0))
        cannotCreate();
    if (!file.WriteAll(Bytes) || !file.Finish())
        cannotWrite();
    if (!file.RenameTo(target))
        cannotCreate();
    SyncFolderOf(target);
}
