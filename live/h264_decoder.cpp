/*
 * Wraps FFmpeg's H.264 decoder as a VideoDecoder. Open or Reopen builds the codec context,
 * retrying up to ten times. Decode feeds one packet and drains every picture it yields, and
 * Convert turns each picture into BGR24 through a swscale context rebuilt whenever size or pixel
 * format changes. The object is also a log target, so FFmpeg messages about its own context set
 * logged_, which marks the picture returned by that Decode call.
 */
#include "live/h264_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <atomic>

#include "live/ffmpeg_log.h"
#include "live/ffmpeg_ptr.h"
#include "platform/clock.h"

namespace solvikar {

namespace {

constexpr int kOpenAttempts = 10;
constexpr uint32_t kOpenRetryMs = 100;

class FfmpegH264Decoder final : public VideoDecoder, public FfmpegLogTarget {
public:
    // Registration happens before any context exists, so messages from the context Create opens
    // later can reach this object.
    explicit FfmpegH264Decoder(LineSink lines) : lines_(std::move(lines)) { RegisterFfmpegLogTarget(this); }
    ~FfmpegH264Decoder() override {
        // No message may reach this object once it is gone.
        UnregisterFfmpegLogTarget(this);
    }

    bool Open() override { return Create("..............avcodec open failed! retry..."); }
    bool Reopen() override { return Create("--------------avcodec open failed! retry... 2"); }

    DecodeStatus Decode(const uint8_t* data, size_t size, LivePicture& picture) override {
        if (!context_ || !packet_ || !frame_) return DecodeStatus::kError;
        // The packet only borrows the caller's bytes; data and size are reset right after sending,
        // so it holds no pointer to them afterwards.
        packet_->data = const_cast<uint8_t*>(data);
        packet_->size = static_cast<int>(size);
        // Cleared before sending, so only messages logged during this call mark its picture. The
        // flag is atomic because OnFfmpegMessage runs on whatever thread FFmpeg logs from.
        logged_ = false;
        const int sent = avcodec_send_packet(context_.get(), packet_.get());
        packet_->data = nullptr;
        packet_->size = 0;
        // EAGAIN means the decoder wants its pictures drained first, so the drain loop still runs.
        if (sent < 0 && sent != AVERROR(EAGAIN)) return DecodeStatus::kError;
        bool got = false;
        // Keep the newest picture if the library hands out more than one.
        for (;;) {
            const int r = avcodec_receive_frame(context_.get(), frame_.get());
            // Any nonzero result, whether EAGAIN for more input or an error, ends the drain.
            if (r != 0) break;
            // Each converted picture overwrites the previous one in `picture`; got stays true once
            // any conversion succeeded.
            got = Convert(picture) || got;
        }
        if (!got) return DecodeStatus::kNoPicture;
        return logged_ ? DecodeStatus::kLoggedPicture : DecodeStatus::kPicture;
    }

    void OnFfmpegMessage(int level, const char* text) override {
        // Verbose and debug messages have numerically higher levels; they are ignored and do not
        // mark the picture.
        if (level >= AV_LOG_VERBOSE) return;
        logged_ = true;
        EmitLine(lines_, "ffmpeg video : %s", text);
    }

private:
    bool Create(const char* retryLine) {
        // The old context and frame are dropped first, so a failed reopen leaves no earlier
        // context behind.
        context_.reset();
        frame_.reset();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        if (codec == nullptr) return false;
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            context_.reset(avcodec_alloc_context3(codec));
            if (context_) {
                context_->opaque = static_cast<FfmpegLogTarget*>(this);
                // One frame in, its picture out: no frame threads, no reordering delay.
                context_->thread_count = 1;
                context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
                // If avcodec_open2 fails, the reset at the top of the next attempt frees that
                // context before allocating another.
                if (avcodec_open2(context_.get(), codec, nullptr) == 0) return true;
            }
            EmitLine(lines_, "%s", retryLine);
            // Ten attempts 100 ms apart bound a failing open to about one second of sleeping.
            GetClock().SleepFor(kOpenRetryMs);
        }
        // Decoding then fails frame by frame, and says so.
        context_.reset();
        return true;
    }

    bool Convert(LivePicture& picture) {
        const AVFrame* f = frame_.get();
        // A frame without a size gives no picture; Decode then reports kNoPicture unless another
        // frame in the drain converted.
        if (f->width <= 0 || f->height <= 0) return false;
        if (f->width != width_ || f->height != height_ || f->format != format_ || !sws_) {
            width_ = f->width;
            height_ = f->height;
            format_ = f->format;
            EmitLine(lines_, "c->width:%d, c->height:%d", width_, height_);
            // Input and output have the same size, so only the pixel format changes, to packed
            // BGR24.
            sws_.reset(sws_getContext(width_, height_, static_cast<AVPixelFormat>(format_), width_, height_,
                                      AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
            EmitLine(lines_, "        _ThreadRtspProc, bmp_init is true");
        }
        if (!sws_) return false;
        // Alignment 1 packs rows without padding, matching the width * 3 stride below; 1280 x 720
        // needs 1280 * 720 * 3 = 2764800 bytes.
        const int bytes = av_image_get_buffer_size(AV_PIX_FMT_BGR24, width_, height_, 1);
        if (bytes <= 0) return false;
        picture.bgr.resize(static_cast<size_t>(bytes));
        uint8_t* dst[4] = {picture.bgr.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {width_ * 3, 0, 0, 0};
        sws_scale(sws_.get(), f->data, f->linesize, 0, height_, dst, dstStride);
        picture.width = width_;
        picture.height = height_;
        return true;
    }

    LineSink lines_;
    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    SwsContextPtr sws_;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
    std::atomic<bool> logged_{false};  // ffmpegLogged of this decoder
};

}  // namespace

std::unique_ptr<VideoDecoder> MakeFfmpegH264Decoder(const LineSink& lines) {
    return std::make_unique<FfmpegH264Decoder>(lines);
}

void UseFfmpegDecoders() { SetDefaultDecoderFactory(MakeFfmpegH264Decoder); }

}  // namespace solvikar
