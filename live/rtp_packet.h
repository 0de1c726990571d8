#pragma once
// One RTP packet's share of an H.264 frame, the unit of frames that the receiver hands to
// the decoder, and the checks both sides run on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace solvikar {

// Fixed sizes of the video path.
inline constexpr size_t kRtpHeaderSize = 12;
inline constexpr size_t kRtpDatagramMax = 1456;
inline constexpr size_t kSpsStoreCapacity = 4096;
inline constexpr size_t kPpsStoreCapacity = 1024;
// One decoder input buffer; a frame (the packets of one timestamp) must fit into it.
inline constexpr size_t kFrameBufferSize = 500000;
// The decoder takes at most this many frames from one hand-over.
inline constexpr size_t kMaxFramesPerUnit = 10;

struct RtpPacketNode {
    std::vector<uint8_t> data;  // bytes this packet adds to the H.264 byte stream
    uint8_t headerByte = 0;     // RTP header byte 1 (marker and payload type)
    uint32_t sn = 0;
    uint32_t ts = 0;
    bool marker = false;
    // Came after a backward sequence jump of 50 or more: the camera restarted its stream.
    bool sequenceRestart = false;
    // Steady-clock microseconds when the datagram arrived (latency figures).
    uint64_t receivedUs = 0;
};

// Frames one after another; a frame ends with a node whose marker is set.
using RtpUnit = std::vector<RtpPacketNode>;

// Steady-clock microseconds, for latency figures.
uint64_t SteadyMicros();

// Where log lines of the live path go; the default is the diagnostic log.
using LineSink = std::function<void(const std::string&)>;
// printf-style line through the sink (or the diagnostic log when the sink is empty).
void EmitLine(const LineSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True when the nodes form a consistent run: sequence numbers rising, and the timestamp
// changing only after a marker. Logs the first inconsistency.
bool CheckSNandTS(const RtpUnit& unit, const LineSink& sink = {});
bool CheckSNandTS(const RtpPacketNode* begin, const RtpPacketNode* end, const LineSink& sink = {});

enum class FrameStart { kNone, kI, kP };

// Frame-start classification of one packet's payload (after the RTP header).
// `newTimestamp`: the packet's timestamp differs from the previous packet's.
FrameStart ClassifyPacket(const uint8_t* payload, size_t size, bool marker, bool newTimestamp);
// Classification of a frame by its head node's data.
FrameStart ClassifyHead(const RtpPacketNode& head);

// Byte count of the frame that begins at `first`: the nodes up to and including the first
// marker node (or to the end). `next` receives the index after it.
size_t FrameBytes(const RtpUnit& unit, size_t first, size_t* next);

}  // namespace solvikar
