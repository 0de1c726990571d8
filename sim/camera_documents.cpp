/*
 * Builds the simulated camera's reply texts by plain string concatenation. Element wraps a value
 * between an opening and a closing tag and appends it; each document writer nests such elements,
 * often filling an inner string first and then wrapping it whole as one element's value.
 * SimCloudAccount keeps its fields as an ordered name-value list, which CloudSetting writes in
 * that order under an element named after the service.
 */
#include "sim/camera_documents.h"

#include <cstdio>

namespace solvikar {

namespace {

// Appends to out rather than returning, and the value may itself be a run of elements, which is
// how nesting is built.
void Element(std::string& out, const std::string& name, const std::string& value) {
    out += "<" + name + ">" + value + "</" + name + ">";
}

std::string LengthText(uint32_t seconds) {
    char text[16];
    // Hours, minutes and seconds, each at least two digits: 3725 seconds gives 01:02:05. Hours do
    // not wrap, so 360000 gives 100:00:00; even the largest hour count, 1193046, fits the 16-byte
    // buffer.
    snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

}  // namespace

// Linear search returning the first match, or an empty string when the name is absent, so a
// missing field reads like an empty one.
std::string SimCloudAccount::Field(const std::string& name) const {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return {};
}

// Overwrites the first field of that name in place, keeping its position; an unknown name is
// appended at the end.
void SimCloudAccount::SetField(const std::string& name, const std::string& value) {
    for (auto& [key, old] : fields) {
        if (key == name) {
            old = value;
            return;
        }
    }
    fields.emplace_back(name, value);
}

SimCloudSettings SimCloudSettings::Defaults() {
    SimCloudSettings s;
    SimCloudAccount ustream;
    ustream.service = "Ustream";
    // Every Ustream field is created empty in a fixed order first, so the SetField calls below
    // only overwrite and never append.
    for (const char* name : {"NEW", "EMAIL", "STATUS", "USERNAME", "PASSWORD", "ACCESS_TOKEN", "MAC_KEY",
                             "CREATED_AT", "CHANNEL_ID", "CHANNEL_NAME", "ACTIVE"})
        ustream.fields.emplace_back(name, "");
    ustream.SetField("NEW", "0");
    ustream.SetField("STATUS", "0");
    ustream.SetField("ACTIVE", "1");
    SimCloudAccount youtube;
    youtube.service = "Youtube";
    // ACTIVE "1" on Ustream and "0" on YouTube is what marks Ustream as the chosen service.
    youtube.fields = {{"STATUS", "0"}, {"USERNAME", ""}, {"PASSWORD", ""}, {"ACTIVE", "0"}};
    s.accounts = {ustream, youtube};
    return s;
}

std::string CameraDocuments::FinderLine(const std::string& mac, const std::string& name) {
    // No separator between MAC and name; the line ends with CR LF.
    return mac + name + "\r\n";
}

std::string CameraDocuments::Login(const std::string& cameraId) {
    std::string out = "<CameraLogin>";
    Element(out, "CameraID", cameraId);
    return out + "</CameraLogin>";
}

std::string CameraDocuments::ErrorCode(int code) {
    return "<ErrorCode>" + std::to_string(code) + "</ErrorCode>";
}

std::string CameraDocuments::Done(const std::string& root) { return "<" + root + ">OK</" + root + ">"; }

std::string CameraDocuments::Status(const ElementList& elements) {
    std::string out = "<CameraStatus>";
    for (const auto& [name, value] : elements) Element(out, name, value);
    return out + "</CameraStatus>";
}

std::string CameraDocuments::Setting(const ElementList& elements) {
    std::string out = "<CameraSetting>";
    bool inTime = false;
    for (const auto& [name, value] : elements) {
        // Consecutive time elements share one <Time> wrapper, opened on entering such a run and
        // closed on leaving it. Example: Sound, Year, Month, Hour, TV gives Sound, then <Time>
        // around Year, Month and Hour, then TV; two separate runs would give two <Time> groups.
        bool timePart = name == "Year" || name == "Month" || name == "Day" || name == "Hour" || name == "Minute";
        if (timePart && !inTime) out += "<Time>";
        if (!timePart && inTime) out += "</Time>";
        inTime = timePart;
        Element(out, name, value);
    }
    // Closes a run that reaches the end of the list.
    if (inTime) out += "</Time>";
    return out + "</CameraSetting>";
}

std::string CameraDocuments::TotalFileNumber(size_t videos, size_t photos, bool changed) {
    std::string out = "<TotalFileNumber>";
    Element(out, "TotalVideo", std::to_string(videos));
    Element(out, "TotalPhoto", std::to_string(photos));
    Element(out, "FileChanged", changed ? "1" : "0");
    return out + "</TotalFileNumber>";
}

std::string CameraDocuments::FileList(bool video, size_t total, const std::vector<SimFile>& items,
                                      size_t firstNumber) {
    const char* root = video ? "VideoList" : "PhotoList";
    std::string out = std::string("<") + root + ">";
    Element(out, video ? "TotalVideo" : "TotalPhoto", std::to_string(total));
    // Items are numbered from firstNumber upward, so a page starting at 21 writes elements 21, 22
    // and so on; total is written on its own and need not match the item count.
    size_t number = firstNumber;
    for (const auto& f : items) {
        std::string item;
        Element(item, "Name", f.name);
        // Only video items carry a Length.
        if (video) Element(item, "Length", LengthText(f.lengthSeconds));
        Element(item, "Size", std::to_string(f.size));
        Element(item, "Resolution", f.resolution);
        Element(item, "Thumbnail", f.thumbnail);
        Element(item, "URI", f.uri);
        Element(item, "Time", f.time);
        // The camera names its list items by their number.
        Element(out, std::to_string(number++), item);
    }
    return out + "</" + root + ">";
}

std::string CameraDocuments::ScanAP(const std::vector<SimScanEntry>& entries) {
    std::string out = "<ScanAP>";
    for (const auto& e : entries) {
        std::string ap;
        Element(ap, "SSID", e.ssid);
        Element(ap, "RSSI", std::to_string(e.quality));
        // A secured network always goes out as AES with WPA2PSK, an open one as NONE with OPEN;
        // quality is written as RSSI.
        Element(ap, "CIPHER", e.secured ? "AES" : "NONE");
        Element(ap, "MODE", e.secured ? "WPA2PSK" : "OPEN");
        Element(out, "AP", ap);
    }
    return out + "</ScanAP>";
}

std::string CameraDocuments::CloudSetting(const SimCloudSettings& settings) {
    std::string out = "<CloudSetting>";
    for (const auto& account : settings.accounts) {
        std::string fields;
        for (const auto& [name, value] : account.fields) Element(fields, name, value);
        // Each account becomes one element named after its service, holding its fields in their
        // stored order.
        Element(out, account.service, fields);
    }
    std::string list;
    // The access-point list opens with its STATUS, then one AP element per entry; with no access
    // points it still writes APList holding only STATUS.
    Element(list, "STATUS", std::to_string(settings.apStatus));
    for (const auto& ap : settings.aps) {
        std::string item;
        Element(item, "SSID", ap.ssid);
        Element(item, "PASSWORD", ap.password);
        Element(item, "CIPHER", ap.cipher);
        Element(item, "CloudACTIVE", ap.active);
        Element(list, "AP", item);
    }
    Element(out, "APList", list);
    return out + "</CloudSetting>";
}

std::string CameraDocuments::GoCloudStatus(int value) {
    return "<GoCloudStatus>" + std::to_string(value) + "</GoCloudStatus>";
}

std::string CameraDocuments::APtoStationStatus(const std::string& status) {
    return "<APtoStationStatus>" + status + "</APtoStationStatus>";
}

}  // namespace solvikar
