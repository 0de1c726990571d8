/*
 * Fetches JPEG stills from the camera on a worker thread and publishes each one that decodes into
 * the shared picture slot, turned by 180 degrees while the inverter flag is set. StillToPicture
 * decodes a still into a LivePicture. The loop in Start fetches, converts, numbers and publishes
 * each still, counting successes and failures in atomics that GetStats reads from other threads.
 */
#include "live/tcp_jpg_recv.h"

#include "album/jpg2bmp.h"
#include "camera/camera_service.h"
#include "live/live_geometry.h"
#include "live/rtp_packet.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace solvikar {

bool StillToPicture(const uint8_t* jpeg, size_t size, bool inverted, LivePicture& picture) {
    std::vector<uint8_t> pixels;
    if (!DecodeStill(jpeg, size, pixels)) return false;
    if (inverted) Rotate180(pixels, kStillWidth, kStillHeight);
    picture.width = kStillWidth;
    picture.height = kStillHeight;
    picture.bgr = std::move(pixels);
    // A still has no packet time. readyUs marks the moment the picture was finished.
    picture.lastPacketUs = 0;
    picture.readyUs = SteadyMicros();
    return true;
}

bool TcpJpgRecv::Start(const std::string& address) {
    return worker_.Start([this, address](WorkerContext& ctx) {
        log("_ThreadTcpJpgRecv, %s", address.c_str());
        LivePicture picture;
        int64_t number = 0;
        while (!ctx.StopRequested()) {
            const uint64_t began = GetClock().NowMs();
            uint32_t size = 0;
            std::unique_ptr<ByteBlock> block = CameraService::getJpeg(address, size);
            // Checked again after the fetch, which may take long, so that a stop asked for
            // meanwhile publishes nothing.
            if (ctx.StopRequested()) break;
            // A reported size larger than the returned block is treated as a failure, like no
            // answer at all.
            if (!block || size == 0 || size > block->size() ||
                !StillToPicture(block->data(), size, inverted_.load(), picture)) {
                ++failures_;
                // A true result from Sleep ends the loop, the same as a stop request seen at the
                // top.
                if (ctx.Sleep(kStillRetryMs)) break;
                continue;
            }
            picture.frameNumber = ++number;
            slot_.Publish(picture);
            ++stills_;
            // The period counts from before the fetch. A fetch taking 30 ms leaves a 10 ms sleep;
            // one taking 40 ms or more leaves none.
            const uint64_t spent = GetClock().NowMs() - began;
            if (spent < kStillPeriodMs && ctx.Sleep(static_cast<uint32_t>(kStillPeriodMs - spent))) break;
        }
    });
}

}  // namespace solvikar
