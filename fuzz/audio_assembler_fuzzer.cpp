// The RTP audio assembler on arbitrary datagrams. Input: records of a 2-byte length and
// that many bytes; the first byte of the input decides, bit by bit, whether the player
// takes each offered frame. Whatever arrives, every frame handed over is a consistent run
// of datagrams behind one ADTS header whose length is the frame's, and nothing grows
// without bound.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/adts.h"
#include "audio/rtp_audio_assembler.h"
#include "fuzz/datagram_records.h"

namespace {

class Sink : public solvikar::RtpAudioSink {
public:
    explicit Sink(uint8_t answers) : answers_(answers) {}
    bool OfferFrame(solvikar::RtpUnit& frame) override {
        if (!((answers_ >> (offers_++ % 8)) & 1)) return false;
        Check(frame);
        frame.clear();
        return true;
    }

private:
    static void Check(const solvikar::RtpUnit& frame) {
        if (frame.empty() || !frame.back().marker) std::abort();
        if (!solvikar::CheckSNandTS(frame, [](const std::string&) {})) std::abort();
        size_t bytes = 0;
        for (const auto& n : frame) bytes += n.data.size();
        const std::vector<uint8_t>& h = frame.front().data;
        if (h.size() < solvikar::kAdtsHeaderBytes || h[0] != 0xFF || h[1] != 0xF9 || h[2] != 0x0C) std::abort();
        const size_t length = (static_cast<size_t>(h[3] & 3) << 11) | (static_cast<size_t>(h[4]) << 3) | (h[5] >> 5);
        if (length != bytes || length > solvikar::kAdtsMaxFrameBytes || length <= solvikar::kAdtsHeaderBytes) std::abort();
        if (h[6] != 0xFC) std::abort();
    }
    uint8_t answers_;
    unsigned offers_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Sink sink(data[0]);
    solvikar::RtpAudioAssembler assembler(&sink, [](const std::string&) {});
    solvikar::fuzz::ForEachDatagram(data + 1, size - 1, [&](const uint8_t* d, size_t n) {
        assembler.OnPacket(d, n);
        if (assembler.PendingBytes() > solvikar::kAdtsMaxPayload) std::abort();
    });
    return 0;
}
