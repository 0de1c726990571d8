/*
 * Drives a scripted RTSP session against a simulated camera and turns what it streams into values
 * a test can check. ClientSession sends a fixed series of request texts over one RawConnection,
 * reads each reply with ReadRtspReply, and patches the session id from the SETUP and PLAY replies
 * into later requests. Two UdpSink sockets on the client ports named in the SETUP texts collect
 * the RTP datagrams. DecodeVideo rebuilds H.264 units from those datagrams and decodes them with
 * libavcodec; ToneOf decodes the AAC stream and estimates its frequency from zero crossings. Start
 * must run before Teardown, because Teardown patches from the stored PLAY reply.
 */
#include "tests/sim/sim_live_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cmath>
#include <map>

namespace solvikar::simtest {

// The Session values in the later texts have a fixed width and are overwritten in place by
// PatchFromSetup and PatchFromPlay. The client_port pairs must match the ports the ClientSession
// constructor gives its two UdpSinks.
const char* const kClientOptions =
    "OPTIONS rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Vexo RTSP Tester\r\n\r\n";
const char* const kClientDescribe =
    "DESCRIBE rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\nUser-Agent: Vexo RTSP "
    "Tester\r\n\r\n";
const char* const kClientSetupVideo =
    "SETUP rtsp://192.168.42.1:554/live/track1 RTSP/1.0\r\nCSeq: 3\r\nTransport: "
    "RTP/AVP;unicast;client_port=1504-1505\r\nUser-Agent: Vexo RTSP Tester\r\n\r\n";
const char* const kClientSetupAudio =
    "SETUP rtsp://16.1.1.1:554/live/track2 RTSP/1.0\r\nCSeq: 4\r\nTransport: "
    "RTP/AVP;unicast;client_port=1506-1507\r\nSession: 40917263\r\nUser-Agent: Vexo RTSP Tester\r\n\r\n";
const char* const kClientPlay =
    "PLAY rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 5\r\nSession: 40917263\r\nRange: npt=0.000-\r\nUser-Agent: "
    "Vexo RTSP Tester\r\n\r\n";
const char* const kClientTeardown =
    "TEARDOWN rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 6\r\nSession: 40917263\r\nUser-Agent: Vexo RTSP "
    "Tester\r\n\r\n";

// Reads one byte at a time until the blank line, so no bytes of a following reply are taken. A
// time-out returns the partial text; if there is a Content-Length, exactly that many body bytes
// follow.
std::string ReadRtspReply(RawConnection& connection, int timeoutMs) {
    std::string reply;
    while (reply.find("\r\n\r\n") == std::string::npos) {
        std::string byte = connection.ReadBytes(1, timeoutMs);
        if (byte.empty()) return reply;
        reply += byte;
    }
    size_t length = 0;
    size_t at = reply.find("Content-Length: ");
    // Offset 16 is the length of "Content-Length: "; stoul parses the digits and stops at the CR
    // after them.
    if (at != std::string::npos) length = std::stoul(reply.substr(at + 16));
    if (length > 0) reply += connection.ReadBytes(length, timeoutMs);
    return reply;
}

// Takes the last space in the reply's final 20 bytes up to len-4 as the session id, with its
// leading space. If the reply ends "Session: 12345678\r\n\r\n", the space is at len-13 and the id
// is " 12345678", 9 bytes, written over " 40917263". With no space, or no placeholder, the request
// comes back unchanged.
std::string PatchFromSetup(std::string request, const std::string& setupReply) {
    size_t len = setupReply.size();
    if (len < 21) return request;
    size_t space = std::string::npos;
    for (size_t i = len - 21; i <= len - 2; ++i) {
        if (setupReply[i] == ' ') space = i;
    }
    size_t target = request.find(" 40917263");
    if (space == std::string::npos || target == std::string::npos) return request;
    std::string id = setupReply.substr(space, len - 4 - space);
    request.replace(target, id.size(), id);  // fixed byte counts: overwrite in place
    return request;
}

std::string PatchFromPlay(std::string request, const std::string& playReply) {
    size_t target = request.find("40917263\r\n");
    if (playReply.size() < 81 || target == std::string::npos) return request;
    // Overwrites the 10 bytes of the placeholder and its CRLF with the 10 bytes at offset 71 of
    // the PLAY reply; a reply shorter than 81 bytes leaves the request unchanged.
    request.replace(target, 10, playReply.substr(71, 10));
    return request;
}

// Binds to the port on all local addresses, since the address is zero-initialised. It asks for a 4
// MiB receive buffer so a burst of RTP is not dropped before Collect reads it. fd_ is set only
// when the bind succeeds.
UdpSink::UdpSink(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        fd_ = fd;
    } else if (fd >= 0) {
        close(fd);
    }
}

UdpSink::~UdpSink() {
    if (fd_ >= 0) close(fd_);
}

// Gathers datagrams until done returns true, the deadline passes, or poll times out or fails. done
// runs before each wait, also on the empty list, so a predicate already satisfied returns at once.
// A failed recv is skipped.
std::vector<std::string> UdpSink::Collect(int timeoutMs, const std::function<bool(const std::vector<std::string>&)>& done) {
    std::vector<std::string> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (fd_ >= 0) {
        if (done && done(out)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n >= 0) out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Drains whatever is queued without blocking, and stops at the first recv that would block, so a
// later Collect sees only new datagrams.
void UdpSink::Flush() {
    char buffer[65536];
    while (fd_ >= 0 && recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
}

// Ports 1504 and 1506 are the client_port values in the two SETUP texts, so the server's RTP lands
// in these sinks.
ClientSession::ClientSession(const std::string& host, uint16_t rtspPort)
    : connection_(host, rtspPort), video_(1504), audio_(1506) {}

// The order is fixed: OPTIONS, DESCRIBE, video SETUP, then audio SETUP and PLAY, both patched with
// the session id from the video SETUP reply. setup_ and play_ are kept for later patching.
std::vector<std::string> ClientSession::Start() {
    std::vector<std::string> replies;
    auto exchange = [&](const std::string& text) {
        connection_.Send(text);
        replies.push_back(ReadRtspReply(connection_));
        return replies.back();
    };
    exchange(kClientOptions);
    exchange(kClientDescribe);
    setup_ = exchange(kClientSetupVideo);
    exchange(PatchFromSetup(kClientSetupAudio, setup_));
    play_ = exchange(PatchFromSetup(kClientPlay, setup_));
    return replies;
}

std::string ClientSession::Teardown() {
    std::string text = PatchFromPlay(kClientTeardown, play_);
    connection_.Send(text + std::string(1, '\0'));
    return ReadRtspReply(connection_);
}

// RTP fields: the sequence number is big-endian bytes 2–3, the timestamp is bytes 4–7, and the
// marker is the top bit of byte 1. Short datagrams give 0 or false.
uint16_t Sequence(const std::string& d) {
    return d.size() < 4 ? 0 : static_cast<uint16_t>((static_cast<uint8_t>(d[2]) << 8) | static_cast<uint8_t>(d[3]));
}

uint32_t Timestamp(const std::string& d) {
    if (d.size() < 8) return 0;
    uint32_t ts = 0;
    for (int i = 4; i < 8; ++i) ts = (ts << 8) | static_cast<uint8_t>(d[i]);
    return ts;
}

bool Marker(const std::string& d) { return d.size() >= 2 && (static_cast<uint8_t>(d[1]) & 0x80) != 0; }

namespace {

struct Decoder {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    explicit Decoder(AVCodecID id, const std::string& config = {}) {
        const AVCodec* codec = avcodec_find_decoder(id);
        context = avcodec_alloc_context3(codec);
        if (!config.empty()) {
            // libavcodec requires extradata to be followed by zeroed padding, hence av_mallocz
            // with AV_INPUT_BUFFER_PADDING_SIZE extra bytes.
            context->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            memcpy(context->extradata, config.data(), config.size());
            context->extradata_size = static_cast<int>(config.size());
        }
        avcodec_open2(context, codec, nullptr);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
    }
    ~Decoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
    // Feeds one unit; calls `take` for every frame that comes out.
    void Feed(const std::string& bytes, const std::function<void(const AVFrame&)>& take) {
        // Decoders may read past the end of the input, so the bytes are copied with zero padding
        // while size still counts only the real bytes.
        std::string padded = bytes + std::string(AV_INPUT_BUFFER_PADDING_SIZE, '\0');
        packet->data = reinterpret_cast<uint8_t*>(padded.data());
        packet->size = static_cast<int>(bytes.size());
        if (avcodec_send_packet(context, packet) < 0) return;
        while (avcodec_receive_frame(context, frame) >= 0) take(*frame);
    }
};

}  // namespace

// Keeps only datagrams with payload type 96 and a payload after the 12-byte header. Each unit is
// built in Annex B form and fed to the decoder when the marker bit closes it. A sequence gap, with
// 16-bit wrap so that 65535 followed by 0 is no gap, drops the whole unit.
std::vector<DecodedPicture> DecodeVideo(const std::vector<std::string>& datagrams) {
    std::vector<DecodedPicture> pictures;
    Decoder decoder(AV_CODEC_ID_H264);
    std::string unit;
    bool broken = false;
    const std::string start("\0\0\0\1", 4);
    for (size_t i = 0; i < datagrams.size(); ++i) {
        const std::string& d = datagrams[i];
        if (d.size() <= 12 || (static_cast<uint8_t>(d[1]) & 0x7F) != 96) continue;
        if (i > 0 && Sequence(d) != static_cast<uint16_t>(Sequence(datagrams[i - 1]) + 1)) broken = true;
        std::string payload = d.substr(12);
        auto b0 = static_cast<uint8_t>(payload[0]);
        // Type 28 is an FU-A fragment. On the start fragment (bit 0x80) the NAL header is rebuilt
        // from the indicator's top three bits and the fragment header's low five bits; every
        // fragment then adds its data after the two header bytes.
        if ((b0 & 0x1F) == 28 && payload.size() > 2) {
            auto b1 = static_cast<uint8_t>(payload[1]);
            if (b1 & 0x80) unit += start + static_cast<char>((b0 & 0xE0) | (b1 & 0x1F));
            unit += payload.substr(2);
        } else {
            unit += start + payload;
        }
        if (Marker(d)) {
            if (!broken) {
                decoder.Feed(unit, [&](const AVFrame& f) {
                    pictures.push_back({f.width, f.height, FrameCode::ReadLuma(f.data[0], f.width, f.height, f.linesize[0])});
                });
            }
            unit.clear();
            broken = false;
        }
    }
    return pictures;
}

// Strips 16 bytes from each datagram, the 12-byte RTP header and 4 more, and joins the rest. A
// datagram shorter than 1456 bytes closes a frame, while full-size ones continue it. Only the
// first channel's float samples are kept.
double ToneOf(const std::vector<std::string>& datagrams) {
    Decoder decoder(AV_CODEC_ID_AAC, std::string("\x11\x90", 2));
    std::string frame;
    std::vector<float> samples;
    for (const auto& d : datagrams) {
        if (d.size() < 16) continue;
        frame += d.substr(16);
        if (d.size() < 1456) {
            decoder.Feed(frame, [&](const AVFrame& f) {
                const auto* left = reinterpret_cast<const float*>(f.data[0]);
                samples.insert(samples.end(), left, left + f.nb_samples);
            });
            frame.clear();
        }
    }
    // Skip the encoder's start, then count rising zero crossings.
    if (samples.size() < 48000 / 4) return 0;
    // The first 4096 samples are skipped. The estimate is cycles over the samples they span: 101
    // crossings spread over 10,909 samples give 100 × 48000 / 10909 ≈ 440 Hz.
    size_t from = 4096;
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = from + 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * 48000.0 / static_cast<double>(last - first);
}

}  // namespace solvikar::simtest
