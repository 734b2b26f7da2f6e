// BTranslationUtils::WriteBitmap: the picture is encoded in memory, then written so that no
// half-written file is ever left where the user asked for one.

#include "translation/TranslationUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace {

// The format an extension names, lower case; "png" when the leaf has none.
QByteArray FormatOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // Only the leaf is searched, so a dot in a folder's name does not count: "/v1.2/photo" gives
    // "png", and so does "photo.", whose dot ends the name.
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = leaf.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == leaf.size())
        return QByteArray("png");
    return QByteArray::fromStdString(leaf.substr(dot + 1)).toLower();
}

// Writes every byte; an interrupted or partial write goes on.
int WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // After a write of 4 bytes out of 10, the next one starts at the fifth byte with 6 left.
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

// Whether the format keeps a picture of this size as it is: Qt's writers scale what their
// format cannot hold, and report success.
bool FormatHoldsSize(const QByteArray& format, int width, int height) {
    if (format == "ico" || format == "cur")
        return width <= 256 && height <= 256;
    if (format == "icns") {
        if (width != height)
            return false;
        for (int side = 16; side <= 1024; side *= 2)
            if (width == side)
                return true;
        return false;
    }
    return true;
}

// Shared by all threads, so that simultaneous writes to one target try different temporary names.
// Only the number matters, hence the relaxed order.
std::atomic<uint32_t> gTemporaryCount{0};

status_t WriteReplacing(const std::string& target, const struct stat* existing,
                        const QByteArray& bytes) {
    const size_t slash = target.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::string temporary;
    int fd = -1;
    // A short name of its own, not the target's with a suffix: a target's name near the
    // 255-byte limit would make it too long.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + (slash == std::string::npos ? "/" : "") + ".ondara-" +
                    std::to_string(getpid()) + "-" +
                    std::to_string(gTemporaryCount.fetch_add(1, std::memory_order_relaxed)) +
                    ".part";
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return status_from_errno(errno);
    }
    if (fd < 0)
        return B_ERROR;
    int error = 0;
    if (existing != nullptr && fchmod(fd, existing->st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = WriteAll(fd, bytes);
    // A full disk may only show when the data reaches it.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return status_from_errno(error);
    }
    return B_OK;
}

} // namespace

status_t BTranslationUtils::EncodePicture(const BBitmap& bitmap, const char* format,
                                          std::string* bytes) {
    if (format == nullptr || bytes == nullptr || !bitmap.IsValid() ||
        bitmap.ColorSpace() != B_RGB32)
        return B_BAD_VALUE;
    const QByteArray name = QByteArray(format).toLower();
    if (!QImageWriter::supportedImageFormats().contains(name))
        return B_BAD_VALUE;
    const int width = bitmap.BytesPerRow() / 4;
    const int height = bitmap.BitsLength() / bitmap.BytesPerRow();
    const QImage image(static_cast<const uchar*>(bitmap.Bits()), width, height,
                       bitmap.BytesPerRow(), QImage::Format_RGB32);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    if (!writer.write(image))
        return B_ERROR;
    buffer.close();
    bytes->assign(encoded.constData(), static_cast<size_t>(encoded.size()));
    return B_OK;
}

status_t BTranslationUtils::WriteBitmap(const BBitmap& bitmap, const char* path) {
    if (path == nullptr || *path == '\0' || !bitmap.IsValid() || bitmap.ColorSpace() != B_RGB32)
        return B_BAD_VALUE;
    const std::string whole(path);
    const QByteArray format = FormatOf(whole);
    if (!QImageWriter::supportedImageFormats().contains(format))
        return B_NOT_SUPPORTED;

    const int width = bitmap.BytesPerRow() / 4;
    const int height = bitmap.BitsLength() / bitmap.BytesPerRow();
    if (!FormatHoldsSize(format, width, height))
        return B_PICTURE_SIZE_NOT_HELD;
    const QImage image(static_cast<const uchar*>(bitmap.Bits()), width, height,
                       bitmap.BytesPerRow(), QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return B_ERROR;
    buffer.close();

    struct stat existing {};
    if (stat(path, &existing) != 0) {
        if (errno != ENOENT)
            return status_from_errno(errno);
        return WriteReplacing(whole, nullptr, bytes);
    }
    if (S_ISDIR(existing.st_mode))
        return B_IS_A_DIRECTORY;
    // A pipe whose reader never reads would hold the caller for ever, and a device would take
    // the bytes as a command: only a file is written, and only by replacing it.
    if (!S_ISREG(existing.st_mode))
        return B_NOT_A_REGULAR_FILE;
    // Through a link: the file it points to is replaced, the link stays.
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr)
        return status_from_errno(errno);
    return WriteReplacing(resolved, &existing, bytes);
}

status_t status_from_errno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return B_PERMISSION_DENIED;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return B_DEVICE_FULL;
    case ENOENT:
    case ENOTDIR:
        return B_ENTRY_NOT_FOUND;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case ENOMEM:
        return B_NO_MEMORY;
    default:
        return B_ERROR;
    }
}

const char* picture_write_reason(status_t status) {
    switch (status) {
    case B_PERMISSION_DENIED:
        return "the folder cannot be written";
    case B_READ_ONLY_DEVICE:
        return "the disk is read-only";
    case B_DEVICE_FULL:
        return "the disk is full";
    case B_ENTRY_NOT_FOUND:
        return "the folder does not exist";
    case B_IS_A_DIRECTORY:
        return "a folder has that name";
    case B_NOT_SUPPORTED:
        return "no picture format has that extension";
    case B_NOT_A_REGULAR_FILE:
        return "that name is a pipe, a device or a socket, not a file";
    case B_PICTURE_SIZE_NOT_HELD:
        return "that format cannot hold a picture of this size (ICO and CUR at most 256 x 256 "
               "pixels, ICNS a square of 16, 32, 64, 128, 256, 512 or 1024 pixels)";
    case B_NO_MEMORY:
        return "there is not enough memory for the picture";
    default:
        return "it could not be written";
    }
}
