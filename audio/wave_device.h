#pragma once
// The platform's sound devices behind two narrow interfaces: a playback side that takes
// queued packets and says when each one has been played, and a capture side that fills
// queued buffers and hands each back when it is full. The SDL forms live in
// audio/sdl_wave_device.h (library solvikar_audio_media); the desktop program gets them
// from its media module, the companion and the tests register them directly, and tests
// of the logic above use fakes. Without a registered form there is no device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/wave.h"

namespace solvikar {

// Result codes of the device calls; CWaveIn and CWaveOut keep the last one.
enum WaveResult : int {
    kWaveOk = 0,
    kWaveError = 1,         // the platform refused for a reason of its own
    kWaveNoDevice = 2,      // no such device (or no sound system at all)
    kWaveBadFormat = 3,     // the device does not take this format
    kWaveDeviceLost = 4,    // the device went away while open
    kWaveNotOpen = 5,
    kWaveStillQueued = 6,   // every packet slot is queued
    kWaveBadParameter = 7,
};

// The fixed text of a result code.
const char* WaveResultText(int code);

class WaveOutDevice {
public:
    // Called on the device's own thread when a packet has been played (or dropped by a
    // reset or close); `tag` is the one given to Write.
    using Done = std::function<void(uint32_t tag)>;
    virtual ~WaveOutDevice() = default;
    // Opens nothing.
    virtual int IsFormatSupported(const WaveFormat& format) = 0;
    virtual int Open(const WaveFormat& format, Done done) = 0;
    // Queues `bytes` bytes, copied at once: the caller may refill its buffer right after.
    virtual int Write(const uint8_t* data, uint32_t bytes, uint32_t tag) = 0;
    // Drops every queued packet, each reported done before this returns.
    virtual int Reset() = 0;
    virtual int Close() = 0;
    // True when the device went away while open.
    virtual bool Lost() = 0;
    // The platform's words on the last failure (may be empty).
    virtual std::string ErrorDetail() const = 0;
};

class WaveInDevice {
public:
    // Called on the device's own thread when a buffer is full, or when a reset or close
    // returns it partly filled.
    using Done = std::function<void(uint32_t tag, uint32_t bytesRecorded)>;
    virtual ~WaveInDevice() = default;
    virtual int IsFormatSupported(const WaveFormat& format) = 0;
    virtual int Open(const WaveFormat& format, Done done) = 0;
    // Queues a buffer to be filled; it belongs to the device until it is handed back.
    virtual int AddBuffer(uint8_t* data, uint32_t bytes, uint32_t tag) = 0;
    virtual int Start() = 0;
    // Stops recording and hands back every queued buffer before returning.
    virtual int Reset() = 0;
    virtual int Close() = 0;
    virtual std::string ErrorDetail() const = 0;
};

using WaveOutFactory = std::function<std::unique_ptr<WaveOutDevice>()>;
using WaveInFactory = std::function<std::unique_ptr<WaveInDevice>()>;

// The devices CWaveOut and CWaveIn open when they are given no factory.
void SetDefaultWaveOutFactory(WaveOutFactory factory);
WaveOutFactory DefaultWaveOutFactory();
void SetDefaultWaveInFactory(WaveInFactory factory);
WaveInFactory DefaultWaveInFactory();

// What CWaveIn and CWaveOut share: the device they make from their factory (or the
// process's default one), the last result code and the device's words on it.
template <typename Device>
class CWaveDevice {
public:
    using Factory = std::function<std::unique_ptr<Device>()>;
    virtual ~CWaveDevice() = default;

    bool IsOpen() const { return device_ != nullptr; }
    int GetLastResult() const { return lastResult_; }
    // The result's text, with the platform's words in brackets when it gave any.
    std::string GetError() const {
        std::string text = WaveResultText(lastResult_);
        if (!errorDetail_.empty()) text += " (" + errorDetail_ + ")";
        return text;
    }

protected:
    CWaveDevice(Factory factory, Factory (*fallback)()) : factory_(std::move(factory)), fallback_(fallback) {}

    std::unique_ptr<Device> Make() const {
        const Factory factory = factory_ ? factory_ : fallback_();
        return factory ? factory() : nullptr;
    }
    // Asks a device that is not opened whether it takes `format`.
    bool Probe(const WaveFormat& format) {
        std::unique_ptr<Device> probe = Make();
        if (!probe) return Fail(kWaveNoDevice);
        return Keep(probe->IsFormatSupported(format), *probe);
    }
    // Makes a device and opens it with `open(device)`; kept when that succeeded.
    template <typename OpenFn>
    bool OpenWith(OpenFn open) {
        std::unique_ptr<Device> device = Make();
        if (!device) return Fail(kWaveNoDevice);
        if (!Keep(open(*device), *device)) return false;
        device_ = std::move(device);
        return true;
    }
    bool Keep(int result, const Device& from) {
        lastResult_ = result;
        errorDetail_ = result == kWaveOk ? std::string() : from.ErrorDetail();
        return result == kWaveOk;
    }
    bool Keep(int result) { return device_ ? Keep(result, *device_) : Fail(result); }
    bool Fail(int result) {
        lastResult_ = result;
        errorDetail_.clear();
        return result == kWaveOk;
    }

    std::unique_ptr<Device> device_;

private:
    Factory factory_;
    Factory (*fallback_)();
    int lastResult_ = kWaveOk;
    std::string errorDetail_;
};

}  // namespace solvikar
