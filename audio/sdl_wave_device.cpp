/*
 * Backs WaveOutDevice and WaveInDevice with SDL's callback audio on the default device. Each open
 * runs InitAudio and each close or failed open runs QuitAudio, so subsystem init and quit stay
 * paired per device. For output, Write copies packets into a deque. SDL's audio thread drains the
 * deque into its stream and calls done with each packet's tag once it has been fully played. For
 * input, AddBuffer queues caller-owned buffers. The audio thread fills them from the captured
 * stream and hands each back through done with its fill count once full.
 */
#include "audio/sdl_wave_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace solvikar {

namespace {

// Samples per device buffer: one AAC frame at 48 kHz.
constexpr Uint16 kDeviceSamples = 1024;

// SDL's start, stop, open and close of devices are not safe from several threads at once.
std::mutex& SdlMutex() {
    // A function-local static is built on first use, so it exists before any device call.
    static std::mutex mutex;
    return mutex;
}

bool InitAudio(std::string* detail) {
    std::lock_guard lock(SdlMutex());
    // The programs handle their own signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "SOLVIKAR sync.");
    // SDL counts subsystem inits, so each device's init is undone by its own QuitAudio.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *detail = SDL_GetError();
        return false;
    }
    return true;
}

void QuitAudio() {
    std::lock_guard lock(SdlMutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL serves the sound alone: with its last device closed, its hints and device lists
    // go too.
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

int CheckFormat(const WaveFormat& f, std::string* detail) {
    // Example: stereo 16-bit needs blockAlign 2 * 16 / 8 = 4, and 48000 samples a second lies
    // within 1000 to 384000.
    const bool ok = f.formatTag == 1 && (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.channels >= 1 &&
                    f.channels <= 8 && f.samplesPerSec >= 1000 && f.samplesPerSec <= 384000 &&
                    f.blockAlign == f.channels * f.bitsPerSample / 8;
    if (ok) return kWaveOk;
    *detail = "PCM of 8 or 16 bits, 1 to 8 channels and 1000 to 384000 samples a second only";
    return kWaveBadFormat;
}

SDL_AudioSpec SpecOf(const WaveFormat& f, SDL_AudioCallback callback, void* user) {
    SDL_AudioSpec spec{};
    spec.freq = static_cast<int>(f.samplesPerSec);
    // 8-bit WAVE PCM is unsigned and 16-bit is signed little-endian, matching these SDL formats.
    spec.format = f.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    spec.channels = static_cast<Uint8>(f.channels);
    // At 48 kHz stereo 16-bit, one callback asks for 1024 * 4 = 4096 bytes, one ring packet.
    spec.samples = kDeviceSamples;
    spec.callback = callback;
    spec.userdata = user;
    return spec;
}

// Opens the default device of one direction with exactly the format asked for (SDL
// converts when the hardware differs).
int OpenDevice(bool capture, const WaveFormat& f, SDL_AudioCallback callback, void* user, SDL_AudioDeviceID* dev,
               std::string* detail) {
    if (const int r = CheckFormat(f, detail); r != kWaveOk) return r;
    if (!InitAudio(detail)) return kWaveNoDevice;
    const SDL_AudioSpec want = SpecOf(f, callback, user);
    SDL_AudioSpec have{};
    {
        std::lock_guard lock(SdlMutex());
        *dev = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
        if (*dev == 0) *detail = SDL_GetError();
    }
    // Undoes the InitAudio above, so a failed open leaves no subsystem reference.
    if (*dev == 0) {
        QuitAudio();
        return kWaveNoDevice;
    }
    return kWaveOk;
}

void CloseDevice(SDL_AudioDeviceID dev) {
    {
        std::lock_guard lock(SdlMutex());
        SDL_CloseAudioDevice(dev);
    }
    QuitAudio();
}

class SdlWaveOut final : public WaveOutDevice {
public:
    ~SdlWaveOut() override { Close(); }

    int IsFormatSupported(const WaveFormat& format) override { return CheckFormat(format, &detail_); }

    int Open(const WaveFormat& format, Done done) override {
        // A second Open without Close is refused.
        if (dev_ != 0) return kWaveError;
        done_ = std::move(done);
        // 0x80 is the midpoint of unsigned 8-bit samples; signed 16-bit silence is zero.
        silence_ = format.bitsPerSample == 8 ? 0x80 : 0;
        const int r = OpenDevice(false, format, &SdlWaveOut::Callback, this, &dev_, &detail_);
        if (r != kWaveOk) return r;
        // Playback starts at once; until packets are written the callback plays silence.
        SDL_PauseAudioDevice(dev_, 0);
        return kWaveOk;
    }

    int Write(const uint8_t* data, uint32_t bytes, uint32_t tag) override {
        if (dev_ == 0) return kWaveNotOpen;
        if (Lost()) {
            detail_ = "the device was disconnected";
            return kWaveDeviceLost;
        }
        std::lock_guard lock(mutex_);
        // The bytes are copied, so the caller may reuse its buffer as soon as Write returns.
        queue_.push_back(Packet{std::vector<uint8_t>(data, data + bytes), 0, tag});
        return kWaveOk;
    }

    int Reset() override {
        if (dev_ == 0) return kWaveNotOpen;
        // Locking the device keeps the callback out while the queue is emptied. done_ runs after
        // unlocking.
        SDL_LockAudioDevice(dev_);
        std::deque<Packet> dropped = Take();
        SDL_UnlockAudioDevice(dev_);
        for (const Packet& p : dropped) done_(p.tag);
        return kWaveOk;
    }

    int Close() override {
        if (dev_ == 0) return kWaveOk;
        // Closing first stops the callback before the unplayed packets are reported done.
        CloseDevice(dev_);
        dev_ = 0;
        for (const Packet& p : Take()) done_(p.tag);
        return kWaveOk;
    }

    // An open device whose status has fallen to stopped is treated as disconnected.
    bool Lost() override { return dev_ != 0 && SDL_GetAudioDeviceStatus(dev_) == SDL_AUDIO_STOPPED; }

    std::string ErrorDetail() const override { return detail_; }

private:
    struct Packet {
        std::vector<uint8_t> data;
        size_t offset;
        uint32_t tag;
    };

    static void Callback(void* user, Uint8* stream, int len) { static_cast<SdlWaveOut*>(user)->Fill(stream, len); }

    // SDL's audio thread, with the device locked.
    void Fill(Uint8* stream, int len) {
        // At most eight packets can finish in one callback; the rest wait for the next call.
        uint32_t finished[8];
        size_t count = 0;
        size_t left = static_cast<size_t>(len);
        {
            std::lock_guard lock(mutex_);
            while (left > 0 && !queue_.empty() && count < std::size(finished)) {
                Packet& p = queue_.front();
                const size_t n = std::min(left, p.data.size() - p.offset);
                std::memcpy(stream, p.data.data() + p.offset, n);
                stream += n;
                left -= n;
                p.offset += n;
                if (p.offset == p.data.size()) {
                    finished[count++] = p.tag;
                    queue_.pop_front();
                }
            }
        }
        // Nothing queued: silence.
        if (left > 0) std::memset(stream, silence_, left);
        // Runs after mutex_ is released, because a done handler that calls Write would otherwise
        // block on mutex_.
        for (size_t i = 0; i < count; ++i) done_(finished[i]);
    }

    std::deque<Packet> Take() {
        std::lock_guard lock(mutex_);
        std::deque<Packet> all;
        all.swap(queue_);
        return all;
    }

    SDL_AudioDeviceID dev_ = 0;
    Done done_;
    uint8_t silence_ = 0;
    std::string detail_;
    std::mutex mutex_;
    std::deque<Packet> queue_;
};

class SdlWaveIn final : public WaveInDevice {
public:
    ~SdlWaveIn() override { Close(); }

    int IsFormatSupported(const WaveFormat& format) override { return CheckFormat(format, &detail_); }

    int Open(const WaveFormat& format, Done done) override {
        if (dev_ != 0) return kWaveError;
        done_ = std::move(done);
        // Opened paused: recording starts with Start.
        return OpenDevice(true, format, &SdlWaveIn::Callback, this, &dev_, &detail_);
    }

    int AddBuffer(uint8_t* data, uint32_t bytes, uint32_t tag) override {
        if (dev_ == 0) return kWaveNotOpen;
        // A zero-size buffer could never fill and so would never be handed back.
        if (data == nullptr || bytes == 0) return kWaveBadParameter;
        std::lock_guard lock(mutex_);
        // Only the pointer is kept; the caller's memory must stay valid until done hands it back.
        queue_.push_back(Buffer{data, bytes, 0, tag});
        return kWaveOk;
    }

    int Start() override {
        if (dev_ == 0) return kWaveNotOpen;
        SDL_PauseAudioDevice(dev_, 0);
        return kWaveOk;
    }

    int Reset() override {
        if (dev_ == 0) return kWaveNotOpen;
        // Pausing first stops new samples. The queued buffers then come back with their partial
        // fill counts.
        SDL_PauseAudioDevice(dev_, 1);
        SDL_LockAudioDevice(dev_);
        std::deque<Buffer> back = Take();
        SDL_UnlockAudioDevice(dev_);
        for (const Buffer& b : back) done_(b.tag, b.filled);
        return kWaveOk;
    }

    int Close() override {
        if (dev_ == 0) return kWaveOk;
        CloseDevice(dev_);
        dev_ = 0;
        // Unfilled buffers are returned after the device is closed, with however many bytes they
        // got.
        for (const Buffer& b : Take()) done_(b.tag, b.filled);
        return kWaveOk;
    }

    std::string ErrorDetail() const override { return detail_; }

private:
    struct Buffer {
        uint8_t* data;
        uint32_t size;
        uint32_t filled;
        uint32_t tag;
    };

    static void Callback(void* user, Uint8* stream, int len) { static_cast<SdlWaveIn*>(user)->Drain(stream, len); }

    // SDL's audio thread, with the device locked.
    void Drain(const Uint8* stream, int len) {
        size_t left = static_cast<size_t>(len);
        while (left > 0) {
            Buffer full{};
            bool complete = false;
            {
                std::lock_guard lock(mutex_);
                // No buffer queued: what was recorded now is lost.
                if (queue_.empty()) return;
                Buffer& b = queue_.front();
                const size_t n = std::min<size_t>(left, b.size - b.filled);
                std::memcpy(b.data + b.filled, stream, n);
                stream += n;
                left -= n;
                b.filled += static_cast<uint32_t>(n);
                if (b.filled == b.size) {
                    // Copied before pop_front, which would destroy the front element.
                    full = b;
                    complete = true;
                    queue_.pop_front();
                }
            }
            // May queue the buffer again.
            if (complete) done_(full.tag, full.filled);
        }
    }

    std::deque<Buffer> Take() {
        std::lock_guard lock(mutex_);
        std::deque<Buffer> all;
        all.swap(queue_);
        return all;
    }

    SDL_AudioDeviceID dev_ = 0;
    Done done_;
    std::string detail_;
    std::mutex mutex_;
    std::deque<Buffer> queue_;
};

}  // namespace

std::unique_ptr<WaveOutDevice> MakeSdlWaveOut() { return std::make_unique<SdlWaveOut>(); }
std::unique_ptr<WaveInDevice> MakeSdlWaveIn() { return std::make_unique<SdlWaveIn>(); }

}  // namespace solvikar
