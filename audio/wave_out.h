#pragma once
// CWaveOut: plays a wave as a ring of six packets of 4096 bytes. Play queues up to six
// packets from a starting one; each PlayPacket queues the next one, going round the ring
// (packet 5 is followed by packet 0), so whoever refills a packet after it was played can
// have it played again. The device copies a packet when it is queued. When a packet has
// been played the device's thread lowers the queued count and sets the feed event
// ("m_FeedAudioPacketEvent").

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/wave.h"
#include "audio/wave_device.h"
#include "live/rtp_packet.h"

namespace solvikar {

class ManualResetEvent;

inline constexpr uint32_t kWaveOutPacketBytes = 4096;
inline constexpr int kWaveOutPackets = 6;

class CWaveOut final : public CWaveDevice<WaveOutDevice> {
public:
    // `factory` empty: the process's default device.
    explicit CWaveOut(ManualResetEvent& feedEvent, WaveOutFactory factory = {}, LineSink lines = {});
    ~CWaveOut() override;
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    void SetWaveFormat(const WaveFormat& format) { format_ = format; }
    // Asks the device whether it takes the format; opens nothing.
    bool IsOutputFormatSupported(const WaveFormat& format);
    bool Open();
    // Plays `wave` (which stays the caller's and must outlive the playing) from packet
    // `firstPacket` on: queues up to six packets.
    bool Play(CWave* wave, int firstPacket = 0);
    // Queues the next packet of the ring.
    bool PlayPacket();
    bool Close();
    // Logs "++++++ Audio IsError: %d" with the last result; true when it is a failure.
    bool IsError();
    // Packets queued at the device and not yet played.
    int Queued() const { return queued_.load(); }
    // The packet the next PlayPacket queues.
    int NextPacket() const { return nextHeader_; }
    // The device went away while open (the last result becomes kWaveDeviceLost).
    bool Lost();

private:
    bool AddPacketHeader();
    void OnDone(uint32_t tag);

    ManualResetEvent& feed_;
    LineSink lines_;
    WaveFormat format_;

    CWave* wave_ = nullptr;
    uint32_t total_ = 0;
    uint32_t position_ = 0;      // next byte to queue; wraps at the end of the wave
    int nextHeader_ = 0;         // 0..5, wraps
    std::atomic<int> queued_{0};
};

}  // namespace solvikar
