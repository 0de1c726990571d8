/*
 * Turns each camera CGI request into one call. The call builds a client for a URL taken from a
 * CameraSession's endpoints or from a "###" template, and attaches the session cookie. It runs the
 * exchange into a per-call answer file, parses that file into a typed record when the operation
 * returns one, and unlinks the file. Discovery and login retry up to three times, and getJpeg
 * tries up to three times. Record getters return null on failure and report the code through an
 * optional out pointer.
 */
#include "camera/camera_service.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "camera/camera_endpoints.h"
#include "camera/common_http_client.h"
#include "camera/orvane_xml_parser.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace solvikar {

namespace {

// Atomic, so calls on different threads never draw the same serial.
std::atomic<uint64_t> g_answerSerial{0};

// Record operations: one `get`, then the document of the answer file. `resultOut` gets
// the operation's result (an unreadable document counts as WWW_FAIL_BAD_RESPONSE),
// `exchangeOut` the exchange's own.
template <class T>
std::unique_ptr<T> GetRecord(OrvaneHttpClient& client, const char* fileName, int docType,
                             bool scrambled, const char* failureLine, int* resultOut,
                             int* exchangeOut = nullptr) {
    const std::string file = CameraService::AnswerFile(fileName);
    // `scrambled` is passed through to the client unchanged.
    int result = client.get(file, scrambled);
    if (exchangeOut != nullptr) *exchangeOut = result;
    std::unique_ptr<T> record;
    if (result != WWW_SUCCESS) {
        // failureLine is a printf format that takes the one int result.
        log(failureLine, result);
    } else {
        std::unique_ptr<CameraRecord> parsed = OrvaneXMLParser(file, docType).Parse();
        // When the parsed record is not of type T, `parsed` destroys it on leaving scope.
        // resultOut then gets WWW_FAIL_BAD_RESPONSE, while exchangeOut keeps the exchange's own
        // code.
        if (auto* typed = dynamic_cast<T*>(parsed.get())) {
            // Released before the typed pointer is adopted, so the object never has two owners.
            parsed.release();
            record.reset(typed);
        } else {
            result = WWW_FAIL_BAD_RESPONSE;
        }
    }
    ::unlink(file.c_str());
    // Written on every path, including a successful exchange with an unreadable document.
    if (resultOut != nullptr) *resultOut = result;
    return record;
}

// A client for one of the session's URLs, carrying its cookie.
OrvaneHttpClient SessionClient(const CameraSession& session, const std::string& url, uint32_t timeout = 0) {
    OrvaneHttpClient client(url, timeout);
    client.AddSessionCookie(session.key);
    return client;
}

int PostXml(OrvaneHttpClient& client, const char* fileName, const std::string& body,
            bool scrambled = false) {
    const std::string file = CameraService::AnswerFile(fileName);
    int result = client.postXML(file, body, scrambled);
    ::unlink(file.c_str());
    return result;
}

}  // namespace

// Example: "loginCamera.xml" becomes "<RuntimeFolder>/loginCamera-<pid>-<serial>.xml". The last
// dot splits the name, and a name without a dot gets no extension. The serial is incremented
// before use, so the first call gets 1.
std::string CameraService::AnswerFile(const std::string& name) {
    // Two exchanges of the same operation on two threads must not share a file.
    std::string stem = name;
    std::string ext;
    if (size_t dot = name.rfind('.'); dot != std::string::npos) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    return RuntimeFolder() + "/" + stem + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++g_answerSerial) + ext;
}

std::string CameraService::RemoteControlBody(const std::string& action, const std::string& extra) {
    // Example: action "PHOTO" with empty extra gives
    // "<RemoteControl><Action>PHOTO</Action></RemoteControl>". `extra` is placed after Action,
    // inside the root element.
    return "<RemoteControl><Action>" + action + "</Action>" + extra + "</RemoteControl>";
}

std::string CameraService::APtoStationBody(const std::string& passPhrase, const std::string& ssid) {
    // Both values are inserted as given, password first and then SSID.
    return "<APtoStation><Password>" + passPhrase + "</Password><SSID>" + ssid +
           "</SSID></APtoStation>";
}

std::unique_ptr<CameraIdentity> CameraService::getCameraMacAndId(const std::string& address,
                                                                 uint32_t timeout) {
    const std::string url = std::string(kScheme) + address + kFinderPath;
    std::string file;
    int result = 0;
    // Success or a negative result ends the loop; only positive failure codes are retried, each
    // with a new answer file.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        log("getCameraMacAndId trial %d", attempt);
        file = AnswerFile("getCameraMacAndId.xml");
        {
            OrvaneHttpClient client(url, timeout);
            result = client.get(file);
        }
        log("getCameraMacAndId result:%d", result);
        if (result == WWW_SUCCESS || result < 0) break;
        ::unlink(file.c_str());
    }
    // A negative result left the loop without unlinking, so the last file is removed here.
    if (result != WWW_SUCCESS) {
        log("CameraService::getCameraMacAndId failed, result:%d", result);
        ::unlink(file.c_str());
        return nullptr;
    }
    // Only the first line of the answer is read, and it is parsed together with the address that
    // was asked.
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::string line;
    std::getline(in, line);
    in.close();
    ::unlink(file.c_str());
    return ParseIdentityLine(line, address);
}

int CameraService::postLoginCamera(const std::string& address, const std::string& password,
                                   bool h264, LoginAnswer* answer) {
    const std::string url =
        std::string(kScheme) + address + kLoginPath + (h264 ? kH264StreamQuery : kJpegStreamQuery);
    int result = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        log("postLoginCamera trial %d", attempt);
        const std::string file = AnswerFile("loginCamera.xml");
        {
            OrvaneHttpClient client(url, kDefaultHttpTimeoutMs);
            // The password goes as the form field "password=" followed by the text; `answer` is
            // filled by the client.
            result = client.postForLogin(file, "password=" + password, answer);
        }
        // Logs the shared SessionState as it stands after this attempt.
        SessionState s = Session();
        log("postLoginCamera result:%d, sessionKey >> %s", result, s.loginSessionKey.c_str());
        log("is Old Jpeg Only FW ? >> %s", s.oldJpegOnlyFirmware ? "TRUE" : "FALSE");
        log("camera ID >> %s", s.cameraId.c_str());
        ::unlink(file.c_str());
        // The answer file is already gone when the loop ends, whatever the result.
        if (result == WWW_SUCCESS || result < 0) break;
    }
    return result;
}

std::unique_ptr<ByteBlock> CameraService::getJpeg(const std::string& address, uint32_t& size) {
    auto block = std::make_unique<ByteBlock>(kJpegBlockSize, 0);
    const std::string url = std::string(kScheme) + address + kStillPath;
    int result = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        OrvaneHttpClient client(url, kJpegTimeoutMs);
        // Reset to the buffer's full capacity before each attempt, because getByte takes the size
        // by reference.
        size = kJpegBlockSize;
        result = client.getByte(block->data(), size);
        if (result == WWW_SUCCESS) {
            // Shrinks the buffer to the byte count getByte reported.
            block->resize(size);
            return block;
        }
    }
    log("getJpeg->getByte result NG: %d", result);
    // After three failures the caller gets null and a size of 0.
    size = 0;
    return nullptr;
}

std::unique_ptr<ByteBlock> CameraService::getByteByUrl(const std::string& url, uint32_t& size) {
    // A single attempt with no retry, unlike getJpeg.
    auto block = std::make_unique<ByteBlock>(kFileBlockSize, 0);
    OrvaneHttpClient client(url, kDefaultHttpTimeoutMs);
    size = kFileBlockSize;
    if (client.getByte(block->data(), size) != WWW_SUCCESS) {
        size = 0;
        return nullptr;
    }
    block->resize(size);
    return block;
}

int CameraService::postPcAudio(const CameraSession& session, const uint8_t* data, uint32_t length) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().mobileAudioUrl);
    const std::string file = AnswerFile("postPcAudio.xml");
    int result = client.postByte(file, data, length);
    ::unlink(file.c_str());
    return result;
}

int CameraService::postRemoteControl(const CameraSession& session, const std::string& action,
                                     const std::string& extra) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().remoteControlUrl);
    return PostXml(client, "postRemoteControl.xml", RemoteControlBody(action, extra));
}

int CameraService::postDismiss4in1(const std::string& address, const std::string& sessionValue,
                                   const std::string& action) {
    // Works from a raw address and session value through the "###" template, not from a
    // CameraSession, and uses the client's one-argument constructor.
    OrvaneHttpClient client(FillTemplate(kRemoteControlTemplate, address));
    client.AddSessionCookie(sessionValue);
    return PostXml(client, "postDismiss4in1.xml", RemoteControlBody(action, {}));
}

int CameraService::postCameraSetup(const CameraSession& session, const std::string& body) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().cameraSetupUrl);
    return PostXml(client, "postCameraSetup.xml", body);
}

std::unique_ptr<CameraSetting> CameraService::getCameraSetting(const CameraSession& session, int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().cameraSettingUrl);
    // Null when the exchange fails or the answer is not a CameraSetting; `result` may be null.
    return GetRecord<CameraSetting>(client, "getCameraSetting.xml", kDocCameraSetting, false,
                                    "CameraService::getCameraSetting failed, result:%d", result);
}

std::unique_ptr<CameraSetting> CameraService::getCameraSettingView(const CameraSession& session,
                                                                   int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().cameraSettingViewUrl);
    // Same document type as the full setting; only the query asks for fewer fields.
    return GetRecord<CameraSetting>(client, "getCameraSettingView.xml", kDocCameraSetting, false,
                                    "CameraService::getCameraSetting failed, result:%d", result);
}

std::unique_ptr<CameraStatus> CameraService::getCameraStatus(const CameraSession& session, bool full,
                                                             int* result) {
    const CameraEndpoints e = session.Endpoints();
    // Full status asks for everything; short status names four fields. Both use kStatusTimeoutMs.
    OrvaneHttpClient client = SessionClient(session, full ? e.statusUrl : e.shortStatusUrl, kStatusTimeoutMs);
    return GetRecord<CameraStatus>(client, "getCameraStatus.xml", kDocCameraStatus, false,
                                   "CameraService::getCameraStatus failed, result:%d", result);
}

std::unique_ptr<CameraStatus> CameraService::getCameraStatus4in1(const std::string& address,
                                                                 const std::string& sessionValue,
                                                                 bool full, int* result) {
    // The short template here asks only for FormatStatus, fewer fields than the session's short
    // URL.
    OrvaneHttpClient client(FillTemplate(full ? kStatusTemplate : kShortStatusTemplate, address),
                            kStatusTimeoutMs);
    client.AddSessionCookie(sessionValue);
    return GetRecord<CameraStatus>(client, "getCameraStatus4in1.xml", kDocCameraStatus, false,
                                   "CameraService::getCameraStatus4in1 failed, result:%d", result);
}

std::unique_ptr<CloudSetting> CameraService::getCloudmodeInfo(const CameraSession& session, int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().cloudmodeInfoUrl);
    // The cloud info is fetched with scrambled set to true, as is the setup post below.
    return GetRecord<CloudSetting>(client, "getCloudmodeInfo.xml", kDocCloudSetting, true,
                                   "CameraService::getCloudmodeInfo failed, result:%d", result);
}

int CameraService::postCloudmodeSetup(const CameraSession& session, const std::string& body) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().cloudmodeSetupUrl);
    return PostXml(client, "postCloudmodeSetup.xml", body, true);
}

std::unique_ptr<ScanApList> CameraService::getScanAP(const CameraSession& session, int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().scanApUrl);
    return GetRecord<ScanApList>(client, "getScanAP.xml", kDocScanAP, false,
                                 "CameraService::getScanAP failed, result:%d", result);
}

std::unique_ptr<ScanApList> CameraService::getQuadViewScanAP(const CameraSession& session, bool rescan,
                                                             int* result) {
    OrvaneHttpClient client =
        SessionClient(session, session.Endpoints().quadScanApUrl + (rescan ? kRescanQuery : ""));
    return GetRecord<ScanApList>(client, "getQuadViewScanAP.xml", kDocScanAP, false,
                                 "CameraService::getQuadViewScanAP failed, result:%d", result);
}

std::unique_ptr<FileTotals> CameraService::getTotalFileNumber(const CameraSession& session, int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().totalFileNumberUrl);
    return GetRecord<FileTotals>(client, "getTotalFileNumber.xml", kDocFileTotals, false,
                                 "CameraService::getTotalFileNumber failed, result:%d", result);
}

std::unique_ptr<FileList> CameraService::getVideoList(const CameraSession& session, const std::string& start,
                                                      const std::string& end, int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().videoListUrl);
    // The range is sent as the "start" and "end" parameters.
    client.AddParam("start", start, false);
    client.AddParam("end", end, false);
    return GetRecord<FileList>(client, "getVideoList.xml", kDocVideoList, false,
                               "CameraService::getVideoList failed, result:%d", result);
}

std::unique_ptr<FileList> CameraService::getPhotoList(const CameraSession& session, const std::string& start,
                                                      const std::string& end, int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().photoListUrl);
    client.AddParam("start", start, false);
    client.AddParam("end", end, false);
    return GetRecord<FileList>(client, "getPhotoList.xml", kDocPhotoList, false,
                               "CameraService::getPhotoList failed, result:%d", result);
}

std::unique_ptr<GoCloudStatus> CameraService::getGoCloudStatus(const CameraSession& session, int* result) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().goCloudStatusUrl);
    return GetRecord<GoCloudStatus>(client, "getGoCloudStatus.xml", kDocGoCloudStatus, false,
                                    "CameraService::getGoCloudStatus failed, result:%d", result);
}

int CameraService::postAPtoStation(const CameraSession& session, const std::string& body) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().apToStationUrl);
    return PostXml(client, "postAPtoStation.xml", body);
}

std::unique_ptr<APtoStationStatus> CameraService::getAPtoStationStatus(const CameraSession& session) {
    OrvaneHttpClient client = SessionClient(session, session.Endpoints().apToStationStatusUrl);
    int exchange = 0;
    // Only the exchange's own code is kept; the parse result is not asked for.
    auto record = GetRecord<APtoStationStatus>(client, "getAPtoStationStatus.xml", kDocAPtoStationStatus,
                                               false, "CameraService::getAPtoStationStatus failed, result:%d",
                                               nullptr, &exchange);
    // A successful exchange with an unreadable document still returns null; only a failed exchange
    // yields a record carrying its code.
    if (exchange != WWW_SUCCESS) {
        // The caller always learns how the exchange ended.
        record = std::make_unique<APtoStationStatus>();
        record->error = exchange;
    }
    return record;
}

}  // namespace solvikar
