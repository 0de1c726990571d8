#pragma once
// One request to one camera URL: CommonHttpClient builds the request (headers, query,
// body), runs the exchange through a CHttpWebTool and judges the answer by its status
// and the camera's optional ErrorCode element. OrvaneHttpClient adds the session cookie
// and the login. A client serves one exchange; a retry makes a new one.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "camera/http_web_tool.h"

namespace solvikar {

class CommonHttpClient {
public:
    explicit CommonHttpClient(std::string url, uint32_t timeout = 0);
    virtual ~CommonHttpClient() = default;

    void AddHeader(const std::string& name, const std::string& value);
    // With `encode` the value goes through UrlEncode (reserved characters kept).
    void AddParam(const std::string& name, const std::string& value, bool encode);

    // The answer text is written to fileName (created or truncated) before it is judged.
    int get(const std::string& fileName, bool scrambled = false);
    // size: capacity on entry, bytes received on return. Writes no file.
    int getByte(uint8_t* buffer, uint32_t& size);
    int postXML(const std::string& fileName, const std::string& xml, bool scrambled);
    int postByte(const std::string& fileName, const uint8_t* data, uint32_t length);

    // 1 without an ErrorCode element, else its number (24 when it has no end).
    static int CheckErrorCode(const std::string& answer);
    static std::string UrlEncode(const std::string& value, bool encodeReserved);
    static bool StatusAccepted(const HttpResponseInfo& info);

    const std::string& url() const { return url_; }
    const std::string& host() const { return host_; }
    const std::string& path() const { return path_; }
    bool https() const { return https_; }
    uint32_t timeout() const { return timeout_; }
    // "Name: value\r\n" per header, or "Accept: */*\r\n" without any.
    std::string HeaderText() const;
    // The path with the query pairs appended.
    std::string RequestPath() const;

protected:
    enum class Reader { Text, Scrambled, Bytes };
    struct Answer {
        HttpResponseInfo info;
        std::string text;
    };
    // CreateRequest .. reader; the first failing step's code, else WWW_SUCCESS.
    int Exchange(const char* method, const void* body, size_t length, Reader reader,
                 Answer& answer, uint8_t* bytes = nullptr, uint32_t* size = nullptr);
    // Stores the answer, judges status and ErrorCode; `op` names the operation in logs.
    int Judge(const char* op, const std::string& fileName, const Answer& answer);

private:
    std::string url_;
    std::string host_;
    std::string path_;
    bool https_ = false;
    uint32_t timeout_;
    std::vector<std::pair<std::string, std::string>> params_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

// What a successful login answered.
struct LoginAnswer {
    std::string sessionKey;  // the "Session=" value of Set-Cookie; empty without one
    std::string cameraId;
};

class OrvaneHttpClient : public CommonHttpClient {
public:
    explicit OrvaneHttpClient(std::string url, uint32_t timeout = 0);
    // Adds the cookie "Session=" + key that every session request carries.
    void AddSessionCookie(const std::string& key);

    // Logs in; on success takes the session value from Set-Cookie and the camera ID from
    // the answer into the session state, and into `answer` when given.
    int postForLogin(const std::string& fileName, const std::string& body,
                     LoginAnswer* answer = nullptr);
};

}  // namespace solvikar
