/*
 * Reads each camera document kind by a plain walk over its text, as a reference for comparing
 * other readers. LiteralRead first joins the text's lines, then picks a reader by docType. Most
 * readers go through Common, which steps through tags with Walker, creates the record at the first
 * creating start tag, hands that tag and every later start tag to a store callback, and returns
 * the record only if a completing end tag was seen. Lists, scans and cloud settings walk their own
 * tags and read each item, access point or account from that element's value with Common again.
 */
#include "tests/camera_xml/literal_reader.h"

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "camera/orvane_xml_parser.h"
#include "tests/camera_xml/record_text.h"

namespace solvikar::testing {

namespace {

// Steps through tags one at a time; after each NextTag, kind and value describe the tag just
// returned. rest_ holds the text after that tag, so a start tag's contents are walked again by
// later calls.
class Walker {
public:
    explicit Walker(std::string text) : rest_(std::move(text)) {}

    // Returns the next tag's name, or an empty string when no '<' followed by '>' remains. Callers
    // stop on an empty name, so <> or </> ends the walk early. Everything between the brackets is
    // the name, so a tag with an attribute matches no field.
    std::string NextTag() {
        size_t lt = rest_.find('<');
        if (lt == std::string::npos) return "";
        size_t gt = rest_.find('>', lt + 1);
        if (gt == std::string::npos) return "";
        std::string name;
        // A slash right after '<' makes an end tag (kind 1), a slash right before '>' makes an
        // empty-element tag (kind 2) with no value, and anything else is a start tag (kind 0).
        if (rest_[lt + 1] == '/') {
            kind = 1;
            name = rest_.substr(lt + 2, gt - lt - 2);
        } else if (rest_[gt - 1] == '/') {
            kind = 2;
            name = rest_.substr(lt + 1, gt - lt - 2);
        } else {
            kind = 0;
            name = rest_.substr(lt + 1, gt - lt - 1);
        }
        value.clear();
        // Only a start tag gets a value: the raw text up to the first end tag of its name, with
        // markup and entity references kept. For <SD>a<SD>b</SD>c</SD> the outer value is a<SD>b.
        // With no end tag the value stays empty.
        if (kind == 0) {
            size_t end = rest_.find("</" + name + ">", gt + 1);
            if (end != std::string::npos) value = rest_.substr(gt + 1, end - gt - 1);
        }
        // Skips just the tag and not its value, so the next call lands on the first tag inside it.
        rest_ = rest_.substr(gt + 1);
        return name;
    }

    int kind = 0;
    std::string value;

private:
    std::string rest_;
};

using Names = std::set<std::string, std::less<>>;

// The common scheme: the first creating start tag makes the record, known start tags
// store (the last one wins), a completing end tag marks it complete.
template <class T>
std::unique_ptr<T> Common(const std::string& text, const Names& creators, const Names& completers,
                          const std::function<void(T&, const std::string&, const std::string&)>& store) {
    Walker w(text);
    std::unique_ptr<T> record;
    bool complete = false;
    for (std::string name = w.NextTag(); !name.empty(); name = w.NextTag()) {
        if (w.kind == 0) {
            // Elements before the first creator are dropped. Repeats of a field overwrite earlier
            // ones, so the last one wins.
            if (!record && creators.count(name)) record = std::make_unique<T>();
            if (record) store(*record, name, w.value);
        } else if (w.kind == 1 && completers.count(name)) {
            complete = true;
        }
    }
    return complete ? std::move(record) : nullptr;
}

// Copies the value into every text field of the record whose element name equals the tag name;
// tags matching no field leave the record unchanged.
template <class T>
void StoreText(T& record, const std::string& name, const std::string& value) {
    for (const TextField& f : TextFields(record))
        if (f.element == name) *f.text = value;
}

template <class T>
std::unique_ptr<T> TextRecord(const std::string& text, const Names& creators, const Names& completers) {
    return Common<T>(text, creators, completers, StoreText<T>);
}

// Reads one file-list item: a Name start tag creates it and a Time end tag completes it. Photo
// items (video false) drop Length.
std::unique_ptr<FileListEntry> Item(const std::string& text, bool video) {
    return Common<FileListEntry>(text, {"Name"}, {"Time"},
                                 [video](FileListEntry& e, const std::string& n, const std::string& v) {
                                     if (n == "Length" && !video) return;
                                     StoreText(e, n, v);
                                     if (n != "Time") return;
                                     // Rewrites the first five commas of Time in turn as '/', '/',
                                     // ' ', ':' and ':'. 2012,05,01,12,30,45 becomes 2012/05/01
                                     // 12:30:45. Fewer commas stop the loop early, and any comma
                                     // after the fifth stays.
                                     const char seps[] = "// ::";
                                     for (int i = 0; i < 5; ++i) {
                                         size_t c = e.Time.find(',');
                                         if (c == std::string::npos) break;
                                         e.Time[c] = seps[i];
                                     }
                                 });
}

// A NEW or STATUS start tag creates the account, and an ACTIVE or PASSWORD end tag completes it.
// CHANNEL_NAME and CAMERA_NAME both fill name, so whichever comes later wins. An element literally
// called name is ignored.
std::unique_ptr<CloudAccount> Account(const std::string& text) {
    return Common<CloudAccount>(text, {"NEW", "STATUS"}, {"ACTIVE", "PASSWORD"},
                                [](CloudAccount& a, const std::string& n, const std::string& v) {
                                    if (n == "CHANNEL_NAME" || n == "CAMERA_NAME") a.name = v;
                                    else if (n != "name") StoreText(a, n, v);
                                });
}

// The total tag for the kind creates the list and sets total, with later ones overwriting it.
// After that, any start tag whose name ReadDecimal reads as above zero, such as 1 or " 3", is an
// item read from its value. Any Time end tag completes the list, so a total with no items yields
// nothing.
std::unique_ptr<CameraRecord> List(const std::string& text, bool video) {
    const std::string totalName = video ? "TotalVideo" : "TotalPhoto";
    Walker w(text);
    std::unique_ptr<FileList> list;
    bool complete = false;
    for (std::string name = w.NextTag(); !name.empty(); name = w.NextTag()) {
        if (w.kind == 0 && name == totalName) {
            if (!list) list = std::make_unique<FileList>();
            list->total = ReadDecimal(w.value);
        } else if (w.kind == 0 && list && ReadDecimal(name) > 0) {
            if (auto item = Item(w.value, video)) list->entries.push_back(*item);
        } else if (w.kind == 1 && name == "Time") {
            complete = true;
        }
    }
    return complete ? std::move(list) : nullptr;
}

// The bare answer Scanning, with line breaks already dropped, gives one entry flagged as scanning.
// Otherwise a ScanAP start tag creates the list and a ScanAP end tag completes it.
std::unique_ptr<CameraRecord> Scan(const std::string& text) {
    if (text == "Scanning") {
        auto list = std::make_unique<ScanApList>();
        list->entries.emplace_back().scanning = true;
        return list;
    }
    Walker w(text);
    std::unique_ptr<ScanApList> list;
    bool complete = false;
    for (std::string name = w.NextTag(); !name.empty(); name = w.NextTag()) {
        if (w.kind == 0 && name == "ScanAP") {
            if (!list) list = std::make_unique<ScanApList>();
        } else if (w.kind == 0 && list && name == "AP") {
            // Inside an AP value, SSID creates the entry and a MODE end tag completes it, so an AP
            // without MODE is left out. RSSI is stored as a number.
            auto entry = Common<ScanApEntry>(w.value, {"SSID"}, {"MODE"},
                                             [](ScanApEntry& e, const std::string& n, const std::string& v) {
                                                 if (n == "SSID") e.SSID = v;
                                                 if (n == "RSSI") e.RSSI = ReadDecimal(v);
                                                 if (n == "CIPHER") e.CIPHER = v;
                                                 if (n == "MODE") e.MODE = v;
                                             });
            if (entry) list->entries.push_back(*entry);
        } else if (w.kind == 1 && name == "ScanAP") {
            complete = true;
        }
    }
    return complete ? std::move(list) : nullptr;
}

// A CloudSetting start tag creates the setting, and its end tag completes it. An APList start tag
// turns on access-point mode for the rest of the walk, even before the setting exists. Only in
// that mode do STATUS tags set the setting's STATUS and AP tags add access points.
std::unique_ptr<CameraRecord> Cloud(const std::string& text) {
    Walker w(text);
    std::unique_ptr<CloudSetting> setting;
    bool complete = false;
    bool apMode = false;
    const Names services{"Youtube", "Ustream", "Sensr", "Yoics"};
    for (std::string name = w.NextTag(); !name.empty(); name = w.NextTag()) {
        if (w.kind == 1) {
            if (name == "CloudSetting") complete = true;
            continue;
        }
        if (w.kind != 0) continue;
        if (name == "CloudSetting") {
            if (!setting) setting = std::make_unique<CloudSetting>();
        } else if (name == "APList") {
            apMode = true;
        } else if (!setting) {
            continue;
        } else if (services.count(name)) {
            if (auto a = Account(w.value)) setting->accounts.push_back(*a);
        } else if (apMode && name == "STATUS") {
            setting->STATUS = ReadDecimal(w.value);
        } else if (apMode && name == "AP") {
            if (auto ap = TextRecord<CloudAP>(w.value, {"SSID"}, {"CloudACTIVE"}))
                setting->aps.push_back(*ap);
        }
    }
    if (!complete || !setting) return nullptr;
    while (setting->accounts.size() < 3) setting->accounts.emplace_back();
    setting->accountCount = static_cast<int32_t>(setting->accounts.size());
    setting->apCount = static_cast<int32_t>(setting->aps.size());
    return setting;
}

// Joins lines with nothing between them, dropping a '\r' only at a line's end. So
// 2012,05,01,\r\n12,30,45 becomes 2012,05,01,12,30,45, and \r\n\r\n becomes empty.
std::string Joined(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string joined, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        joined += line;
    }
    return joined;
}

}  // namespace

// Any docType without a case, such as 1, 2, 15 or a negative one, yields null.
std::unique_ptr<CameraRecord> LiteralRead(std::string_view raw, int docType) {
    const std::string text = Joined(raw);
    switch (docType) {
        case 0: return TextRecord<CloudAP>(text, {"SSID"}, {"CloudACTIVE"});
        case 3: return TextRecord<CameraSetting>(text, {"CameraSetting"}, {"CameraSetting"});
        // A status answer may instead be a bare ErrorCode element, which both creates and
        // completes the record.
        case 4:
            return TextRecord<CameraStatus>(text, {"CameraStatus", "ErrorCode"},
                                            {"CameraStatus", "ErrorCode"});
        case 5: return Account(text);
        case 6: return Cloud(text);
        case 7:
            // TotalVideo creates the totals and a FileChanged end tag completes them. FileChanged
            // is set only for the exact text 1, so true reads as unset.
            return Common<FileTotals>(text, {"TotalVideo"}, {"FileChanged"},
                                      [](FileTotals& t, const std::string& n, const std::string& v) {
                                          if (n == "TotalVideo") t.TotalVideo = ReadDecimal(v);
                                          if (n == "TotalPhoto") t.TotalPhoto = ReadDecimal(v);
                                          if (n == "FileChanged") t.FileChanged = v == "1";
                                      });
        case 8: return Item(text, true);
        case 9: return List(text, true);
        case 10: return Item(text, false);
        case 11: return List(text, false);
        case 12: return Scan(text);
        case 13:
            return Common<GoCloudStatus>(text, {"GoCloudStatus"}, {"GoCloudStatus"},
                                         [](GoCloudStatus& g, const std::string& n, const std::string& v) {
                                             if (n == "GoCloudStatus") g.value = ReadDecimal(v);
                                         });
        case 14:
            return Common<APtoStationStatus>(
                text, {"APtoStationStatus", "ErrorCode"}, {"APtoStationStatus", "ErrorCode"},
                [](APtoStationStatus& s, const std::string& n, const std::string& v) {
                    // A status answer sets error to 0. An ErrorCode answer puts its raw text in
                    // status and its number in error, so -2 gives status -2 and error -2.
                    if (n == "APtoStationStatus") s.status = v, s.error = 0;
                    if (n == "ErrorCode") s.status = v, s.error = ReadDecimal(v);
                });
        default: return nullptr;
    }
}

}  // namespace solvikar::testing
