/*
 * Encodes raw pictures into a movie through FFmpeg, or opens a movie and counts the frames that
 * decode. When writing, OpenForWriting sets up encoder and container on a temporary file,
 * WriteFrame converts and sends one picture, Drain moves finished packets into the container, and
 * CloseFile flushes, finishes the file and renames it over the target. The first error stays in
 * mStatus, which decides whether later frames are taken, whether the encoder is flushed and
 * whether the file is renamed or removed. The FFmpeg objects kept between calls belong to Codec,
 * whose destructor copes with a setup that stopped halfway.
 */
#include "media/MediaFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// FFmpeg's errors are negated errno values, or tags of its own.
status_t FromAv(int error) {
    // Many FFmpeg calls return a useful number on success, so everything from zero up becomes
    // B_OK.
    if (error >= 0)
        return B_OK;
    if (error == AVERROR(ENOMEM))
        return B_NO_MEMORY;
    // AVUNERROR turns the sign back: on Linux a full disk arrives as -28 and becomes errno 28.
    // FFmpeg's own tags are four packed characters, far above 4096, and end as B_ERROR.
    const int code = AVUNERROR(error);
    return code > 0 && code < 4096 ? status_from_errno(code) : B_ERROR;
}

std::string LowerExtension(const std::string& path) {
    // The folder is cut off first so that a dot in its name does not count: "a.b/movie" has no
    // extension, "a.b/Clip.MP4" gives "mp4".
    const size_t slash = path.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = leaf.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : leaf.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Joined with the process id in temporary names, so two objects writing the same target in one
// process do not share a file. Only distinct values matter, hence the relaxed increment.
std::atomic<uint32_t> gTemporaryCount{0};

} // namespace

// Owns the FFmpeg objects of one open movie. The stream is part of the format context and is not
// freed on its own; reading fills only format and stream.
struct BMediaFile::Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;

    ~Codec() {
        // These free functions accept null, so it does not matter how far the setup got.
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scaler);
        avcodec_free_context(&context);
        if (format != nullptr) {
            if (format->oformat != nullptr && !(format->oformat->flags & AVFMT_NOFILE))
                avio_closep(&format->pb);
            // An input context must be closed by the call that matches its opening, which closes
            // its file too; an output context had its file closed just above and is only freed.
            if (format->iformat != nullptr)
                avformat_close_input(&format);
            else
                avformat_free_context(format);
        }
    }
};

// The library's own lines would go to the terminal of every user; its errors reach the caller
// as status codes instead.
static void QuietLibrary() {
    // A static initialiser runs once even when several threads build their first object together.
    // The log level is global to the library in this process.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

BMediaFile::BMediaFile(const char* path) : mCodec(std::make_unique<Codec>()), mMode(B_MEDIA_READ) {
    QuietLibrary();
    if (path == nullptr) {
        mStatus = B_BAD_VALUE;
        return;
    }
    mTarget = path;
    int error = avformat_open_input(&mCodec->format, path, nullptr, nullptr);
    if (error < 0) {
        // FFmpeg has already freed the context when opening fails, and the destructor must find
        // null.
        mCodec->format = nullptr;
        mStatus = FromAv(error);
        return;
    }
    error = avformat_find_stream_info(mCodec->format, nullptr);
    const int index =
        error < 0 ? error
                  : av_find_best_stream(mCodec->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // No readable stream information and no video track both end here as B_ERROR.
    if (index < 0) {
        mStatus = B_ERROR;
        return;
    }
    mCodec->stream = mCodec->format->streams[index];
    mWidth = mCodec->stream->codecpar->width;
    mHeight = mCodec->stream->codecpar->height;
    mStatus = B_OK;
    mOpen = true;
}

BMediaFile::BMediaFile(const char* path, const media_video_format& format)
    : mCodec(std::make_unique<Codec>()), mMode(B_MEDIA_WRITE) {
    QuietLibrary();
    mStatus = path == nullptr || *path == '\0' ? B_BAD_VALUE : OpenForWriting(path, format);
    // The codec goes first, closing the partial file before its name is removed. mOpen stays
    // false, so a later WriteFrame or CloseFile returns the stored error without touching the
    // codec that is gone.
    if (mStatus != B_OK) {
        mCodec.reset();
        if (!mTemporary.empty())
            unlink(mTemporary.c_str());
        return;
    }
    mOpen = true;
}

BMediaFile::~BMediaFile() {
    CloseFile();
}

status_t BMediaFile::OpenForWriting(const std::string& path, const media_video_format& format) {
    mTarget = path;
    const std::string extension = LowerExtension(path);
    const AVCodec* encoder = nullptr;
    const char* container = nullptr;
    if (extension == "mp4") {
        container = "mp4";
        encoder = avcodec_find_encoder_by_name("libx264");
        // MP4 falls back to MPEG-4 part 2 when libx264 is absent; WebM has no fallback and is
        // refused without its encoder.
        if (encoder == nullptr)
            encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    } else if (extension == "webm") {
        container = "webm";
        encoder = avcodec_find_encoder_by_name("libvpx-vp9");
    } else {
        return B_NOT_SUPPORTED;
    }
    if (encoder == nullptr)
        return B_NOT_SUPPORTED;
    // 4:2:0 stores one colour sample for each 2 × 2 block of pixels, so both sides must be even.
    if (format.width <= 0 || format.height <= 0 || format.width % 2 != 0 ||
        format.height % 2 != 0 || format.frames_per_second <= 0)
        return B_BAD_VALUE;
    // A folder in the target's place would only make the rename fail, after the whole recording,
    // so it is refused before anything is made. A target that does not exist is fine.
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return B_IS_A_DIRECTORY;
    mEncoderName = encoder->name;
    mWidth = format.width;
    mHeight = format.height;

    // The temporary file sits in the target's own folder so that the final rename stays within one
    // directory. For "out/a.mp4", process 1234 and count 0 it is "out/.a.mp4.1234.0.part".
    const size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    mTemporary = folder + "." + leaf + "." + std::to_string(getpid()) + "." +
                 std::to_string(gTemporaryCount.fetch_add(1, std::memory_order_relaxed)) + ".part";

    Codec& codec = *mCodec;
    // The container is passed by name, because the file FFmpeg will open ends in ".part" and would
    // not reveal it.
    int error = avformat_alloc_output_context2(&codec.format, nullptr, container, nullptr);
    if (error < 0 || codec.format == nullptr)
        return FromAv(error);
    codec.context = avcodec_alloc_context3(encoder);
    if (codec.context == nullptr)
        return B_NO_MEMORY;
    AVCodecContext& context = *codec.context;
    context.width = format.width;
    context.height = format.height;
    // One tick is one frame, so the frame number serves directly as the timestamp.
    context.time_base = AVRational{1, format.frames_per_second};
    context.framerate = AVRational{format.frames_per_second, 1};
    context.pix_fmt = AV_PIX_FMT_YUV420P;
    // At most two seconds between key frames, 60 frames at 30 per second, which bounds how far a
    // reader must decode after a seek.
    context.gop_size = 2 * format.frames_per_second;
    context.thread_count = format.threads;
    // Such containers keep the codec's headers once in the file header instead of in the stream.
    // The flag only works if set before the encoder is opened.
    if (codec.format->oformat->flags & AVFMT_GLOBALHEADER)
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (mEncoderName == "libx264") {
        // The encoder shares the processor and its memory with the propagation: on two cores
        // "veryfast" took 8-11% of a recording window's tables, "superfast" 1-4%, for files
        // about a fifth larger (the picture is smooth colour fields).
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "crf", "20", 0);
        // No B-frames: with them the MP4 edit list hides the first frame from readers.
        context.max_b_frames = 0;
    } else if (mEncoderName == "libvpx-vp9") {
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "crf", "32", 0);
        // For VP9 a bit rate of zero makes the crf value a pure quality target, not one capped by
        // a rate.
        context.bit_rate = 0;
    } else {
        context.bit_rate = 8000000;
    }
    error = avcodec_open2(codec.context, encoder, &options);
    // The encoder leaves the options it did not use in the dictionary, so it is freed whether or
    // not opening succeeded.
    av_dict_free(&options);
    if (error < 0)
        return FromAv(error);
    codec.stream = avformat_new_stream(codec.format, nullptr);
    if (codec.stream == nullptr)
        return B_NO_MEMORY;
    codec.stream->time_base = context.time_base;
    // Copied only after the encoder is open, since opening it produces the global headers the
    // container needs.
    error = avcodec_parameters_from_context(codec.stream->codecpar, &context);
    if (error < 0)
        return FromAv(error);

    error = avio_open(&codec.format->pb, mTemporary.c_str(), AVIO_FLAG_WRITE);
    if (error < 0) {
        // With the name empty, the constructor has nothing to unlink.
        mTemporary.clear(); // nothing was made
        return FromAv(error);
    }
    // This call may replace the stream's time base with one of the container's choosing, which is
    // why Drain rescales each packet.
    error = avformat_write_header(codec.format, nullptr);
    if (error < 0)
        return FromAv(error);
    codec.headerWritten = true;

    // 0x00RRGGBB words lie in memory as B, G, R, 0 on a little-endian machine, which is BGR0. Both
    // sizes are equal, so the scaler only converts the pixel format.
    codec.scaler =
        sws_getContext(format.width, format.height, AV_PIX_FMT_BGR0, format.width, format.height,
                       AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    codec.frame = av_frame_alloc();
    codec.packet = av_packet_alloc();
    if (codec.scaler == nullptr || codec.frame == nullptr || codec.packet == nullptr)
        return B_NO_MEMORY;
    codec.frame->format = AV_PIX_FMT_YUV420P;
    codec.frame->width = format.width;
    codec.frame->height = format.height;
    // Allocates the planes from the format and size set just above, so those must come first.
    error = av_frame_get_buffer(codec.frame, 0);
    return FromAv(error);
}

// Keeps the first error and ignores later ones. Passing B_OK changes nothing, so callers can hand
// over any result untested.
void BMediaFile::Fail(status_t status) {
    if (mStatus == B_OK)
        mStatus = status;
}

status_t BMediaFile::Drain(bool flushing) {
    Codec& codec = *mCodec;
    for (;;) {
        int error = avcodec_receive_packet(codec.context, codec.packet);
        // One picture may yield no packet or several. EAGAIN means the encoder wants more input;
        // the end-of-stream code is normal only once flushing has begun.
        if (error == AVERROR(EAGAIN) || (flushing && error == AVERROR_EOF))
            return B_OK;
        if (error < 0)
            return FromAv(error);
        // Each frame lasts one period: without a duration the container's edit list ends at
        // the last frame's start, and readers leave that frame out.
        if (codec.packet->duration == 0)
            codec.packet->duration = 1;
        // From frame ticks to the container's ticks: at 30 frames per second, with a stream base
        // of 1/15360, timestamp 3 becomes 1536.
        av_packet_rescale_ts(codec.packet, codec.context->time_base, codec.stream->time_base);
        codec.packet->stream_index = codec.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the next round
        // can reuse it.
        error = av_interleaved_write_frame(codec.format, codec.packet);
        if (error < 0)
            return FromAv(error);
        // A full disk shows in the byte stream's own error, not always in the call's result.
        if (codec.format->pb != nullptr && codec.format->pb->error < 0)
            return FromAv(codec.format->pb->error);
    }
}

status_t BMediaFile::WriteFrame(const void* bits, int32_t bytesPerRow) {
    // An object that failed reports its stored error; one that is reading, or was closed
    // successfully, has none and gets B_BAD_VALUE.
    if (mMode != B_MEDIA_WRITE || !mOpen)
        return mStatus == B_OK ? B_BAD_VALUE : mStatus;
    if (mStatus != B_OK)
        return mStatus;
    // Rows may be padded but not shorter than the picture: 640 pixels need at least 2560 bytes. A
    // bad argument is not passed to Fail, so the recording can go on with the next call.
    if (bits == nullptr || bytesPerRow < 4 * mWidth)
        return B_BAD_VALUE;
    Codec& codec = *mCodec;
    // The encoder may still hold the buffers of the previous picture. This gives the frame fresh
    // ones in that case, so the conversion does not overwrite a picture being encoded.
    int error = av_frame_make_writable(codec.frame);
    if (error < 0) {
        Fail(FromAv(error));
        return mStatus;
    }
    const uint8_t* source[1] = {static_cast<const uint8_t*>(bits)};
    const int stride[1] = {bytesPerRow};
    sws_scale(codec.scaler, source, stride, 0, mHeight, codec.frame->data, codec.frame->linesize);
    codec.frame->pts = mFramesWritten;
    error = avcodec_send_frame(codec.context, codec.frame);
    if (error < 0) {
        Fail(FromAv(error));
        return mStatus;
    }
    // Counted as soon as the encoder accepts the picture, even if writing its packets then fails.
    ++mFramesWritten;
    Fail(Drain(false));
    return mStatus;
}

status_t BMediaFile::CloseFile() {
    // Makes a second call, such as the destructor's after an explicit close, return the stored
    // status and do nothing more.
    if (!mOpen)
        return mStatus;
    mOpen = false;
    if (mMode == B_MEDIA_READ) {
        mCodec.reset();
        return mStatus;
    }
    Codec& codec = *mCodec;
    if (mStatus == B_OK) {
        // A null frame tells the encoder that no more input comes, and Drain then collects the
        // pictures it was holding back. After an earlier error this is skipped, since the file
        // will be removed.
        const int error = avcodec_send_frame(codec.context, nullptr);
        Fail(error < 0 ? FromAv(error) : Drain(true));
    }
    if (mStatus == B_OK && codec.headerWritten)
        Fail(FromAv(av_write_trailer(codec.format)));
    // Output is buffered, so a full disk may show only at this flush or close. Both come before
    // the rename, so that such an error still keeps the target untouched.
    if (codec.format->pb != nullptr) {
        avio_flush(codec.format->pb);
        if (codec.format->pb->error < 0)
            Fail(FromAv(codec.format->pb->error));
        const int error = avio_closep(&codec.format->pb);
        if (error < 0)
            Fail(FromAv(error));
    }
    mCodec.reset();
    // Replaces the target only when every step before succeeded; a failed rename is recorded too,
    // so the temporary file is then removed below.
    if (mStatus == B_OK && rename(mTemporary.c_str(), mTarget.c_str()) != 0)
        Fail(status_from_errno(errno));
    if (mStatus != B_OK)
        unlink(mTemporary.c_str());
    return mStatus;
}

int64_t BMediaFile::CountFrames() {
    if (mMode != B_MEDIA_READ || !mOpen || mStatus != B_OK)
        return -1;
    Codec& codec = *mCodec;
    const AVCodec* decoder = avcodec_find_decoder(codec.stream->codecpar->codec_id);
    if (decoder == nullptr)
        return -1;
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Stays -1 unless the decoder opens, which tells a track that cannot be decoded from one with
    // zero frames.
    int64_t frames = -1;
    if (context != nullptr && frame != nullptr && packet != nullptr &&
        avcodec_parameters_to_context(context, codec.stream->codecpar) >= 0 &&
        avcodec_open2(context, decoder, nullptr) >= 0) {
        frames = 0;
        bool failed = false;
        // Takes out every frame the decoder has ready. Wanting more input and reaching the end are
        // the normal ways to stop; other errors mark the track as failed.
        const auto receive = [&] {
            int error = 0;
            while ((error = avcodec_receive_frame(context, frame)) >= 0)
                ++frames;
            if (error != AVERROR(EAGAIN) && error != AVERROR_EOF)
                failed = true;
        };
        while (!failed && av_read_frame(codec.format, packet) >= 0) {
            if (packet->stream_index == codec.stream->index) {
                if (avcodec_send_packet(context, packet) < 0)
                    failed = true;
                else
                    receive();
            }
            // Each packet read holds a reference, including those of other tracks that are
            // skipped, and must be released before the next read.
            av_packet_unref(packet);
        }
        // A null packet makes the decoder give up the frames it delayed for reordering; without it
        // the last ones would be missing from the count.
        if (!failed && avcodec_send_packet(context, nullptr) >= 0)
            receive();
        if (failed)
            frames = -1;
    }
    // Reached on success and failure alike; these calls accept null for whatever was not
    // allocated.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return frames;
}

// Only the unsupported extension needs a text of its own for movies; the other codes share the
// wording used for pictures.
const char* movie_write_reason(status_t status) {
    return status == B_NOT_SUPPORTED ? "no movie format has that extension"
                                     : picture_write_reason(status);
}
