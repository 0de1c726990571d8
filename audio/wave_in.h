#pragma once
// CWaveIn: records from the capture device into two buffers used alternately. Each full
// buffer comes back on the device's thread, is appended to the list of recorded buffers
// and sets the capture event ("m_CaptureAudioEvent"); unless the device is stopping the
// buffer goes back to the device. GetWave takes every recorded buffer out as one wave.
// The append and the take-out hold the same lock.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wave.h"
#include "audio/wave_device.h"
#include "live/rtp_packet.h"

namespace solvikar {

class ManualResetEvent;

class CWaveIn final : public CWaveDevice<WaveInDevice> {
public:
    // `factory` empty: the process's default device.
    explicit CWaveIn(ManualResetEvent& captureEvent, WaveInFactory factory = {}, LineSink lines = {});
    ~CWaveIn() override;
    CWaveIn(const CWaveIn&) = delete;
    CWaveIn& operator=(const CWaveIn&) = delete;

    void SetWaveFormat(const WaveFormat& format) { format_ = format; }
    // Asks the device whether it takes the format; opens nothing.
    bool IsInputFormatSupported(const WaveFormat& format);
    bool Open();
    // Starts recording into two fresh buffers of `bufferSize` bytes (restarting when it
    // already records), the recorded list emptied.
    bool Record(uint32_t bufferSize);
    // Every recorded buffer joined in order, with the device's format; empties the list.
    CWave GetWave();
    bool Close();

private:
    struct Header {
        std::vector<uint8_t> data;
    };
    void OnData(uint32_t tag, uint32_t bytesRecorded);
    // Stops the device and takes its buffers back.
    void StopDevice();

    ManualResetEvent& capture_;
    LineSink lines_;
    WaveFormat format_;
    bool recording_ = false;
    std::atomic<bool> stopping_{false};
    Header headers_[2];

    std::mutex listMutex_;
    std::list<CWaveBuffer> recorded_;  // oldest first
};

}  // namespace solvikar
