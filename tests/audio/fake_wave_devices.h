/*
 * Fake wave output and input devices for tests. Each keeps its state in a shared object that the
 * test also holds. The result fields of that object are what the fake calls return, which lets a
 * test make a device refuse a format, an open, a write or a buffer. Play, Record and the two Reset
 * methods run the callback stored by Open, so Open must succeed before any of them is used. Each
 * one copies the callback under the mutex and calls it only after releasing the mutex, so a
 * callback that calls back into the device does not deadlock on the non-recursive lock.
 */
#pragma once
// Sound devices for the tests of the logic above them: what was queued, played and
// recorded is kept in a state the test holds on to, and the test decides when a packet has
// been played or a buffer recorded (calling back as the device's thread would).

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wave_device.h"

namespace solvikar::test {

struct FakeOutState {
    std::mutex mutex;
    int formatResult = kWaveOk;
    int openResult = kWaveOk;
    int writeResult = kWaveOk;
    // Write checks lost before writeResult, so a lost device reports kWaveDeviceLost whatever
    // writeResult holds. Lost() also reads this flag.
    bool lost = false;
    bool open = false;
    WaveFormat format;
    WaveOutDevice::Done done;
    struct Packet {
        uint32_t tag;
        std::vector<uint8_t> data;
    };
    std::vector<Packet> written;  // every packet queued, in order
    // Write appends to both lists. Play and Reset remove only from queued, so written keeps the
    // full history.
    std::deque<uint32_t> queued;  // tags not yet played

    size_t Written() {
        std::lock_guard lock(mutex);
        return written.size();
    }
    Packet WrittenAt(size_t i) {
        std::lock_guard lock(mutex);
        return written.at(i);
    }
    // Plays the `n` oldest queued packets.
    void Play(size_t n = 1) {
        // Stops early once the queue is empty. Asking for 5 with 2 queued plays those 2 and
        // returns.
        for (size_t i = 0; i < n; ++i) {
            uint32_t tag = 0;
            WaveOutDevice::Done d;
            {
                std::lock_guard lock(mutex);
                if (queued.empty()) return;
                tag = queued.front();
                queued.pop_front();
                d = done;
            }
            // Runs outside the lock, as a device thread would, so the callback may write the next
            // packet.
            d(tag);
        }
    }
};

class FakeWaveOut final : public WaveOutDevice {
public:
    explicit FakeWaveOut(std::shared_ptr<FakeOutState> s) : s_(std::move(s)) {}
    int IsFormatSupported(const WaveFormat&) override { return s_->formatResult; }
    int Open(const WaveFormat& format, Done done) override {
        std::lock_guard lock(s_->mutex);
        // A refused open leaves format, done and open unchanged.
        if (s_->openResult != kWaveOk) return s_->openResult;
        s_->format = format;
        s_->done = std::move(done);
        s_->open = true;
        return kWaveOk;
    }
    int Write(const uint8_t* data, uint32_t bytes, uint32_t tag) override {
        std::lock_guard lock(s_->mutex);
        if (s_->lost) return kWaveDeviceLost;
        if (s_->writeResult != kWaveOk) return s_->writeResult;
        // The bytes are copied here, so the caller may reuse its buffer as soon as Write returns.
        s_->written.push_back({tag, std::vector<uint8_t>(data, data + bytes)});
        s_->queued.push_back(tag);
        return kWaveOk;
    }
    int Reset() override {
        std::deque<uint32_t> back;
        Done d;
        {
            std::lock_guard lock(s_->mutex);
            // Swapping empties the queue under the lock. Every unplayed tag is then handed back
            // through the callback in queue order.
            back.swap(s_->queued);
            d = s_->done;
        }
        for (uint32_t tag : back) d(tag);
        return kWaveOk;
    }
    int Close() override {
        std::lock_guard lock(s_->mutex);
        // Close clears only the open flag. Queued tags and the stored callback stay in place.
        s_->open = false;
        return kWaveOk;
    }
    bool Lost() override {
        std::lock_guard lock(s_->mutex);
        return s_->lost;
    }
    std::string ErrorDetail() const override { return "fake"; }

private:
    std::shared_ptr<FakeOutState> s_;
};

inline WaveOutFactory FakeOutFactory(const std::shared_ptr<FakeOutState>& s) {
    // Every device made by this factory shares the same state, so a test can follow one device
    // across a close and a reopen.
    return [s] { return std::make_unique<FakeWaveOut>(s); };
}

struct FakeInState {
    std::mutex mutex;
    int formatResult = kWaveOk;
    int openResult = kWaveOk;
    int addResult = kWaveOk;
    bool started = false;
    bool open = false;
    WaveInDevice::Done done;
    struct Buffer {
        // The caller's pointer, not a copy. Record writes into it directly, so the memory must
        // stay valid until the buffer is handed back.
        uint8_t* data;
        uint32_t size;
        uint32_t filled;
        uint32_t tag;
    };
    std::deque<Buffer> queued;
    // Counted before addResult is checked, so refused calls are counted too.
    size_t added = 0;  // AddBuffer calls

    // Records `bytes` (as the device's thread): fills the queued buffers in turn and hands
    // back each full one. Bytes with no buffer queued are lost.
    void Record(const std::vector<uint8_t>& bytes) {
        size_t pos = 0;
        while (pos < bytes.size()) {
            Buffer full{};
            bool complete = false;
            WaveInDevice::Done d;
            {
                std::lock_guard lock(mutex);
                if (queued.empty()) return;
                Buffer& b = queued.front();
                // Copies as much as fits. For example, a buffer of 100 bytes already holding 40
                // takes 60 of 150 waiting bytes. It is then handed back, and the loop puts the
                // remaining 90 into the next buffer.
                const size_t n = std::min<size_t>(bytes.size() - pos, b.size - b.filled);
                std::copy(bytes.begin() + static_cast<ptrdiff_t>(pos), bytes.begin() + static_cast<ptrdiff_t>(pos + n),
                          b.data + b.filled);
                b.filled += static_cast<uint32_t>(n);
                pos += n;
                if (b.filled == b.size) {
                    full = b;
                    complete = true;
                    queued.pop_front();
                }
                d = done;
            }
            // A full buffer is handed back with its tag and byte count after the lock is released.
            // A buffer that is only partly filled stays queued.
            if (complete) d(full.tag, full.filled);
        }
    }
    size_t Queued() {
        std::lock_guard lock(mutex);
        return queued.size();
    }
};

class FakeWaveIn final : public WaveInDevice {
public:
    explicit FakeWaveIn(std::shared_ptr<FakeInState> s) : s_(std::move(s)) {}
    int IsFormatSupported(const WaveFormat&) override { return s_->formatResult; }
    int Open(const WaveFormat&, Done done) override {
        std::lock_guard lock(s_->mutex);
        if (s_->openResult != kWaveOk) return s_->openResult;
        s_->done = std::move(done);
        s_->open = true;
        return kWaveOk;
    }
    int AddBuffer(uint8_t* data, uint32_t bytes, uint32_t tag) override {
        std::lock_guard lock(s_->mutex);
        ++s_->added;
        if (s_->addResult != kWaveOk) return s_->addResult;
        s_->queued.push_back({data, bytes, 0, tag});
        return kWaveOk;
    }
    int Start() override {
        std::lock_guard lock(s_->mutex);
        s_->started = true;
        return kWaveOk;
    }
    int Reset() override {
        std::deque<FakeInState::Buffer> back;
        Done d;
        {
            std::lock_guard lock(s_->mutex);
            back.swap(s_->queued);
            // Reset also marks the device stopped. A partly filled buffer comes back with filled
            // below its size.
            s_->started = false;
            d = s_->done;
        }
        for (const auto& b : back) d(b.tag, b.filled);
        return kWaveOk;
    }
    int Close() override {
        std::lock_guard lock(s_->mutex);
        s_->open = false;
        return kWaveOk;
    }
    std::string ErrorDetail() const override { return "fake"; }

private:
    std::shared_ptr<FakeInState> s_;
};

inline WaveInFactory FakeInFactory(const std::shared_ptr<FakeInState>& s) {
    return [s] { return std::make_unique<FakeWaveIn>(s); };
}

}  // namespace solvikar::test
