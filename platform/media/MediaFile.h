#pragma once

// BMediaFile: a movie file with one video track, written frame by frame or read back.
//
// Writing: the container and the codec come from the path's extension: ".mp4" is H.264
// (libx264; MPEG-4 part 2 where the library has no H.264 encoder), ".webm" is VP9. Frames are
// B_RGB32 pixels (0x00RRGGBB words) of the size given, converted to 4:2:0 and encoded in the
// calling thread. The movie is written to a hidden file beside the target and renamed over it
// by CloseFile, so a recording that stops leaves a playable file, and one that fails leaves
// none (nor harms a file it would have replaced).
// Reading: CountFrames decodes the whole track, so a file it counts is playable.
//
// Threads: one object is used by one thread at a time; any number of objects in any threads.
// FFmpeg is seen only by MediaFile.cpp.

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/OS.h"
#include "translation/TranslationUtils.h"

// The track a movie is written with.
struct media_video_format {
    int32_t width = 0;  // even
    int32_t height = 0; // even
    int32_t frames_per_second = 30;
    // Encoder threads; 0: as many as the library likes.
    int32_t threads = 0;
};

enum media_file_mode : int32_t { B_MEDIA_READ = 0, B_MEDIA_WRITE = 1 };

class BMediaFile {
public:
    // Opens a movie for reading.
    explicit BMediaFile(const char* path);
    // Creates a movie of that format for writing. InitCheck tells why it could not:
    // B_NOT_SUPPORTED for an extension other than .mp4 and .webm, B_BAD_VALUE for a size that
    // is not even and positive, or the folder's errors (B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED,
    // B_READ_ONLY_DEVICE, B_IS_A_DIRECTORY, B_DEVICE_FULL).
    BMediaFile(const char* path, const media_video_format& format);
    // Closes the file first (CloseFile) if it is still open.
    ~BMediaFile();
    BMediaFile(const BMediaFile&) = delete;
    BMediaFile& operator=(const BMediaFile&) = delete;

    status_t InitCheck() const { return mStatus; }

    // Writing: encodes one frame, pixel (x, y) at bits + y × bytesPerRow + 4x. After an error
    // every later call returns it too, and CloseFile removes the file.
    status_t WriteFrame(const void* bits, int32_t bytesPerRow);
    // Writing: the frames still in the encoder, the index, then the rename; an error removes
    // everything written. Reading: closes. Returns the first error met, or B_OK.
    status_t CloseFile();
    int64_t FramesWritten() const { return mFramesWritten; }
    // The encoder chosen ("libx264", "libvpx-vp9", "mpeg4"), "" when none.
    const std::string& EncoderName() const { return mEncoderName; }

    // Reading: the frames that decode, or -1 when the track cannot be read.
    int64_t CountFrames();
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }

private:
    struct Codec;
    status_t OpenForWriting(const std::string& path, const media_video_format& format);
    status_t Drain(bool flushing);
    void Fail(status_t status);

    std::unique_ptr<Codec> mCodec;
    media_file_mode mMode;
    status_t mStatus = B_ERROR;
    std::string mTarget;
    std::string mTemporary;
    std::string mEncoderName;
    int64_t mFramesWritten = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mOpen = false;
};

// Why a movie could not be written, for the user (after "could not be recorded as …: "): the
// reasons a picture has, but for an extension no movie format has. One text wherever a movie
// is recorded.
const char* movie_write_reason(status_t status);
