/*
 * Plays a caller's CWave through a WaveOutDevice as a ring of kWaveOutPacketBytes packets, with at
 * most kWaveOutPackets queued at once. Play fills every free slot. OnDone, on the device thread,
 * lowers the queued count and sets the feed event, and the caller answers with PlayPacket to queue
 * the next piece. The wave is held by pointer and read at each Write, so it must outlive playback
 * until Close or the next Play.
 */
#include "audio/wave_out.h"

#include <algorithm>

#include "platform/event.h"

namespace solvikar {

CWaveOut::CWaveOut(ManualResetEvent& feedEvent, WaveOutFactory factory, LineSink lines)
    : CWaveDevice(std::move(factory), &DefaultWaveOutFactory), feed_(feedEvent), lines_(std::move(lines)) {}

CWaveOut::~CWaveOut() { Close(); }

bool CWaveOut::IsOutputFormatSupported(const WaveFormat& format) { return Probe(format); }

bool CWaveOut::Open() {
    if (device_) Close();
    queued_ = 0;
    return OpenWith([this](WaveOutDevice& d) { return d.Open(format_, [this](uint32_t tag) { OnDone(tag); }); });
}

void CWaveOut::OnDone(uint32_t) {
    // The device's thread: only the count and the event.
    queued_.fetch_sub(1);
    feed_.Set();
}

bool CWaveOut::Play(CWave* wave, int firstPacket) {
    if (!device_) return Keep(kWaveNotOpen);
    if (wave == nullptr || firstPacket < 0 || firstPacket >= kWaveOutPackets) return Keep(kWaveBadParameter);
    wave_ = wave;
    total_ = wave->GetBufferLength();
    // Starts firstPacket packets into the wave; past the end it is clamped, and the first write
    // wraps to 0.
    position_ = std::min<uint32_t>(static_cast<uint32_t>(firstPacket) * kWaveOutPacketBytes, total_);
    nextHeader_ = firstPacket;
    bool ok = true;
    for (int i = 0; i < kWaveOutPackets && ok; ++i) ok = AddPacketHeader();
    return ok;
}

bool CWaveOut::PlayPacket() {
    if (!device_) return Keep(kWaveNotOpen);
    if (wave_ == nullptr) return Keep(kWaveBadParameter);
    return AddPacketHeader();
}

bool CWaveOut::AddPacketHeader() {
    // An empty wave counts as success with nothing queued, so Play returns true without touching
    // the device.
    if (total_ == 0) return true;  // nothing to queue
    if (queued_.load() >= kWaveOutPackets) return Keep(kWaveStillQueued);
    // The wave is a ring: after its last packet comes its first.
    if (position_ >= total_) position_ = 0;
    const uint32_t length = std::min(total_ - position_, kWaveOutPacketBytes);
    const uint32_t header = static_cast<uint32_t>(nextHeader_);
    // Tags run round the slots, starting at firstPacket.
    nextHeader_ = (nextHeader_ + 1) % kWaveOutPackets;
    // Counted before Write, because OnDone may run on the device thread before Write returns and
    // would otherwise decrement ahead of the increment.
    queued_.fetch_add(1);
    const int r = device_->Write(wave_->GetData() + position_, length, header);
    if (r != kWaveOk) {
        queued_.fetch_sub(1);
        Keep(r);
        EmitLine(lines_, "+++++++++++ Audio AddPacketHeader, waveOutWrite error: %s", GetError().c_str());
        return false;
    }
    position_ += length;
    return Keep(kWaveOk);
}

bool CWaveOut::Close() {
    if (!device_) return true;
    // Every queued packet comes back before the device closes.
    device_->Reset();
    const bool closed = Keep(device_->Close());
    device_.reset();
    wave_ = nullptr;
    total_ = 0;
    queued_ = 0;
    return closed;
}

bool CWaveOut::Lost() {
    if (!device_ || !device_->Lost()) return false;
    Keep(kWaveDeviceLost);
    return true;
}

bool CWaveOut::IsError() {
    EmitLine(lines_, "++++++ Audio IsError: %d", GetLastResult());
    // Reports the last kept result; it does not ask the device.
    return GetLastResult() != kWaveOk;
}

}  // namespace solvikar
