#pragma once

// Reading pictures from files into bitmaps, and writing them back.
//
// GetBitmap decodes any format that Qt's image plugins read (PNG, JPEG, BMP, GIF, PPM, TIFF,
// WebP and more; for an animation, its first frame) and returns a new B_RGB32 bitmap with
// bounds (0, 0, width − 1, height − 1), each pixel the word 0xffRRGGBB. The caller owns the
// result. nullptr means the file could not be read as a picture: missing, not a picture,
// truncated, empty, or larger than Qt's image allocation limit (QImageReader::allocationLimit).
// Truncation is as the decoder sees it: a cut PNG is refused, a cut JPEG decodes with its
// missing part grey.
// The size is read from the file's header first, so an oversized picture is refused before
// anything is decoded or allocated.
//
// Threads: every call works on its own reader and touches no shared state, so calls may come
// from any thread, also at the same time. No application object is needed: Qt finds its image
// plugins through its default plugin path, or the library paths of a QCoreApplication when
// the process has one.

#include "interface/Bitmap.h"
#include "kernel/OS.h"
#include "support/Entry.h"

// Why a picture could not be written (WriteBitmap).
enum : status_t {
    B_ENTRY_NOT_FOUND = B_NO_MEMORY + 0x6003,
    B_PERMISSION_DENIED = B_NO_MEMORY + 0x6005,
    B_READ_ONLY_DEVICE = B_NO_MEMORY + 0x6008,
    B_IS_A_DIRECTORY = B_NO_MEMORY + 0x6009,
    B_DEVICE_FULL = B_NO_MEMORY + 0x600a,
    B_NOT_SUPPORTED = B_NO_MEMORY + 0x600b,
};

// There is a single, built-in set of decoders; the roster argument is accepted and ignored.
class BTranslatorRoster {};

class BTranslationUtils {
public:
    static BBitmap* GetBitmap(const entry_ref* ref, BTranslatorRoster* roster = nullptr);
    static BBitmap* GetBitmap(const char* path);

    // Our own extension, for tests and tools: writes a valid B_RGB32 bitmap to path in the
    // named format ("png", "jpg", "bmp", "ppm", "tiff", "webp", ...). B_OK when written;
    // B_BAD_VALUE for a null path or format, an invalid bitmap or a format that cannot be
    // written; B_ERROR when the file cannot be written.
    static status_t PutBitmap(const BBitmap& bitmap, const char* path, const char* format = "png");

    // Writes a valid B_RGB32 bitmap to path as a picture in the format its extension names,
    // any that Qt's image writers know ("png", "jpg", "bmp", "tiff", "webp", ...; letter case
    // does not matter); a name without an extension is written as PNG. The file appears whole
    // or not at all: the picture goes to a new file beside it, which then replaces it (keeping
    // the old file's permissions) or is removed. A path that names a device or a pipe is
    // written in place. A path through a symbolic link writes the file it points to.
    // B_OK when written; B_BAD_VALUE for a null or empty path or an invalid bitmap;
    // B_NOT_SUPPORTED for an extension no writer knows; B_ENTRY_NOT_FOUND when the folder does
    // not exist; B_PERMISSION_DENIED, B_READ_ONLY_DEVICE, B_IS_A_DIRECTORY, B_DEVICE_FULL (also
    // for a quota) for those failures of the file system; B_ERROR for any other.
    static status_t WriteBitmap(const BBitmap& bitmap, const char* path);
};
