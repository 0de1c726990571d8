/*
 * Encodes a 48 kHz stereo sine tone with libavcodec's AAC-LC encoder and returns each output
 * packet as a separate byte vector. One frame buffer is reused for every send. It is refilled from
 * the running sample counter n, so the sine continues unbroken from one frame to the next. Packets
 * are drained after each send and again after the end-of-stream flush.
 */
#include "tests/audio/aac_test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>

namespace solvikar::test {

std::vector<std::vector<uint8_t>> EncodeAacTone(double hz, int frames) {
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // With no AAC encoder available, the result is empty and nothing else is allocated.
    if (codec == nullptr) return out;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = 48000;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = 128000;
    c->profile = FF_PROFILE_AAC_LOW;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    if (avcodec_open2(c, codec, nullptr) == 0) {
        f->nb_samples = c->frame_size;
        f->format = c->sample_fmt;
        av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
        av_frame_get_buffer(f, 0);
        int64_t n = 0;
        const auto drain = [&] {
            while (avcodec_receive_packet(c, p) == 0) {
                out.emplace_back(p->data, p->data + p->size);
                av_packet_unref(p);
            }
        };
        // Feeds frames + 2 frames. Together with the trim at the end, this yields at most `frames`
        // packets.
        for (int i = 0; i < frames + 2; ++i) {
            av_frame_make_writable(f);
            for (int s = 0; s < f->nb_samples; ++s, ++n) {
                const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(n) / 48000.0));
                reinterpret_cast<float*>(f->data[0])[s] = v;
                reinterpret_cast<float*>(f->data[1])[s] = v;
            }
            // n has already advanced past this frame, so pts is the sample count at the frame's
            // end, not at its start.
            f->pts = n;
            avcodec_send_frame(c, f);
            drain();
        }
        // A null frame flushes the encoder, and the drain that follows collects the packets it was
        // still holding back.
        avcodec_send_frame(c, nullptr);
        drain();
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    // Packets beyond `frames` are cut. For example, 62 frames sent for 60 asked may give 61
    // packets, which are trimmed to 60.
    if (static_cast<int>(out.size()) > frames) out.resize(static_cast<size_t>(frames));
    return out;
}

}  // namespace solvikar::test
