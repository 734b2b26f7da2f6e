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
};
