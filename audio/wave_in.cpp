/*
 * Drives a WaveInDevice for CWaveIn. Open makes and opens the device with OnData as its callback.
 * Record queues two buffers tagged 0 and 1 and starts the device; OnData copies each returned
 * buffer into the recorded list and gives the buffer back. GetWave drains that list into one
 * CWave. The stopping_ flag, read on the device thread, keeps buffers that Reset hands back from
 * being queued again, and the format must be set before Open and Record.
 */
#include "audio/wave_in.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/event.h"

namespace solvikar {

namespace {
// A buffer being returned while the device stops is given this long.
constexpr uint32_t kStoppingMs = 10;
}

CWaveIn::CWaveIn(ManualResetEvent& captureEvent, WaveInFactory factory, LineSink lines)
    : CWaveDevice(std::move(factory), &DefaultWaveInFactory), capture_(captureEvent), lines_(std::move(lines)) {}

CWaveIn::~CWaveIn() { Close(); }

bool CWaveIn::IsInputFormatSupported(const WaveFormat& format) { return Probe(format); }

bool CWaveIn::Open() {
    if (device_) Close();
    // Cleared so that the new device's callbacks queue their buffers again.
    stopping_ = false;
    return OpenWith([this](WaveInDevice& d) {
        return d.Open(format_, [this](uint32_t tag, uint32_t bytes) { OnData(tag, bytes); });
    });
}

void CWaveIn::StopDevice() {
    stopping_ = true;
    GetClock().SleepFor(kStoppingMs);
    // Hands back every queued buffer; none goes back in while stopping.
    Keep(device_->Reset());
    recording_ = false;
}

bool CWaveIn::Record(uint32_t bufferSize) {
    if (!device_) return Keep(kWaveNotOpen);
    // Without a block alignment, no returned byte count could be turned into samples.
    if (bufferSize == 0 || format_.blockAlign == 0) return Keep(kWaveBadParameter);
    if (recording_) StopDevice();
    {
        std::lock_guard lock(listMutex_);
        recorded_.clear();
    }
    stopping_ = false;
    for (uint32_t i = 0; i < 2; ++i) {
        // The tag i indexes headers_, which is how OnData finds the buffer again.
        headers_[i].data.assign(bufferSize, 0);
        if (!Keep(device_->AddBuffer(headers_[i].data.data(), bufferSize, i))) return false;
    }
    if (!Keep(device_->Start())) {
        // Set first so that the buffers Reset hands back are not queued again.
        stopping_ = true;
        device_->Reset();
        return false;
    }
    recording_ = true;
    return true;
}

void CWaveIn::OnData(uint32_t tag, uint32_t bytesRecorded) {
    // The device's thread.
    EmitLine(lines_, "+++++++++++ Audio waveInProc, MM_WIM_DATA");
    if (tag > 1) {
        EmitLine(lines_, "+++++++++++ Audio waveInProc, error, !(pWaveHdr && hwi && pWaveIn)");
        return;
    }
    Header& h = headers_[tag];
    EmitLine(lines_, "+++++++++++ Audio waveInProc, WHDR_DONE, pWaveHdr->dwBytesRecorded:%d", static_cast<int>(bytesRecorded));
    // Never more than the buffer holds, whatever the device reports.
    const uint32_t bytes = std::min<uint32_t>(bytesRecorded, static_cast<uint32_t>(h.data.size()));
    // Partial samples are dropped: 4102 bytes with a blockAlign of 4 give 1025 samples.
    const uint32_t samples = format_.blockAlign != 0 ? bytes / format_.blockAlign : 0;
    if (samples > 0) {
        {
            std::lock_guard lock(listMutex_);
            recorded_.emplace_back();
            recorded_.back().SetBuffer(h.data.data(), samples, format_.blockAlign);
        }
        capture_.Set();
    }
    // While stopping, the buffer stays with this object, so Reset can get back both buffers.
    if (stopping_.load()) return;
    if (device_->AddBuffer(h.data.data(), static_cast<uint32_t>(h.data.size()), tag) != kWaveOk) {
        EmitLine(lines_, "+++++++++++ Audio waveInProc, AddNewHeader error +++++++++++++");
    }
}

CWave CWaveIn::GetWave() {
    std::list<CWaveBuffer> taken;
    {
        std::lock_guard lock(listMutex_);
        // Swapping keeps the lock short, and the device thread can append again while the copy
        // runs.
        taken.swap(recorded_);
    }
    uint64_t bytes = 0;
    for (const CWaveBuffer& b : taken) bytes += b.GetByteCount();
    CWave wave;
    wave.SetFormat(format_);
    // A value of 1 keeps the division defined when no format is set.
    const uint32_t align = format_.blockAlign != 0 ? format_.blockAlign : 1;
    // Sized once and zero-filled, then filled in list order, oldest first.
    wave.SetBuffer(nullptr, static_cast<uint32_t>(bytes / align));
    uint8_t* out = wave.MutableData();
    for (const CWaveBuffer& b : taken) {
        std::memcpy(out, b.GetBuffer(), b.GetByteCount());
        out += b.GetByteCount();
    }
    return wave;
}

bool CWaveIn::Close() {
    if (!device_) return true;
    if (recording_) StopDevice();
    // The result is kept while the device still exists, so its error detail can still be read.
    const bool closed = Keep(device_->Close());
    device_.reset();
    stopping_ = false;
    return closed;
}

}  // namespace solvikar
