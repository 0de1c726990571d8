// Latency of the camera's sound on loopback: the simulator streams its AAC tone, a
// headless live view plays it through CameraAudio on SDL's dummy driver (or whatever
// SDL_AUDIODRIVER names), and for every packet queued to the device the time from the
// arrival of its frame's last datagram is taken. Printed: median and p95 of
//   arrival -> decoded      (receiving, hand-over and decoding: what the path adds)
//   decoded -> queued       (waiting for the device to have played a packet: the ring)
//   arrival -> queued       (both)
// in steady play; packets queued with the whole ring (priming) are counted apart.
// Run inside a private network namespace:
//   unshare -n -- sh -c 'ip link set lo up && build/bench/audio_latency [seconds]'

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "audio/live_audio.h"
#include "sim/camera_simulator.h"
#include "tests/audio/one_camera_sim.h"

namespace {

double Percentile(std::vector<uint64_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))]) /
           1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace solvikar;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto folder = std::filesystem::temp_directory_path() / ("audio_latency_" + std::to_string(getpid()));
    CameraSimulator sim(test::OneCamera("127.0.0.1", folder.string()));
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "audio_latency: the simulator did not start: %s\n", error.c_str());
        return 1;
    }

    LiveOptions options;
    options.rtsp.ip = sim.Camera(0).Address();
    options.rtsp.rtspPort = sim.Camera(0).RtspPort();
    options.seconds = static_cast<uint32_t>(seconds);
    options.lines = [](const std::string&) {};
    auto audio = AttachLiveAudio(options, false);
    std::mutex mutex;
    std::vector<uint64_t> decode, wait, total;
    size_t primed = 0;
    audio->SetQueueTap([&](const RtpAudioProc::QueueSample& s) {
        std::lock_guard lock(mutex);
        if (s.priming) {
            ++primed;
            return;
        }
        decode.push_back(s.decodedUs - s.receivedUs);
        wait.push_back(s.queuedUs - s.decodedUs);
        total.push_back(s.queuedUs - s.receivedUs);
    });
    const LiveReport report = LiveSession(options).Run();
    sim.Stop();
    std::filesystem::remove_all(folder);
    const CameraAudio::Figures f = audio->GetFigures();

    std::lock_guard lock(mutex);
    std::printf("%d s on loopback, driver %s\n", seconds, std::getenv("SDL_AUDIODRIVER"));
    std::printf("%s", FormatAudioStats(f).c_str());
    std::printf("packets queued: %zu one by one, %zu with the whole ring\n", total.size(), primed);
    std::printf("arrival -> decoded:  median %.2f ms, p95 %.2f ms\n", Percentile(decode, 0.5), Percentile(decode, 0.95));
    std::printf("decoded -> queued:   median %.2f ms, p95 %.2f ms\n", Percentile(wait, 0.5), Percentile(wait, 0.95));
    std::printf("arrival -> queued:   median %.2f ms, p95 %.2f ms\n", Percentile(total, 0.5), Percentile(total, 0.95));
    std::printf("the ring: 6 packets of 21.3 ms = 128 ms once queued; target: arrival -> decoded p95 <= 20 ms\n");
    return report.ok && !total.empty() ? 0 : 1;
}
