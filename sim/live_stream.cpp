/*
 * Runs one camera's live RTP stream. A worker thread encodes H.264 video and AAC audio against a
 * steady clock and sends each packet over UDP to every playing session. RTSP handling calls Bind,
 * Setup, Play, Teardown and End; these calls, State and Frames share mutex_ with the worker, which
 * releases the lock while it encodes and sends. The encoders run only while some session is
 * playing. Fault rules from the FaultTable are checked once per picture or audio frame in
 * TakeEvents (sequence jumps, silence, short, oversized or unknown packets) and once per datagram
 * in Send (loss, duplication, reordering, lateness). Sequence numbers, timestamps and SSRCs start
 * at random values for each track.
 */
#include "sim/live_stream.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavutil/base64.h>
}

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/log.h"
#include "sim/test_pattern.h"

namespace solvikar {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t kVideoPayload = 96;
constexpr uint8_t kAudioPayload = 97;
// The 90 kHz RTP clock divided by the frame rate; at 30 frames a second each picture advances the
// video timestamp by 3000.
constexpr uint32_t kVideoTicksPerFrame = 90000 / LiveStream::kFps;
constexpr auto kVideoPeriod = std::chrono::microseconds(1000000 / LiveStream::kFps);
// One AAC frame of 1024 samples at 48 kHz lasts 21,333,333 ns, about 21.3 ms.
constexpr auto kAudioPeriod = std::chrono::nanoseconds(1000000000LL * AacLiveEncoder::kFrameSamples / AacLiveEncoder::kSampleRate);

bool IsRtpStream(const std::string& stream) { return stream == "RTP_H264_WQVGA" || stream == "RTP_H264_HD"; }

// Any stream other than RTP_H264_HD gets 432x240.
void PictureSize(const std::string& stream, int& width, int& height) {
    bool hd = stream == "RTP_H264_HD";
    width = hd ? 1280 : 432;
    height = hd ? 720 : 240;
}

// AV_BASE64_SIZE includes room for the terminating zero, so the string is cut back to the length
// actually written.
std::string Base64(const std::string& bytes) {
    std::string out(AV_BASE64_SIZE(bytes.size()), '\0');
    if (av_base64_encode(out.data(), static_cast<int>(out.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size())) == nullptr)
        return {};
    out.resize(strlen(out.c_str()));
    return out;
}

int64_t MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

// Empty text, or text that is not entirely a number, gives the fallback; for example "12x", or
// "-1" for an unsigned type. The optional is never empty.
template <typename T>
std::optional<T> NumberOr(const std::string& text, T fallback) {
    if (text.empty()) return fallback;
    T value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return fallback;
    return value;
}

// An H.264 NAL unit grown to `size` bytes with cabac_zero_words (00 00 03), which decoders
// skip, so that the picture stays decodable.
void PadNal(std::string& nal, size_t size) {
    while (nal.size() + 3 <= size) nal.append("\0\0\3", 3);
    // Whole three-byte words are added while they fit, then a partial word supplies the last one
    // or two bytes so the size is met exactly. Example: padding 10 bytes to 15 adds 00 00 03 and
    // then 00 03. A target at or below the current size leaves the unit unchanged.
    if (nal.size() + 2 == size) nal.append("\0\3", 2);
    if (nal.size() + 1 == size) nal.push_back('\3');
}

}  // namespace

LiveStream::LiveStream(std::string name, Look look, FaultTable& faults, double toneHz)
    : name_(std::move(name)), look_(std::move(look)), faults_(faults), toneHz_(toneHz),
      random_(std::random_device{}()) {
    // Random starting points, as a camera's stream has them; far from the wrap.
    std::uniform_int_distribution<uint32_t> any;
    for (int t = 0; t < 2; ++t) {
        rtp_[t].payloadType = t == kVideo ? kVideoPayload : kAudioPayload;
        // The starting sequence lies between 2000 and 21999; the SSRC and timestamp can take any
        // 32-bit value.
        rtp_[t].sequence = static_cast<uint16_t>(2000 + any(random_) % 20000);
        rtp_[t].ssrc = any(random_);
        timestamp_[t] = any(random_);
        // nextSequence_ and nextTimestamp_ are what Play reports to a new viewer; the worker moves
        // them forward after each picture or audio frame.
        nextSequence_[t] = rtp_[t].sequence;
        nextTimestamp_[t] = timestamp_[t];
    }
}

LiveStream::~LiveStream() { Stop(); }

// Needs mutex_ held. It also clears the reported server ports, so State shows 0 while nothing is
// bound.
void LiveStream::CloseSocketsLocked() {
    for (int& fd : sockets_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    serverPorts_[0] = serverPorts_[1] = 0;
}

// Stops the worker first so that it never sends on sockets being closed, drops all sessions, then
// binds a video socket and an audio socket on the address with any free port and restarts the
// worker. If either socket fails, both are closed and no worker runs.
bool LiveStream::Bind(const std::string& address) {
    StopThread();
    std::lock_guard lock(mutex_);
    CloseSocketsLocked();
    sessions_.clear();
    address_ = address;
    for (int t = 0; t < 2; ++t) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        if (fd < 0 || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
            bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            log("camsim %s: cannot bind RTP to %s: %s", name_.c_str(), address.c_str(), strerror(errno));
            if (fd >= 0) close(fd);
            CloseSocketsLocked();
            return false;
        }
        int buffer = 1 << 20;  // a large IDR leaves as one burst
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        socklen_t len = sizeof addr;
        // Reads back the port the kernel chose, because the bind asked for port 0.
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        sockets_[t] = fd;
        serverPorts_[t] = ntohs(addr.sin_port);
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// stop_ is set under the lock so the worker cannot check it and then go to sleep having missed the
// change.
void LiveStream::StopThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LiveStream::Stop() {
    StopThread();
    std::lock_guard lock(mutex_);
    CloseSocketsLocked();
    sessions_.clear();
}

// Steps back by at least 50 and never below zero: a last sequence of 30000 with by 1000 gives
// 29000, and a last sequence of 20 with by 1000 gives 0.
uint16_t LiveStream::RestartedSequence(uint16_t last, uint16_t by) {
    by = std::max<uint16_t>(by, 50);
    return last >= by ? static_cast<uint16_t>(last - by) : 0;
}

// Builds the session description for the current look's picture size, using the parameter sets
// cached for that size. profile-level-id is the three SPS bytes that follow the NAL header,
// written as hex. Returns an empty string when the sets cannot be obtained.
std::string LiveStream::Sdp(const std::string& address, uint16_t rtspPort) {
    LiveLook look = look_();
    int width = 0;
    int height = 0;
    PictureSize(look.stream, width, height);
    std::string sps;
    std::string pps;
    // sps.size() < 4 guards the three bytes read just below.
    if (!H264LiveEncoder::ParameterSets(width, height, kFps, sps, pps) || sps.size() < 4) return {};
    char profile[8];
    snprintf(profile, sizeof profile, "%02X%02X%02X", static_cast<uint8_t>(sps[1]), static_cast<uint8_t>(sps[2]),
             static_cast<uint8_t>(sps[3]));
    std::string base = "rtsp://" + address + ":" + std::to_string(rtspPort) + "/live/";
    return "v=0\r\n"
           "o=- 1 1 IN IP4 " + address + "\r\n"
           "s=" + name_ + " live\r\n"
           "c=IN IP4 0.0.0.0\r\n"
           "t=0 0\r\n"
           "a=control:*\r\n"
           "a=range:npt=0-\r\n"
           "m=video 0 RTP/AVP 96\r\n"
           "a=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1;profile-level-id=" + std::string(profile) +
           ";sprop-parameter-sets=" + Base64(sps) + "," + Base64(pps) + "\r\n"
           "a=framerate:30\r\n"
           "a=control:" + base + "track1\r\n"
           "m=audio 0 RTP/AVP 97\r\n"
           "a=rtpmap:97 MPEG4-GENERIC/48000/2\r\n"
           "a=fmtp:97 streamtype=5;profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3;config=" +
           AacLiveEncoder::ConfigHex() + "\r\n"
           "a=control:" + base + "track2\r\n";
}

// The first SETUP for an id creates the session and stores the client address; each later SETUP
// only sets the port for its track, so a repeated SETUP overwrites that port. The answer gives
// that track's server port and SSRC.
LiveStream::SetupAnswer LiveStream::Setup(const std::string& id, bool audio, const std::string& client,
                                          uint16_t clientPort) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const LiveSessionState& s) { return s.id == id; });
    if (it == sessions_.end()) {
        sessions_.push_back(LiveSessionState{id, client, 0, 0, false});
        it = sessions_.end() - 1;
    }
    (audio ? it->audioPort : it->videoPort) = clientPort;
    Track t = audio ? kAudio : kVideo;
    return SetupAnswer{it->id, serverPorts_[t], rtp_[t].ssrc};
}

bool LiveStream::Play(const std::string& id, PlayAnswer& answer) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const LiveSessionState& s) { return s.id == id; });
        if (it == sessions_.end()) return false;
        it->playing = true;
        // Play also takes, under the same lock, the next sequence and timestamp for each track,
        // which the worker updates after each send.
        forceIdr_ = true;  // a new viewer gets a whole picture at once
        answer = PlayAnswer{nextSequence_[kVideo], nextTimestamp_[kVideo], nextSequence_[kAudio], nextTimestamp_[kAudio]};
    }
    // Wakes the worker if it is idle waiting for a viewer.
    wake_.notify_all();
    return true;
}

void LiveStream::Teardown(const std::string& id) {
    std::lock_guard lock(mutex_);
    teardownSeen_ = true;
    ++teardowns_;
    std::erase_if(sessions_, [&](const LiveSessionState& s) { return s.id == id; });
}

// Removes the session like Teardown but changes neither the teardown flag nor the count.
void LiveStream::End(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const LiveSessionState& s) { return s.id == id; });
}

bool LiveStream::HasSession(const std::string& id) {
    std::lock_guard lock(mutex_);
    return std::any_of(sessions_.begin(), sessions_.end(), [&](const LiveSessionState& s) { return s.id == id; });
}

void LiveStream::NoteSessionMismatch() {
    std::lock_guard lock(mutex_);
    ++mismatches_;
}

// All fields are copied under one lock, so the snapshot is consistent.
LiveStreamState LiveStream::State() {
    std::lock_guard lock(mutex_);
    LiveStreamState s;
    s.address = address_;
    s.videoServerPort = serverPorts_[kVideo];
    s.audioServerPort = serverPorts_[kAudio];
    s.sessions = sessions_;
    s.teardownSeen = teardownSeen_;
    s.teardowns = teardowns_;
    s.sessionMismatches = mismatches_;
    s.encoding = encoding_;
    s.width = width_;
    s.height = height_;
    s.videoPackets = packets_[kVideo];
    s.audioPackets = packets_[kAudio];
    s.frames = frames_[kVideo];
    s.audioFrames = frames_[kAudio];
    s.nextFrameNumber = frameNumber_;
    s.nextVideoSequence = nextSequence_[kVideo];
    s.nextAudioSequence = nextSequence_[kAudio];
    return s;
}

// Returns the last count records, oldest first; asking for more than the ring holds returns all of
// them.
std::vector<LiveFrameRecord> LiveStream::Frames(size_t count) {
    std::lock_guard lock(mutex_);
    count = std::min(count, ring_.size());
    return std::vector<LiveFrameRecord>(ring_.end() - static_cast<std::ptrdiff_t>(count), ring_.end());
}

bool LiveStream::AnyPlayingLocked() const {
    return std::any_of(sessions_.begin(), sessions_.end(), [](const LiveSessionState& s) { return s.playing; });
}

// Skips sessions that are not playing, have no port for this track, or whose client is not a
// dotted IPv4 address.
std::vector<sockaddr_in> LiveStream::DestinationsLocked(Track track) const {
    std::vector<sockaddr_in> out;
    for (const auto& s : sessions_) {
        uint16_t port = track == kVideo ? s.videoPort : s.audioPort;
        if (!s.playing || port == 0) continue;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        if (inet_pton(AF_INET, s.client.c_str(), &addr.sin_addr) == 1) out.push_back(addr);
    }
    return out;
}

// Worker loop. mutex_ is held only to read sessions and flags; encoding and sending run without
// it. Video and audio each have their own deadline. Each pass handles whichever track is due, then
// sleeps until the earlier deadline or a stop.
void LiveStream::Run() {
    std::unique_lock lock(mutex_);
    auto nextVideo = SteadyClock::now();
    auto nextAudio = nextVideo;
    while (!stop_) {
        if (!AnyPlayingLocked()) {
            if (encoding_) {
                // Nobody watches: no encoder runs (several cameras share a small machine).
                encoding_ = false;
                // The encoders are closed without the lock because only this thread uses video_
                // and audio_.
                lock.unlock();
                video_.Close();
                audio_.Close();
                lock.lock();
                log("camsim %s: live stream idle", name_.c_str());
            }
            wake_.wait(lock, [&] { return stop_ || AnyPlayingLocked(); });
            // Deadlines restart from the time of waking, so an idle pause does not cause a
            // catch-up burst.
            nextVideo = nextAudio = SteadyClock::now();
            continue;
        }
        encoding_ = true;
        std::vector<sockaddr_in> videoTo = DestinationsLocked(kVideo);
        std::vector<sockaddr_in> audioTo = DestinationsLocked(kAudio);
        // The IDR request is taken now. If video is not due yet, the request is put back below so
        // the next picture carries it.
        bool forceIdr = std::exchange(forceIdr_, false);
        lock.unlock();

        LiveLook look = look_();
        auto now = SteadyClock::now();
        if (now >= nextVideo) {
            VideoFrame(look, videoTo, forceIdr);
            nextVideo += kVideoPeriod;
            // Example: with a 33 ms period, a 500 ms stall moves the deadline to now instead of
            // sending about 15 pictures back to back.
            if (now - nextVideo > std::chrono::milliseconds(200)) nextVideo = now;  // fell behind: no burst
        } else if (forceIdr) {
            std::lock_guard again(mutex_);
            forceIdr_ = true;
        }
        if (now >= nextAudio) {
            AudioFrame(look, audioTo);
            nextAudio += kAudioPeriod;
            if (now - nextAudio > std::chrono::milliseconds(200)) nextAudio = now;
        }
        lock.lock();
        // The predicate tests only stop_, so a notify from Play does not shorten this wait; a new
        // viewer's IDR waits for the next deadline.
        wake_.wait_until(lock, std::min(nextVideo, nextAudio), [&] { return stop_; });
    }
}

// Collects the picture-level RTP faults for one track. The callback returns true for the kinds
// this track acts on; unknown NAL, big SPS and big frame return false for audio. A missing or
// non-numeric value falls back to a default: wrap 3, restart 1000, silence 5 s, short 0, big SPS
// 5000, big frame 600000.
LiveStream::Events LiveStream::TakeEvents(Track track) {
    Events e;
    const char* path = track == kVideo ? kVideoPath : kAudioPath;
    std::vector<std::pair<std::string, uint32_t>> silences;  // endpoint, seconds
    faults_.Offer(path, "", FaultScope::kRtp, [&](const FaultSpec& f) {
        switch (f.kind) {
            case FaultKind::kRtpWrap:
                e.wrapWithin = NumberOr<uint16_t>(f.value, 3);
                return true;
            case FaultKind::kRtpRestart:
                e.restartBy = NumberOr<uint16_t>(f.value, 1000);
                return true;
            case FaultKind::kRtpSilence:
                silences.emplace_back(f.endpoint, NumberOr<uint32_t>(f.value, 5).value_or(5));
                return true;
            case FaultKind::kRtpShort:
                e.shortBytes = NumberOr<size_t>(f.value, 0);
                return true;
            case FaultKind::kRtpUnknownNal:
                if (track != kVideo) return false;
                e.unknownNal = f.value.empty() ? std::optional<uint8_t>(0x3E) : ParseByte(f.value);
                return true;
            case FaultKind::kRtpBigSps:
                if (track != kVideo) return false;
                e.bigSps = NumberOr<size_t>(f.value, 5000);
                return true;
            case FaultKind::kRtpBigFrame:
                if (track != kVideo) return false;
                e.bigFrame = NumberOr<size_t>(f.value, 600000);
                return true;
            default:
                return false;
        }
    });
    // A silence sets a deadline on the shared clock for each matching track, and Send drops
    // everything on that track until the deadline passes. Each rule is matched against both track
    // paths.
    uint64_t now = GetClock().NowMs();
    for (const auto& [endpoint, seconds] : silences) {
        // One silence of "*" quiets both tracks.
        for (int t = 0; t < 2; ++t) {
            if (FaultTable::Matches(endpoint, t == kVideo ? kVideoPath : kAudioPath))
                silentUntilMs_[t] = now + uint64_t{seconds} * 1000;
        }
        log("camsim %s: RTP silent for %u s", name_.c_str(), seconds);
    }
    const char* which = track == kVideo ? "video" : "audio";
    if (e.wrapWithin) {
        // Moves the sequence so the wrap comes within that many packets: within 3 sets 65533, so
        // 65533, 65534, 65535 and 0 follow.
        rtp_[track].sequence = static_cast<uint16_t>(65536 - *e.wrapWithin);
        log("camsim %s: %s sequence runs to the wrap from %u", name_.c_str(), which, static_cast<unsigned>(rtp_[track].sequence));
    }
    if (e.restartBy) {
        // rtp_ holds the next sequence to use, so the previous packet's sequence is one less, and
        // the restart is counted back from that.
        uint16_t last = static_cast<uint16_t>(rtp_[track].sequence - 1);
        rtp_[track].sequence = RestartedSequence(last, *e.restartBy);
        log("camsim %s: %s stream restarts, sequence %u after %u", name_.c_str(), which,
            static_cast<unsigned>(rtp_[track].sequence), static_cast<unsigned>(last));
    }
    return e;
}

// Renders, encodes and sends one picture, then records it in the ring. A stream that is not RTP, a
// failed open or a failed encode sends nothing. A failed encode has already used up a frame
// number.
void LiveStream::VideoFrame(const LiveLook& look, const std::vector<sockaddr_in>& to, bool forceIdr) {
    if (!IsRtpStream(look.stream)) {
        streamWasRtp_ = false;  // HTTP_JPEG_WQVGA: no RTP at all
        return;
    }
    int width = 0;
    int height = 0;
    PictureSize(look.stream, width, height);
    // A change of stream restarts it, as the camera does: new encoder, an IDR first, and
    // sequence numbers well below the last ones.
    bool changed = !streamWasRtp_ || (video_.IsOpen() && video_.Width() != width);
    if (!video_.IsOpen() || video_.Width() != width) {
        if (!video_.Open(width, height, kFps)) return;
        forceIdr = true;
        std::lock_guard lock(mutex_);
        width_ = width;
        height_ = height;
    }
    // Applies only after something has been sent, so the very first picture keeps its random
    // starting sequence.
    if (changed && sentAny_) {
        rtp_[kVideo].sequence = RestartedSequence(static_cast<uint16_t>(rtp_[kVideo].sequence - 1), 1000);
        forceIdr = true;
        log("camsim %s: stream %s, %dx%d, sequence restarts at %u", name_.c_str(), look.stream.c_str(), width, height,
            static_cast<unsigned>(rtp_[kVideo].sequence));
    }
    streamWasRtp_ = true;

    Events events = TakeEvents(kVideo);
    // A restart or a padded SPS is sent with an IDR so that the parameter sets go out with it.
    if (events.restartBy || events.bigSps) forceIdr = true;
    uint32_t number = frameNumber_.fetch_add(1);
    std::vector<uint8_t> rgb = TestPattern::RenderLive(width, height, number, look.name);
    if (look.inverted) TestPattern::Turn180(rgb, width, height);
    std::vector<std::string> nals;
    if (!video_.Encode(rgb, forceIdr, nals) || nals.empty()) return;
    bool idr = std::any_of(nals.begin(), nals.end(), [](const std::string& n) { return (n[0] & 0x1F) == 5; });
    // Pads the last NAL so that the NAL bytes of the whole picture add up to bigFrame. Example:
    // NALs of 100 and 20000 bytes with bigFrame 600000 pad the last one to 599900. If the other
    // NALs already reach the target, nothing changes.
    if (events.bigFrame) {
        size_t others = 0;
        for (size_t i = 0; i + 1 < nals.size(); ++i) others += nals[i].size();
        PadNal(nals.back(), *events.bigFrame > others ? *events.bigFrame - others : 0);
    }
    // A copy, so padding changes only the SPS sent with this picture.
    std::string sps = video_.Sps();
    if (events.bigSps) PadNal(sps, *events.bigSps);

    uint32_t timestamp = timestamp_[kVideo];
    timestamp_[kVideo] += kVideoTicksPerFrame;
    LiveFrameRecord record;
    record.number = number;
    record.rtpTimestamp = timestamp;
    record.idr = idr;
    record.width = width;
    record.height = height;
    for (const auto& n : nals) record.bytes += static_cast<uint32_t>(n.size());

    std::vector<std::string> datagrams;
    if (events.shortBytes) {
        // The first bytes of a real header: too short to be a packet.
        RtpState copy = rtp_[kVideo];
        datagrams.push_back(RtpPacketizer::Header(copy, false, timestamp).substr(0, *events.shortBytes));
    }
    std::vector<std::string> picture = RtpPacketizer::H264Picture(nals, sps, video_.Pps(), timestamp, rtp_[kVideo]);
    // The first and last sequence numbers of the picture's own packets; the short and unknown-NAL
    // extras are not included.
    record.firstSequence = RtpPacketizer::Sequence(picture.front());
    record.lastSequence = RtpPacketizer::Sequence(picture.back());
    datagrams.insert(datagrams.end(), picture.begin(), picture.end());
    if (events.unknownNal) {
        // A packet of its own between two pictures, with a timestamp of its own.
        std::string odd = RtpPacketizer::Header(rtp_[kVideo], true, timestamp + kVideoTicksPerFrame / 2);
        // The payload is one NAL header byte of the chosen type followed by four fixed bytes.
        odd += static_cast<char>(*events.unknownNal);
        odd.append("\x11\x22\x33\x44", 4);
        datagrams.push_back(std::move(odd));
    }
    // The sequence and timestamp the next picture starts from, which Play hands to the next
    // viewer.
    nextSequence_[kVideo] = rtp_[kVideo].sequence;
    nextTimestamp_[kVideo] = timestamp_[kVideo];
    // packets counts datagrams passed to Emit in this call, including duplicates and released held
    // or late ones; dropped datagrams, and one still held back, are not counted.
    record.packets = Send(kVideo, datagrams, to);
    record.sentUs = MonotonicUs();
    sentAny_ = true;

    std::lock_guard lock(mutex_);
    ring_.push_back(record);
    // The ring keeps the last kFrameRing pictures.
    if (ring_.size() > kFrameRing) ring_.pop_front();
    ++frames_[kVideo];
}

// Audio follows the chosen video stream: a non-RTP stream sends no audio. Each AAC frame gets a
// timestamp 1024 ticks after the previous one, because the audio RTP clock is the 48 kHz sample
// rate.
void LiveStream::AudioFrame(const LiveLook& look, const std::vector<sockaddr_in>& to) {
    if (!IsRtpStream(look.stream)) return;
    if (!audio_.IsOpen() && !audio_.Open(toneHz_)) return;
    Events events = TakeEvents(kAudio);
    std::vector<std::string> frames;
    if (!audio_.EncodeNext(frames)) return;
    std::vector<std::string> datagrams;
    if (events.shortBytes) {
        RtpState copy = rtp_[kAudio];
        datagrams.push_back(RtpPacketizer::Header(copy, false, timestamp_[kAudio]).substr(0, *events.shortBytes));
    }
    for (const auto& frame : frames) {
        std::vector<std::string> parts = RtpPacketizer::AacFrame(frame, timestamp_[kAudio], rtp_[kAudio]);
        timestamp_[kAudio] += AacLiveEncoder::kFrameSamples;
        datagrams.insert(datagrams.end(), parts.begin(), parts.end());
    }
    nextSequence_[kAudio] = rtp_[kAudio].sequence;
    nextTimestamp_[kAudio] = timestamp_[kAudio];
    Send(kAudio, datagrams, to);
    std::lock_guard lock(mutex_);
    frames_[kAudio] += frames.size();
}

bool LiveStream::Selected(const std::string& selector, uint16_t sequence) {
    if (selector.empty()) return true;
    if (selector.find('.') != std::string::npos) {
        double share = 0;
        std::from_chars(selector.data(), selector.data() + selector.size(), share);
        return std::uniform_real_distribution<double>(0, 1)(random_) < share;
    }
    size_t pos = 0;
    while (pos <= selector.size()) {
        size_t comma = selector.find(',', pos);
        if (comma == std::string::npos) comma = selector.size();
        unsigned n = 0;
        std::from_chars(selector.data() + pos, selector.data() + comma, n);
        if (n == sequence) return true;
        pos = comma + 1;
    }
    return false;
}

// Sends to each destination; ECONNREFUSED, which a UDP socket can report after an earlier
// unreachable destination, is not logged. sent and packets_ go up once per datagram, however many
// destinations there are.
void LiveStream::Emit(Track track, const std::string& datagram, const std::vector<sockaddr_in>& to, uint32_t& sent) {
    for (const auto& addr : to) {
        ssize_t n = sendto(sockets_[track], datagram.data(), datagram.size(), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        if (n < 0 && errno != ECONNREFUSED) log("camsim %s: RTP send failed: %s", name_.c_str(), strerror(errno));
    }
    ++sent;
    std::lock_guard lock(mutex_);
    ++packets_[track];
}

// Applies faults to each datagram in turn. A silence or loss rule drops it, dup sends it twice,
// and reorder holds it until the next datagram has gone. late sends it now and sends a copy again
// after a number of later datagrams on this track; held and late datagrams carry over between
// calls.
uint32_t LiveStream::Send(Track track, const std::vector<std::string>& datagrams, const std::vector<sockaddr_in>& to) {
    uint32_t sent = 0;
    const char* path = track == kVideo ? kVideoPath : kAudioPath;
    bool silent = GetClock().NowMs() < silentUntilMs_[track];
    for (const auto& datagram : datagrams) {
        uint16_t sequence = RtpPacketizer::Sequence(datagram);
        bool drop = silent;
        bool hold = false;
        int copies = 1;
        int lateBy = 0;
        // Datagrams shorter than an RTP header, from the short fault, are not offered to the
        // rules.
        if (datagram.size() >= RtpPacketizer::kHeaderBytes) {
            faults_.Offer(path, "", FaultScope::kRtp, [&](const FaultSpec& f) {
                std::string selector = f.value;
                // For late rules the value has the form "selector@count", and only the part before
                // '@' selects.
                if (f.kind == FaultKind::kRtpLate) selector = selector.substr(0, selector.find('@'));
                switch (f.kind) {
                    case FaultKind::kRtpLoss:
                        if (!Selected(selector, sequence)) return false;
                        drop = true;
                        return true;
                    case FaultKind::kRtpDup:
                        if (!Selected(selector, sequence)) return false;
                        copies = 2;
                        return true;
                    case FaultKind::kRtpReorder:
                        if (!Selected(selector, sequence)) return false;
                        hold = true;
                        return true;
                    case FaultKind::kRtpLate: {
                        if (!Selected(selector, sequence)) return false;
                        size_t at = f.value.find('@');
                        lateBy = at == std::string::npos ? 10 : NumberOr<int>(f.value.substr(at + 1), 10).value_or(10);
                        return true;
                    }
                    default:
                        return false;
                }
            });
        }
        // A held datagram goes out after the current one, whatever happens to the current one,
        // which swaps their order. A reorder that arrives while another datagram is held is sent
        // instead of held.
        std::optional<std::string> previouslyHeld = std::exchange(held_[track], std::nullopt);
        if (!drop) {
            if (hold && !previouslyHeld) {
                held_[track] = datagram;
            } else {
                for (int i = 0; i < copies; ++i) Emit(track, datagram, to, sent);
            }
        }
        if (previouslyHeld) Emit(track, *previouslyHeld, to, sent);
        for (auto& l : late_[track]) {
            // Late copies that fall due during a silence are dropped, not delayed further.
            if (--l.remaining == 0 && !silent) Emit(track, l.datagram, to, sent);
        }
        std::erase_if(late_[track], [](const Late& l) { return l.remaining <= 0; });
        // Example: with a count of 3, the copy goes out right after the third datagram that
        // follows this one.
        if (!drop && lateBy > 0) late_[track].push_back(Late{lateBy, datagram});
    }
    return sent;
}

}  // namespace solvikar
