#pragma once
// One HTTP exchange with a camera, in the steps CreateRequest, SendRequest, EndRequest,
// QueryResponseInfo and one reader. Each step returns WWW_SUCCESS or a failure code and
// the sequence stops at the first failure. Built on libcurl's multi interface so that
// the calling thread drives the transfer itself and every wait is bounded by the
// request's time-out (connect, send, and each receive). The calling thread's stop event
// (platform/interrupt.h) ends any step at once with WWW_FAIL_CANCELLED.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvikar {

enum WwwResult : int {
    WWW_SUCCESS = 1,
    WWW_FAIL_FILE = 2,
    WWW_FAIL_SEND = 3,
    WWW_FAIL_WRITE = 4,
    WWW_FAIL_INCOMPLETE = 5,
    WWW_FAIL_END_REQUEST = 7,
    WWW_FAIL_ADD_HEADERS = 8,
    WWW_FAIL_CONNECT = 9,
    WWW_FAIL_OPEN = 10,
    WWW_FAIL_BAD_ARGUMENT = 15,
    WWW_FAIL_CANCELLED = 19,
    WWW_FAIL_NOT_FOUND = 21,
    WWW_FAIL_BUFFER_TOO_SMALL = 23,
    WWW_FAIL_BAD_RESPONSE = 24,
};

// Name of a transport result for messages ("WWW_FAIL_SEND"), empty for other values.
const char* WwwResultName(int result);

// How the calling thread's last exchange went, for failure messages: the answer's status
// ("403 Forbidden", empty when no answer came) and what went wrong ("timed out: ...",
// "cannot write PATH: No space left on device"; empty when nothing did).
struct ExchangeReport {
    std::string status;
    std::string problem;
};
ExchangeReport LastExchangeReport();

// `path` as the path of a URL: bytes outside the unreserved and sub-delimiter characters,
// "/", ":" and "@" become %XX ("%" too, so a camera name holding one stays that name).
// nullopt for a path holding a control character, which no camera file name has.
std::optional<std::string> EncodeUrlPath(std::string_view path);

inline constexpr uint32_t kDefaultHttpTimeoutMs = 5000;
inline constexpr const char* kHttpAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .net clr 1.0.3705)";
// A text answer larger than this is refused: no camera document comes near it, and an
// endless body must not eat the memory.
inline constexpr size_t kMaxTextAnswer = 4u << 20;

struct HttpResponseInfo {
    std::string statusCode;
    std::string statusText;
    std::string server;
    std::string date;
    std::string contentType;
    std::string contentLength;
    std::string setCookie;
    std::string location;
};

// The scrambled form of the cloud documents. Request: every byte b becomes b - 0x80 and
// two bytes follow, the sum of the plain bytes modulo 65536, high byte first.
std::string ScrambleRequest(const std::string& plain);
// Answer: the sum runs over the bytes as received (without the two check-sum bytes). A
// wrong sum, or an answer too short to carry one, gives an empty text.
std::string UnscrambleAnswer(const std::string& received);

class CHttpWebTool {
public:
    // Receives 10..100 while a download runs.
    using ProgressFn = std::function<void(int percent)>;

    CHttpWebTool();
    virtual ~CHttpWebTool();
    CHttpWebTool(const CHttpWebTool&) = delete;
    CHttpWebTool& operator=(const CHttpWebTool&) = delete;

    // `server` is "host" or "host:port"; `headers` is the header text, lines ending "\r\n".
    int CreateRequest(const std::string& agent, const std::string& method,
                      const std::string& server, const std::string& path,
                      const std::string& headers, uint32_t timeoutMs, bool https);
    // Sends the request and its body; succeeds once the camera starts its answer.
    int SendRequest(const void* body, size_t length);
    // Waits for the answer's header block.
    int EndRequest();
    int QueryResponseInfo(HttpResponseInfo& info);

    int GetHttpResponseString(std::string& answer);
    int GetHttpResponseScrambled(std::string& answer);
    // size: capacity on entry, bytes received on return; a zero byte follows the data.
    int GetHttpResponseBytes2(uint8_t* buffer, uint32_t& size);
    // Streams the body into `path` (missing folders are created). With `exclusive` the
    // file must not exist yet. Only a body of exactly the announced Content-Length counts:
    // no file is left behind unless the result is WWW_SUCCESS.
    int DownloadToFile(const std::string& path, const std::atomic<int>* cancel,
                       bool exclusive = false);

    void SetProgress(ProgressFn fn) { progress_ = std::move(fn); }
    // errno of the last failed file creation (EEXIST when `exclusive` found a file).
    int lastOpenErrno() const { return lastOpenErrno_; }
    int32_t contentLength() const { return contentLength_; }
    uint32_t timeout() const { return timeoutMs_; }

private:
    enum class Sink { None, Text, Bytes, File };

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnCloseSocket(void* self, curl_socket_t socket);
    size_t TakeBody(const char* data, size_t n);

    // Drives the transfer until `done()` holds, the transfer ends, the thread's stop event
    // is set (stopped_), or nothing moved for `idleMs` (the total wait is bounded by
    // `totalMs` when not 0). True when done() held.
    bool Pump(const std::function<bool()>& done, uint32_t idleMs, uint32_t totalMs = 0);
    // Runs the body into the current sink until the transfer ends; the failure code
    // (0 when the transfer completed).
    int ReceiveBody();
    void Close();

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::string method_;
    std::string url_;
    std::string target_;
    uint32_t timeoutMs_ = kDefaultHttpTimeoutMs;
    bool added_ = false;
    bool finished_ = false;
    CURLcode transferResult_ = CURLE_OK;
    bool paused_ = false;
    bool excess_ = false;  // the answer went on past its Content-Length
    bool stopped_ = false;  // the thread's stop event ended a wait
    uint64_t headerBytes_ = 0;
    uint64_t bodyBytes_ = 0;
    uint64_t lastActivityMs_ = 0;

    // Answer headers of the last (final) response.
    bool statusSeen_ = false;
    bool headersDone_ = false;
    HttpResponseInfo info_;
    int32_t contentLength_ = 0;
    int64_t announcedLength_ = -1;  // Content-Length in full; -1 when absent or not a number

    // Body sinks.
    Sink sink_ = Sink::None;
    int sinkError_ = 0;
    std::string* text_ = nullptr;
    uint8_t* bytes_ = nullptr;
    uint32_t bytesCapacity_ = 0;
    uint32_t bytesSize_ = 0;
    int fileFd_ = -1;
    std::string filePath_;
    int64_t received_ = 0;
    int lastOpenErrno_ = 0;
    int lastPercent_ = -1;
    const std::atomic<int>* cancel_ = nullptr;
    ProgressFn progress_;
};

}  // namespace solvikar
