#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "audio/aac_decoder.h"
#include "audio/wave_device.h"
#include "live/video_decoder.h"
#include "media/media_module.h"
#include "platform/event.h"
#include "platform/interrupt.h"
#include "platform/log.h"

namespace solvikar {
namespace {

// The module must use the program's core, not copies of its own: its log lines reach the
// program's log, it sees the loading thread's stop event (so its HTTP and D-Bus waits end
// on a worker's stop), and its decoder becomes the live core's default.
TEST(MediaModule, SharesTheProgramsCore) {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogTap tap([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    ::setenv("SOLVIKAR_MEDIA_MODULE", SOLVIKAR_MEDIA_MODULE_FILE, 1);
    ManualResetEvent stop;
    ScopedThreadStopEvent worker(&stop);
    std::string error;
    const MediaModule* media = LoadMediaModule(&error);
    ASSERT_NE(media, nullptr) << error;
    {
        std::lock_guard lock(mutex);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "media module in use (stop event of the loading thread: seen)"),
                  lines.end());
    }
    EXPECT_EQ(LoadMediaModule(), media) << "loaded once";

    UseMediaModuleDecoders();
    const DecoderFactory factory = DefaultDecoderFactory();
    ASSERT_TRUE(factory);
    std::unique_ptr<VideoDecoder> decoder = factory([](const std::string&) {});
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->Open());

    // The sound's decoder and devices come from it too.
    const AacDecoderFactory aac = DefaultAacDecoderFactory();
    ASSERT_TRUE(aac);
    std::unique_ptr<AacDecoder> audio = aac([](const std::string&) {});
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Open(), AacDecoder::OpenResult::kOpen);
    for (const auto& make : {DefaultWaveOutFactory()}) ASSERT_TRUE(make && make());
    const WaveInFactory in = DefaultWaveInFactory();
    ASSERT_TRUE(in && in());
}

}  // namespace
}  // namespace solvikar
