// The RTP audio assembler on byte tables: the AAC frames (each behind its own ADTS header)
// that reach the player, what is thrown away, and the lines that say why.

#include "audio/rtp_audio_assembler.h"

#include <gtest/gtest.h>

#include "audio/adts.h"
#include "tests/audio/audio_test_util.h"

namespace solvikar {
namespace {

using test::AacBytes;
using test::AudioDatagram;
using test::FromHex;
using test::Hex;
using Bytes = std::vector<uint8_t>;

// Each case pairs an AAC payload size with the exact 7-byte header AdtsHeader must build, and the
// number in each trailing comment is the payload plus those 7 bytes: 284 + 7 = 291, 2041 + 7 =
// 2048.
TEST(AdtsHeader, LengthFieldCountsTheHeaderAndBlocksAreOne) {
    const struct {
        size_t payload;
        const char* hex;
    } cases[] = {
        {3, "fff90c80015ffc"},     // 10
        {284, "fff90c80247ffc"},   // 291: the first datagram of 300 bytes
        {341, "fff90c802b9ffc"},   // 348: a usual frame of the camera
        {1540, "fff90c80c17ffc"},  // 1547
        {2041, "fff90c81001ffc"},  // 2048: length bit 11 set
        {kAdtsMaxPayload, "fff90c83fffffc"},  // 8191
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto h = AdtsHeader(c.payload);
        // Comparing as hex text makes a failure print the whole header that was built next to the
        // one expected.
        EXPECT_EQ(Hex(h.data(), h.size()), c.hex);
    }
}

// The frames the player got, each as its bytes.
class RecordingSink : public RtpAudioSink {
public:
    // An empty list means every frame is taken. A single `false` refuses only the first offer.
    std::vector<bool> answers;  // successive answers to offers; true beyond the end
    std::vector<Bytes> frames;
    size_t offers = 0;

    // Refusing returns false and leaves the frame as it is. Accepting joins the nodes' bytes in
    // order and empties the frame, so the assembler should be holding no nodes afterwards.
    bool OfferFrame(RtpUnit& frame) override {
        const bool take = offers < answers.size() ? answers[offers] : true;
        // Refused offers are counted too, so answer n always applies to offer n.
        ++offers;
        if (!take) return false;
        Bytes joined;
        // The recorded frame is the bytes of all nodes laid end to end, in node order. It is
        // compared whole against the header followed by the AAC bytes.
        for (const RtpPacketNode& n : frame) joined.insert(joined.end(), n.data.begin(), n.data.end());
        frames.push_back(std::move(joined));
        frame.clear();
        return true;
    }
};

// Builds the expected frame: the header from its hex, then each part in turn.
Bytes Frame(const char* adtsHex, std::initializer_list<Bytes> parts) {
    Bytes f = FromHex(adtsHex);
    for (const Bytes& p : parts) f.insert(f.end(), p.begin(), p.end());
    return f;
}

// A frame of `sizes` AAC bytes spread over datagrams of 1440 AAC bytes (1456 in all) and a
// shorter last one, from sequence number `sn`.
std::vector<Bytes> Spread(uint32_t sn, uint32_t ts, const Bytes& aac) {
    std::vector<Bytes> out;
    size_t pos = 0;
    for (;;) {
        // Every datagram but the last carries 1440 AAC bytes. The last carries what remains, which
        // can be nothing.
        const size_t n = std::min<size_t>(1440, aac.size() - pos);
        out.push_back(AudioDatagram(sn++, ts, Bytes(aac.begin() + static_cast<ptrdiff_t>(pos),
                                                    aac.begin() + static_cast<ptrdiff_t>(pos + n)),
                                    aac.size()));
        pos += n;
        // The loop stops only on a short chunk, so a frame that is a multiple of 1440 gets a
        // trailing empty datagram. For 1440 bytes that is 1440 then 0; for 1540 it is 1440 then
        // 100; for 3000 it is 1440, 1440, 120. Sequence numbers rise by one per datagram, and the
        // timestamp stays the same.
        if (n < 1440) break;
    }
    return out;
}

std::vector<Bytes> Cat(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Takes the list by value and removes datagram `i` to model a loss. `i` must index an existing
// datagram.
std::vector<Bytes> Without(std::vector<Bytes> v, size_t i) {
    v.erase(v.begin() + static_cast<ptrdiff_t>(i));
    return v;
}

struct StreamCase {
    const char* name;
    std::vector<Bytes> datagrams;
    std::vector<bool> answers;
    std::vector<Bytes> frames;
    // Matched as substrings of any captured line, not as whole lines.
    std::vector<std::string> lines;  // each must appear
    // A zero field means "not checked", so each case sets only the counters it is about.
    RtpAudioCounters counters;       // the fields that are not zero here are checked
};

// Three-byte frames: each sits in one 19-byte datagram (16 header bytes plus 3) under header
// length 10.
const Bytes A = AacBytes(3, 0xA0);
const Bytes B = AacBytes(3, 0xB0);
const Bytes C = AacBytes(3, 0xC0);
// Sent as 1440 + 100 bytes over two sequence numbers.
const Bytes Big = AacBytes(1540, 0x10);   // two datagrams
const Bytes Full = AacBytes(1440, 0x20);  // fills one datagram exactly
// Sent over three sequence numbers, the middle one of which the loss case removes.
const Bytes Three = AacBytes(3000, 0x30); // three datagrams

std::vector<StreamCase> Cases() {
    // 284 AAC bytes plus 16 header bytes make the 300-byte datagram.
    const Bytes first300 = AacBytes(284, 0x40);
    // 8184 bytes spread as five datagrams of 1440 and one of 984, at sequence numbers 100..105.
    // `over` then takes 106..111 with a last chunk of 985, so A comes at 112.
    const Bytes max = AacBytes(kAdtsMaxPayload, 0x50);
    const Bytes over = AacBytes(kAdtsMaxPayload + 1, 0x60);
    // Reused for every case, so it is reset with `c = {}` before each case that sets it.
    RtpAudioCounters c;
    std::vector<StreamCase> cases;

    // The expected line shows the very first datagram reported against a previous sequence number
    // of 0, with 19 bytes in it.
    cases.push_back({"every frame gets its own header with its own length",
                     Cat({{AudioDatagram(100, 1000, A), AudioDatagram(101, 2024, B)}, Spread(102, 3048, Big)}),
                     {},
                     {Frame("fff90c80015ffc", {A}), Frame("fff90c80015ffc", {B}), Frame("fff90c80c17ffc", {Big})},
                     {"Audio bytes:0019, SN:000000-000100, TS:00000000-00001000, M:1-1, SN NOT continuous. But first pkt of I."},
                     {}});
    // Only the hand-over count is non-zero, so it is the only counter this case checks.
    cases.back().counters.framesHandedOver = 3;

    cases.push_back({"a first datagram of 300 bytes", {AudioDatagram(7, 0, first300)}, {},
                     {Frame("fff90c80247ffc", {first300})}, {}, {}});

    // Full is sent as 1440 AAC bytes at 102 and an empty datagram at 103. Its header therefore
    // counts 1447, and A at 104 still follows as its own frame.
    cases.push_back({"a frame over two datagrams, and one that fills its datagram and ends with an empty one",
                     Cat({Spread(100, 1000, Big), Spread(102, 2024, Full), {AudioDatagram(104, 3048, A)}}),
                     {},
                     {Frame("fff90c80c17ffc", {Big}), Frame("fff90c80b4fffc", {Full}), Frame("fff90c80015ffc", {A})},
                     {},
                     {}});

    c = {};
    c.discontinuities = 2;  // the first packet, the loss
    c.framesHandedOver = 2;
    // After 100 comes 102, so the partial frame and its last datagram (136 = 120 + 16 bytes,
    // marker set) are both dropped. C before the gap and A after it still reach the player.
    cases.push_back({"a lost datagram drops its frame and the rest of it",
                     Cat({{AudioDatagram(99, 0, C)}, Without(Spread(100, 1000, Three), 1), {AudioDatagram(103, 2024, A)}}),
                     {},
                     {Frame("fff90c80015ffc", {C}), Frame("fff90c80015ffc", {A})},
                     {"Audio bytes:0136, SN:000100-000102, TS:00001000-00001000, M:0-1, SN NOT continuous. But first pkt of I."},
                     c});

    c = {};
    c.duplicates = 2;
    c.framesHandedOver = 2;
    // Each repeat has the sequence number just seen and is counted once, not offered again.
    cases.push_back({"repeated datagrams are dropped",
                     {AudioDatagram(100, 1000, A), AudioDatagram(100, 1000, A), AudioDatagram(101, 2024, B),
                      AudioDatagram(101, 2024, B)},
                     {},
                     {Frame("fff90c80015ffc", {A}), Frame("fff90c80015ffc", {B})},
                     {},
                     c});

    c = {};
    c.lostMarkers = 1;
    c.framesHandedOver = 1;
    // Datagram 100 has no marker. Datagram 101 brings a new timestamp, so the unfinished frame is
    // dropped, while B, a whole frame on its own, is handed over. The sequence numbers are
    // continuous, so no discontinuity is counted.
    cases.push_back({"a frame whose last datagram never came",
                     {Spread(100, 1000, Three)[0], AudioDatagram(101, 2024, B)},
                     {},
                     {Frame("fff90c80015ffc", {B})},
                     {"Audio bytes:0019, SN:000100-000101, TS:00001000-00002024, M:0-1, TS change and preM lost. But this is "
                      "first pkt of I."},
                     c});

    c = {};
    c.discontinuities = 2;
    c.framesHandedOver = 3;
    // Two discontinuities are expected, and one of the lines names the step from 65535 to 0, yet
    // all three single-datagram frames still reach the player.
    cases.push_back({"sequence numbers running over 65535",
                     {AudioDatagram(65534, 1000, A), AudioDatagram(65535, 2024, B), AudioDatagram(0, 3048, C)},
                     {},
                     {Frame("fff90c80015ffc", {A}), Frame("fff90c80015ffc", {B}), Frame("fff90c80015ffc", {C})},
                     {"SN:065535-000000"},
                     c});

    c = {};
    c.framesOversize = 1;
    c.framesHandedOver = 2;
    cases.push_back({"a frame of 8184 AAC bytes fits its header, one more byte does not",
                     Cat({Spread(100, 1000, max), Spread(106, 2024, over), {AudioDatagram(112, 3048, A)}}),
                     {},
                     {Frame("fff90c83fffffc", {max}), Frame("fff90c80015ffc", {A})},
                     {"Audio frame of more than 8184 bytes dropped: too long for an ADTS header"},
                     c});

    // Refusing A must not leave its bytes in front of B: B arrives with only its own header and
    // bytes.
    c = {};
    c.framesNotTaken = 1;
    c.framesHandedOver = 1;
    cases.push_back({"a frame the player does not take is dropped, never joined to the next",
                     {AudioDatagram(100, 1000, A), AudioDatagram(101, 2024, B)},
                     {false},
                     {Frame("fff90c80015ffc", {B})},
                     {},
                     c});

    c = {};
    c.runts = 2;
    c.framesIncomplete = 1;
    c.framesHandedOver = 1;
    // With no AAC bytes this datagram is 16 bytes, the size of the headers. Cutting it to 12 and
    // 15 bytes makes the two runts. The whole 16-byte one passes the size check but yields a frame
    // with nothing in it.
    Bytes runt = AudioDatagram(101, 2024, {});
    cases.push_back({"datagrams too short for the headers, and a frame without AAC bytes",
                     {Bytes(runt.begin(), runt.begin() + 12), Bytes(runt.begin(), runt.begin() + 15), runt,
                      AudioDatagram(102, 3048, A)},
                     {},
                     {Frame("fff90c80015ffc", {A})},
                     {"Audio datagram of 12 bytes dropped: too short", "Audio datagram of 15 bytes dropped: too short",
                      "Audio frame without AAC bytes dropped"},
                     c});
    return cases;
}

TEST(RtpAudioAssembler, StreamsByteTables) {
    for (const StreamCase& sc : Cases()) {
        SCOPED_TRACE(sc.name);
        RecordingSink sink;
        sink.answers = sc.answers;
        std::vector<std::string> lines;
        // Every line the assembler writes is captured for the substring checks below.
        RtpAudioAssembler assembler(&sink, [&](const std::string& l) { lines.push_back(l); });
        for (const Bytes& d : sc.datagrams) assembler.OnPacket(d.data(), d.size());

        // On a count mismatch the whole test stops here, before the indexed comparisons could run
        // past either list.
        ASSERT_EQ(sink.frames.size(), sc.frames.size());
        for (size_t i = 0; i < sc.frames.size(); ++i) {
            // The first 24 bytes as hex give a readable diff of the header and the start of the
            // payload. The comparison after it checks every byte.
            EXPECT_EQ(Hex(sink.frames[i].data(), std::min<size_t>(sink.frames[i].size(), 24)),
                      Hex(sc.frames[i].data(), std::min<size_t>(sc.frames[i].size(), 24)))
                << "frame " << i;
            EXPECT_TRUE(sink.frames[i] == sc.frames[i]) << "frame " << i;
        }
        for (const std::string& want : sc.lines) {
            bool found = false;
            for (const std::string& l : lines) found = found || l.find(want) != std::string::npos;
            EXPECT_TRUE(found) << "no line with: " << want;
        }
        const RtpAudioCounters& got = assembler.Counters();
        const RtpAudioCounters& want = sc.counters;
        // Member pointers let one loop compare the eight counters. Only the fields the case set to
        // non-zero are asserted.
        for (auto field : {&RtpAudioCounters::runts, &RtpAudioCounters::duplicates, &RtpAudioCounters::discontinuities,
                           &RtpAudioCounters::lostMarkers, &RtpAudioCounters::framesIncomplete,
                           &RtpAudioCounters::framesOversize, &RtpAudioCounters::framesHandedOver,
                           &RtpAudioCounters::framesNotTaken}) {
            if (want.*field != 0) {
                EXPECT_EQ(got.*field, want.*field);
            }
        }
        // Every case must end with no datagrams held back in the assembler.
        EXPECT_EQ(assembler.PendingNodes(), 0u);
    }
}

}  // namespace
}  // namespace solvikar
