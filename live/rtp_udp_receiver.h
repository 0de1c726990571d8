#pragma once
// A UDP socket for the camera's RTP packets (video on 1504, audio on 1506). It takes
// datagrams from the camera's address only, drops empty, short and over-long ones with a
// log line, and waits in short slices so that a stop request ends the wait at once while
// silence is still measured on the process clock.

#include <cstddef>
#include <cstdint>
#include <string>

#include <netinet/in.h>

#include "live/rtp_packet.h"

namespace solvikar {

class ManualResetEvent;

inline constexpr uint16_t kRtpVideoPort = 1504;
inline constexpr uint16_t kRtpAudioPort = 1506;
inline constexpr int kRtpReceiveBufferBytes = 145600;
inline constexpr uint32_t kRtpSilenceMs = 15000;

class RtpUdpReceiver {
public:
    enum class Result { kDatagram, kTimedOut, kStopped, kError };
    struct Counters {
        uint64_t datagrams = 0;
        uint64_t foreign = 0;    // from another address than the camera's
        uint64_t empty = 0;
        uint64_t short_ = 0;     // shorter than the smallest size taken
        uint64_t truncated = 0;  // longer than the datagram buffer
    };

    explicit RtpUdpReceiver(LineSink lines = {});
    ~RtpUdpReceiver();
    RtpUdpReceiver(const RtpUdpReceiver&) = delete;
    RtpUdpReceiver& operator=(const RtpUdpReceiver&) = delete;

    // Binds `port` on every local address, taking datagrams from `cameraIp` only, and sets
    // the receive buffer (logging "rbuf(%d) %s rbufnew(%d)"). 0 or an errno value;
    // `failedStep` names the step that failed ("socket", "bind").
    int Open(uint16_t port, const std::string& cameraIp, const char** failedStep = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Datagrams below this size are dropped (video: RTP header plus 2 bytes).
    void SetMinimumSize(size_t bytes) { minimumSize_ = bytes; }
    // Waits up to timeoutMs of the process clock for a datagram of the camera of at most
    // `capacity` bytes. `error` gets the errno value for kTimedOut (ETIMEDOUT) and kError.
    Result Receive(uint8_t* buffer, size_t capacity, size_t* size, uint32_t timeoutMs, const ManualResetEvent* stop,
                   int* error = nullptr);

    const Counters& GetCounters() const { return counters_; }

private:
    bool Accept(const sockaddr_in& from, size_t got, size_t capacity);

    LineSink lines_;
    int fd_ = -1;
    uint32_t cameraAddr_ = 0;  // network order
    size_t minimumSize_ = kRtpHeaderSize + 2;
    Counters counters_;
};

}  // namespace solvikar
