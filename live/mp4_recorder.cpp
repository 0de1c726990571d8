#include "live/mp4_recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>

#include "live/ffmpeg_ptr.h"
#include <cstring>

namespace solvikar {

namespace {

// The parameter-set NAL units of an Annex-B frame, with their start codes.
std::vector<uint8_t> ParameterSets(const std::vector<uint8_t>& f) {
    std::vector<uint8_t> out;
    size_t i = 0;
    std::vector<std::pair<size_t, size_t>> units;  // payload start, end
    size_t start = SIZE_MAX;
    // Scans for three-byte start codes; a zero just before one belongs to the four-byte form and
    // is left out of the previous unit's end. Example: 00 00 00 01 at position 0 matches at i = 1,
    // so that unit's payload starts at 4.
    while (i + 3 <= f.size()) {
        if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1) {
            if (start != SIZE_MAX) units.emplace_back(start, i > 0 && f[i - 1] == 0 ? i - 1 : i);
            start = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    // The last unit runs to the end of the frame; a frame without any start code yields no units
    // and so an empty result.
    if (start != SIZE_MAX) units.emplace_back(start, f.size());
    for (const auto& [s, e] : units) {
        // An empty unit (two start codes back to back) has no header byte to read.
        if (s >= e) continue;
        const int type = f[s] & 0x1F;
        // Only NAL types 7 and 8, the sequence and picture parameter sets, are kept, each given a
        // four-byte start code, to become the track's extradata.
        if (type != 7 && type != 8) continue;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), f.begin() + static_cast<long>(s), f.begin() + static_cast<long>(e));
    }
    return out;
}

}  // namespace

Mp4Recorder::Mp4Recorder(std::string path, LineSink lines) : path_(std::move(path)), lines_(std::move(lines)) {}

Mp4Recorder::~Mp4Recorder() { Close(); }

bool Mp4Recorder::Begin(const std::vector<uint8_t>& frame) {
    const std::vector<uint8_t> sets = ParameterSets(frame);
    if (sets.empty()) return false;
    // The picture size from the sequence parameter set.
    ParserPtr parser(av_parser_init(AV_CODEC_ID_H264));
    CodecContextPtr ctx(avcodec_alloc_context3(nullptr));
    if (!parser || !ctx) return false;
    // The whole frame goes to the parser as one complete frame, so a single parse call is enough
    // to read the size from the SPS.
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser.get(), ctx.get(), &out, &outSize, frame.data(), static_cast<int>(frame.size()),
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // The parser's size is preferred and the context's is the fallback; a size of zero from both
    // fails without an error message.
    const int width = parser->width > 0 ? parser->width : ctx->width;
    const int height = parser->height > 0 ? parser->height : ctx->height;
    if (width <= 0 || height <= 0) return false;

    // From here on, failures set error_, and a non-empty error_ makes every later OnFrame return
    // at once.
    if (avformat_alloc_output_context2(&format_, nullptr, "mp4", path_.c_str()) < 0 || format_ == nullptr) {
        error_ = "cannot set up an MP4 file";
        return false;
    }
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (stream == nullptr) {
        error_ = "cannot add the video track";
        return false;
    }
    // The track starts on the RTP video clock of 90000 per second; the muxer may change the time
    // base in avformat_write_header, which is why OnFrame rescales each packet.
    stream->time_base = AVRational{1, 90000};
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    par->width = width;
    par->height = height;
    // Extradata needs zeroed padding after it; it is freed together with the format context.
    par->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) return false;
    std::memcpy(par->extradata, sets.data(), sets.size());
    par->extradata_size = static_cast<int>(sets.size());
    if (avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE) < 0) {
        error_ = "cannot open " + path_ + " for writing";
        return false;
    }
    // From here a file exists on disk, so Close removes it if the header is not written.
    opened_ = true;
    if (avformat_write_header(format_, nullptr) < 0) {
        error_ = "cannot write the MP4 header";
        return false;
    }
    headerWritten_ = true;
    figures_.width = width;
    figures_.height = height;
    EmitLine(lines_, "recording %s: %d x %d", path_.c_str(), width, height);
    return true;
}

void Mp4Recorder::OnFrame(const RtpPacketNode* begin, const RtpPacketNode* end, bool iFrame) {
    // Nothing is written after Close, for an empty frame, or once an error was recorded.
    if (closed_ || begin == end || !error_.empty()) return;
    // Frames must follow each other without a missing packet.
    const bool continuous = haveLast_ && begin->sn == ((lastSn_ + 1) & 0xFFFF);
    haveLast_ = true;
    // The frame's last sequence number is kept even for skipped frames, so the next frame's
    // continuity is judged against it.
    lastSn_ = (end - 1)->sn;
    if (!continuous) waitForI_ = true;
    if (waitForI_ && !iFrame) {
        ++figures_.skipped;
        return;
    }
    waitForI_ = false;

    std::vector<uint8_t> frame;
    for (const RtpPacketNode* n = begin; n != end; ++n) frame.insert(frame.end(), n->data.begin(), n->data.end());
    if (!headerWritten_) {
        if (!Begin(frame)) {
            if (!error_.empty()) EmitLine(lines_, "recording %s: %s", path_.c_str(), error_.c_str());
            ++figures_.skipped;
            waitForI_ = true;
            return;
        }
        // The first written frame's timestamp becomes pts 0.
        firstTs_ = begin->ts;
        lastTs_ = begin->ts;
    }
    // Timestamps run on across the 32-bit wrap.
    if (begin->ts < lastTs_ && lastTs_ - begin->ts > 0x80000000u) tsHigh_ += int64_t{1} << 32;
    lastTs_ = begin->ts;
    int64_t pts = tsHigh_ + static_cast<int64_t>(begin->ts) - static_cast<int64_t>(firstTs_);
    // Two frames with one RTP timestamp get pts one tick apart, so pts, and dts set equal to it,
    // strictly rise.
    if (pts <= lastPts_) pts = lastPts_ + 1;  // never backwards in the file
    lastPts_ = pts;

    PacketPtr packet(av_packet_alloc());
    // A packet that cannot be allocated drops the frame without counting it anywhere.
    if (!packet || av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) return;
    std::memcpy(packet->data, frame.data(), frame.size());
    packet->pts = pts;
    packet->dts = pts;
    packet->stream_index = 0;
    if (iFrame) packet->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet.get(), AVRational{1, 90000}, format_->streams[0]->time_base);
    // A rejected write counts as skipped but does not stop the recording.
    if (av_write_frame(format_, packet.get()) < 0) {
        ++figures_.skipped;
        return;
    }
    ++figures_.written;
}

bool Mp4Recorder::Close() {
    // A second call changes nothing; it reports success only if the header was written and no
    // error arose.
    if (closed_) return headerWritten_ && error_.empty();
    closed_ = true;
    bool ok = false;
    if (format_ != nullptr) {
        // The trailer is written only after a header; the file is closed and the context freed
        // whenever the context exists.
        if (headerWritten_) ok = av_write_trailer(format_) == 0;
        if (format_->pb != nullptr) avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
    if (!headerWritten_) {
        // A file this recorder began but could not make playable is not left behind.
        if (opened_) std::remove(path_.c_str());
        // No header and no error means no frame ever got far enough to open the file.
        if (error_.empty()) error_ = "no I frame arrived, nothing recorded";
    }
    return ok;
}

// The path and sink are copied into the new recorder, which is returned behind the FrameRecorder
// interface.
std::unique_ptr<FrameRecorder> MakeMp4Recorder(const std::string& path, const LineSink& lines) {
    return std::make_unique<Mp4Recorder>(path, lines);
}

}  // namespace solvikar
