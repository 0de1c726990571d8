#pragma once
// The RTSP control connection: one TCP socket to the camera. The local port is the
// system's choice. Every wait is bounded by its time-out and ends early on the stop event.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace solvikar {

class ManualResetEvent;

class RtspConnection {
public:
    RtspConnection() = default;
    ~RtspConnection();
    RtspConnection(const RtspConnection&) = delete;
    RtspConnection& operator=(const RtspConnection&) = delete;

    // 0 on success, else an errno value (ECANCELED when `stop` ended the wait).
    int Connect(const std::string& ip, uint16_t port, uint32_t timeoutMs, const ManualResetEvent* stop);
    // Sends everything; 0 or an errno value.
    int Send(std::string_view bytes, uint32_t timeoutMs, const ManualResetEvent* stop);
    // One receive of at most `capacity` bytes: the count (> 0), 0 when the camera closed
    // the connection, or -errno.
    long Receive(char* buffer, size_t capacity, uint32_t timeoutMs, const ManualResetEvent* stop);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The local port the system chose (0 when closed).
    uint16_t LocalPort() const;

private:
    int fd_ = -1;
};

}  // namespace solvikar
