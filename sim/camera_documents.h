#pragma once
// Writes the camera's answers: the finder line and the small XML documents. Values go in
// as they stand: the camera refuses names with markup characters when they are set, and
// the PC's reader takes raw text, so nothing is escaped.

#include <string>
#include <utility>
#include <vector>

#include "sim/file_store.h"

namespace solvikar {

using ElementList = std::vector<std::pair<std::string, std::string>>;

struct SimCloudAccount {
    std::string service;  // "Ustream", "Youtube", "Sensr", "Yoics"
    ElementList fields;   // in the camera's order
    std::string Field(const std::string& name) const;
    void SetField(const std::string& name, const std::string& value);
};

struct SimCloudAp {
    std::string ssid;
    std::string password;
    std::string cipher;  // "AES", "NONE", ...
    std::string active;  // "1" for the access point the camera is to use
};

struct SimCloudSettings {
    std::vector<SimCloudAccount> accounts;
    int apStatus = 0;
    std::vector<SimCloudAp> aps;

    // A Ustream and a YouTube account, both empty, Ustream chosen; no access points.
    static SimCloudSettings Defaults();
};

struct SimScanEntry {
    std::string ssid;
    int quality = 0;
    bool secured = false;
};

class CameraDocuments {
public:
    // The finder's identity line: 12 MAC characters followed by the name.
    static std::string FinderLine(const std::string& mac, const std::string& name);
    static std::string Login(const std::string& cameraId);
    static std::string ErrorCode(int code);
    // A one-element answer to a post that worked, e.g. <RemoteControl>OK</RemoteControl>.
    static std::string Done(const std::string& root);
    static std::string Status(const ElementList& elements);
    // Time is grouped: elements named Year, Month, Day, Hour, Minute go inside <Time>.
    static std::string Setting(const ElementList& elements);
    static std::string TotalFileNumber(size_t videos, size_t photos, bool changed);
    // Items numbered first..; `total` is the card's count of that kind.
    static std::string FileList(bool video, size_t total, const std::vector<SimFile>& items,
                                size_t firstNumber);
    static std::string ScanAP(const std::vector<SimScanEntry>& entries);
    static std::string CloudSetting(const SimCloudSettings& settings);
    static std::string GoCloudStatus(int value);
    static std::string APtoStationStatus(const std::string& status);

    // "Scanning", the whole answer of a camera still scanning.
    static constexpr const char* kScanning = "Scanning";
};

}  // namespace solvikar
