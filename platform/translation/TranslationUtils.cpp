#include "translation/TranslationUtils.h"

#include <cstdint>
#include <cstring>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>

namespace {

// Qt's own limit, in bytes; 0 means Qt sets none.
int64_t AllocationLimitBytes() {
    return static_cast<int64_t>(QImageReader::allocationLimit()) * 1024 * 1024;
}

bool TooLarge(const QSize& size) {
    int64_t limit = AllocationLimitBytes();
    return limit > 0 && static_cast<int64_t>(size.width()) * size.height() * 4 > limit;
}

} // namespace

BBitmap* BTranslationUtils::GetBitmap(const entry_ref* ref, BTranslatorRoster*) {
    if (ref == nullptr || ref->name == nullptr)
        return nullptr;
    std::string path = ref->Path();
    return GetBitmap(path.c_str());
}

BBitmap* BTranslationUtils::GetBitmap(const char* path) {
    if (path == nullptr || *path == '\0')
        return nullptr;
    QImageReader reader(QFile::decodeName(path));
    // A photograph shows as its viewer shows it, whatever way the camera was held.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return nullptr;
    // Refuse a picture whose header claims too many pixels before anything is decoded. Not
    // every format tells its size up front; for those Qt's own check in read() still applies.
    QSize claimed = reader.size();
    if (claimed.isValid() && (claimed.isEmpty() || TooLarge(claimed)))
        return nullptr;

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return nullptr;
    image.convertTo(QImage::Format_RGB32);
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return nullptr;

    const int width = image.width();
    const int height = image.height();
    auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
    if (!bitmap->IsValid()) {
        delete bitmap;
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(bitmap->Bits());
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * bitmap->BytesPerRow(), image.constScanLine(y),
                    rowBytes);
    return bitmap;
}

status_t BTranslationUtils::PutBitmap(const BBitmap& bitmap, const char* path, const char* format) {
    if (path == nullptr || *path == '\0' || format == nullptr || !bitmap.IsValid() ||
        bitmap.ColorSpace() != B_RGB32)
        return B_BAD_VALUE;
    const int width = bitmap.BytesPerRow() / 4;
    const int height = bitmap.BitsLength() / bitmap.BytesPerRow();
    // A view of the bitmap's words, not a copy: QImage's Format_RGB32 is the same layout.
    // Checked first: a writer for an unknown format would still create the file.
    QByteArray formatName = QByteArray(format).toLower();
    if (!QImageWriter::supportedImageFormats().contains(formatName))
        return B_BAD_VALUE;
    QImage image(static_cast<const uchar*>(bitmap.Bits()), width, height, bitmap.BytesPerRow(),
                 QImage::Format_RGB32);
    QImageWriter writer(QFile::decodeName(path), formatName);
    return writer.write(image) ? B_OK : B_ERROR;
}
