// The FFmpeg decoder wrapper on H.264 encoded here, and the decoder worker's frame rules
// with a scripted decoder.

#include "live/h264_decoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "live/mp4_recorder.h"
#include "tests/live/captured_lines.h"
#include "live/rtp_video_assembler.h"
#include "live/rtsp_proc.h"
#include "tests/live/h264_test_media.h"

namespace solvikar {
namespace {

using Lines = test::CapturedLines;

// Copies the access unit and appends kDecoderPadding zero bytes, but passes only au.size(), so the
// decoder sees the frame followed by zeros in the same buffer; every decode in these tests goes
// through here.
DecodeStatus DecodePadded(VideoDecoder& d, const std::vector<uint8_t>& au, LivePicture& picture) {
    std::vector<uint8_t> buffer(au);
    buffer.resize(au.size() + kDecoderPadding, 0);
    return d.Decode(buffer.data(), au.size(), picture);
}

// The picture's pixel at (x, y), blue first.
std::array<int, 3> Pixel(const LivePicture& p, int x, int y) {
    // Rows are width * 3 bytes with no stride padding; for example, (160, 20) on a 320-wide
    // picture starts at (20 * 320 + 160) * 3 = 19680.
    const size_t at = (static_cast<size_t>(y) * p.width + x) * 3;
    return {p.bgr[at], p.bgr[at + 1], p.bgr[at + 2]};
}

// A margin of 12 per channel absorbs the rounding of the YUV conversion and the loss from
// encoding; want is ordered blue, green, red like Pixel.
void ExpectNear(const std::array<int, 3>& got, const uint8_t want[3]) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 12) << "channel " << c;
}

TEST(FfmpegH264Decoder, DecodesEveryFrameAndReopensForANewSize) {
    const uint8_t orange[3] = {40, 140, 230};
    const uint8_t blue[3] = {200, 90, 30};
    const auto small = test::EncodeH264(320, 176, 12, 6, orange);
    const auto hd = test::EncodeH264(1280, 720, 4, 4, blue);
    ASSERT_EQ(small.size(), 12u);
    ASSERT_EQ(hd.size(), 4u);

    Lines lines;
    auto decoder = MakeFfmpegH264Decoder(lines.Sink());
    ASSERT_TRUE(decoder->Open());
    LivePicture picture;
    for (const auto& f : small) ASSERT_EQ(DecodePadded(*decoder, f.annexB, picture), DecodeStatus::kPicture);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 176);
    ASSERT_EQ(picture.bgr.size(), 320u * 176u * 3u);
    ExpectNear(Pixel(picture, 160, 20), orange);
    const uint8_t grey[3] = {128, 128, 128};
    // Row 170 is in the grey bottom half, and column 5 is outside the moving mark, which in the
    // last frame (i = 11) covers columns 88 to 95.
    ExpectNear(Pixel(picture, 5, 170), grey);

    // Reopen must let the same decoder take 1280x720 frames after 320x176 ones.
    ASSERT_TRUE(decoder->Reopen());
    for (const auto& f : hd) ASSERT_EQ(DecodePadded(*decoder, f.annexB, picture), DecodeStatus::kPicture);
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
    ExpectNear(Pixel(picture, 640, 100), blue);
    // One size line for each opened size, and no line with the library prefix, shows the library
    // raised no complaint.
    EXPECT_EQ(lines.Count("c->width:320, c->height:176"), 1u);
    EXPECT_EQ(lines.Count("c->width:1280, c->height:720"), 1u);
    EXPECT_EQ(lines.Count("ffmpeg video : "), 0u);
}

TEST(FfmpegH264Decoder, LibraryComplaintsMarkOnlyTheirOwnDecoder) {
    const uint8_t green[3] = {60, 200, 60};
    const auto stream = test::EncodeH264(160, 96, 40, 10, green);
    ASSERT_EQ(stream.size(), 40u);
    // P frames without their parameter sets make the library complain on every call.
    std::vector<std::vector<uint8_t>> orphans;
    for (const auto& f : stream)
        if (!f.key) orphans.push_back(f.annexB);

    Lines noisyLines, quietLines;
    auto noisy = MakeFfmpegH264Decoder(noisyLines.Sink());
    auto quiet = MakeFfmpegH264Decoder(quietLines.Sink());
    ASSERT_TRUE(noisy->Open());
    ASSERT_TRUE(quiet->Open());
    std::atomic<bool> done{false};
    // The noisy decoder runs on its own thread at the same time as the quiet one, so a complaint
    // written to the wrong decoder's sink would show up in quietLines.
    std::thread complainer([&] {
        LivePicture p;
        do {
            // The do-while makes at least one full pass over the orphans even if done is already
            // set.
            for (const auto& au : orphans) EXPECT_NE(DecodePadded(*noisy, au, p), DecodeStatus::kPicture);
        } while (!done);
    });
    LivePicture picture;
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(quiet->Reopen());
        for (const auto& f : stream) EXPECT_EQ(DecodePadded(*quiet, f.annexB, picture), DecodeStatus::kPicture);
    }
    done = true;
    complainer.join();
    EXPECT_GT(noisyLines.Count("ffmpeg video : "), 0u);
    EXPECT_EQ(quietLines.Count("ffmpeg video : "), 0u);
}

// ---- The decoder worker with a scripted decoder -------------------------------------

struct Script {
    std::mutex mutex;
    // Reopen pushes -1 here, so the vector records both decode order and where a re-creation fell.
    std::vector<int> decoded;  // tag byte of every frame given to Decode
    int reopens = 0;
    // Atomic because the test thread polls it while the worker thread calls Decode.
    std::atomic<int> calls{0};
};

class ScriptedDecoder : public VideoDecoder {
public:
    explicit ScriptedDecoder(Script& s) : s_(s) {}
    bool Open() override { return true; }
    bool Reopen() override {
        std::lock_guard<std::mutex> lock(s_.mutex);
        ++s_.reopens;
        s_.decoded.push_back(-1);  // where in the order the re-creation happened
        return true;
    }
    DecodeStatus Decode(const uint8_t* data, size_t size, LivePicture& picture) override {
        // Frames lays each node out as 00 00 00 01, header byte, tag, so byte 5 is the tag;
        // anything shorter records -2.
        const int tag = size > 5 ? data[5] : -2;
        {
            std::lock_guard<std::mutex> lock(s_.mutex);
            s_.decoded.push_back(tag);
        }
        ++s_.calls;
        // Tag 0xEE simulates a frame the decoder refuses; it is still recorded in decoded and
        // counted in calls.
        if (tag == 0xEE) return DecodeStatus::kError;
        picture.width = 2;
        picture.height = 2;
        // A 2x2 BGR picture needs 2 * 2 * 3 = 12 bytes, all set to the tag.
        picture.bgr.assign(12, static_cast<uint8_t>(tag));
        return DecodeStatus::kPicture;
    }

private:
    Script& s_;
};

// One frame of one node: an I frame starts with a parameter set.
RtpUnit Frames(std::initializer_list<std::pair<char, int>> frames, uint32_t firstSn = 1) {
    RtpUnit unit;
    uint32_t sn = firstSn;
    for (const auto& [kind, tag] : frames) {
        RtpPacketNode n;
        n.sn = sn++;
        // sn has already been incremented, so the node with sn 1 gets ts 6000.
        n.ts = sn * 3000;
        n.marker = true;
        n.data = {0, 0, 0, 1, static_cast<uint8_t>(kind == 'I' ? 0x27 : 0x21), static_cast<uint8_t>(tag)};
        unit.push_back(n);
    }
    return unit;
}

TEST(RtspProc, DecodesOnlyFromIFramesAndBoundsEachUnit) {
    Script script;
    Lines lines;
    FrameMailbox mailbox;
    PictureSlot slot;
    RtspProc proc(mailbox, slot, [&](const LineSink&) { return std::make_unique<ScriptedDecoder>(script); },
                  lines.Sink());
    ASSERT_TRUE(proc.Start());

    RtpUnit broken = Frames({{'I', 30}, {'P', 31}});
    // Two nodes with the same sequence number make the unit incomplete, so nothing in it is
    // decoded.
    broken[1].sn = broken[0].sn;  // sequence not rising
    RtpUnit many = Frames({{'I', 50}});
    // Eleven P frames tagged 51 to 61 follow I 50; only 50 to 59 are decoded and 60 and 61 are
    // dropped.
    for (int i = 0; i < 11; ++i) many.push_back(Frames({{'P', 51 + i}}, 2 + static_cast<uint32_t>(i))[0]);
    RtpUnit restart = Frames({{'I', 70}});
    // A sequence restart triggers Reopen before I 70, which appears as -1 in the expected order.
    restart[0].sequenceRestart = true;

    std::vector<RtpUnit> units = {
        Frames({{'P', 10}}),                     // nothing before an I frame
        Frames({{'I', 20}, {'P', 21}, {'P', 22}}),
        broken,                                  // incomplete: wait for I again
        Frames({{'P', 40}}),
        many,                                    // ten frames taken, the rest dropped
        Frames({{'P', 60}, {'I', 61}, {'P', 62}}),  // the P before the I is dropped
        restart,
        Frames({{'I', 0xEE}, {'P', 81}}),        // refused by the decoder: the P is not tried
        Frames({{'P', 90}}),
        Frames({{'I', 99}}),
    };
    for (RtpUnit& u : units) ASSERT_TRUE(mailbox.Offer(u, 5000));
    // Waits up to 500 * 10 ms = 5 s for 18 Decode calls, which are the 19 expected entries minus
    // the -1 Reopen marker.
    for (int i = 0; i < 500 && script.calls < 18; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    proc.Stop();

    const std::vector<int> expected = {20, 21, 22, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62, -1, 70, 0xEE, 99};
    EXPECT_EQ(script.decoded, expected);
    EXPECT_EQ(lines.Count("Reset! ptrProcFirstPacket is NULL"), 3u);
    EXPECT_EQ(lines.Count("Frame is NOT Complete!"), 1u);
    EXPECT_EQ(lines.Count("!!!!!!!!!!! video_dec_init for switching resolution"), 1u);
    EXPECT_EQ(lines.Count("!!!!!!!! Error while decoding frame: len<=0 !!!!!!!!"), 1u);
    const RtspProc::Stats s = proc.GetStats();
    // Pictures exclude the -1 marker and the refused 0xEE, so 19 - 2 = 17, and the slot publishes
    // the same number.
    EXPECT_EQ(s.pictures, expected.size() - 2);
    EXPECT_EQ(slot.GetStats().published, expected.size() - 2);
}

// Follows the whole path: packets into the assembler, units through the mailbox to the default
// decoder, and pictures into the slot.
TEST(RtspProc, PicturesFromTheCameraStreamThroughAssemblerAndDecoder) {
    const uint8_t red[3] = {30, 30, 220};
    const auto frames = test::EncodeH264(432, 240, 20, 10, red);
    const auto packets = test::Packetise(frames, 1000, 90000);
    FrameMailbox mailbox;
    PictureSlot slot;
    RtspProc proc(mailbox, slot);
    ASSERT_TRUE(proc.Start());

    struct ToDecoder : RtpVideoSink {
        FrameMailbox& box;
        explicit ToDecoder(FrameMailbox& b) : box(b) {}
        // Each assembled unit goes to the mailbox, and a failed Offer is reported back to the
        // assembler.
        bool OfferUnit(RtpUnit& unit) override { return box.Offer(unit, 1000); }
    } sink(mailbox);
    RtpVideoAssembler assembler(&sink);
    for (const auto& p : packets) assembler.OnPacket(p.data(), p.size(), SteadyMicros());
    // Waits up to 5 s for all 20 pictures to be published.
    for (int i = 0; i < 500 && slot.GetStats().published < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    proc.Stop();

    EXPECT_EQ(assembler.Counters().framesHandedOver, 20u);
    EXPECT_EQ(slot.GetStats().published, 20u);
    LivePicture picture;
    // The slot hands back a picture at the encoded size; (216, 30) lies in the red top half.
    ASSERT_TRUE(slot.Take(picture));
    EXPECT_EQ(picture.width, 432);
    EXPECT_EQ(picture.height, 240);
    ExpectNear(Pixel(picture, 216, 30), red);
}

TEST(Mp4Recorder, AGapSkipsToTheNextIFrame) {
    const uint8_t grey[3] = {128, 128, 128};
    const auto packets = test::Packetise(test::EncodeH264(320, 176, 30, 10, grey), 500, 9000);
    // The frames as the receiver completes them.
    struct Collect : RtpVideoSink {
        std::vector<std::pair<RtpUnit, bool>> frames;
        bool OfferUnit(RtpUnit& unit) override {
            // Clearing the unit and returning true lets the assembler go on; the frames are
            // collected in FrameComplete instead.
            unit.clear();
            return true;
        }
        void FrameComplete(const RtpPacketNode* b, const RtpPacketNode* e, bool iFrame) override {
            frames.emplace_back(RtpUnit(b, e), iFrame);
        }
    } collect;
    RtpVideoAssembler assembler(&collect);
    for (const auto& p : packets) assembler.OnPacket(p.data(), p.size());
    ASSERT_EQ(collect.frames.size(), 30u);

    const std::string path = testing::TempDir() + "recorder_gap.mp4";
    Mp4Recorder recorder(path);
    for (size_t i = 0; i < collect.frames.size(); ++i) {
        if (i == 13) continue;  // lost on the way
        const auto& [unit, iFrame] = collect.frames[i];
        recorder.OnFrame(unit.data(), unit.data() + unit.size(), iFrame);
    }
    ASSERT_TRUE(recorder.Close());
    EXPECT_EQ(recorder.GetFigures().written, 23u);  // frames 14 to 19 wait for the I frame at 20
    EXPECT_EQ(recorder.GetFigures().skipped, 6u);
    EXPECT_EQ(recorder.GetFigures().width, 320);
    EXPECT_EQ(recorder.GetFigures().height, 176);

    // Every recorded frame decodes without a complaint.
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(avformat_find_stream_info(fmt, nullptr), 0);
    Lines lines;
    auto decoder = MakeFfmpegH264Decoder(lines.Sink());
    ASSERT_TRUE(decoder->Open());
    AVPacket* pkt = av_packet_alloc();
    // MP4 stores H.264 with length prefixes, so the h264_mp4toannexb filter turns each packet back
    // into start-code form.
    AVBSFContext* bsf = nullptr;  // back to start codes, as the decoder takes the camera's frames
    ASSERT_EQ(av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &bsf), 0);
    avcodec_parameters_copy(bsf->par_in, fmt->streams[0]->codecpar);
    ASSERT_EQ(av_bsf_init(bsf), 0);
    int pictures = 0;
    LivePicture picture;
    while (av_read_frame(fmt, pkt) == 0) {
        av_bsf_send_packet(bsf, pkt);
        while (av_bsf_receive_packet(bsf, pkt) == 0) {
            std::vector<uint8_t> au(pkt->data, pkt->data + pkt->size);
            // Each of the 23 recorded frames must decode to a picture with no complaint line from
            // the library.
            pictures += DecodePadded(*decoder, au, picture) == DecodeStatus::kPicture;
            av_packet_unref(pkt);
        }
    }
    av_bsf_free(&bsf);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    EXPECT_EQ(pictures, 23);
    EXPECT_EQ(lines.Count("ffmpeg video : "), 0u);
    std::remove(path.c_str());
}

// With only a P frame, Close fails, reports the error, and leaves no file at the path.
TEST(Mp4Recorder, NothingLeftWithoutAnIFrame) {
    const std::string path = testing::TempDir() + "recorder_none.mp4";
    {
        Mp4Recorder recorder(path);
        RtpUnit p = Frames({{'P', 1}});
        recorder.OnFrame(p.data(), p.data() + p.size(), false);
        EXPECT_FALSE(recorder.Close());
        EXPECT_EQ(recorder.Error(), "no I frame arrived, nothing recorded");
    }
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
}  // namespace solvikar
