/*
 * Drives one HTTP exchange through libcurl: an easy handle runs inside a multi handle that is
 * pumped by hand, so a thread's stop event and per-step timeouts can end it. The call order is
 * CreateRequest, then SendRequest (until a status line arrives), EndRequest (until the headers
 * end) and QueryResponseInfo. Then one body reader (string, scrambled, bytes or file) picks a sink
 * for OnBody and lets ReceiveBody run the transfer to its end. The header and body callbacks fill
 * the tool's fields and refresh the idle clock. Each thread keeps an ExchangeReport, cleared by
 * CreateRequest, that holds the first problem described and the status line.
 */
#include "camera/http_web_tool.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/interrupt.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace solvikar {

namespace {

void GlobalInit() {
    static std::once_flag once;
    // libcurl's global setup runs once per process, on the first tool built, whichever thread
    // builds it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header fields hold at most 127 characters (the location 511); longer values stay empty.
void StoreField(std::string& field, std::string_view value, size_t max = 127) {
    // Only the first value is stored, so a repeated header such as a second Set-Cookie keeps the
    // earlier value. A new status line clears the fields for the final response.
    if (field.empty() && value.size() <= max) field = std::string(value);
}

// Polling slice while a transfer waits: short enough that a test's clock moves deadlines
// promptly, long enough to cost nothing.
constexpr int kPollSliceMs = 20;

// The report is per thread, so exchanges on different threads never mix their reports.
thread_local ExchangeReport t_report;

void Problem(std::string text) {
    // The first problem wins, so later, more general messages do not hide the specific cause.
    if (t_report.problem.empty()) t_report.problem = std::move(text);
}

std::string Ms(uint32_t ms) { return std::to_string(ms) + " ms"; }

}  // namespace

ExchangeReport LastExchangeReport() { return t_report; }

std::optional<std::string> EncodeUrlPath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // A control character makes the path unusable. Other bytes outside the kept set become %XX, so
    // "a b" turns into "a%20b" while '/' stays.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

const char* WwwResultName(int result) {
    switch (result) {
        case WWW_SUCCESS: return "WWW_SUCCESS";
        case WWW_FAIL_FILE: return "WWW_FAIL_FILE";
        case WWW_FAIL_SEND: return "WWW_FAIL_SEND";
        case WWW_FAIL_WRITE: return "WWW_FAIL_WRITE";
        case WWW_FAIL_INCOMPLETE: return "WWW_FAIL_INCOMPLETE";
        case WWW_FAIL_END_REQUEST: return "WWW_FAIL_END_REQUEST";
        case WWW_FAIL_ADD_HEADERS: return "WWW_FAIL_ADD_HEADERS";
        case WWW_FAIL_CONNECT: return "WWW_FAIL_CONNECT";
        case WWW_FAIL_OPEN: return "WWW_FAIL_OPEN";
        case WWW_FAIL_BAD_ARGUMENT: return "WWW_FAIL_BAD_ARGUMENT";
        case WWW_FAIL_CANCELLED: return "WWW_FAIL_CANCELLED";
        case WWW_FAIL_NOT_FOUND: return "WWW_FAIL_NOT_FOUND";
        case WWW_FAIL_BUFFER_TOO_SMALL: return "WWW_FAIL_BUFFER_TOO_SMALL";
        case WWW_FAIL_BAD_RESPONSE: return "WWW_FAIL_BAD_RESPONSE";
        // Any other code, including the camera's own error numbers, has no name.
        default: return "";
    }
}

std::string ScrambleRequest(const std::string& plain) {
    std::string out;
    out.reserve(plain.size() + 2);
    uint32_t sum = 0;
    // Each byte is shifted by 0x80, and a 16-bit big-endian sum of the plain bytes follows: "AB"
    // (0x41 0x42) goes out as 0xC1 0xC2 0x00 0x83.
    for (unsigned char b : plain) {
        sum += b;
        out.push_back(static_cast<char>(static_cast<unsigned char>(b - 0x80)));
    }
    out.push_back(static_cast<char>((sum >> 8) & 0xFF));
    out.push_back(static_cast<char>(sum & 0xFF));
    return out;
}

std::string UnscrambleAnswer(const std::string& received) {
    // Fewer than two bytes cannot hold the trailing sum, so the answer is empty.
    if (received.size() < 2) return {};
    size_t n = received.size() - 2;
    uint32_t sum = 0;
    std::string plain;
    plain.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(received[i]);
        sum += b;
        plain.push_back(static_cast<char>(static_cast<unsigned char>(b - 0x80)));
    }
    uint32_t check = (static_cast<unsigned char>(received[n]) << 8) |
                     static_cast<unsigned char>(received[n + 1]);
    // Here the sum runs over the received bytes and is compared modulo 0x10000; any mismatch
    // discards the whole answer as an empty string.
    return (sum & 0xFFFF) == check ? plain : std::string();
}

CHttpWebTool::CHttpWebTool() { GlobalInit(); }

CHttpWebTool::~CHttpWebTool() { Close(); }

void CHttpWebTool::Close() {
    // The easy handle must leave the multi handle before either is cleaned up. Every member is
    // reset, so Close can run repeatedly, as CreateRequest and the destructor both call it.
    if (multi_ != nullptr && easy_ != nullptr && added_) curl_multi_remove_handle(multi_, easy_);
    added_ = false;
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    easy_ = nullptr;
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    multi_ = nullptr;
    if (headerList_ != nullptr) curl_slist_free_all(headerList_);
    headerList_ = nullptr;
    if (fileFd_ >= 0) ::close(fileFd_);
    fileFd_ = -1;
}

int CHttpWebTool::CreateRequest(const std::string& agent, const std::string& method,
                                const std::string& server, const std::string& path,
                                const std::string& headers, uint32_t timeoutMs, bool https) {
    // The report is cleared before validation, so even a refused request leaves a fresh report.
    t_report = {};
    if (headers.empty() || server.empty() || path.empty()) {
        log("!!@ Create reqInfo 1 err, header:%s, servername:%s, uri:%s", headers.c_str(),
            server.c_str(), path.c_str());
        return WWW_FAIL_BAD_ARGUMENT;
    }
    if (method != "POST" && method != "GET" && method != "PUT" && method != "DELETE") {
        log("!!@ Create reqInfo 2 err, unsupport method: %s", method.c_str());
        return WWW_FAIL_BAD_ARGUMENT;
    }
    // The path goes into the request line as it stands: a line break would end it.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) {
            log("!!@ Create reqInfo 3 err, control character in the uri");
            Problem("the URI holds a control character");
            return WWW_FAIL_BAD_ARGUMENT;
        }
    }
    timeoutMs_ = timeoutMs > 0 ? timeoutMs : kDefaultHttpTimeoutMs;
    // Drops whatever an earlier CreateRequest built, so one tool can be set up again.
    Close();
    stopped_ = false;
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) {
        Close();
        return WWW_FAIL_OPEN;
    }
    method_ = method;
    // The URL carries only scheme and server. The path goes to CURLOPT_REQUEST_TARGET, which
    // libcurl sends in the request line as given, after the control-character check above.
    url_ = std::string(https ? "https://" : "http://") + server + "/";
    target_ = path;
    bool ok = curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy_, CURLOPT_REQUEST_TARGET, target_.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (!ok) {
        Close();
        return WWW_FAIL_CONNECT;
    }
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
    // No signals, so the timeouts work on worker threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");  // a direct connection, whatever the environment says
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs_));
    // Each exchange gets a fresh connection, so the kernel's byte count at close covers this one
    // answer alone.
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    // Large reads: a download spends its time in system calls, a few per block.
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CHttpWebTool::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CHttpWebTool::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    // A download that was longer than announced must not pass as complete, but libcurl
    // stops at Content-Length and drops the surplus quietly. At the connection's close
    // the kernel still knows how many bytes came in: more than the headers and the body
    // means the camera sent more than it announced.
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &CHttpWebTool::OnCloseSocket);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, this);
    if (https) {
        // The camera's certificate does not name its address.
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    // Our header text and nothing else: libcurl's own Accept, Expect and Content-Type go.
    bool hasAccept = false;
    for (size_t pos = 0; pos < headers.size();) {
        size_t end = headers.find("\r\n", pos);
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty()) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 ||
            line.find_first_of("\r\n") != std::string::npos) {
            Close();
            return WWW_FAIL_ADD_HEADERS;
        }
        if (EqualsNoCase(std::string_view(line).substr(0, colon), "Accept")) hasAccept = true;
        curl_slist* next = curl_slist_append(headerList_, line.c_str());
        if (next == nullptr) {
            Close();
            return WWW_FAIL_ADD_HEADERS;
        }
        headerList_ = next;
    }
    // A name with nothing after its colon tells libcurl to drop its own header of that name.
    // Accept is dropped only when the caller's text has none.
    for (const char* removal : {"Expect:", "Content-Type:", hasAccept ? nullptr : "Accept:"}) {
        if (removal == nullptr) continue;
        curl_slist* next = curl_slist_append(headerList_, removal);
        if (next == nullptr) {
            Close();
            return WWW_FAIL_ADD_HEADERS;
        }
        headerList_ = next;
    }
    if (curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_) != CURLE_OK) {
        Close();
        return WWW_FAIL_ADD_HEADERS;
    }
    return WWW_SUCCESS;
}

int CHttpWebTool::SendRequest(const void* body, size_t length) {
    if (easy_ == nullptr) return WWW_FAIL_CONNECT;
    static const char kEmpty[] = "";
    if (method_ == "GET") {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else {
        if (method_ != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method_.c_str());
        // POST always carries a body, an empty one when length is 0; PUT and DELETE carry one only
        // when there is data.
        if (method_ == "POST" || length > 0) {
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, length > 0 ? body : kEmpty);
        }
    }
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return WWW_FAIL_CONNECT;
    added_ = true;
    // Starts the idle clock; the callbacks move it on with every piece that arrives.
    lastActivityMs_ = GetClock().NowMs();
    // Both the idle limit and the total limit are timeoutMs_, so the status line must arrive
    // within that time of the send.
    if (Pump([this] { return statusSeen_; }, timeoutMs_, timeoutMs_)) {
        if (length > 0) log("------  InternetWriteFile OK ");
        return WWW_SUCCESS;
    }
    if (stopped_) {
        log("------  request stopped");
        Close();
        return WWW_FAIL_CANCELLED;
    }
    if (finished_) {
        Problem(curl_easy_strerror(transferResult_));
        // A transfer that ended early is classified: a failed send of a body is WWW_FAIL_WRITE,
        // and anything else is WWW_FAIL_SEND, as a timeout is.
        if (length > 0 && transferResult_ == CURLE_SEND_ERROR) {
            log("------  InternetWriteFile failed %lu", static_cast<unsigned long>(transferResult_));
            Close();
            return WWW_FAIL_WRITE;
        }
        log("------ in WorkerFunction, Error on HttpSendRequestEx: %lu\n",
            static_cast<unsigned long>(transferResult_));
        log("------  %s", curl_easy_strerror(transferResult_));
        log("------  WWW_SUCCESS!=dwExitCode: %d", WWW_FAIL_SEND);
        Close();
        return WWW_FAIL_SEND;
    }
    log("------  Can not connect to server in %d ms", static_cast<int>(timeoutMs_));
    Problem("timed out: no answer in " + Ms(timeoutMs_));
    Close();
    return WWW_FAIL_SEND;
}

int CHttpWebTool::EndRequest() {
    if (easy_ == nullptr) return WWW_FAIL_CONNECT;
    // Up to two idle-timed waits for the blank line after the headers, so a slow camera gets twice
    // timeoutMs_. A finished transfer ends the tries at once.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (Pump([this] { return headersDone_; }, timeoutMs_)) {
            // The report gets "200 OK", or just "200" when the reason is empty.
            t_report.status = info_.statusCode + (info_.statusText.empty() ? "" : " " + info_.statusText);
            return WWW_SUCCESS;
        }
        if (stopped_) return WWW_FAIL_CANCELLED;
        unsigned long err = finished_ ? static_cast<unsigned long>(transferResult_) : 0ul;
        if (attempt == 1)
            log("Error on HttpEndRequest %lu \n", err);
        else
            log("Error on HttpEndRequest2 %lu \n", err);
        if (finished_) {
            // The connection is gone; asking again cannot bring the headers back.
            if (attempt == 1) log("Error on HttpEndRequest2 %lu \n", err);
            break;
        }
    }
    Problem(finished_ ? std::string(curl_easy_strerror(transferResult_))
                      : "timed out: the answer's headers did not come in " + Ms(timeoutMs_));
    return WWW_FAIL_END_REQUEST;
}

int CHttpWebTool::QueryResponseInfo(HttpResponseInfo& info) {
    if (easy_ == nullptr) return WWW_FAIL_CONNECT;
    info = info_;
    return WWW_SUCCESS;
}

size_t CHttpWebTool::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* tool = static_cast<CHttpWebTool*>(self);
    size_t n = size * count;
    tool->lastActivityMs_ = GetClock().NowMs();
    // All header bytes are counted, interim responses included, for the byte check at socket
    // close.
    tool->headerBytes_ += n;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response begins (after an interim 1xx one, the final one replaces it).
        tool->statusSeen_ = true;
        tool->headersDone_ = false;
        tool->info_ = HttpResponseInfo{};
        tool->contentLength_ = 0;
        tool->announcedLength_ = -1;
        // "HTTP/1.1 200 OK" gives code "200" and text "OK"; a reason that contains spaces is kept
        // whole.
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            size_t sp2 = rest.find(' ');
            StoreField(tool->info_.statusCode, rest.substr(0, sp2));
            if (sp2 != std::string_view::npos) StoreField(tool->info_.statusText, rest.substr(sp2 + 1));
        }
        return n;
    }
    if (line.empty()) {
        // The blank line after a 1xx response such as "100 Continue" does not end the headers; the
        // final response's blank line does.
        if (!(tool->info_.statusCode.size() == 3 && tool->info_.statusCode[0] == '1'))
            tool->headersDone_ = true;
        return n;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    HttpResponseInfo& i = tool->info_;
    if (EqualsNoCase(name, "Server")) StoreField(i.server, value);
    else if (EqualsNoCase(name, "Date")) StoreField(i.date, value);
    else if (EqualsNoCase(name, "Content-Type")) StoreField(i.contentType, value);
    else if (EqualsNoCase(name, "Set-Cookie")) StoreField(i.setCookie, value);
    else if (EqualsNoCase(name, "Location")) StoreField(i.location, value, 511);
    else if (EqualsNoCase(name, "Content-Length")) {
        StoreField(i.contentLength, value);
        // contentLength_ is a 32-bit reading. announcedLength_ stays -1 unless the value is all
        // digits and at most 18 of them, so "12abc" or an empty value leaves it unknown.
        tool->contentLength_ = static_cast<int32_t>(std::strtol(i.contentLength.c_str(), nullptr, 10));
        // In full, for downloads: a video over 2 GiB must not wrap into a small number.
        if (!i.contentLength.empty() && i.contentLength.size() <= 18 &&
            i.contentLength.find_first_not_of("0123456789") == std::string::npos)
            tool->announcedLength_ = std::strtoll(i.contentLength.c_str(), nullptr, 10);
    }
    return n;
}

int CHttpWebTool::OnCloseSocket(void* self, curl_socket_t socket) {
    auto* tool = static_cast<CHttpWebTool*>(self);
    // The counts can only be compared after the headers are complete. An unread byte still waiting
    // on the socket already proves excess.
    if (tool->headersDone_) {
        char probe;
        const ssize_t pending = ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        tcp_info info{};
        socklen_t len = sizeof info;
        if (pending > 0) {
            tool->excess_ = true;  // still unread
        } else if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
                   len >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
            // The kernel counts the peer's close as one byte of the stream.
            const uint64_t fin = pending == 0 ? 1 : 0;
            // For example, 200 header bytes, 1000 body bytes and the peer's close make 1201
            // expected, so a count of 1202 received marks the answer as longer than announced.
            if (info.tcpi_bytes_received > tool->headerBytes_ + tool->bodyBytes_ + fin) tool->excess_ = true;
        }
    }
    return ::close(socket);
}

size_t CHttpWebTool::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* tool = static_cast<CHttpWebTool*>(self);
    size_t n = size * count;
    tool->lastActivityMs_ = GetClock().NowMs();
    if (tool->sink_ == Sink::None) {
        // No reader yet: hold the data in libcurl until one asks for it.
        tool->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Taking fewer bytes than offered makes libcurl abort the transfer with a write error, and
    // Pump then sees sinkError_ and stops.
    const size_t taken = tool->TakeBody(data, n);
    tool->bodyBytes_ += taken;
    return taken;
}

size_t CHttpWebTool::TakeBody(const char* data, size_t n) {
    switch (sink_) {
        case Sink::Text:
            // A text answer longer than kMaxTextAnswer is refused as WWW_FAIL_BUFFER_TOO_SMALL
            // instead of growing further.
            if (text_->size() + n > kMaxTextAnswer) {
                sinkError_ = WWW_FAIL_BUFFER_TOO_SMALL;
                return 0;
            }
            text_->append(data, n);
            return n;
        case Sink::Bytes:
            // One byte stays free for the terminating zero written after each piece, so a 100-byte
            // buffer holds at most 99 bytes.
            if (static_cast<uint64_t>(bytesSize_) + n + 1 > bytesCapacity_) {
                sinkError_ = WWW_FAIL_BUFFER_TOO_SMALL;
                return 0;
            }
            std::memcpy(bytes_ + bytesSize_, data, n);
            bytesSize_ += static_cast<uint32_t>(n);
            bytes_[bytesSize_] = 0;
            return n;
        case Sink::File: {
            if (!WriteAll(fileFd_, data, n)) {
                const int err = errno;
                log("DownloadToFile: write failed: %s", std::strerror(err));
                Problem("cannot write " + filePath_ + ": " + std::strerror(err));
                sinkError_ = WWW_FAIL_INCOMPLETE;
                return 0;
            }
            received_ += static_cast<int64_t>(n);
            if (announcedLength_ > 0) {
                // Progress runs from 10 to 100: 250 of 1000 bytes gives 250*90/1000 + 10 = 32. The
                // callback fires only when the number changes.
                int percent = static_cast<int>(std::min<int64_t>(received_, announcedLength_) * 90 /
                                               announcedLength_ + 10);
                if (percent != lastPercent_) {
                    lastPercent_ = percent;
                    if (progress_) progress_(percent);
                }
            }
            // Cancellation is checked after the piece is written, so the file holds whatever
            // arrived before the flag was seen.
            if (cancel_ != nullptr && cancel_->load() != 0) {
                sinkError_ = WWW_FAIL_CANCELLED;
                return 0;
            }
            return n;
        }
        case Sink::None:
            break;
    }
    return 0;
}

// Runs libcurl until done() holds and returns true. It returns false on a stop request, a finished
// transfer, a sink error, the total limit (0 for none) or idleMs without activity. Activity is
// whatever the callbacks record, so a slow but steady transfer keeps going.
bool CHttpWebTool::Pump(const std::function<bool()>& done, uint32_t idleMs, uint32_t totalMs) {
    Clock& clock = GetClock();
    const uint64_t start = clock.NowMs();
    const ManualResetEvent* stop = ThreadStopEvent();
    const int wake = stop != nullptr ? stop->WakeFd() : -1;
    for (;;) {
        if (stop != nullptr && stop->IsSet()) {
            stopped_ = true;
            Problem("cancelled");
            return false;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        // Drains every queued message; only the end of this transfer is recorded.
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                finished_ = true;
                transferResult_ = msg->data.result;
            }
        }
        // done() is asked before finished_, so a transfer that ended with the awaited data in hand
        // still counts as done.
        if (done()) return true;
        if (finished_ || sinkError_ != 0) return false;
        const uint64_t now = clock.NowMs();
        if (totalMs != 0 && now - start >= totalMs) return false;
        if (now - lastActivityMs_ >= idleMs) return false;
        // The stop event's descriptor wakes the wait the moment the thread is told to stop.
        curl_waitfd extra{wake, CURL_WAIT_POLLIN, 0};
        // Each wait lasts at most kPollSliceMs, so the stop and deadline checks come round again.
        curl_multi_poll(multi_, wake >= 0 ? &extra : nullptr, wake >= 0 ? 1 : 0, kPollSliceMs, nullptr);
    }
}

int CHttpWebTool::ReceiveBody() {
    lastActivityMs_ = GetClock().NowMs();
    // Data paused while no reader was set is released first, with this call's sink already in
    // place.
    if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);  // may hand over the held data right here
    }
    // done() never holds, so the pump runs until the transfer finishes, a sink error occurs, a
    // stop arrives or timeoutMs_ passes in silence.
    if (sinkError_ == 0 && !finished_) Pump([] { return false; }, timeoutMs_);
    // A sink's own error outranks a stop, and both outrank a timeout or a transfer error.
    if (sinkError_ != 0) return sinkError_;
    if (stopped_) return WWW_FAIL_CANCELLED;
    if (!finished_) {
        log("------  no data from the camera in %d ms", static_cast<int>(timeoutMs_));
        Problem("timed out: no data from the camera in " + Ms(timeoutMs_));
        return WWW_FAIL_INCOMPLETE;
    }
    if (transferResult_ != CURLE_OK) {
        log("------  receiving the answer failed: %s", curl_easy_strerror(transferResult_));
        // The specific short-answer message comes first, so Problem drops the general one after
        // it.
        if (transferResult_ == CURLE_PARTIAL_FILE && announcedLength_ >= 0)
            Problem("the camera sent " + std::to_string(bodyBytes_) + " of the " + std::to_string(announcedLength_) +
                    " bytes it announced");
        Problem(std::string("receiving the answer failed: ") + curl_easy_strerror(transferResult_));
        return WWW_FAIL_INCOMPLETE;
    }
    // 0 means the whole answer arrived; each reader maps it to its own result.
    return 0;
}

int CHttpWebTool::GetHttpResponseString(std::string& answer) {
    if (easy_ == nullptr) return WWW_FAIL_CONNECT;
    answer.clear();
    sink_ = Sink::Text;
    // The answer grows straight in the caller's string. Clearing sink_ afterwards makes any later
    // data pause again.
    text_ = &answer;
    int rc = ReceiveBody();
    sink_ = Sink::None;
    // A text answer cut short is still handed on: the document reader refuses an
    // unfinished document. A stopped exchange is no answer at all.
    return rc == WWW_FAIL_BUFFER_TOO_SMALL || rc == WWW_FAIL_CANCELLED ? rc : WWW_SUCCESS;
}

int CHttpWebTool::GetHttpResponseScrambled(std::string& answer) {
    std::string received;
    int rc = GetHttpResponseString(received);
    // A checksum mismatch empties the answer while the result stays WWW_SUCCESS.
    answer = rc == WWW_SUCCESS ? UnscrambleAnswer(received) : std::string();
    return rc;
}

int CHttpWebTool::GetHttpResponseBytes2(uint8_t* buffer, uint32_t& size) {
    if (easy_ == nullptr) return WWW_FAIL_CONNECT;
    bytes_ = buffer;
    bytesCapacity_ = size;
    bytesSize_ = 0;
    size = 0;
    // The buffer is zero-terminated at once, so a read that fails before any data leaves an empty
    // string in it.
    if (bytesCapacity_ > 0) buffer[0] = 0;
    sink_ = Sink::Bytes;
    int rc = ReceiveBody();
    sink_ = Sink::None;
    // size reports what arrived, even when the read failed.
    size = bytesSize_;
    // A picture cut short is not a picture: report it instead of passing half a JPEG.
    return rc == 0 ? WWW_SUCCESS : rc;
}

int CHttpWebTool::DownloadToFile(const std::string& path, const std::atomic<int>* cancel,
                                 bool exclusive) {
    if (easy_ == nullptr) return WWW_FAIL_CONNECT;
    size_t slash = path.rfind('/');
    // Missing parent folders are created first; a path with no slash, or only a leading one, needs
    // none.
    if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash), 0755)) {
        const int err = errno;
        log("DownloadToFile: cannot create the folder of %s", path.c_str());
        Problem("cannot create the folder " + path.substr(0, slash) + ": " + std::strerror(err));
        return WWW_FAIL_FILE;
    }
    // exclusive refuses to overwrite an existing file; otherwise an existing file is truncated.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    fileFd_ = ::open(path.c_str(), flags, 0644);
    if (fileFd_ < 0) {
        lastOpenErrno_ = errno;
        log("DownloadToFile: cannot create %s: %s", path.c_str(), std::strerror(lastOpenErrno_));
        // An existing file is not reported as a problem; lastOpenErrno_ keeps the reason either
        // way.
        if (lastOpenErrno_ != EEXIST) Problem("cannot create " + path + ": " + std::strerror(lastOpenErrno_));
        return WWW_FAIL_FILE;
    }
    filePath_ = path;
    cancel_ = cancel;
    received_ = 0;
    lastPercent_ = -1;
    sink_ = Sink::File;
    int rc = ReceiveBody();
    sink_ = Sink::None;
    // A failed close can mean data never reached the file, so it turns success into
    // WWW_FAIL_INCOMPLETE.
    const int closeErrno = ::close(fileFd_) == 0 ? 0 : errno;
    fileFd_ = -1;
    if (rc == 0 && closeErrno != 0) {
        Problem("cannot write " + path + ": " + std::strerror(closeErrno));
        rc = WWW_FAIL_INCOMPLETE;
    }
    // Without a Content-Length nothing tells a whole file from one cut short.
    if (rc == 0 && (announcedLength_ < 0 || received_ != announcedLength_ || excess_)) {
        log("DownloadToFile: received %lld%s of %s bytes", static_cast<long long>(received_),
            excess_ ? " and more" : "", info_.contentLength.empty() ? "(no length)" : info_.contentLength.c_str());
        if (announcedLength_ < 0)
            Problem("the camera announced no length");
        else
            Problem("the camera sent " + std::to_string(received_) + (excess_ ? " and more" : "") + " of the " +
                    std::to_string(announcedLength_) + " bytes it announced");
        rc = WWW_FAIL_INCOMPLETE;
    }
    if (rc != 0) {
        ::unlink(path.c_str());
        return rc;
    }
    return WWW_SUCCESS;
}

}  // namespace solvikar
