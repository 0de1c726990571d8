#pragma once
// A loopback camera for the receiver's tests: an RTSP responder on TCP that records every
// request as it arrived, and, after PLAY, a UDP sender that plays a list of RTP datagrams
// to port 1504 over and over (sequence numbers and timestamps running on).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace solvikar::test {

class RtspCameraFixture {
public:
    struct Options {
        std::string sessionId = "1A2B3C4D";
        bool sessionHeader = true;  // in the SETUP reply
        int closeAt = -1;           // index of the request answered by closing the connection
        int silentAt = -1;          // index of the request left without reply
        size_t optionsPadding = 0;  // bytes of an extra header in the OPTIONS reply
        std::string rtpSource = "127.0.0.1";
        uint16_t rtpPort = 1504;
        std::vector<std::vector<uint8_t>> packets;  // played after PLAY; none: silence
        int plays = 0;                              // times the packets are played; 0: until the end
    };

    explicit RtspCameraFixture(Options options);
    ~RtspCameraFixture();
    RtspCameraFixture(const RtspCameraFixture&) = delete;
    RtspCameraFixture& operator=(const RtspCameraFixture&) = delete;

    uint16_t Port() const { return port_; }
    std::vector<std::string> Requests() const;
    bool WaitForRequests(size_t n, uint32_t timeoutMs) const;
    // Things that happened, in order: "OPTIONS", ..., and whatever the test adds.
    void Note(const std::string& event);
    std::vector<std::string> Events() const;
    uint64_t DatagramsSent() const { return sent_; }
    // The client's port of the RTSP connection (0 before it came).
    uint16_t ClientPort() const { return clientPort_; }

private:
    void Serve();
    void Play();

    Options options_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint16_t> clientPort_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> requests_;
    std::vector<std::string> events_;
    std::thread server_;
    std::thread sender_;
};

}  // namespace solvikar::test
