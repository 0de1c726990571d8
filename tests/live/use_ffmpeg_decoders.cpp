// The live tests decode with FFmpeg unless a test gives its own decoder, as the companion does.
#include "live/h264_decoder.h"

namespace {
const bool kRegistered = [] {
    solvikar::UseFfmpegDecoders();
    return true;
}();
}  // namespace
