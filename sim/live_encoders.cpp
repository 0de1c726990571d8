/*
 * Wraps FFmpeg encoders for the simulated camera's live stream. H264LiveEncoder converts each
 * RGB24 picture to YUV420P with swscale, encodes it with libx264 and splits the output into NAL
 * units; its SPS and PPS are taken from the codec's global header during Open. AacLiveEncoder
 * generates a sine tone and encodes it 1024 samples at a time into raw AAC frames. Each encoder
 * must be opened before it encodes. Open first closes any earlier state, and every failing path in
 * Open leaves the encoder closed.
 */
#include "sim/live_encoders.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "platform/log.h"
#include "sim/rtp_packetizer.h"

namespace solvikar {

namespace {

// Lowers FFmpeg's log level to errors once per process, however many encoders open; a level
// already at errors or below is left unchanged.
std::once_flag g_quietOnce;

void Quiet() {
    std::call_once(g_quietOnce, [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    });
}

// Turns an FFmpeg error code into its message for log lines.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

H264LiveEncoder::H264LiveEncoder() = default;
H264LiveEncoder::~H264LiveEncoder() { Close(); }

// The FFmpeg free functions set the pointers they are given to null, so Close can run again, as it
// does when Open fails, when Open starts and in the destructor.
void H264LiveEncoder::Close() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    sps_.clear();
    pps_.clear();
}

bool H264LiveEncoder::Open(int width, int height, int fps) {
    Close();
    Quiet();
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (encoder == nullptr) {
        log("camsim live: no libx264 encoder in this FFmpeg");
        return false;
    }
    codec_ = avcodec_alloc_context3(encoder);
    if (codec_ == nullptr) return false;
    codec_->width = width;
    codec_->height = height;
    // Time base of one frame: pts counts pictures, so Encode only has to increment pts_.
    codec_->time_base = AVRational{1, fps};
    codec_->framerate = AVRational{fps, 1};
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->gop_size = fps;  // an IDR every second
    // Together with gop_size and scenecut=0 below, keyframes come only at the fixed interval or
    // when a picture is forced.
    codec_->keyint_min = fps;
    // With no B frames, pictures are coded in display order and packets come out without
    // reordering.
    codec_->max_b_frames = 0;
    codec_->thread_count = 1;  // several cameras share two cores; one slice per picture
    // Parameter sets come out once (extradata); the packetiser sends them before every IDR.
    codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "profile", "main", 0);
    av_dict_set(&options, "forced-idr", "1", 0);
    // CABAC makes it Main rather than Baseline; no sliced threads: one slice per picture.
    av_dict_set(&options, "x264-params", "cabac=1:slices=1:sliced-threads=0:scenecut=0:aud=0:annexb=1", 0);
    int ret = avcodec_open2(codec_, encoder, &options);
    av_dict_free(&options);
    if (ret < 0) {
        log("camsim live: cannot open the H.264 encoder (%dx%d): %s", width, height, AvError(ret).c_str());
        Close();
        return false;
    }
    // The global header holds the parameter sets in Annex B form. Only the first SPS (type 7) and
    // the first PPS (type 8) found are kept; any later ones are ignored.
    for (std::string& nal : RtpPacketizer::SplitAnnexB(
             std::string_view(reinterpret_cast<const char*>(codec_->extradata), static_cast<size_t>(codec_->extradata_size)))) {
        RtpPacketizer::SetRefIdcOne(nal);
        uint8_t type = static_cast<uint8_t>(nal[0]) & 0x1F;
        if (type == 7 && sps_.empty()) sps_ = nal;
        if (type == 8 && pps_.empty()) pps_ = nal;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Same size on both sides: the scaler only changes RGB24 to YUV420P.
    sws_ = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR,
                          nullptr, nullptr, nullptr);
    // Without both parameter sets the stream cannot be described, so their absence fails Open in
    // the same way as a failed allocation.
    if (sps_.empty() || pps_.empty() || frame_ == nullptr || packet_ == nullptr || sws_ == nullptr) {
        log("camsim live: H.264 encoder set-up failed");
        Close();
        return false;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        Close();
        return false;
    }
    // width_ and height_ are set only on success, and Encode checks the size of its input against
    // them.
    width_ = width;
    height_ = height;
    pts_ = 0;
    return true;
}

// Returns false for a closed encoder, an RGB buffer smaller than width*height*3, or an encoder
// error. True with an empty nals means the encoder produced nothing for this picture yet.
bool H264LiveEncoder::Encode(const std::vector<uint8_t>& rgb, bool forceIdr, std::vector<std::string>& nals) {
    nals.clear();
    if (codec_ == nullptr || rgb.size() < static_cast<size_t>(width_) * height_ * 3) return false;
    // The encoder may still refer to the frame's buffers from the last send; this makes them
    // writable before the scaler overwrites them.
    if (av_frame_make_writable(frame_) < 0) return false;
    // The scaler reads whole vectors, a little past the last pixel: it gets a copy with room
    // behind it rather than the caller's exact buffer.
    const size_t bytes = static_cast<size_t>(width_) * height_ * 3;
    padded_.resize(bytes + kScalerSlack);
    std::copy_n(rgb.data(), bytes, padded_.data());
    const uint8_t* src[1] = {padded_.data()};
    const int srcStride[1] = {width_ * 3};
    sws_scale(sws_, src, srcStride, 0, height_, frame_->data, frame_->linesize);
    frame_->pts = pts_++;
    // NONE lets the encoder choose the picture type; I, together with forced-idr from Open,
    // produces an IDR.
    frame_->pict_type = forceIdr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    int ret = avcodec_send_frame(codec_, frame_);
    if (ret < 0) {
        log("camsim live: H.264 encoding failed: %s", AvError(ret).c_str());
        return false;
    }
    // Drains every packet that is ready. EAGAIN means the encoder wants more input, so it counts
    // as success.
    while ((ret = avcodec_receive_packet(codec_, packet_)) >= 0) {
        for (auto& nal : RtpPacketizer::SplitAnnexB(
                 std::string_view(reinterpret_cast<const char*>(packet_->data), static_cast<size_t>(packet_->size))))
            nals.push_back(std::move(nal));
        av_packet_unref(packet_);
    }
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

// Opens a throwaway encoder once for each picture size and caches its SPS and PPS for the life of
// the process; the mutex serialises callers and guards the cache. fps is not part of the key, so
// the sets from the first call for a size are returned for every later call with that size.
bool H264LiveEncoder::ParameterSets(int width, int height, int fps, std::string& sps, std::string& pps) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::pair<std::string, std::string>> known;
    std::lock_guard lock(mutex);
    auto it = known.find({width, height});
    if (it == known.end()) {
        H264LiveEncoder encoder;
        // A failed Open stores nothing, so the next call for that size tries again.
        if (!encoder.Open(width, height, fps)) return false;
        it = known.emplace(std::make_pair(width, height), std::make_pair(encoder.Sps(), encoder.Pps())).first;
    }
    sps = it->second.first;
    pps = it->second.second;
    return true;
}

AacLiveEncoder::AacLiveEncoder() = default;
AacLiveEncoder::~AacLiveEncoder() { Close(); }

void AacLiveEncoder::Close() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

// Opens FFmpeg's AAC-LC encoder for stereo planar float at 48 kHz and sets up a tone generator at
// toneHz.
bool AacLiveEncoder::Open(double toneHz, int bitRate) {
    Close();
    Quiet();
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    if (encoder == nullptr) {
        log("camsim live: no AAC encoder in this FFmpeg");
        return false;
    }
    codec_ = avcodec_alloc_context3(encoder);
    if (codec_ == nullptr) return false;
    codec_->sample_rate = kSampleRate;
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->bit_rate = bitRate;
    codec_->profile = FF_PROFILE_AAC_LOW;
    codec_->time_base = AVRational{1, kSampleRate};
    av_channel_layout_default(&codec_->ch_layout, kChannels);
    int ret = avcodec_open2(codec_, encoder, nullptr);
    // The encoder must take exactly kFrameSamples per frame, because EncodeNext fills fixed
    // 1024-sample frames and advances pts by that amount.
    if (ret < 0 || codec_->frame_size != kFrameSamples) {
        log("camsim live: cannot open the AAC encoder: %s", AvError(ret).c_str());
        Close();
        return false;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) {
        Close();
        return false;
    }
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = kFrameSamples;
    frame_->sample_rate = kSampleRate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) {
        Close();
        return false;
    }
    phase_ = 0;
    // Phase step per sample: a 1000 Hz tone gives 2π·1000/48000, about 0.131 radians.
    step_ = 2 * M_PI * toneHz / kSampleRate;
    pts_ = 0;
    return true;
}

bool AacLiveEncoder::EncodeNext(std::vector<std::string>& frames) {
    frames.clear();
    if (codec_ == nullptr || av_frame_make_writable(frame_) < 0) return false;
    for (int i = 0; i < kFrameSamples; ++i) {
        // The amplitude is 0.3 of full scale, and every channel plane gets the same sample.
        // Keeping the phase within one turn stops it from growing without bound over a long run.
        auto sample = static_cast<float>(0.3 * std::sin(phase_));
        phase_ += step_;
        if (phase_ > 2 * M_PI) phase_ -= 2 * M_PI;
        for (int c = 0; c < kChannels; ++c) reinterpret_cast<float*>(frame_->data[c])[i] = sample;
    }
    // pts is counted in samples (time base 1/48000), so each frame moves it on by 1024.
    frame_->pts = pts_;
    pts_ += kFrameSamples;
    int ret = avcodec_send_frame(codec_, frame_);
    if (ret < 0) {
        log("camsim live: AAC encoding failed: %s", AvError(ret).c_str());
        return false;
    }
    while ((ret = avcodec_receive_packet(codec_, packet_)) >= 0) {
        frames.emplace_back(reinterpret_cast<const char*>(packet_->data), static_cast<size_t>(packet_->size));
        av_packet_unref(packet_);
    }
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

std::string AacLiveEncoder::ConfigHex() {
    // AudioSpecificConfig: object type 2 (LC), frequency index 3 (48 kHz), 2 channels.
    return "1190";
}

}  // namespace solvikar
