// The RTP video assembler on arbitrary datagrams. Input: records of a 2-byte length and
// that many bytes; the first byte of the input decides, bit by bit, whether the decoder
// takes each offered unit. Whatever arrives, every unit handed over is a consistent run
// of whole frames that fit the decoder's buffers, and nothing grows without bound.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/datagram_records.h"
#include "live/rtp_video_assembler.h"

namespace {

class Sink : public solvikar::RtpVideoSink {
public:
    explicit Sink(uint8_t answers) : answers_(answers) {}
    bool OfferUnit(solvikar::RtpUnit& unit) override {
        const bool take = (answers_ >> (offers_++ % 8)) & 1;
        if (!take) return false;
        Check(unit);
        unit.clear();
        return true;
    }

private:
    static void Check(const solvikar::RtpUnit& unit) {
        if (unit.empty() || !unit.back().marker) std::abort();
        if (!solvikar::CheckSNandTS(unit, [](const std::string&) {})) std::abort();
        size_t frames = 0;
        for (size_t pos = 0; pos < unit.size();) {
            if (solvikar::FrameBytes(unit, pos, &pos) > solvikar::kFrameBufferSize) std::abort();
            ++frames;
        }
        if (frames > solvikar::kMaxFramesPerUnit + 1) std::abort();
    }
    uint8_t answers_;
    unsigned offers_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Sink sink(data[0]);
    solvikar::RtpVideoAssembler assembler(&sink, [](const std::string&) {});
    solvikar::fuzz::ForEachDatagram(data + 1, size - 1, [&](const uint8_t* d, size_t n) {
        assembler.OnPacket(d, n);
        if (assembler.PendingFrames() > solvikar::kMaxFramesPerUnit) std::abort();
        if (assembler.Sps().size() > solvikar::kSpsStoreCapacity) std::abort();
        if (assembler.Pps().size() > solvikar::kPpsStoreCapacity) std::abort();
    });
    return 0;
}
