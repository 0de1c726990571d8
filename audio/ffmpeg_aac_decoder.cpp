/*
 * Decodes ADTS AAC frames with libavcodec and resamples each decoded frame with libswresample to
 * interleaved 16-bit stereo at 48 kHz. Open finds the decoder and allocates the packet, the frame
 * and the codec context. Decode sends one packet, drains every frame it yields, and appends each
 * converted frame to the caller's buffer through Convert. The resampler is rebuilt only when the
 * input format, rate or channel layout changes. The object stays registered as a log target for
 * its whole life.
 */
#include "audio/ffmpeg_aac_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "live/ffmpeg_log.h"
#include "live/ffmpeg_ptr.h"

namespace solvikar {

namespace {

struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

constexpr int kOutRate = 48000;
constexpr int kOutChannels = 2;
// Bytes per output sample frame: 2 bytes × 2 channels = 4, so 1024 samples take 4096 bytes.
constexpr int kOutSampleBytes = 2 * kOutChannels;

class FfmpegAacDecoder final : public AacDecoder, public FfmpegLogTarget {
public:
    explicit FfmpegAacDecoder(LineSink lines) : lines_(std::move(lines)) { RegisterFfmpegLogTarget(this); }
    ~FfmpegAacDecoder() override {
        // No message may reach this object once it is gone.
        UnregisterFfmpegLogTarget(this);
        av_channel_layout_uninit(&inLayout_);
    }

    OpenResult Open() override {
        // Any earlier context is dropped first, so a failed reopen leaves Decode returning -1.
        context_.reset();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        if (codec == nullptr) return OpenResult::kNotFound;
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        context_.reset(avcodec_alloc_context3(codec));
        if (!packet_ || !frame_ || !context_) return OpenResult::kFailed;
        // The static_cast stores the address of the FfmpegLogTarget base, which with two base
        // classes is not the same address as this.
        context_->opaque = static_cast<FfmpegLogTarget*>(this);
        context_->thread_count = 1;
        if (avcodec_open2(context_.get(), codec, nullptr) != 0) {
            context_.reset();
            return OpenResult::kFailed;
        }
        return OpenResult::kOpen;
    }

    int Decode(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) override {
        if (!context_) return -1;
        // The packet only borrows the caller's bytes. Data and size are cleared right after
        // sending, so the packet never holds them past this call.
        packet_->data = const_cast<uint8_t*>(data);
        packet_->size = static_cast<int>(size);
        const int sent = avcodec_send_packet(context_.get(), packet_.get());
        packet_->data = nullptr;
        packet_->size = 0;
        if (sent < 0) return -1;
        size_t made = 0;
        bool got = false;
        for (;;) {
            const int r = avcodec_receive_frame(context_.get(), frame_.get());
            // EAGAIN means every frame from this packet has been taken.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) return -1;
            got = true;
            const int bytes = Convert(out, capacity, &made);
            av_frame_unref(frame_.get());
            if (bytes < 0) return -1;
        }
        // Returns 0 when the packet gave no frame yet. Output over capacity still counts: 4096
        // bytes into a capacity of 3000 writes 3000 bytes and returns 4096.
        return got ? static_cast<int>(made) : 0;
    }

    void OnFfmpegMessage(int level, const char* text) override {
        // Only messages more severe than verbose (errors, warnings, info) reach the lines.
        if (level >= AV_LOG_VERBOSE) return;
        EmitLine(lines_, "ffmpeg audio : %s", text);
    }

private:
    // Converts the frame to interleaved 16-bit stereo at 48 kHz behind the `*made` bytes
    // already written; what does not fit `capacity` is counted but not written.
    int Convert(uint8_t* out, size_t capacity, size_t* made) {
        const AVFrame* f = frame_.get();
        // An empty frame adds nothing.
        if (f->nb_samples <= 0) return 0;
        if (!swr_ || f->format != inFormat_ || f->sample_rate != inRate_ ||
            av_channel_layout_compare(&f->ch_layout, &inLayout_) != 0) {
            inFormat_ = f->format;
            inRate_ = f->sample_rate;
            av_channel_layout_uninit(&inLayout_);
            if (av_channel_layout_copy(&inLayout_, &f->ch_layout) < 0) return -1;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            SwrContext* s = nullptr;
            if (swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &inLayout_,
                                    static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr) < 0) {
                return -1;
            }
            swr_.reset(s);
            if (swr_init(swr_.get()) < 0) {
                swr_.reset();
                return -1;
            }
        }
        // An upper bound on the output samples for this input, including any the resampler still
        // holds.
        const int room = swr_get_out_samples(swr_.get(), f->nb_samples);
        if (room <= 0) return 0;
        scratch_.resize(static_cast<size_t>(room) * kOutSampleBytes);
        uint8_t* dst[1] = {scratch_.data()};
        const int samples = swr_convert(swr_.get(), dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (samples < 0) return -1;
        const size_t bytes = static_cast<size_t>(samples) * kOutSampleBytes;
        // Copies only what still fits. made grows by the full byte count, so later frames of the
        // same packet write nothing once the capacity is used up.
        if (*made < capacity) std::memcpy(out + *made, scratch_.data(), std::min(bytes, capacity - *made));
        *made += bytes;
        return static_cast<int>(bytes);
    }

    LineSink lines_;
    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    SwrPtr swr_;
    int inFormat_ = -1;
    int inRate_ = 0;
    // Zero-initialised, so the uninit calls are valid before any layout has been copied in.
    AVChannelLayout inLayout_{};
    std::vector<uint8_t> scratch_;
};

}  // namespace

std::unique_ptr<AacDecoder> MakeFfmpegAacDecoder(const LineSink& lines) {
    return std::make_unique<FfmpegAacDecoder>(lines);
}

}  // namespace solvikar
