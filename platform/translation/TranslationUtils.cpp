#include "translation/TranslationUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>

namespace {

// Qt's allocation limit is one number for the whole process, in megabytes. It is set while
// the program loads, before any thread (Qt's own included) can read it.
[[maybe_unused]] const bool kDecoderMemoryLimited = [] {
    QImageReader::setAllocationLimit(
        static_cast<int>(BTranslationUtils::kDecoderMemoryBytes / (1024 * 1024)));
    return true;
}();

PictureRead Refused() {
    return PictureRead{};
}

PictureRead Sized(PictureStatus status, QSize size) {
    PictureRead result;
    result.status = status;
    result.width = size.width();
    result.height = size.height();
    result.bounds =
        BRect(0, 0, static_cast<float>(size.width() - 1), static_cast<float>(size.height() - 1));
    return result;
}

PictureRead TooLarge(QSize size) {
    return Sized(PictureStatus::TooLarge, size);
}

bool Exceeds(QSize size, int32_t maxSide) {
    return size.width() > maxSide || size.height() > maxSide;
}

// Qt finds a decoder by asking each whether it reads the content, and ICO's takes a TGA for
// a cursor, so a TGA is never found that way. A TGA 2.0 file says what it is in its last
// bytes, and Qt's TGA decoder reads no other: its footer picks that decoder.
QByteArray FormatOf(QIODevice* device) {
    constexpr char kFooter[] = "TRUEVISION-XFILE.";
    constexpr qint64 kFooterLength = sizeof kFooter; // with its final zero byte
    const qint64 size = device->size();
    if (size < 18 + kFooterLength || !device->seek(size - kFooterLength))
        return QByteArray();
    const QByteArray tail = device->read(kFooterLength);
    device->seek(0);
    return tail == QByteArray(kFooter, kFooterLength) ? QByteArray("tga") : QByteArray();
}

std::unique_ptr<QImageReader> ReaderAtStart(QIODevice* device, const QByteArray& format) {
    if (!device->seek(0))
        return nullptr;
    auto reader = std::make_unique<QImageReader>(device, format);
    // A photograph shows as its viewer shows it, whatever way the camera was held.
    reader->setAutoTransform(true);
    return reader;
}

// One decoding from the start of the device. Given a size and a pixel format, the decoder is
// handed a buffer of them already filled with the given byte; a decoder that writes into it and
// skips pixels leaves that byte there.
bool DecodeOnce(QIODevice* device, const QByteArray& format, QSize rawSize,
                QImage::Format pixelFormat, unsigned char fill, QImage* image) {
    std::unique_ptr<QImageReader> reader = ReaderAtStart(device, format);
    if (reader == nullptr)
        return false;
    *image = QImage();
    if (rawSize.isValid() && pixelFormat != QImage::Format_Invalid) {
        *image = QImage(rawSize, pixelFormat);
        if (!image->isNull())
            std::memset(image->bits(), fill, static_cast<size_t>(image->sizeInBytes()));
    }
    return reader->read(image) && !image->isNull();
}

// Every pixel the same in both: indexed pictures by their indices and colour tables, the others
// by the bytes of their pixels (not the padding at the end of their rows).
bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    if (a.colorCount() > 0 || a.depth() < 8) {
        if (a.colorTable() != b.colorTable())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixelIndex(x, y) != b.pixelIndex(x, y))
                    return false;
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(a.width()) * static_cast<size_t>(a.depth()) / 8;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

PictureRead Decode(QIODevice* device, int32_t maxSide) {
    maxSide = std::clamp<int32_t>(maxSide, 1, BTranslationUtils::kMaxPictureSide);

    QByteArray format = FormatOf(device);
    std::unique_ptr<QImageReader> reader = ReaderAtStart(device, format);
    if (reader != nullptr && !reader->canRead() && !format.isEmpty()) {
        format.clear();
        reader = ReaderAtStart(device, format);
    }
    if (reader == nullptr || !reader->canRead())
        return Refused();
    // The size as the header tells it, before anything is decoded; a picture the file turns
    // on its side is that much wider than tall once read.
    const QSize rawSize = reader->size();
    const bool turned = reader->transformation() & QImageIOHandler::TransformationRotate90;
    if (rawSize.isValid()) {
        const QSize shown = turned ? rawSize.transposed() : rawSize;
        if (shown.isEmpty())
            return Refused();
        if (Exceeds(shown, maxSide))
            return TooLarge(shown);
    }
    reader.reset();

    // A first decoding tells the pixel format the decoder writes (asking the reader for it
    // beforehand can give a value no format has); two more, into buffers of that format filled
    // with different bytes, must agree.
    QImage probe;
    if (!DecodeOnce(device, format, QSize(), QImage::Format_Invalid, 0x00, &probe))
        return Refused();
    if (probe.size().isEmpty())
        return Refused();
    if (Exceeds(probe.size(), maxSide))
        return TooLarge(probe.size());
    const QSize decodedRaw = turned ? probe.size().transposed() : probe.size();
    const QImage::Format pixelFormat = probe.format();
    probe = QImage();
    QImage first;
    QImage second;
    if (!DecodeOnce(device, format, decodedRaw, pixelFormat, 0x00, &first) ||
        !DecodeOnce(device, format, decodedRaw, pixelFormat, 0xff, &second) ||
        !SamePixels(first, second))
        return Refused();
    if (first.size().isEmpty())
        return Refused();
    if (Exceeds(first.size(), maxSide))
        return TooLarge(first.size());

    first.convertTo(QImage::Format_RGB32);
    if (first.isNull() || first.format() != QImage::Format_RGB32)
        return Refused();
    const int width = first.width();
    const int height = first.height();
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGB32);
    if (!bitmap->IsValid())
        return Refused();
    auto* out = static_cast<uint8_t*>(bitmap->Bits());
    for (int y = 0; y < height; ++y) {
        // Qt leaves the fourth byte of an RGB32 pixel as the decoder wrote it; ours is 0xff.
        const auto* in = reinterpret_cast<const uint32_t*>(first.constScanLine(y));
        auto* row = out + static_cast<size_t>(y) * static_cast<size_t>(bitmap->BytesPerRow());
        for (int x = 0; x < width; ++x) {
            const uint32_t word = in[x] | 0xff000000u;
            std::memcpy(row + static_cast<size_t>(x) * 4, &word, 4);
        }
    }
    PictureRead result = Sized(PictureStatus::Read, first.size());
    result.bitmap = std::move(bitmap);
    return result;
}

// The file of exactly that name, if it is a regular file. The type is checked before the open,
// so that a FIFO or a device is never opened, and again on what was opened, in case the name
// was changed in between; O_NONBLOCK keeps even that open from waiting.
int OpenRegularFile(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PictureRead BTranslationUtils::ReadPicture(const char* path, int32_t maxSide) {
    if (path == nullptr || *path == '\0')
        return Refused();
    int fd = OpenRegularFile(path);
    if (fd < 0)
        return Refused();
    QFile file;
    // The file has no name for Qt, so nothing is looked up by name, and it closes fd.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return Refused();
    }
    return Decode(&file, maxSide);
}

PictureRead BTranslationUtils::ReadPicture(const entry_ref* ref, int32_t maxSide) {
    if (ref == nullptr || ref->name == nullptr)
        return Refused();
    std::string path = ref->Path();
    return ReadPicture(path.c_str(), maxSide);
}

PictureRead BTranslationUtils::DecodePicture(const void* bytes, size_t length, int32_t maxSide) {
    if (bytes == nullptr || length == 0 ||
        length > static_cast<size_t>(std::numeric_limits<int>::max()))
        return Refused();
    // A view of the caller's bytes, not a copy; QBuffer only reads from it.
    QByteArray data =
        QByteArray::fromRawData(static_cast<const char*>(bytes), static_cast<qsizetype>(length));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return Refused();
    return Decode(&buffer, maxSide);
}

BBitmap* BTranslationUtils::GetBitmap(const entry_ref* ref, BTranslatorRoster*) {
    return ReadPicture(ref).bitmap.release();
}

BBitmap* BTranslationUtils::GetBitmap(const char* path) {
    return ReadPicture(path).bitmap.release();
}

status_t BTranslationUtils::PutBitmap(const BBitmap& bitmap, const char* path, const char* format) {
    if (path == nullptr || *path == '\0' || format == nullptr || !bitmap.IsValid() ||
        bitmap.ColorSpace() != B_RGB32)
        return B_BAD_VALUE;
    const int width = bitmap.BytesPerRow() / 4;
    const int height = bitmap.BitsLength() / bitmap.BytesPerRow();
    // Checked first: a writer for an unknown format would still create the file.
    QByteArray formatName = QByteArray(format).toLower();
    if (!QImageWriter::supportedImageFormats().contains(formatName))
        return B_BAD_VALUE;
    // A view of the bitmap's words, not a copy: QImage's Format_RGB32 is the same layout.
    QImage image(static_cast<const uchar*>(bitmap.Bits()), width, height, bitmap.BytesPerRow(),
                 QImage::Format_RGB32);
    // The exact bytes of the name, as for reading.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return B_ERROR;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return B_ERROR;
    }
    QImageWriter writer(&file, formatName);
    return writer.write(image) ? B_OK : B_ERROR;
}
