/*
 * Creates or replaces a file by way of a temporary one renamed into place. WriteWholeFile looks at
 * the target first, then sets the mode, writes, syncs, closes and renames in that order; after a
 * failure the later steps are skipped, except the close. The first errno is kept, and WriteReason
 * turns it into the text for the user. Concurrent calls share just the atomic counter.
 */
#include "setup/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WriteReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "the folder cannot be written";
    case EROFS:
        return "the disk is read-only";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "the disk is full";
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case EISDIR:
        return "a folder has that name";
    case ENAMETOOLONG:
        return "the name is too long";
    default:
        return std::string("it could not be written (") + std::strerror(error) + ")";
    }
}

// Returns 0 or the errno. write may take fewer bytes than asked: if it takes 4 of 10, the next
// call starts at data + 4 with 6 left.
int WriteAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

} // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason) {
    auto refuse = [&](std::string why) {
        if (reason != nullptr)
            *reason = std::move(why);
        return false;
    };
    if (path.empty())
        return refuse("the name is empty");
    std::string target = path;
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    // ENOENT passes as a new file; a missing folder passes here too and is refused at the open
    // below.
    if (!exists && errno != ENOENT)
        return refuse(WriteReason(errno));
    if (exists && S_ISDIR(existing.st_mode))
        return refuse(WriteReason(EISDIR));
    if (exists && !S_ISREG(existing.st_mode))
        return refuse("it is not a regular file");
    if (exists) {
        // Through a link: the file it points to is replaced, the link stays.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr)
            return refuse(WriteReason(errno));
        target = resolved;
    }
    // A short name of its own beside the target, whatever the target's length.
    const size_t slash = target.find_last_of('/');
    // "/a/b.ondara" gives "/a/", a bare name gives "". Staying in the target's folder matters
    // because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    static std::atomic<uint32_t> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + ".ondara-" + std::to_string(getpid()) + "-" +
                    std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        // O_EXCL fails on a name already taken instead of opening that file; the loop then draws
        // the next number.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return refuse(WriteReason(errno));
    }
    if (fd < 0)
        return refuse(WriteReason(EEXIST));
    int error = 0;
    if (exists && fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = WriteAll(fd, bytes);
    // A full disk may show only when the data reaches it.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    // Closed even after an error, so the descriptor is not leaked; an earlier error keeps its
    // place.
    if (close(fd) != 0 && error == 0)
        error = errno;
    // Until this succeeds, the target still has its old contents.
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return refuse(WriteReason(error));
    }
    return true;
}
