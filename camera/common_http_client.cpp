/*
 * Builds and runs single HTTP exchanges with a camera. The constructor splits the URL into host
 * and path, and headers and query pairs collect until get, getByte, postXML or postByte runs
 * Exchange. Exchange walks a CHttpWebTool through create, send, end, header query and one body
 * reader, and stops at the first failure. Judge then writes the answer text to its file and maps
 * it to a result: a status other than 200/201 with OK/Created gives WWW_FAIL_BAD_RESPONSE, and
 * otherwise the ErrorCode check decides. The login variant does the same steps by hand and then
 * stores the session key and camera ID.
 */
#include "camera/common_http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "camera/camera_endpoints.h"
#include "camera/orvane_xml_parser.h"
#include "platform/file_io.h"
#include "platform/log.h"

namespace solvikar {

namespace {

constexpr std::string_view kReserved = "$&+,./:;=?@-_!*()'";

bool WriteAnswerFile(const std::string& fileName, const std::string& text) {
    // The file is owner-only, and O_TRUNC replaces any answer that an earlier exchange left in it.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        log("cannot open answer file %s: %s", fileName.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = WriteAll(fd, text.data(), text.size());
    // close is always reached, and either a failed write or a failed close counts as failure.
    return ::close(fd) == 0 && ok;
}

}  // namespace

CommonHttpClient::CommonHttpClient(std::string url, uint32_t timeout)
    : url_(std::move(url)), timeout_(timeout != 0 ? timeout : kDefaultHttpTimeoutMs) {
    https_ = url_.starts_with("https://");
    const std::string_view view(url_);
    const std::string_view rest = view.substr(std::min(view.size(), https_ ? sizeof "https://" - 1 : sizeof "http://" - 1));
    const size_t slash = rest.find('/');
    // Built from views rather than assigned from literals: GCC 12 warns falsely
    // (-Wrestrict) on a literal assigned to a string at -O3.
    host_ = std::string(rest.substr(0, slash));
    path_ = slash == std::string_view::npos ? std::string(1, '/') : std::string(rest.substr(slash));
}

void CommonHttpClient::AddHeader(const std::string& name, const std::string& value) {
    headers_.emplace_back(name, value);
}

void CommonHttpClient::AddParam(const std::string& name, const std::string& value, bool encode) {
    params_.emplace_back(name, encode ? UrlEncode(value, false) : value);
}

std::string CommonHttpClient::HeaderText() const {
    std::string text;
    for (const auto& [name, value] : headers_) text += name + ": " + value + "\r\n";
    return text.empty() ? std::string("Accept: */*\r\n") : text;
}

std::string CommonHttpClient::RequestPath() const {
    std::string path = path_;
    for (const auto& [name, value] : params_) {
        // The first pair opens the query and later pairs join with '&': path "/a" with x=1 and y=2
        // becomes "/a?x=1&y=2". A path that already holds '?' gets '&' from the start.
        path += path.find('?') != std::string::npos ? "&" : "?";
        path += name + "=" + value;
    }
    return path;
}

std::string CommonHttpClient::UrlEncode(const std::string& value, bool encodeReserved) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        // Only ASCII letters and digits always pass; the c < 0x80 test stops a locale-dependent
        // isalnum from letting high bytes through.
        bool keep = std::isalnum(c) != 0 && c < 0x80;
        // Reserved characters pass only when encodeReserved is false. Everything else, '%'
        // included, becomes %XX; a space, for example, becomes %20.
        if (!keep && c != '%' && kReserved.find(static_cast<char>(c)) != std::string_view::npos)
            keep = !encodeReserved;
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            // Every byte of a multi-byte character is encoded, so none is lost.
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

int CommonHttpClient::CheckErrorCode(const std::string& answer) {
    static const std::string kTag = "<ErrorCode>";
    size_t tag = answer.find(kTag);
    if (tag == std::string::npos) return WWW_SUCCESS;
    log("CheckErrorCode: %s", answer.c_str());
    size_t begin = tag + kTag.size();
    // The number runs to the next "</", so "<ErrorCode>-3</ErrorCode>" hands "-3" to ReadDecimal.
    // An opening tag with no later "</" counts as a bad response.
    size_t end = answer.find("</", begin);
    if (end == std::string::npos) return WWW_FAIL_BAD_RESPONSE;
    return ReadDecimal(std::string_view(answer).substr(begin, end - begin));
}

bool CommonHttpClient::StatusAccepted(const HttpResponseInfo& info) {
    // Code and reason must both match, so "200 Created" passes but a "200" with an empty reason
    // does not.
    return (info.statusCode == "200" || info.statusCode == "201") &&
           (info.statusText == "OK" || info.statusText == "Created");
}

int CommonHttpClient::Exchange(const char* method, const void* body, size_t length,
                               Reader reader, Answer& answer, uint8_t* bytes, uint32_t* size) {
    CHttpWebTool tool;
    int rc = tool.CreateRequest(kHttpAgent, method, host_, RequestPath(), HeaderText(),
                                timeout_, https_);
    if (rc == WWW_SUCCESS) rc = tool.SendRequest(body, length);
    if (rc == WWW_SUCCESS) rc = tool.EndRequest();
    if (rc == WWW_SUCCESS) rc = tool.QueryResponseInfo(answer.info);
    if (rc != WWW_SUCCESS) return rc;
    // The reader is chosen only after the headers are in. Bytes fills the caller's buffer and
    // size; the other readers fill answer.text.
    switch (reader) {
        case Reader::Text: return tool.GetHttpResponseString(answer.text);
        case Reader::Scrambled: return tool.GetHttpResponseScrambled(answer.text);
        case Reader::Bytes: return tool.GetHttpResponseBytes2(bytes, *size);
    }
    return WWW_FAIL_BAD_ARGUMENT;
}

int CommonHttpClient::Judge(const char* op, const std::string& fileName, const Answer& answer) {
    // The file is written before the status is checked, so a rejected answer is on disk too. A
    // failure to write it outranks any status.
    if (!WriteAnswerFile(fileName, answer.text)) return WWW_FAIL_FILE;
    if (!StatusAccepted(answer.info)) {
        log("%s, %s %s", op, answer.info.statusCode.c_str(), answer.info.statusText.c_str());
        return WWW_FAIL_BAD_RESPONSE;
    }
    return CheckErrorCode(answer.text);
}

int CommonHttpClient::get(const std::string& fileName, bool scrambled) {
    Answer answer;
    int rc = Exchange("GET", nullptr, 0, scrambled ? Reader::Scrambled : Reader::Text, answer);
    return rc != WWW_SUCCESS ? rc : Judge("get", fileName, answer);
}

int CommonHttpClient::getByte(uint8_t* buffer, uint32_t& size) {
    Answer answer;
    int rc = Exchange("GET", nullptr, 0, Reader::Bytes, answer, buffer, &size);
    if (rc != WWW_SUCCESS) {
        log("GetHttpResponseBytes2 NG : %d", rc);
        if (rc == WWW_FAIL_BUFFER_TOO_SMALL) log("GetHttpResponseBytes2 NG, WWW_FAIL_BUFFER_TOO_SMALL");
        return rc;
    }
    if (!StatusAccepted(answer.info)) {
        log("getByte, %s %s", answer.info.statusCode.c_str(), answer.info.statusText.c_str());
        return WWW_FAIL_BAD_RESPONSE;
    }
    // With an empty text this always yields WWW_SUCCESS; the bytes themselves are never searched
    // for an ErrorCode.
    return CheckErrorCode(std::string());
}

namespace {

// The document with the values of its pass phrases, tokens and keys as "********", for
// the log.
std::string MaskSecrets(const std::string& xml) {
    std::string out;
    size_t pos = 0;
    // Copies the text up to and including each tag. After an opening tag whose name contains
    // PASSWORD, TOKEN or KEY in any case, it writes "********" and jumps to that tag's closing
    // tag, which the next round copies: "<Password>abc</Password>" becomes
    // "<Password>********</Password>".
    while (pos < xml.size()) {
        const size_t open = xml.find('<', pos);
        const size_t close = open == std::string::npos ? open : xml.find('>', open);
        // When no '<' is left, or a '<' has no '>', the walk ends and the rest is appended below.
        if (close == std::string::npos) break;
        out.append(xml, pos, close + 1 - pos);
        pos = close + 1;
        std::string name = xml.substr(open + 1, close - open - 1);
        if (name.empty() || name[0] == '/') continue;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("PASSWORD") == std::string::npos && upper.find("TOKEN") == std::string::npos &&
            upper.find("KEY") == std::string::npos)
            continue;
        const size_t end = xml.find("</" + name + ">", pos);
        // With no matching closing tag, the walk simply goes on from after the opening tag.
        if (end == std::string::npos) continue;
        out += "********";
        pos = end;
    }
    out.append(xml, std::min(pos, xml.size()), std::string::npos);
    return out;
}

}  // namespace

int CommonHttpClient::postXML(const std::string& fileName, const std::string& xml, bool scrambled) {
    log("postXML, header: %s", HeaderText().c_str());
    std::string body = xml;
    // Only a scrambled request has its document logged, and then in masked form.
    if (scrambled) {
        log("postXML, strXML: %s", MaskSecrets(xml).c_str());
        // The camera receives the scrambled form, but the answer is still read as plain text
        // (Reader::Text).
        body = ScrambleRequest(xml);
    }
    Answer answer;
    int rc = Exchange("POST", body.data(), body.size(), Reader::Text, answer);
    return rc != WWW_SUCCESS ? rc : Judge("postXML", fileName, answer);
}

int CommonHttpClient::postByte(const std::string& fileName, const uint8_t* data, uint32_t length) {
    log("postByte, header: %s", HeaderText().c_str());
    Answer answer;
    int rc = Exchange("POST", data, length, Reader::Text, answer);
    return rc != WWW_SUCCESS ? rc : Judge("postByte", fileName, answer);
}

OrvaneHttpClient::OrvaneHttpClient(std::string url, uint32_t timeout)
    : CommonHttpClient(std::move(url), timeout) {}

void OrvaneHttpClient::AddSessionCookie(const std::string& key) { AddHeader("Cookie", "Session=" + key); }

int OrvaneHttpClient::postForLogin(const std::string& fileName, const std::string& body,
                                   LoginAnswer* loginAnswer) {
    log("req, ServerName:%s, Uri:%s, Header:%s, TimeOut:%d", host().c_str(), RequestPath().c_str(),
        HeaderText().c_str(), static_cast<int>(timeout()));
    Answer answer;
    int rc = Exchange("POST", body.data(), body.size(), Reader::Text, answer);
    if (rc != WWW_SUCCESS) return rc;
    // The order matches Judge: answer file first, then status, then ErrorCode. The session state
    // changes only after all three pass.
    if (!WriteAnswerFile(fileName, answer.text)) return WWW_FAIL_FILE;
    log("postForLogin, status: %s %s", answer.info.statusCode.c_str(), answer.info.statusText.c_str());
    log("postForLogin, response: %s", answer.text.c_str());
    if (!StatusAccepted(answer.info)) {
        log("postForLogin, %s %s", answer.info.statusCode.c_str(), answer.info.statusText.c_str());
        return WWW_FAIL_BAD_RESPONSE;
    }
    rc = CheckErrorCode(answer.text);
    if (rc != WWW_SUCCESS) return rc;
    const std::string& cookie = answer.info.setCookie;
    // The key is everything after "Session=" up to a line break or the end of the header value.
    // Without such a cookie, the stored session key is left as it was.
    if (size_t at = cookie.find("Session="); at != std::string::npos) {
        size_t begin = at + std::strlen("Session=");
        size_t end = cookie.find("\r\n", begin);
        const std::string key = cookie.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        SetLoginSessionKey(key);
        if (loginAnswer != nullptr) loginAnswer->sessionKey = key;
    }
    // This is reset on every successful login, whether or not the answer carries a camera ID.
    SetOldJpegOnlyFirmware(false);
    // The ID is cut from the raw text between the first <CameraID> and the following </CameraID>.
    // If either is missing, the stored ID is left alone.
    if (size_t at = answer.text.find("<CameraID>"); at != std::string::npos) {
        size_t begin = at + std::strlen("<CameraID>");
        if (size_t end = answer.text.find("</CameraID>", begin); end != std::string::npos) {
            const std::string id = answer.text.substr(begin, end - begin);
            SetCameraIdValue(id);
            if (loginAnswer != nullptr) loginAnswer->cameraId = id;
        }
    }
    return WWW_SUCCESS;
}

}  // namespace solvikar
