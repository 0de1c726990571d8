/*
 * Turns a camera record into one line of text so that tests can compare records as strings. The
 * TextFields overloads pair each text member of a record with its element name, as pointers into
 * that record. Line collects "key=value" items joined by "|" and drops empty texts unless `all` is
 * set. RecordText finds the record's concrete type by trying one dynamic_cast after another. It
 * adds that type's fields, and wraps each nested entry, formatted by TextsOf or ScanEntryText, in
 * braces.
 */
#include "tests/camera_xml/record_text.h"

namespace solvikar::testing {

// The order of this list is the order the items appear in the text. The pointers aim into r, so
// the vector must not outlive r.
std::vector<TextField> TextFields(CameraSetting& r) {
    return {{"Year", &r.Year},         {"Month", &r.Month},         {"Day", &r.Day},
            {"Hour", &r.Hour},         {"Minute", &r.Minute},       {"Sound", &r.Sound},
            {"TVSystem", &r.TVSystem}, {"VIDEO_MODE", &r.VIDEO_MODE}, {"PHOTO_MODE", &r.PHOTO_MODE}};
}

std::vector<TextField> TextFields(CameraStatus& r) {
    // Each status field is a text member, so with all unset a field the camera left empty produces
    // no item.
    return {{"ErrorCode", &r.ErrorCode},
            {"RSSI", &r.RSSI},
            {"Battery", &r.Battery},
            {"OpticalZoom", &r.OpticalZoom},
            {"OpticalZoomMax", &r.OpticalZoomMax},
            {"DigitalZoom", &r.DigitalZoom},
            {"DigitalZoomMax", &r.DigitalZoomMax},
            {"LED", &r.LED},
            {"Space", &r.Space},
            {"Recording", &r.Recording},
            {"DirectMode", &r.DirectMode},
            {"SD", &r.SD},
            {"FormatStatus", &r.FormatStatus},
            {"StreamType", &r.StreamType},
            {"RemainingTime", &r.RemainingTime},
            {"RecordingTime", &r.RecordingTime},
            {"PhotoResolution", &r.PhotoResolution},
            {"VideoResolution", &r.VideoResolution},
            {"Audio", &r.Audio},
            {"Inverter", &r.Inverter},
            {"Loop", &r.Loop},
            {"Adaptor", &r.Adaptor},
            {"PhotoTimeLapse", &r.PhotoTimeLapse},
            {"DZoomEnable", &r.DZoomEnable}};
}

std::vector<TextField> TextFields(FileListEntry& r) {
    return {{"Name", &r.Name},           {"Length", &r.Length},       {"Size", &r.Size},
            {"Resolution", &r.Resolution}, {"Thumbnail", &r.Thumbnail}, {"URI", &r.URI},
            {"Time", &r.Time}};
}

// The one lower-case element, "name", is spelled as it stands; the other elements of this record
// are upper-case.
std::vector<TextField> TextFields(CloudAccount& r) {
    return {{"USERNAME", &r.USERNAME},
            {"PASSWORD", &r.PASSWORD},
            {"ACCESS_TOKEN", &r.ACCESS_TOKEN},
            {"MAC_KEY", &r.MAC_KEY},
            {"CREATED_AT", &r.CREATED_AT},
            {"name", &r.name},
            {"CHANNEL_ID", &r.CHANNEL_ID},
            {"FTP_URL", &r.FTP_URL},
            {"FTP_USERNAME", &r.FTP_USERNAME},
            {"FTP_PASSWORD", &r.FTP_PASSWORD},
            {"ACTIVE", &r.ACTIVE},
            {"NEW", &r.NEW},
            {"STATUS", &r.STATUS},
            {"EMAIL", &r.EMAIL},
            {"TIME_ZONE", &r.TIME_ZONE}};
}

std::vector<TextField> TextFields(CloudAP& r) {
    return {{"SSID", &r.SSID}, {"PASSWORD", &r.PASSWORD}, {"CIPHER", &r.CIPHER},
            {"CloudACTIVE", &r.CloudACTIVE}};
}

namespace {

// Builds the output string item by item. `all_` decides whether empty texts still produce "key="
// items.
class Line {
public:
    explicit Line(bool all) : all_(all) {}
    void Text(std::string_view key, const std::string& v) {
        // With all unset, Text("Battery", "") adds nothing. With all set it adds "Battery=".
        if (all_ || !v.empty()) Item(std::string(key) + "=" + v);
    }
    // Numbers are always written, zero included, whatever `all_` says.
    void Number(std::string_view key, long long v) { Item(std::string(key) + "=" + std::to_string(v)); }
    // The inner string is already "|"-joined, so a "|" inside the braces separates fields of the
    // nested record, not items of this line.
    void Nested(const std::string& inner) { Item("{" + inner + "}"); }
    template <class T>
    void Texts(const T& record) {
        // TextFields takes a non-const record because it hands out writable pointers. Here they
        // are only read, so the const_cast only makes the call possible.
        for (const TextField& f : TextFields(const_cast<T&>(record))) Text(f.element, *f.text);
    }
    std::string str() const { return out_; }

private:
    // The separator goes only between items: adding "a=1" and then "b=2" gives "a=1|b=2", with no
    // leading "|".
    void Item(const std::string& s) { out_ += (out_.empty() ? "" : "|") + s; }
    bool all_;
    std::string out_;
};

// Formats one record flat, with no braces. Callers wrap the result with Nested.
template <class T>
std::string TextsOf(const T& record, bool all) {
    Line line(all);
    line.Texts(record);
    return line.str();
}

// A scan entry has numeric fields, so it is written by hand rather than through TextFields.
std::string ScanEntryText(const ScanApEntry& e, bool all) {
    Line line(all);
    line.Text("SSID", e.SSID);
    line.Number("RSSI", e.RSSI);
    line.Text("CIPHER", e.CIPHER);
    line.Text("MODE", e.MODE);
    // Unlike the other numbers, "scanning" is left out when it is zero, unless all is set.
    if (all || e.scanning) line.Number("scanning", e.scanning);
    return line.str();
}

}  // namespace

std::string RecordText(const CameraRecord* record, bool all) {
    // A null record gives the fixed text "none" rather than an empty line.
    if (!record) return "none";
    Line line(all);
    // The first cast that succeeds decides the format. A type that matches none of these branches
    // gives "unknown record".
    if (auto* r = dynamic_cast<const CameraSetting*>(record)) {
        line.Texts(*r);
    } else if (auto* r = dynamic_cast<const CameraStatus*>(record)) {
        line.Texts(*r);
    } else if (auto* r = dynamic_cast<const FileTotals*>(record)) {
        line.Number("TotalVideo", r->TotalVideo);
        line.Number("TotalPhoto", r->TotalPhoto);
        line.Number("FileChanged", r->FileChanged);
    } else if (auto* r = dynamic_cast<const FileListEntry*>(record)) {
        line.Texts(*r);
    } else if (auto* r = dynamic_cast<const FileList*>(record)) {
        line.Number("total", r->total);
        // For example, a list with total 2 and two entries gives "total=2|{Name=...}|{Name=...}".
        for (const FileListEntry& e : r->entries) line.Nested(TextsOf(e, all));
    } else if (auto* r = dynamic_cast<const ScanApEntry*>(record)) {
        // Returns the entry's own line directly; the Line built above is left unused.
        return ScanEntryText(*r, all);
    } else if (auto* r = dynamic_cast<const ScanApList*>(record)) {
        // A scan list writes no count, so an empty list gives an empty string.
        for (const ScanApEntry& e : r->entries) line.Nested(ScanEntryText(e, all));
    } else if (auto* r = dynamic_cast<const CloudAccount*>(record)) {
        line.Texts(*r);
    } else if (auto* r = dynamic_cast<const CloudAP*>(record)) {
        line.Texts(*r);
    } else if (auto* r = dynamic_cast<const CloudSetting*>(record)) {
        line.Number("accountCount", r->accountCount);
        line.Number("apCount", r->apCount);
        line.Number("STATUS", r->STATUS);
        for (const CloudAccount& a : r->accounts) line.Nested(TextsOf(a, all));
        // The "AP " prefix inside the braces tells access-point entries apart from account
        // entries, e.g. "{AP SSID=Home|...}".
        for (const CloudAP& ap : r->aps) line.Nested("AP " + TextsOf(ap, all));
    } else if (auto* r = dynamic_cast<const GoCloudStatus*>(record)) {
        line.Number("value", r->value);
    } else if (auto* r = dynamic_cast<const APtoStationStatus*>(record)) {
        line.Text("status", r->status);
        line.Number("error", r->error);
    } else {
        return "unknown record";
    }
    return line.str();
}

}  // namespace solvikar::testing
