#pragma once
// The camera's live encoders on FFmpeg: H.264 (libx264; Main profile, one slice per
// picture, no B frames, an IDR every second, zero-latency) from RGB pictures, and AAC-LC
// (FFmpeg's own encoder) from a steady tone. They only encode; packets are made by
// RtpPacketizer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace solvikar {

class H264LiveEncoder {
public:
    H264LiveEncoder();
    ~H264LiveEncoder();
    H264LiveEncoder(const H264LiveEncoder&) = delete;
    H264LiveEncoder& operator=(const H264LiveEncoder&) = delete;

    bool Open(int width, int height, int fps);
    bool IsOpen() const { return codec_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Encodes one RGB picture (3 bytes a pixel); `nals` gets the NAL units of the picture.
    bool Encode(const std::vector<uint8_t>& rgb, bool forceIdr, std::vector<std::string>& nals);
    // The stream's parameter sets (nal_ref_idc 1).
    const std::string& Sps() const { return sps_; }
    const std::string& Pps() const { return pps_; }

    // The parameter sets an encoder of that size makes (kept once found), for the SDP.
    static bool ParameterSets(int width, int height, int fps, std::string& sps, std::string& pps);

    void Close();

private:
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int64_t pts_ = 0;
    std::string sps_;
    std::string pps_;
    static constexpr size_t kScalerSlack = 64;
    std::vector<uint8_t> padded_;  // the picture with room behind it for the scaler
};

class AacLiveEncoder {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kFrameSamples = 1024;

    AacLiveEncoder();
    ~AacLiveEncoder();
    AacLiveEncoder(const AacLiveEncoder&) = delete;
    AacLiveEncoder& operator=(const AacLiveEncoder&) = delete;

    bool Open(double toneHz, int bitRate = 128000);
    bool IsOpen() const { return codec_ != nullptr; }
    // Encodes the next 1024 samples of the tone; `frames` gets the AAC frames that came out
    // (none while the encoder fills its delay).
    bool EncodeNext(std::vector<std::string>& frames);
    // The AudioSpecificConfig as hexadecimal text, for the SDP ("1190": LC, 48 kHz, stereo).
    static std::string ConfigHex();

    void Close();

private:
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    double phase_ = 0;
    double step_ = 0;
    int64_t pts_ = 0;
};

}  // namespace solvikar
