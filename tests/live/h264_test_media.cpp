/*
 * Produces H.264 test streams and the RTP datagrams that carry them. EncodeH264 configures libx264
 * through libavcodec with one slice per picture and no B frames. It paints each frame from a
 * single colour converted by ToYuv, and gathers each encoded packet with Drain, flushing the
 * encoder at the end. Packetise then cuts each access unit at its start codes and drops SEI and
 * delimiter units. It splits NAL units longer than 1400 bytes into FU-A fragments and puts a
 * 12-byte RTP header in front of each payload.
 */
#include "tests/live/h264_test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <memory>

#include "live/ffmpeg_ptr.h"

namespace solvikar::test {

namespace {

// BT.601 limited range, enough for flat test colours.
void ToYuv(const uint8_t bgr[3], uint8_t& y, uint8_t& u, uint8_t& v) {
    // For example, orange (b 40, g 140, r 230) gives y = 16 + 59.11 + 70.56 + 3.92 = 149.59, which
    // truncates to 149.
    const double b = bgr[0], g = bgr[1], r = bgr[2];
    y = static_cast<uint8_t>(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    u = static_cast<uint8_t>(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    v = static_cast<uint8_t>(128 + 0.439 * r - 0.368 * g - 0.071 * b);
}

// Takes every packet the encoder has ready until avcodec_receive_packet returns nonzero; each
// packet's bytes are copied and pkt is unreferenced so it can be reused.
void Drain(AVCodecContext* ctx, AVPacket* pkt, std::vector<EncodedFrame>& out) {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        EncodedFrame f;
        f.annexB.assign(pkt->data, pkt->data + pkt->size);
        f.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        out.push_back(std::move(f));
        av_packet_unref(pkt);
    }
}

}  // namespace

std::vector<EncodedFrame> EncodeH264(int width, int height, int frames, int gop, const uint8_t bgr[3]) {
    std::vector<EncodedFrame> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    // Without libx264 in the linked library, the result is empty, and the callers' size asserts
    // fail.
    if (codec == nullptr) return out;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    ctx->profile = FF_PROFILE_H264_MAIN;
    av_opt_set(ctx->priv_data, "preset", "superfast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "profile", "main", 0);
    // Zero-latency would cut pictures into slices; the camera sends one slice per picture.
    av_opt_set(ctx->priv_data, "x264-params", "cabac=1:sliced-threads=0:slices=1:scenecut=0", 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) != 0) return out;

    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame.get(), 0);
    PacketPtr pkt(av_packet_alloc());
    uint8_t y, u, v;
    ToYuv(bgr, y, u, v);
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the previous frame's buffer, so each frame
        // makes the buffer writable before painting it.
        av_frame_make_writable(frame.get());
        for (int row = 0; row < height; ++row) {
            const bool top = row < height / 2;
            // A small moving mark keeps P frames from being empty.
            for (int col = 0; col < width; ++col) {
                // The mark is the 8-pixel column band i % (width / 8) in the bottom half; at width
                // 320 there are 40 bands, so frame 11 sets columns 88 to 95 to luma 235.
                const bool mark = row >= height / 2 && (col / 8) == (i % (width / 8));
                frame->data[0][row * frame->linesize[0] + col] = top ? y : (mark ? 235 : 128);
            }
        }
        // The 4:2:0 chroma planes are half size each way, so their top quarter of rows covers the
        // picture's top half.
        for (int row = 0; row < height / 2; ++row) {
            for (int col = 0; col < width / 2; ++col) {
                const bool top = row < height / 4;
                frame->data[1][row * frame->linesize[1] + col] = top ? u : 128;
                frame->data[2][row * frame->linesize[2] + col] = top ? v : 128;
            }
        }
        frame->pts = i;
        if (avcodec_send_frame(ctx.get(), frame.get()) == 0) Drain(ctx.get(), pkt.get(), out);
    }
    // A null frame puts the encoder into drain mode, and the following Drain collects the frames
    // it still holds.
    avcodec_send_frame(ctx.get(), nullptr);
    Drain(ctx.get(), pkt.get(), out);
    return out;
}

std::vector<std::vector<uint8_t>> Packetise(const std::vector<EncodedFrame>& frames, uint32_t firstSn,
                                            uint32_t firstTs) {
    constexpr size_t kMaxPayload = 1400;
    std::vector<std::vector<uint8_t>> out;
    uint32_t sn = firstSn;
    uint32_t ts = firstTs;
    for (const EncodedFrame& f : frames) {
        // Split the access unit at its start codes (3 or 4 bytes).
        std::vector<std::pair<size_t, size_t>> nals;
        const auto& b = f.annexB;
        size_t i = 0, start = std::string::npos;
        while (i + 3 <= b.size()) {
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
                if (start != std::string::npos) {
                    size_t end = i;
                    // A 4-byte start code 00 00 00 01 is found at its last three bytes, so one
                    // trailing zero is trimmed from the previous NAL's end.
                    if (end > start && b[end - 1] == 0) --end;
                    nals.emplace_back(start, end);
                }
                start = i + 3;
                i += 3;
            } else {
                ++i;
            }
        }
        // The last NAL unit runs to the end of the buffer.
        if (start != std::string::npos) nals.emplace_back(start, b.size());
        // The camera sends no SEI or delimiter units.
        std::erase_if(nals, [&](const auto& n) {
            // The low five bits of the first byte are the NAL type.
            const int type = b[n.first] & 0x1F;
            return type == 6 || type == 9;
        });
        std::vector<std::vector<uint8_t>> payloads;
        for (const auto& [s, e] : nals) {
            const size_t size = e - s;
            if (size <= kMaxPayload) {
                payloads.emplace_back(b.begin() + static_cast<long>(s), b.begin() + static_cast<long>(e));
                continue;
            }
            // The FU-A indicator keeps the NRI bits (0x60) with type 28, and the FU header carries
            // the original type. The original header byte is not copied, so a 3000-byte NAL sends
            // 2999 bytes as chunks of 1398, 1398 and 203.
            const uint8_t header = b[s];
            size_t pos = s + 1;
            while (pos < e) {
                const size_t chunk = std::min(kMaxPayload - 2, e - pos);
                std::vector<uint8_t> p = {static_cast<uint8_t>((header & 0x60) | 28),
                                          static_cast<uint8_t>(header & 0x1F)};
                // 0x80 marks the first fragment and 0x40 the last.
                if (pos == s + 1) p[1] |= 0x80;
                if (pos + chunk == e) p[1] |= 0x40;
                p.insert(p.end(), b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + chunk));
                payloads.push_back(std::move(p));
                pos += chunk;
            }
        }
        for (size_t k = 0; k < payloads.size(); ++k) {
            const bool marker = k + 1 == payloads.size();
            // 0x80 is RTP version 2. The second byte holds the marker bit and payload type 96,
            // followed by the 16-bit sequence number and 32-bit timestamp, big-endian, and a fixed
            // SSRC of 1, 2, 3, 4.
            std::vector<uint8_t> d = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | 96),
                                      static_cast<uint8_t>(sn >> 8), static_cast<uint8_t>(sn),
                                      static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                                      static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 1, 2, 3, 4};
            d.insert(d.end(), payloads[k].begin(), payloads[k].end());
            out.push_back(std::move(d));
            // The sequence number wraps within 16 bits, matching the two bytes written.
            sn = (sn + 1) & 0xFFFF;
        }
        // The timestamp moves on once per frame, not per packet, so every packet of a frame shares
        // one timestamp.
        ts += 3600;
    }
    return out;
}

}  // namespace solvikar::test
