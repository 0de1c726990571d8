/*
 * Encodes one BGR live picture to PNG in memory with FFmpeg's encoder and writes the one resulting
 * packet to a file. Every failure returns false through Fail, which fills in the error text only
 * when the caller passed a place for it.
 */
#include "live/png_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <memory>

#include "live/ffmpeg_ptr.h"

namespace solvikar {

namespace {

struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

}  // namespace

bool WritePng(const std::string& path, const LivePicture& picture, std::string* error) {
    // The buffer must hold at least width x height x 3 bytes; extra bytes are ignored. Example:
    // 640 x 480 needs 921600.
    if (picture.Empty() || picture.bgr.size() < static_cast<size_t>(picture.width) * picture.height * 3)
        return Fail(error, "no picture");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) return Fail(error, "no PNG encoder");
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!ctx || !frame || !packet) return Fail(error, "out of memory");
    ctx->width = picture.width;
    ctx->height = picture.height;
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    // Encoders expect a time base to be set before avcodec_open2.
    ctx->time_base = AVRational{1, 25};
    if (avcodec_open2(ctx.get(), codec, nullptr) != 0) return Fail(error, "PNG encoder refused the picture");
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = picture.width;
    frame->height = picture.height;
    // The frame's rows may be padded, so rows are copied one at a time using linesize, not as one
    // block.
    if (av_frame_get_buffer(frame.get(), 0) != 0) return Fail(error, "out of memory");
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* src = picture.bgr.data() + static_cast<size_t>(y) * picture.width * 3;
        uint8_t* dst = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < picture.width; ++x) {
            // Blue and red trade places: the picture is stored blue first, the encoder is given
            // RGB24.
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    // The first packet after sending the frame is taken as the whole PNG; a failure at either step
    // fails the call.
    if (avcodec_send_frame(ctx.get(), frame.get()) != 0 || avcodec_receive_packet(ctx.get(), packet.get()) != 0)
        return Fail(error, "PNG encoding failed");
    // FileClose closes the file on every return, whether or not the write succeeded.
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) return Fail(error, "cannot create " + path);
    if (std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), file.get()) != static_cast<size_t>(packet->size))
        return Fail(error, "cannot write " + path);
    return true;
}

}  // namespace solvikar
