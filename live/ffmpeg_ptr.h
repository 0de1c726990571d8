/*
 * Deleters that let unique_ptr own FFmpeg objects, each calling the library's matching free
 * function. The context, frame and packet frees take a pointer to a pointer; here they get the
 * address of the deleter's own parameter, so the nulling they do reaches only that copy.
 */
#pragma once
// Owners for FFmpeg's objects: each is freed by its own library call, on every path.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace solvikar {

struct AvCodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AvFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct AvPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// sws_freeContext and av_parser_close take the object pointer itself.
struct SwsContextFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct AvParserFree {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, AvParserFree>;

}  // namespace solvikar
