#pragma once
// PCM samples with their format (CWave), the raw sample block it holds (CWaveBuffer), and
// the RIFF/WAVE file form both ways. The reader trusts no length it finds: every length is
// checked against the bytes that are really there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace solvikar {

// The 18-byte wave format record.
struct WaveFormat {
    uint16_t formatTag = 1;  // 1: PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t cbSize = 0;

    bool operator==(const WaveFormat&) const = default;
};

// Plain PCM with the derived fields filled in.
WaveFormat PcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample);

// Bytes of the RIFF/WAVE header written before the samples.
inline constexpr size_t kRiffHeaderBytes = 44;

class CWaveBuffer {
public:
    virtual ~CWaveBuffer() = default;
    // Copies `samples` samples of `sampleSize` bytes each.
    void SetBuffer(const uint8_t* data, uint32_t samples, uint32_t sampleSize);
    const uint8_t* GetBuffer() const { return data_.data(); }
    uint32_t GetNumSamples() const { return samples_; }
    uint32_t GetSampleSize() const { return sampleSize_; }
    uint32_t GetByteCount() const { return static_cast<uint32_t>(data_.size()); }

private:
    uint32_t sampleSize_ = 0;
    std::vector<uint8_t> data_;
    uint32_t samples_ = 0;
};

class CWave {
public:
    CWave() = default;
    virtual ~CWave() = default;
    CWave(const CWave&) = default;
    CWave& operator=(const CWave&) = default;

    void SetFormat(const WaveFormat& format) { format_ = format; }
    const WaveFormat& GetFormat() const { return format_; }
    // Copies `samples` samples of the format's block alignment each.
    void SetBuffer(const uint8_t* data, uint32_t samples);
    const CWaveBuffer& GetBuffer() const { return buffer_; }
    uint32_t GetNumSamples() const { return buffer_.GetNumSamples(); }
    uint32_t GetBufferLength() const { return buffer_.GetByteCount(); }
    const uint8_t* GetData() const { return buffer_.GetBuffer(); }
    // The sample bytes for writing in place (a playback ring refills its packets this way).
    uint8_t* MutableData() { return const_cast<uint8_t*>(buffer_.GetBuffer()); }

    // The RIFF/WAVE file: 44 header bytes, then the samples.
    std::vector<uint8_t> ToRiff() const;
    // Reads a RIFF/WAVE file; false with the reason in `error` (this object unchanged).
    bool FromRiff(const uint8_t* data, size_t size, std::string* error = nullptr);
    bool Store(const std::string& path, std::string* error = nullptr) const;
    bool Load(const std::string& path, std::string* error = nullptr);

private:
    WaveFormat format_;
    CWaveBuffer buffer_;
};

// Files larger than this are not read as waves (a 3-second piece is 72 KB).
inline constexpr uint64_t kMaxWaveFileBytes = 256ull << 20;

}  // namespace solvikar
