// The RTP video assembler on byte tables: what reaches the decoder, what is thrown away,
// and the lines and notices that say why.

#include "live/rtp_video_assembler.h"

#include <gtest/gtest.h>

#include "tests/live/rtp_test_stream.h"

namespace solvikar {
namespace {

using test::Bytes;
using test::Hex;
using test::IFrame;
using test::PFragments;
using test::PWhole;
using test::Rtp;

class RecordingSink : public RtpVideoSink {
public:
    std::vector<bool> answers;  // successive answers to offers; true beyond the end
    std::vector<RtpUnit> units;
    std::vector<std::string> notices;
    size_t completeFrames = 0;
    size_t offers = 0;

    bool OfferUnit(RtpUnit& unit) override {
        const bool take = offers < answers.size() ? answers[offers] : true;
        ++offers;
        if (take) units.push_back(std::move(unit));
        return take;
    }
    void UnknownPacket(const std::string& text) override { notices.push_back(text); }
    void FrameComplete(const RtpPacketNode*, const RtpPacketNode*, bool) override { ++completeFrames; }
};

// The unit's bytes in hex, frames separated by "|".
std::string UnitText(const RtpUnit& unit) {
    std::string s;
    for (const RtpPacketNode& n : unit) {
        s += Hex(n.data.data(), n.data.size());
        if (n.marker && &n != &unit.back()) s += "|";
    }
    return s;
}

std::vector<Bytes> Cat(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Feeder {
    RecordingSink sink;
    std::vector<std::string> lines;
    RtpVideoAssembler assembler{&sink, [this](const std::string& l) { lines.push_back(l); }};

    void Feed(const std::vector<Bytes>& packets) {
        for (const Bytes& p : packets) assembler.OnPacket(p.data(), p.size());
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

struct StreamCase {
    const char* name;
    std::vector<Bytes> packets;
    std::vector<bool> answers;
    std::vector<std::string> units;
    std::vector<std::string> lines;
    std::vector<std::string> notices;
};

const std::string I = test::kIFrameBytes;
const std::string P = test::kPWholeBytes;
const std::string PF = test::kPFragmentsBytes;

std::vector<Bytes> Without(std::vector<Bytes> packets, size_t index) {
    packets.erase(packets.begin() + static_cast<ptrdiff_t>(index));
    return packets;
}

std::vector<StreamCase> StreamCases() {
    auto lateCopy = Cat({IFrame(100, 1000), PWhole(105, 4000), PWhole(106, 7000)});
    lateCopy.push_back(Rtp(103, 1000, false, test::kIdrMid));
    lateCopy.push_back(PWhole(107, 10000)[0]);
    auto duplicate = IFrame(100, 1000);
    duplicate.insert(duplicate.begin() + 3, duplicate[2]);
    return {
        {"clean stream",
         Cat({IFrame(100, 1000), PWhole(105, 4000), PFragments(106, 7000)}),
         {},
         {I, P, PF},
         {"got first pkt of I"},
         {}},
        {"joined in the middle of a group",
         Cat({PFragments(90, 100), PWhole(93, 400), IFrame(94, 700), PWhole(99, 1000)}),
         {},
         {I, P},
         {"SN:000093-000094, TS:00000400-00000700, M:1-0, got first pkt of I"},
         {}},
        {"a lost packet in a P frame waits for the next I",
         Cat({IFrame(100, 1000), Without(PFragments(105, 4000), 1), PWhole(108, 7000), IFrame(109, 10000)}),
         {},
         {I, I},
         {"SN:000105-000107, TS:00004000-00004000, M:0-1, SN NOT continuous. Wait for I"},
         {}},
        {"a lost whole P frame",
         Cat({IFrame(100, 1000), PWhole(106, 7000), IFrame(107, 10000)}),
         {},
         {I, I},
         {"P, SN NOT continuous. Wait for I"},
         {}},
        {"a lost packet in an I frame",
         Cat({Without(IFrame(100, 1000), 3), PWhole(105, 4000), IFrame(106, 7000)}),
         {},
         {I},
         {"SN:000102-000104", "SN NOT continuous. Wait for I"},
         {}},
        {"a repeated packet is ignored", duplicate, {}, {I}, {}, {}},
        {"a late packet is ignored and logged", lateCopy, {}, {I, P, P, P}, {"@@@@ preSN(106) - thisSN(103) = 3"}, {}},
        {"the previous frame lost its marker before a P frame",
         Cat({IFrame(100, 1000), Without(PFragments(105, 4000), 2), PFragments(107, 7000), IFrame(110, 10000)}),
         {},
         {I, I},
         {"bytes:0015, SN:000107, TS:00004000-00007000, M:0-0, P, TS change and preM lost. Wait for I."},
         {}},
        {"the previous frame lost its marker before an I frame",
         Cat({IFrame(100, 1000), Without(PFragments(105, 4000), 2), IFrame(107, 7000)}),
         {},
         {I, I},
         {"SN:000106-000107, TS:00004000-00007000, M:0-0, TS change and preM lost. But this is first pkt of I."},
         {}},
        {"a busy decoder gets the frames merged",
         Cat({IFrame(100, 1000), PWhole(105, 4000), PWhole(106, 7000)}),
         {false, false, true},
         {I + "|" + P + "|" + P},
         {},
         {}},
        {"an I frame without its parameter-set packets gets the stored ones",
         Cat({IFrame(100, 1000), Without(Without(IFrame(105, 4000), 0), 0)}),
         {},
         {I, I},
         {},
         {}},
        {"unclassifiable packets are reported",
         Cat({IFrame(100, 1000), {Rtp(105, 4000, true, {0x09, 0x10})}, {Rtp(106, 7000, false, {0x09, 0x2F})},
              {Rtp(107, 7000, true, {0x0B, 0x0F})}}),
         {},
         {I, "000000010910", "00000001092f000000010b0f"},
         {"Unknown packt! 1-1: thisTS: 4000, 0x9 10"},
         {"Unknown packt! 1-1: thisTS: 4000, 0x9 10", "Unknown packt! 2-1: thisTS: 4000, 0x9 10",
          "Unknown packt! 1-2: thisTS: 7000, 0x9 2F", "Unknown packt! 2-2: thisTS: 7000, 0x9 2F",
          "Unknown packt! 2-3: thisTS: 7000, 0xB F"}},
    };
}

TEST(RtpVideoAssembler, StreamsByTable) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        Feeder run;
        run.sink.answers = c.answers;
        run.Feed(c.packets);
        std::vector<std::string> units;
        for (const RtpUnit& u : run.sink.units) units.push_back(UnitText(u));
        EXPECT_EQ(units, c.units);
        for (const std::string& l : c.lines) EXPECT_TRUE(run.Logged(l)) << l;
        EXPECT_EQ(run.sink.notices, c.notices);
    }
}

TEST(RtpVideoAssembler, RestartsAndWrapsMarkTheNextIFrame) {
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        uint64_t restarts;
        std::vector<bool> restartFlags;  // head node of each unit
    };
    const Case cases[] = {
        {"stream restarted far below", Cat({IFrame(5000, 1000), PWhole(5005, 4000), IFrame(10, 9000)}), 1,
         {false, false, true}},
        {"wrap from 65535 to 0", Cat({IFrame(65531, 1000), PWhole(0, 4000), IFrame(1, 7000)}), 1, {false, true}},
        {"49 back is late, not a restart", Cat({IFrame(200, 1000), PWhole(205, 4000), PWhole(156, 7000)}), 0,
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feeder run;
        run.Feed(c.packets);
        EXPECT_EQ(run.assembler.Counters().restarts, c.restarts);
        std::vector<bool> flags;
        for (const RtpUnit& u : run.sink.units) flags.push_back(u.front().sequenceRestart);
        EXPECT_EQ(flags, c.restartFlags);
    }
}

TEST(RtpVideoAssembler, ParameterSetsBeyondTheirStoresAreRefused) {
    struct Case {
        uint8_t type;
        size_t payload;  // NAL unit bytes
        bool stored;
    };
    const Case cases[] = {{0x27, kSpsStoreCapacity - 4, true}, {0x27, kSpsStoreCapacity - 3, false},
                          {0x28, kPpsStoreCapacity - 4, true}, {0x28, kPpsStoreCapacity - 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        Feeder run;
        Bytes big = Rtp(100, 1000, false, {c.type, 0x4D});
        big.resize(kRtpHeaderSize + c.payload, 0x11);
        run.assembler.OnPacket(big.data(), big.size());
        const auto& store = c.type == 0x27 ? run.assembler.Sps() : run.assembler.Pps();
        EXPECT_EQ(store.size(), c.stored ? c.payload + 4 : 0u);
        EXPECT_EQ(run.assembler.WaitingForI(), !c.stored);
        EXPECT_EQ(run.assembler.Counters().parameterSetsRefused, c.stored ? 0u : 1u);
    }
}

TEST(RtpVideoAssembler, AFrameLargerThanAnInputBufferIsDroppedAndTheStreamResumesAtI) {
    Feeder run;
    std::vector<Bytes> packets = {Rtp(100, 1000, false, test::kSps), Rtp(101, 1000, false, test::kPps),
                                  Rtp(102, 1000, false, test::kIdrStart)};
    uint32_t sn = 103;
    for (size_t bytes = 0; bytes <= kFrameBufferSize; bytes += 1400) {
        Bytes mid = Rtp(sn++, 1000, false, test::kIdrMid);
        mid.resize(kRtpHeaderSize + 1402, 0x55);
        packets.push_back(mid);
    }
    packets.push_back(Rtp(sn++, 1000, true, test::kIdrEnd));
    for (const Bytes& p : IFrame(sn, 4000)) packets.push_back(p);
    run.Feed(packets);
    EXPECT_EQ(run.assembler.Counters().framesOversize, 1u);
    ASSERT_EQ(run.sink.units.size(), 1u);
    EXPECT_EQ(UnitText(run.sink.units[0]), I);
    EXPECT_TRUE(run.Logged("Frame is larger than 500000 bytes, dropped. Wait for I"));
}

TEST(RtpVideoAssembler, FramesNoDecoderTakesStayBounded) {
    Feeder run;
    run.sink.answers.assign(1000, false);
    std::vector<Bytes> packets = IFrame(100, 1000);
    for (uint32_t i = 0; i < 40; ++i) packets.push_back(PWhole(105 + i, 4000 + i * 3000)[0]);
    run.Feed(packets);
    EXPECT_EQ(run.assembler.Counters().unitsOverflowed, 1u);
    EXPECT_LE(run.assembler.PendingFrames(), kMaxFramesPerUnit);
    EXPECT_TRUE(run.assembler.WaitingForI());
    EXPECT_TRUE(run.sink.units.empty());
}

TEST(RtpVideoAssembler, ShortDatagramsAreDroppedWithoutReadingPastThem) {
    Feeder run;
    const Bytes full = Rtp(100, 1000, true, {0x21, 0x9A});
    for (size_t n = 0; n < full.size(); ++n) run.assembler.OnPacket(full.data(), n);
    EXPECT_EQ(run.assembler.Counters().runts, full.size());
    EXPECT_EQ(run.assembler.PendingNodes(), 0u);
}

TEST(CheckSNandTS, ConsistencyOfNeighbours) {
    struct Case {
        const char* name;
        std::vector<std::tuple<uint32_t, uint32_t, bool>> nodes;  // sn, ts, marker
        bool consistent;
        const char* line;
    };
    const Case cases[] = {
        {"empty", {}, true, ""},
        {"one node", {{5, 1, false}}, true, ""},
        {"rising, one timestamp", {{5, 1, false}, {6, 1, true}}, true, ""},
        {"new timestamp after a marker", {{5, 1, true}, {6, 2, true}}, true, ""},
        {"sequence not rising", {{6, 1, false}, {6, 1, true}}, false, "CheckSNandTS failed: curSN:6, nextSN:6"},
        {"timestamp changes without marker", {{5, 1, false}, {6, 2, true}}, false,
         "CheckSNandTS failed: curTS:1, nextTS:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtpUnit unit;
        for (const auto& [sn, ts, m] : c.nodes) {
            RtpPacketNode n;
            n.sn = sn;
            n.ts = ts;
            n.marker = m;
            unit.push_back(n);
        }
        std::string logged;
        EXPECT_EQ(CheckSNandTS(unit, [&](const std::string& l) { logged = l; }), c.consistent);
        EXPECT_EQ(logged, c.line);
    }
}

}  // namespace
}  // namespace solvikar
