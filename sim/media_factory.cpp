/*
 * Builds camera media in memory or on disk. TurboJPEG encodes RGB pictures and reads back a
 * header's size, while small walkers over JPEG marker segments rewrite the frame size or insert
 * and read a one-tag EXIF orientation block. The JPEG helpers are independent static functions
 * that take and return whole byte strings, so they chain: an encoded JPEG can go through
 * WithExifOrientation and be checked with ExifOrientation. WriteMp4 drives FFmpeg through an
 * Mp4Writer that owns every FFmpeg object it creates. It pulls RGB frames from a callback,
 * converts them to YUV 4:2:0, encodes and muxes them, then flushes, in that fixed order.
 */
#include "sim/media_factory.h"

#include <turbojpeg.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <mutex>

#include "platform/log.h"

namespace solvikar {

std::string MediaFactory::EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                     int quality) {
    // Input must hold at least width*height*3 bytes of tightly packed RGB, e.g. 921600 for
    // 640x480; the product is taken in size_t, and extra trailing bytes are ignored.
    if (rgb.size() < static_cast<size_t>(width) * height * 3) return {};
    tjhandle handle = tjInitCompress();
    if (handle == nullptr) return {};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::string jpeg;
    // A pitch of 0 tells TurboJPEG that rows are width*3 bytes apart; TurboJPEG allocates `out`
    // itself and reports its length in `size`, using 4:2:0 chroma subsampling and the fast DCT.
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420,
                    quality, TJFLAG_FASTDCT) == 0) {
        // Copied into the string so the TurboJPEG buffer can be released below on both paths.
        jpeg.assign(reinterpret_cast<const char*>(out), size);
    } else {
        log("MediaFactory: tjCompress2 failed: %s", tjGetErrorStr2(handle));
    }
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

std::string MediaFactory::WithClaimedSize(std::string jpeg, uint16_t width, uint16_t height) {
    // Starts after the two-byte SOI and walks marker segments: FF, a marker byte, then a
    // big-endian length that counts its own two bytes but not the marker bytes.
    size_t pos = 2;
    // pos + 9 < size guarantees that bytes up to pos + 8 exist, the last one written for the
    // width.
    while (pos + 9 < jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
        uint8_t marker = static_cast<uint8_t>(jpeg[pos + 1]);
        size_t len = (static_cast<uint8_t>(jpeg[pos + 2]) << 8) | static_cast<uint8_t>(jpeg[pos + 3]);
        // Only the first frame header with marker C0 to C2 is rewritten, and the compressed data
        // keeps its real size; e.g. width 4000 is written as 0F A0.
        if (marker >= 0xC0 && marker <= 0xC2) {
            // Frame header: length, precision, then height and width.
            jpeg[pos + 5] = static_cast<char>(height >> 8);
            jpeg[pos + 6] = static_cast<char>(height & 0xFF);
            jpeg[pos + 7] = static_cast<char>(width >> 8);
            jpeg[pos + 8] = static_cast<char>(width & 0xFF);
            break;
        }
        // The walk stops at 0xDA, the start of scan, after which entropy-coded data follows. It
        // also stops at a length below 2, which cannot cover its own field. The string then comes
        // back unchanged.
        if (marker == 0xDA || len < 2) break;
        // Skips the two marker bytes plus the segment; e.g. an APP0 with length 16 moves pos from
        // 2 to 20.
        pos += 2 + len;
    }
    return jpeg;
}

bool MediaFactory::JpegSize(const std::string& jpeg, int& width, int& height) {
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr) return false;
    int subsamp = 0;
    int colorspace = 0;
    // Parses only the header, so no pixel data is decoded; subsampling and colour space are read
    // but discarded.
    bool ok = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                                  static_cast<unsigned long>(jpeg.size()), &width, &height,
                                  &subsamp, &colorspace) == 0;
    tjDestroy(handle);
    return ok;
}

std::string MediaFactory::WithExifOrientation(const std::string& jpeg, int orientation) {
    // Data that does not start with the SOI bytes FF D8 is returned as is.
    if (jpeg.size() < 4 || static_cast<uint8_t>(jpeg[0]) != 0xFF || static_cast<uint8_t>(jpeg[1]) != 0xD8)
        return jpeg;
    size_t rest = 2;
    // Drop a JFIF APP0 block that directly follows SOI.
    if (static_cast<uint8_t>(jpeg[2]) == 0xFF && static_cast<uint8_t>(jpeg[3]) == 0xE0 && jpeg.size() > 6) {
        // The APP0 length counts its own two bytes, so the segment ends at 4 + len; with len 16,
        // copying resumes at byte 20. A length running past the end leaves rest at 2 and keeps the
        // block.
        size_t len = (static_cast<uint8_t>(jpeg[4]) << 8) | static_cast<uint8_t>(jpeg[5]);
        if (4 + len <= jpeg.size()) rest = 4 + len;
    }
    // TIFF, little-endian: header, IFD0 at offset 8 with one entry (Orientation, SHORT).
    const uint8_t tiff[] = {'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,  // header
                            0x01, 0x00,                                      // one entry
                            0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,  // 0x0112 SHORT x1
                            static_cast<uint8_t>(orientation), 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00};  // no next IFD
    // The APP1 body is the six-byte Exif identifier plus the 26-byte TIFF block, 32 bytes in all;
    // the explicit length keeps the two NUL bytes in the string.
    std::string app1 = std::string("Exif\0\0", 6) + std::string(reinterpret_cast<const char*>(tiff), sizeof tiff);
    // The segment length counts its own two bytes: 32 + 2 = 34, written big-endian as 00 22.
    size_t len = app1.size() + 2;
    std::string out;
    out.reserve(jpeg.size() + len + 4);
    // A fresh SOI and APP1 marker make the EXIF block the first segment; the original SOI is never
    // copied, since rest is at least 2.
    out.append("\xFF\xD8\xFF\xE1", 4);
    out.push_back(static_cast<char>((len >> 8) & 0xff));
    out.push_back(static_cast<char>(len & 0xff));
    out += app1;
    // Everything after the original SOI, or after the dropped APP0, follows unchanged.
    out.append(jpeg, rest, std::string::npos);
    return out;
}

int MediaFactory::ExifOrientation(const std::string& jpeg) {
    // Walks segments like WithClaimedSize, but also stops when a segment's length runs past the
    // end of the data.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
        uint8_t marker = static_cast<uint8_t>(jpeg[pos + 1]);
        size_t len = (static_cast<uint8_t>(jpeg[pos + 2]) << 8) | static_cast<uint8_t>(jpeg[pos + 3]);
        if (marker == 0xDA || len < 2 || pos + 2 + len > jpeg.size()) break;
        // Only the first APP1 with the Exif identifier is examined; the search ends there whether
        // or not it has the tag.
        if (marker == 0xE1 && len >= 8 && jpeg.compare(pos + 4, 6, std::string("Exif\0\0", 6)) == 0) {
            // TIFF data starts after the marker (2), the length (2) and the six-byte identifier,
            // and every TIFF offset is relative to it.
            size_t tiff = pos + 10;
            size_t end = pos + 2 + len;
            // "II" means little-endian; anything else is read big-endian.
            bool little = jpeg.compare(tiff, 2, "II") == 0;
            auto u16 = [&](size_t at) -> unsigned {
                // Reads past the segment give 0, so a bad offset yields no entries instead of
                // reading outside the APP1 block.
                if (at + 2 > end) return 0;
                uint8_t a = static_cast<uint8_t>(jpeg[at]);
                uint8_t b = static_cast<uint8_t>(jpeg[at + 1]);
                return little ? (a | (b << 8)) : ((a << 8) | b);
            };
            auto u32 = [&](size_t at) -> unsigned {
                return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
            };
            // IFD0 offset from the TIFF header; in the block WithExifOrientation writes, it is 8,
            // with one entry tagged 0x0112.
            size_t ifd = tiff + u32(tiff + 4);
            unsigned entries = u16(ifd);
            // Entries are 12 bytes each after a two-byte count; the loop also stops at the first
            // entry that would cross the segment end.
            for (unsigned i = 0; i < entries && ifd + 2 + (i + 1) * 12 <= end; ++i) {
                size_t entry = ifd + 2 + i * 12;
                // A SHORT value sits in the first two bytes of the four-byte value field in either
                // byte order, so reading at entry + 8 gives the orientation, e.g. 6.
                if (u16(entry) == 0x0112) return static_cast<int>(u16(entry + 8));
            }
            return 0;
        }
        pos += 2 + len;
    }
    return 0;
}

namespace {

std::once_flag g_avLogOnce;

// Owns the FFmpeg objects WriteMp4 creates, so each early return releases whatever exists; opened
// records whether the output file was opened.
struct Mp4Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    bool opened = false;

    ~Mp4Writer() {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            // The I/O context is closed only after avio_open has succeeded.
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Moves every packet the encoder has ready into the file; EAGAIN (needs more input) and EOF
    // (fully flushed) are both normal ends.
    bool Drain() {
        for (;;) {
            int ret = avcodec_receive_packet(codec, packet);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
            if (ret < 0) return false;
            // The muxer may choose its own stream time base when the header is written, so packet
            // times in 1/fps ticks are rescaled; e.g. pts 50 at 25 fps stays at 2 s.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

}  // namespace

bool MediaFactory::WriteMp4(const std::string& path, int width, int height, int frames, int fps,
                            const std::function<std::vector<uint8_t>(int)>& render) {
    // FFmpeg's log level is process-wide, so it is set once for all calls and threads.
    std::call_once(g_avLogOnce, [] { av_log_set_level(AV_LOG_ERROR); });
    Mp4Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "mp4", path.c_str()) < 0) return false;
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    // Uses libx264 when the FFmpeg build has it, else the built-in MPEG-4 encoder.
    if (encoder == nullptr) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (encoder == nullptr) {
        log("MediaFactory: no video encoder");
        return false;
    }
    w.stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    if (w.stream == nullptr || w.codec == nullptr) return false;
    w.codec->width = width;
    w.codec->height = height;
    // One tick per frame, so frame i gets pts i, and a group of fps frames between keyframes is
    // one second.
    w.codec->time_base = AVRational{1, fps};
    w.codec->framerate = AVRational{fps, 1};
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    w.codec->gop_size = fps;
    w.codec->bit_rate = 400000;
    w.codec->thread_count = 1;  // small clips; keep the machine free for others
    // MP4 wants codec headers in extradata rather than in the stream, and this flag must be set
    // before the encoder opens.
    if ((w.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string(encoder->name) == "libx264") av_dict_set(&options, "preset", "ultrafast", 0);
    int ret = avcodec_open2(w.codec, encoder, &options);
    av_dict_free(&options);
    if (ret < 0) {
        log("MediaFactory: cannot open encoder %s", encoder->name);
        return false;
    }
    // Copied after avcodec_open2, so the stream parameters include the extradata the encoder
    // produced.
    if (avcodec_parameters_from_context(w.stream->codecpar, w.codec) < 0) return false;
    w.stream->time_base = w.codec->time_base;
    // Opened before the header is written, since writing the header needs it; opened is set right
    // after so that the destructor closes it.
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        log("MediaFactory: cannot write %s", path.c_str());
        return false;
    }
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0) return false;

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    // Converts packed RGB24 to planar YUV 4:2:0 at the same size, the format the encoder was
    // opened with.
    w.sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (w.frame == nullptr || w.packet == nullptr || w.sws == nullptr) return false;
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = width;
    w.frame->height = height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;

    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> rgb = render(i);
        // One short picture from render abandons the whole file.
        if (rgb.size() < static_cast<size_t>(width) * height * 3) return false;
        // The encoder may still reference the previous frame's buffers, so the frame gets writable
        // buffers before they are overwritten.
        if (av_frame_make_writable(w.frame) < 0) return false;
        const uint8_t* src[1] = {rgb.data()};
        const int srcStride[1] = {width * 3};
        sws_scale(w.sws, src, srcStride, 0, height, w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        if (avcodec_send_frame(w.codec, w.frame) < 0 || !w.Drain()) return false;
    }
    // A null frame flushes the encoder; the last Drain collects delayed packets before the trailer
    // finalises the file.
    if (avcodec_send_frame(w.codec, nullptr) < 0 || !w.Drain()) return false;
    return av_write_trailer(w.format) == 0;
}

}  // namespace solvikar
