#pragma once
// Small helpers of the sound's tests: hex texts, RTP audio datagrams, a playback ring, tone
// measurement.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/wave_out.h"
#include "tests/live/rtp_test_stream.h"

namespace solvikar::test {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A camera audio datagram: RTP header (payload type 97), the AU header section for a frame
// of `frameBytes`, then `aac`.
inline std::vector<uint8_t> AudioDatagram(uint32_t sn, uint32_t ts, const std::vector<uint8_t>& aac,
                                          size_t frameBytes = 0) {
    if (frameBytes == 0) frameBytes = aac.size();
    std::vector<uint8_t> d = {0x80, 97, static_cast<uint8_t>(sn >> 8), static_cast<uint8_t>(sn),
                              static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                              static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0xA1, 0xB2, 0xC3, 0xD4,
                              0x00, 0x10, static_cast<uint8_t>(frameBytes >> 5), static_cast<uint8_t>((frameBytes & 0x1F) << 3)};
    d.insert(d.end(), aac.begin(), aac.end());
    return d;
}

// A ring of six packets whose every byte of packet i is 0x10 + i.
inline CWave Ring() {
    CWave ring;
    ring.SetFormat(PcmFormat(2, 48000, 16));
    ring.SetBuffer(nullptr, kWaveOutPackets * kWaveOutPacketBytes / 4);
    for (int i = 0; i < kWaveOutPackets; ++i)
        std::fill_n(ring.MutableData() + i * kWaveOutPacketBytes, kWaveOutPacketBytes, static_cast<uint8_t>(0x10 + i));
    return ring;
}

// `n` AAC bytes counting up from `first`.
inline std::vector<uint8_t> AacBytes(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

// Power of interleaved 16-bit samples (channel `channel` of `channels`) at `hz`, relative
// to the signal's whole power (Goertzel): near 1 for a pure tone at that frequency.
inline double ToneShare(const int16_t* samples, size_t frames, int channels, int channel, double rate, double hz) {
    const double w = 2 * M_PI * hz / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double x = samples[i * channels + channel];
        energy += x * x;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    if (energy <= 0 || frames == 0) return 0;
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * power / (static_cast<double>(frames) * energy);
}

// Cut into windows of `window` frames, the share of the windows with sound (RMS over
// 100) in which channel `channel` is the tone at `hz` (ToneShare above 0.9); `sounding`
// gets how many windows had sound.
inline double ToneWindows(const int16_t* samples, size_t frames, int channels, int channel, double rate, double hz,
                          size_t window, size_t* sounding = nullptr) {
    size_t loud = 0, tone = 0;
    for (size_t at = 0; at + window <= frames; at += window) {
        const int16_t* w = samples + at * channels;
        double energy = 0;
        for (size_t i = 0; i < window; ++i) energy += static_cast<double>(w[i * channels + channel]) * w[i * channels + channel];
        if (std::sqrt(energy / static_cast<double>(window)) < 100) continue;
        ++loud;
        tone += ToneShare(w, window, channels, channel, rate, hz) > 0.9 ? 1 : 0;
    }
    if (sounding != nullptr) *sounding = loud;
    return loud == 0 ? 0 : static_cast<double>(tone) / static_cast<double>(loud);
}

}  // namespace solvikar::test
