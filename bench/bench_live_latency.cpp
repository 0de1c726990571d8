// Latency of the live path, ours against ffmpeg's command-line player on the same stream
// of the simulated camera in the same run (one player after the other): the time from the
// camera sending a frame's last packet to that frame's decoded picture, the frame told by
// the number drawn into it.
// Also the pure decode-and-convert time of one picture, from the frames received.
//
// Run inside a private network namespace (loopback only):
//   unshare -n -- sh -c 'ip link set lo up && build/bench/bench_live_latency [seconds] [hd]'

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/live_bench_camera.h"
#include "live/h264_decoder.h"
#include "live/rtsp_recv.h"
#include "sim/frame_code.h"

extern char** environ;

namespace {

using namespace solvikar;
using namespace solvikar::bench;

// Our receiver and decoder: each picture's frame number and the time it was ready.
class Ours {
public:
    explicit Ours(PictureSlot& slot) : slot_(slot) {
        slot_.SetListener([this] {
            // Taken into the same picture every time, so that its buffer goes back to the
            // decoder, as the page and the companion do.
            LivePicture& p = taken_;
            if (!slot_.Take(p)) return;
            const auto code = FrameCode::ReadPacked24(p.bgr.data(), p.width, p.height, p.width * 3);
            std::lock_guard lock(mutex_);
            if (!code) return;
            ready_[code->number] = static_cast<int64_t>(p.readyUs);
            arrived_[code->number] = static_cast<int64_t>(p.lastPacketUs);
        });
    }
    ~Ours() { slot_.SetListener(nullptr); }
    std::map<uint32_t, int64_t> Ready() {
        std::lock_guard lock(mutex_);
        return ready_;
    }
    // When each frame's last packet arrived here.
    std::map<uint32_t, int64_t> Arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // The frames as received, for the decode-only figure.
    void Keep(const RtpPacketNode* b, const RtpPacketNode* e, bool key) {
        std::vector<uint8_t> frame;
        for (const RtpPacketNode* n = b; n != e; ++n) frame.insert(frame.end(), n->data.begin(), n->data.end());
        std::lock_guard lock(mutex_);
        if (frames_.size() < 300) frames_.push_back({std::move(frame), key});
    }
    std::vector<std::pair<std::vector<uint8_t>, bool>> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    PictureSlot& slot_;
    LivePicture taken_;  // the decoder's thread only
    std::mutex mutex_;
    std::map<uint32_t, int64_t> ready_;
    std::map<uint32_t, int64_t> arrived_;
    std::vector<std::pair<std::vector<uint8_t>, bool>> frames_;
};

// ffmpeg reading the same stream, writing raw pictures to a pipe that is read here.
class FfmpegPlayer {
public:
    FfmpegPlayer(const std::string& url, int width, int height, bool flush) : width_(width), height_(height) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args = {"ffmpeg",   "-nostdin", "-v",       "error",    "-fflags", "nobuffer",
                                         "-flags",   "low_delay", "-probesize", "32", "-analyzeduration", "0",
                                         "-rtsp_transport", "udp", "-i", url,
                                         // The video, named: with nothing probed ffmpeg may pick no
                                         // stream at all. Each picture once: without a probed frame
                                         // rate it would repeat pictures to a made-up one.
                                         "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo"};
        if (flush) args.insert(args.end(), {"-flush_packets", "1"});
        args.push_back("-");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd_ = fds[0];
        reader_ = std::thread([this] { Read(); });
    }
    ~FfmpegPlayer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool Started() const { return pid_ > 0; }
    std::map<uint32_t, int64_t> Ready() {
        std::lock_guard lock(mutex_);
        return ready_;
    }

private:
    void Read() {
        // yuv420p: the luma plane first, then both chroma planes.
        const size_t frameBytes = static_cast<size_t>(width_) * height_ * 3 / 2;
        std::vector<uint8_t> frame(frameBytes);
        size_t have = 0;
        for (;;) {
            const ssize_t n = read(fd_, frame.data() + have, frameBytes - have);
            if (n <= 0) return;
            have += static_cast<size_t>(n);
            if (have < frameBytes) continue;
            const int64_t now = MonotonicUs();
            have = 0;
            if (const auto code = FrameCode::ReadLuma(frame.data(), width_, height_, width_)) {
                std::lock_guard lock(mutex_);
                ready_[code->number] = now;
            }
        }
    }

    int width_;
    int height_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::map<uint32_t, int64_t> ready_;
};

// When each frame's last packet left the camera. The camera notes the time once its
// sends have returned, which on a busy machine can be after our receiver already has the
// packet; the earlier of the two is the better estimate, and both players are measured
// from the same one.
std::map<uint32_t, int64_t> SendTimes(const std::vector<LiveFrameRecord>& sent, const std::map<uint32_t, int64_t>& arrived,
                                      int height) {
    std::map<uint32_t, int64_t> t;
    for (const LiveFrameRecord& f : sent) {
        if (f.height != height) continue;
        auto it = arrived.find(f.number);
        t[f.number] = it != arrived.end() && it->second > 0 ? std::min<int64_t>(f.sentUs, it->second) : f.sentUs;
    }
    return t;
}

// Milliseconds from each frame's last packet sent to its picture, for the frames seen.
std::vector<double> Latencies(const std::map<uint32_t, int64_t>& ready, const std::map<uint32_t, int64_t>& sent) {
    std::vector<double> ms;
    for (const auto& [number, sentUs] : sent) {
        auto it = ready.find(number);
        if (it != ready.end()) ms.push_back(static_cast<double>(std::max<int64_t>(0, it->second - sentUs)) / 1000.0);
    }
    return ms;
}

// Decode and convert each frame received, in order, timing each picture: back to back, or
// paced at the stream's 30 pictures a second as the decoder meets them live (a decoder
// that waited 33 ms finds its caches and the processor's clock colder).
Figures DecodeOnly(const std::vector<std::pair<std::vector<uint8_t>, bool>>& frames, bool paced) {
    std::unique_ptr<VideoDecoder> decoder = MakeFfmpegH264Decoder([](const std::string&) {});
    if (!decoder || !decoder->Open()) return {};
    std::vector<double> ms;
    LivePicture picture;
    bool started = false;
    for (const auto& [data, key] : frames) {
        started = started || key;
        if (!started) continue;
        std::vector<uint8_t> padded(data);
        padded.resize(data.size() + kDecoderPadding, 0);
        if (paced) std::this_thread::sleep_for(std::chrono::microseconds(33333));
        const auto t0 = std::chrono::steady_clock::now();
        const DecodeStatus s = decoder->Decode(padded.data(), data.size(), picture);
        const auto t1 = std::chrono::steady_clock::now();
        if (s == DecodeStatus::kPicture) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return Summarise(ms);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const bool hd = argc > 2 && std::string(argv[2]) == "hd";
    const int width = hd ? 1280 : 432, height = hd ? 720 : 240;
    BenchCamera camera("127.0.77.1");
    if (!camera.Ready()) return 1;
    SimCamera& cam = camera.Cam();
    if (hd) CameraService::postRemoteControl(camera.Session(), "STREAM_CHANGE", "<STREAM>RTP_H264_HD</STREAM>");
    const std::string url = "rtsp://" + cam.Address() + ":" + std::to_string(cam.RtspPort()) + "/live";

    // One player at a time on the camera's one stream, so that none slows another down on
    // a machine with few cores: ours, then ffmpeg as it is, then ffmpeg flushing each picture.
    std::printf("%dx%d at 30 pictures a second, %d s for each player, one after the other on the same stream\n",
                width, height, seconds);
    PictureSlot slot;
    Ours ours(slot);
    RtspRecv recv(slot, [](const std::string&) {});
    recv.SetDecoderFactory(MakeFfmpegH264Decoder);
    recv.SetFrameTap([&](const RtpPacketNode* b, const RtpPacketNode* e, bool key) { ours.Keep(b, e, key); });
    RtspRecvConfig rtsp;
    rtsp.ip = cam.Address();
    rtsp.rtspPort = cam.RtspPort();
    recv.StartRtspRecv(rtsp);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    recv.StopRtspRecv();
    std::vector<LiveFrameRecord> sent = cam.LiveFrames(1024);
    std::map<uint32_t, int64_t> ffmpegReady, ffmpegFlushReady;
    for (const bool flush : {false, true}) {
        FfmpegPlayer ffmpeg(url, width, height, flush);
        if (!ffmpeg.Started()) std::fprintf(stderr, "ffmpeg did not start\n");
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        (flush ? ffmpegFlushReady : ffmpegReady) = ffmpeg.Ready();
        for (const LiveFrameRecord& f : cam.LiveFrames(1024)) sent.push_back(f);
    }


    const std::map<uint32_t, int64_t> sendTimes = SendTimes(sent, ours.Arrived(), height);
    const Figures our = Summarise(Latencies(ours.Ready(), sendTimes));
    const Figures theirs = Summarise(Latencies(ffmpegReady, sendTimes));
    const Figures theirsFlushed = Summarise(Latencies(ffmpegFlushReady, sendTimes));
    const Figures decodeBackToBack = DecodeOnly(ours.Frames(), false);
    const Figures decode = DecodeOnly(ours.Frames(), true);
    Print("ours: last packet sent -> picture ready", our);
    Print("ours: last packet received -> picture ready", Summarise(Latencies(ours.Ready(), ours.Arrived())));
    Print("ffmpeg -f rawvideo to a pipe", theirs);
    Print("ffmpeg -f rawvideo -flush_packets 1", theirsFlushed);
    Print("decode and convert one picture, 30 a second", decode);
    Print("decode and convert one picture, back to back", decodeBackToBack);
    if (our.samples == 0 || theirs.samples == 0 || decode.samples == 0) return 1;
    std::printf("ours / ffmpeg (median): %.3f (target at most 0.5); with -flush_packets 1: %.3f\n",
                our.median / theirs.median, theirsFlushed.samples > 0 ? our.median / theirsFlushed.median : 0.0);
    std::printf("ours / decode and convert at 30 a second (median): %.2f (target at most 2); back to back: %.2f\n",
                our.median / decode.median, our.median / decodeBackToBack.median);
    return 0;
}
