#pragma once
// One operation per camera endpoint. Every operation stands alone, may run on any thread,
// and returns either a result code (WWW_SUCCESS, a transport failure, or the camera's own
// negative error number) or a record that is null when the exchange or the document
// failed (record operations also hand out the result code when asked: the transport's
// or the camera's code, or WWW_FAIL_BAD_RESPONSE for an answer that holds no document).
// Each exchange keeps its answer in its own file in the private runtime folder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_endpoints.h"
#include "camera/common_http_client.h"
#include "camera/records.h"

namespace solvikar {

// Byte answers: the data in `data`, sized to what arrived.
using ByteBlock = std::vector<uint8_t>;

inline constexpr uint32_t kJpegBlockSize = 3000000;
inline constexpr uint32_t kFileBlockSize = 5000000;
inline constexpr uint32_t kStatusTimeoutMs = 1000;
inline constexpr uint32_t kJpegTimeoutMs = 1000;

class CameraService {
public:
    virtual ~CameraService() = default;

    // Operations that reach a camera by its address alone.
    static std::unique_ptr<CameraIdentity> getCameraMacAndId(const std::string& address,
                                                             uint32_t timeout);
    // On success the session value and camera ID are in the session state and, when
    // given, in `answer`.
    static int postLoginCamera(const std::string& address, const std::string& password, bool h264,
                               LoginAnswer* answer = nullptr);
    static std::unique_ptr<ByteBlock> getJpeg(const std::string& address, uint32_t& size);
    static std::unique_ptr<ByteBlock> getByteByUrl(const std::string& url, uint32_t& size);
    static int postDismiss4in1(const std::string& address, const std::string& sessionValue,
                               const std::string& action);
    static std::unique_ptr<CameraStatus> getCameraStatus4in1(const std::string& address,
                                                             const std::string& sessionValue,
                                                             bool full,
                                                             int* result = nullptr);

    // Session operations: each acts on the camera session it is given.
    static int postPcAudio(const CameraSession& session, const uint8_t* data, uint32_t length);
    static int postRemoteControl(const CameraSession& session, const std::string& action,
                                 const std::string& extra = {});
    static int postCameraSetup(const CameraSession& session, const std::string& body);
    static std::unique_ptr<CameraSetting> getCameraSetting(const CameraSession& session,
                                                           int* result = nullptr);
    static std::unique_ptr<CameraSetting> getCameraSettingView(const CameraSession& session,
                                                               int* result = nullptr);
    static std::unique_ptr<CameraStatus> getCameraStatus(const CameraSession& session, bool full,
                                                         int* result = nullptr);
    static std::unique_ptr<CloudSetting> getCloudmodeInfo(const CameraSession& session,
                                                          int* result = nullptr);
    static int postCloudmodeSetup(const CameraSession& session, const std::string& body);
    static std::unique_ptr<ScanApList> getScanAP(const CameraSession& session, int* result = nullptr);
    static std::unique_ptr<ScanApList> getQuadViewScanAP(const CameraSession& session, bool rescan,
                                                         int* result = nullptr);
    static std::unique_ptr<FileTotals> getTotalFileNumber(const CameraSession& session,
                                                          int* result = nullptr);
    static std::unique_ptr<FileList> getVideoList(const CameraSession& session, const std::string& start,
                                                  const std::string& end, int* result = nullptr);
    static std::unique_ptr<FileList> getPhotoList(const CameraSession& session, const std::string& start,
                                                  const std::string& end, int* result = nullptr);
    static std::unique_ptr<GoCloudStatus> getGoCloudStatus(const CameraSession& session,
                                                           int* result = nullptr);
    static int postAPtoStation(const CameraSession& session, const std::string& body);
    // A failed exchange still gives a record: empty status, the result code as error.
    static std::unique_ptr<APtoStationStatus> getAPtoStationStatus(const CameraSession& session);

    // A fresh answer-file path for one exchange of the operation whose file is `name`.
    static std::string AnswerFile(const std::string& name);
    // The RemoteControl body for an action and its optional further element.
    static std::string RemoteControlBody(const std::string& action, const std::string& extra);
    // The APtoStation body that asks the connected camera to fetch another camera.
    static std::string APtoStationBody(const std::string& passPhrase, const std::string& ssid);
};

}  // namespace solvikar
