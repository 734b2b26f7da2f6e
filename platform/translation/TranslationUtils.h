#pragma once

// Reading pictures from files into bitmaps, and writing them back.
//
// GetBitmap decodes any format that Qt's image plugins read (PNG, JPEG, BMP, GIF, PBM/PGM/PPM,
// XBM, XPM, ICO, TIFF, WebP, TGA 2.0, ICNS, SVG and more; for an animation or a file of several
// pictures, the first) and returns a new B_RGB32 bitmap with bounds (0, 0, width − 1,
// height − 1), each pixel the word 0xffRRGGBB: transparency is dropped and every pixel keeps
// its colour. The caller owns the result. nullptr means the file could not be read as a
// picture.
//
// What is read, and what is refused:
// - The file is the one of exactly that name, its bytes passed to open() as they are: no
//   suffix is tried ("ok" never reads "ok.png") and names that are not UTF-8 work. Only a
//   regular file (or a link to one) is read; a folder, FIFO, device or socket is refused at
//   once, without an open() that could wait.
// - The format is decided by the file's content, never by its name.
// - The size is read from the header first: a picture larger than the limit on either side is
//   refused before anything is decoded, whatever its pixel count. The limit is
//   kMaxPictureSide unless the caller asks for less; no decoded picture, and no allocation Qt's
//   decoders make for one, exceeds kDecoderMemoryBytes. The few formats whose header tells no
//   size (ICNS) are decoded within that bound and then tested.
// - A picture cut short is refused, except where the format fills the missing part with a
//   fixed value: JPEG shows it grey (0x808080), GIF black, XBM white. (What the first frame of
//   a GIF leaves uncovered shows its background colour, black when the file has none.) No
//   pixel is left as the decoder's memory held it: after a first decoding that tells the
//   decoder's pixel format, every picture is decoded twice more into buffers of that format
//   filled with different bytes, and one whose two decodings differ is refused.
// - Empty pictures (0 × 0) and files no decoder reads are refused.
//
// Threads: every call works on its own reader and touches no shared state, so calls may come
// from any thread, also at the same time. No application object is needed: Qt finds its image
// plugins through its default plugin path, or the library paths of a QCoreApplication when
// the process has one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
    // The name is taken by something that is not a file (a pipe, a device, a socket).
    B_NOT_A_REGULAR_FILE = B_NO_MEMORY + 0x600c,
    // The format cannot hold a picture of this size (ICO and CUR: at most 256 pixels a side).
    B_PICTURE_SIZE_NOT_HELD = B_NO_MEMORY + 0x600d,
};

// The status of a file operation that failed with this errno: the codes above, B_NO_MEMORY, or
// B_ERROR for the others. Every writer of files (pictures, movies) says why the same way.
status_t status_from_errno(int error);
// Why a picture could not be written, for the user: "the disk is full", … (after "could not be
// saved as …: "). One text per status, wherever a picture is saved.
const char* picture_write_reason(status_t status);

// There is a single, built-in set of decoders; the roster argument is accepted and ignored.
class BTranslatorRoster {};

// What reading a picture found (our extension).
enum class PictureStatus {
    Read,        // bitmap holds the picture
    NotAPicture, // not a regular file, unreadable, no decoder reads it, empty or cut short
    TooLarge,    // wider or taller than asked; bounds holds the size it claims
};

struct PictureRead {
    PictureStatus status = PictureStatus::NotAPicture;
    // Read and TooLarge: the size in pixels, and the bounds (0, 0, width − 1, height − 1).
    int32_t width = 0;
    int32_t height = 0;
    BRect bounds;
    std::unique_ptr<BBitmap> bitmap; // Read only
};

class BTranslationUtils {
public:
    // The largest side GetBitmap decodes; ReadPicture can be asked for less.
    static constexpr int32_t kMaxPictureSide = 1024;
    // What the decoders may allocate for one picture's pixels: 1024 × 1024 in the widest
    // pixel format Qt decodes into (four 32-bit floats).
    static constexpr int64_t kDecoderMemoryBytes = 16 * 1024 * 1024;

    static BBitmap* GetBitmap(const entry_ref* ref, BTranslatorRoster* roster = nullptr);
    static BBitmap* GetBitmap(const char* path);

    // Our extensions. The picture in the file, if it has at most maxSide pixels on either side
    // (maxSide is cut to 1..kMaxPictureSide); otherwise why not.
    static PictureRead ReadPicture(const entry_ref* ref, int32_t maxSide = kMaxPictureSide);
    static PictureRead ReadPicture(const char* path, int32_t maxSide = kMaxPictureSide);
    // The same for a picture's bytes in memory.
    static PictureRead DecodePicture(const void* bytes, size_t length,
                                     int32_t maxSide = kMaxPictureSide);

    // Writes a valid B_RGB32 bitmap to path in the named format ("png", "jpg", "bmp", "ppm",
    // "tiff", "webp", ...), replacing what is there. B_OK when written; B_BAD_VALUE for a null
    // path or format, an invalid bitmap or a format that cannot be written; B_ERROR when the
    // file cannot be written.
    static status_t PutBitmap(const BBitmap& bitmap, const char* path, const char* format = "png");

    // Writes a valid B_RGB32 bitmap to path as a picture in the format its extension names,
    // any that Qt's image writers know ("png", "jpg", "bmp", "tiff", "webp", ...; letter case
    // does not matter); a name without an extension is written as PNG. The file appears whole
    // or not at all: the picture goes to a new file beside it, which then replaces it (keeping
    // the old file's permissions) or is removed. A path that names a device, a pipe or a
    // socket is never written through: B_NOT_A_REGULAR_FILE. A path through a symbolic link
    // writes the file it points to. A format that would keep the picture at another size (ICO
    // and CUR hold at most 256 × 256 pixels, ICNS only squares of 16, 32, … 1024) is refused:
    // B_PICTURE_SIZE_NOT_HELD.
    // B_OK when written; B_BAD_VALUE for a null or empty path or an invalid bitmap;
    // B_NOT_SUPPORTED for an extension no writer knows; B_ENTRY_NOT_FOUND when the folder does
    // not exist; B_PERMISSION_DENIED, B_READ_ONLY_DEVICE, B_IS_A_DIRECTORY, B_DEVICE_FULL (also
    // for a quota or a file size limit) for those failures of the file system; B_ERROR for any
    // other.
    static status_t WriteBitmap(const BBitmap& bitmap, const char* path);
    // The picture's bytes in the named format ("png", ...), as WriteBitmap would write them.
    // B_OK with *bytes set; B_BAD_VALUE for a null format or bytes, an invalid bitmap or a
    // format no writer knows; B_ERROR when the encoder fails.
    static status_t EncodePicture(const BBitmap& bitmap, const char* format, std::string* bytes);
};
