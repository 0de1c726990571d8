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

    static std::unique_ptr<CameraIdentity> getCameraMacAndId(const std::string& address,
                                                             uint32_t timeout);
    static int postLoginCamera(const std::string& address, const std::string& password, bool h264);
    static std::unique_ptr<ByteBlock> getJpeg(const std::string& address, uint32_t& size);
    static std::unique_ptr<ByteBlock> getByteByUrl(const std::string& url, uint32_t& size);
    static int postPcAudio(const uint8_t* data, uint32_t length);
    static int postRemoteControl(const std::string& action, const std::string& extra = {});
    static int postDismiss4in1(const std::string& address, const std::string& sessionValue,
                               const std::string& action);
    static int postCameraSetup(const std::string& body);
    static std::unique_ptr<CameraSetting> getCameraSetting(int* result = nullptr);
    static std::unique_ptr<CameraSetting> getCameraSettingView(int* result = nullptr);
    static std::unique_ptr<CameraStatus> getCameraStatus(bool full, int* result = nullptr);
    static std::unique_ptr<CameraStatus> getCameraStatus4in1(const std::string& address,
                                                             const std::string& sessionValue,
                                                             bool full,
                                                             int* result = nullptr);
    static std::unique_ptr<CloudSetting> getCloudmodeInfo(int* result = nullptr);
    static int postCloudmodeSetup(const std::string& body);
    static std::unique_ptr<ScanApList> getScanAP(int* result = nullptr);
    static std::unique_ptr<ScanApList> getQuadViewScanAP(bool rescan, int* result = nullptr);
    static std::unique_ptr<FileTotals> getTotalFileNumber(int* result = nullptr);
    static std::unique_ptr<FileList> getVideoList(const std::string& start, const std::string& end,
                                                  int* result = nullptr);
    static std::unique_ptr<FileList> getPhotoList(const std::string& start, const std::string& end,
                                                  int* result = nullptr);
    static std::unique_ptr<GoCloudStatus> getGoCloudStatus(int* result = nullptr);
    static int postAPtoStation(const std::string& body);
    // A failed exchange still gives a record: empty status, the result code as error.
    static std::unique_ptr<APtoStationStatus> getAPtoStationStatus();

    // A fresh answer-file path for one exchange of the operation whose file is `name`.
    static std::string AnswerFile(const std::string& name);
    // The RemoteControl body for an action and its optional further element.
    static std::string RemoteControlBody(const std::string& action, const std::string& extra);
    // The APtoStation body that asks the connected camera to fetch another camera.
    static std::string APtoStationBody(const std::string& passPhrase, const std::string& ssid);
};

}  // namespace solvikar
