#pragma once
// Records filled from the camera's answers. Texts are kept exactly as the camera sent
// them; the users of a record interpret "1", "0" and the numbers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace solvikar {

// Base of every record the document reader returns.
struct CameraRecord {
    virtual ~CameraRecord() = default;
};

// One camera: the identity from the finder plus what the connection workflow adds.
struct CameraIdentity : CameraRecord {
    std::string ip;
    std::string cameraId;
    std::string name;
    std::string mac;
    std::string password;
    bool h264 = false;
    bool bInverter = false;
    bool alive = false;
};

struct CameraSetting : CameraRecord {
    std::string Year, Month, Day, Hour, Minute;
    std::string Sound;
    std::string TVSystem;
    std::string VIDEO_MODE;
    std::string PHOTO_MODE;
};

struct CameraStatus : CameraRecord {
    std::string ErrorCode;
    std::string RSSI;
    std::string Battery;
    std::string OpticalZoom;
    std::string OpticalZoomMax;
    std::string DigitalZoom;
    std::string DigitalZoomMax;
    std::string LED;
    std::string Space;
    std::string Recording;
    std::string DirectMode;
    std::string SD;
    std::string FormatStatus;
    std::string StreamType;
    std::string RemainingTime;
    std::string RecordingTime;
    std::string PhotoResolution;
    std::string VideoResolution;
    std::string Audio;
    std::string Inverter;
    std::string Loop;
    std::string Adaptor;
    std::string PhotoTimeLapse;
    std::string DZoomEnable;
};

struct FileTotals : CameraRecord {
    int32_t TotalVideo = 0;
    int32_t TotalPhoto = 0;
    bool FileChanged = false;
};

// One video or photo of a list. Length stays empty for photos.
struct FileListEntry : CameraRecord {
    std::string Name;
    std::string Length;
    std::string Size;
    std::string Resolution;
    std::string Thumbnail;
    std::string URI;
    std::string Time;  // "2012/05/01 12:30:45" after the reader's conversion
};

struct FileList : CameraRecord {
    int32_t total = 0;
    std::vector<FileListEntry> entries;
};

struct ScanApEntry : CameraRecord {
    std::string SSID;
    int32_t RSSI = 0;
    std::string CIPHER;
    std::string MODE;
    bool scanning = false;  // placeholder of a camera that is still scanning
};

struct ScanApList : CameraRecord {
    std::vector<ScanApEntry> entries;
};

struct CloudAccount : CameraRecord {
    std::string USERNAME;
    std::string PASSWORD;
    std::string ACCESS_TOKEN;
    std::string MAC_KEY;
    std::string CREATED_AT;
    std::string name;  // CHANNEL_NAME or CAMERA_NAME, the later one wins
    std::string CHANNEL_ID;
    std::string FTP_URL;
    std::string FTP_USERNAME;
    std::string FTP_PASSWORD;
    std::string ACTIVE;
    std::string NEW;
    std::string STATUS;
    std::string EMAIL;
    std::string TIME_ZONE;
};

struct CloudAP : CameraRecord {
    std::string SSID;
    std::string PASSWORD;
    std::string CIPHER;
    std::string CloudACTIVE;
    int32_t reserved = 0;  // not set by the reader
};

struct CloudSetting : CameraRecord {
    int32_t accountCount = 0;
    std::vector<CloudAccount> accounts;  // Youtube, Ustream, Sensr, Yoics in document order
    int32_t apCount = 0;
    int32_t STATUS = 0;
    std::vector<CloudAP> aps;
};

struct GoCloudStatus : CameraRecord {
    int32_t value = 0;
};

struct APtoStationStatus : CameraRecord {
    std::string status;
    int32_t error = 0;
};

}  // namespace solvikar
