// Latency of the whole live path on loopback: a camera stand-in plays H.264 over RTSP/RTP,
// the headless session decodes it, and the figures are printed: pictures, dropped, and the
// time from a frame's last packet to its picture (median, p95).
// Run inside a private network namespace:
//   unshare -n -- sh -c 'ip link set lo up && build/bench/bench_live_latency [seconds] [WxH]'

#include <cstdio>
#include <cstdlib>

#include "live/live_session.h"
#include "tests/live/h264_test_media.h"
#include "tests/live/rtsp_camera_fixture.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    int width = 432, height = 240;
    if (argc > 2) std::sscanf(argv[2], "%dx%d", &width, &height);
    const uint8_t colour[3] = {40, 120, 200};
    solvikar::test::RtspCameraFixture::Options o;
    o.packets = solvikar::test::Packetise(solvikar::test::EncodeH264(width, height, 100, 25, colour), 0, 0);
    solvikar::test::RtspCameraFixture camera(o);
    solvikar::LiveOptions options;
    options.rtsp.ip = "127.0.0.1";
    options.rtsp.rtspPort = camera.Port();
    options.seconds = static_cast<uint32_t>(seconds);
    const solvikar::LiveReport r = solvikar::LiveSession(options).Run();
    std::printf("%dx%d, %d s\n%s", width, height, seconds, solvikar::FormatLiveStats(r).c_str());
    return r.ok ? 0 : 1;
}
