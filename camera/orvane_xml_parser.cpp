#include "camera/orvane_xml_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/log.h"

// How the reader stays linear on hostile input.
//
// The documents are walked tag by tag: a tag is the first "<" after the previous tag and
// the first ">" after that "<"; a start tag's value is the text up to the first "</name>"
// that follows it. Done literally, every start tag searches the rest of the document for
// its end tag, and every list item or account is read by walking its value again, so a
// document full of unclosed or nested tags costs quadratic time.
//
// Instead the document is indexed once: one pass over the tags keeps, per element name
// the readers know, the start and end tags in document order; one backward pass hashes
// the name of every "</...>" in the text so that the first end tag of a name after a
// position is a binary search. The walk of an element's value (a list item, an account)
// is the stretch of the document's own tag sequence that ends before the value does, so a
// record read from it is a handful of range queries: the first tag that creates it, the
// last tag of each field (the last one wins), and any end tag that completes it.

namespace solvikar {

namespace {

// Camera answers are a few kilobytes; anything beyond this is not a camera document.
constexpr size_t kMaxDocumentBytes = 8u << 20;
// Text a single document may put into its record. Nested items can repeat the same value
// many times over, so the output is bounded on its own.
constexpr size_t kMaxRecordBytes = 32u << 20;

// Every element name a reader looks at.
#define SOLVIKAR_XML_ELEMENTS(X)                                                             \
    X(CameraSetting) X(Year) X(Month) X(Day) X(Hour) X(Minute) X(Sound) X(TVSystem)          \
    X(VIDEO_MODE) X(PHOTO_MODE)                                                              \
    X(CameraStatus) X(ErrorCode) X(RSSI) X(Battery) X(OpticalZoom) X(OpticalZoomMax)         \
    X(DigitalZoom) X(DigitalZoomMax) X(LED) X(Space) X(Recording) X(DirectMode) X(SD)        \
    X(FormatStatus) X(StreamType) X(RemainingTime) X(RecordingTime) X(PhotoResolution)       \
    X(VideoResolution) X(Audio) X(Inverter) X(Loop) X(Adaptor) X(PhotoTimeLapse)             \
    X(DZoomEnable)                                                                           \
    X(TotalVideo) X(TotalPhoto) X(FileChanged) X(Name) X(Length) X(Size) X(Resolution)       \
    X(Thumbnail) X(URI) X(Time)                                                              \
    X(ScanAP) X(AP) X(SSID) X(CIPHER) X(MODE)                                                \
    X(CloudSetting) X(Youtube) X(Ustream) X(Sensr) X(Yoics) X(APList) X(USERNAME)            \
    X(PASSWORD) X(ACCESS_TOKEN) X(MAC_KEY) X(CREATED_AT) X(CHANNEL_NAME) X(CAMERA_NAME)      \
    X(CHANNEL_ID) X(FTP_URL) X(FTP_USERNAME) X(FTP_PASSWORD) X(ACTIVE) X(NEW) X(STATUS)      \
    X(EMAIL) X(TIME_ZONE) X(CloudACTIVE)                                                     \
    X(GoCloudStatus) X(APtoStationStatus)

enum class El : uint8_t {
#define SOLVIKAR_XML_ENUM(n) n,
    SOLVIKAR_XML_ELEMENTS(SOLVIKAR_XML_ENUM)
#undef SOLVIKAR_XML_ENUM
        Count
};

constexpr std::string_view kElementNames[] = {
#define SOLVIKAR_XML_NAME(n) #n,
    SOLVIKAR_XML_ELEMENTS(SOLVIKAR_XML_NAME)
#undef SOLVIKAR_XML_NAME
};
constexpr size_t kElementCount = static_cast<size_t>(El::Count);
static_assert(std::size(kElementNames) == kElementCount);

const std::unordered_map<std::string_view, El>& ElementsByName() {
    static const auto* map = [] {
        auto* m = new std::unordered_map<std::string_view, El>;
        for (size_t i = 0; i < kElementCount; ++i) m->emplace(kElementNames[i], static_cast<El>(i));
        return m;
    }();
    return *map;
}

size_t LongestElementName() {
    static const size_t longest = [] {
        size_t n = 0;
        for (std::string_view s : kElementNames) n = std::max(n, s.size());
        return n;
    }();
    return longest;
}

// Polynomial hash modulo 2^61-1 with a per-process base: equal names hash equal, and a
// match is confirmed byte by byte anyway, so the hash only decides speed.
__extension__ typedef unsigned __int128 U128;
constexpr uint64_t kHashMod = (uint64_t{1} << 61) - 1;

uint64_t MulMod(uint64_t a, uint64_t b) {
    U128 p = static_cast<U128>(a) * b;
    uint64_t r = static_cast<uint64_t>(p >> 61) + static_cast<uint64_t>(p & kHashMod);
    return r >= kHashMod ? r - kHashMod : r;
}

uint64_t AddMod(uint64_t a, uint64_t b) {
    uint64_t r = a + b;
    return r >= kHashMod ? r - kHashMod : r;
}

uint64_t HashBase() {
    static const uint64_t base = [] {
        std::random_device rd;
        uint64_t b = (static_cast<uint64_t>(rd()) << 32) ^ rd();
        return (b % (kHashMod - 1024)) + 512;
    }();
    return base;
}

uint64_t HashOf(std::string_view s) {
    const uint64_t base = HashBase();
    uint64_t h = 0;
    for (unsigned char c : s) h = AddMod(MulMod(h, base), uint64_t{c} + 1);
    return h;
}

// Hashes of the known element names, the end tags every reader may ask for.
const std::unordered_set<uint64_t>& KnownNameHashes() {
    static const auto* hashes = [] {
        auto* set = new std::unordered_set<uint64_t>;
        for (std::string_view known : kElementNames) set->insert(HashOf(known));
        return set;
    }();
    return *hashes;
}

// The tag's place in the text: "<" at lt, ">" at gt.
struct TagPos {
    uint32_t lt;
    uint32_t gt;
};

// A stretch of the walk: the tags with lt >= lo and gt < hi. Values met in it count only
// when their end tag closes before valueLimit (the end of the text being walked).
struct Range {
    uint32_t lo;
    uint32_t hi;
    uint32_t valueLimit;
};

enum TagKind { kStartTag = 0, kEndTag = 1, kEmptyTag = 2 };

// One step of the walk from pos: the next tag's kind, name and place. False when there is
// no further tag or its name is empty, which ends every walk.
bool NextTag(std::string_view text, size_t& pos, TagKind& kind, std::string_view& name,
             TagPos& tag) {
    size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) return false;
    size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) return false;
    if (text[lt + 1] == '/') {
        kind = kEndTag;
        name = text.substr(lt + 2, gt - lt - 2);
    } else if (text[gt - 1] == '/') {
        kind = kEmptyTag;
        name = text.substr(lt + 1, gt - 1 - (lt + 1));
    } else {
        kind = kStartTag;
        name = text.substr(lt + 1, gt - lt - 1);
    }
    tag = {static_cast<uint32_t>(lt), static_cast<uint32_t>(gt)};
    pos = gt + 1;
    return !name.empty();
}

bool IsNumberedItem(std::string_view name) { return ReadDecimal(name) > 0; }

// One document, indexed for the readers.
class Document {
public:
    Document(std::string_view text, bool collectNumbered) : text_(text) {
        size_t pos = 0;
        TagKind kind{};
        std::string_view name;
        TagPos tag{};
        const auto& byName = ElementsByName();
        const size_t longest = LongestElementName();
        std::unordered_set<uint64_t> numberedNames;
        size_t longestWanted = longest;
        // Only tags the walk reaches are kept, so a range never has to stop at the end of
        // the walk on its own.
        while (NextTag(text, pos, kind, name, tag)) {
            if (kind == kEmptyTag) continue;
            if (name.size() <= longest) {
                auto it = byName.find(name);
                if (it != byName.end()) {
                    auto& list = kind == kStartTag ? starts_ : ends_;
                    list[static_cast<size_t>(it->second)].push_back(tag);
                    continue;
                }
            }
            if (collectNumbered && kind == kStartTag && IsNumberedItem(name)) {
                numbered_.push_back(tag);
                numberedNames.insert(HashOf(name));
                longestWanted = std::max(longestWanted, name.size());
            }
        }
        IndexEndTags(numberedNames, longestWanted);
    }

    Range Whole() const {
        auto size = static_cast<uint32_t>(text_.size());
        return {0, size, size};
    }

    std::optional<TagPos> FirstStart(El e, const Range& r) const { return First(Starts(e), r); }
    std::optional<TagPos> LastStart(El e, const Range& r) const { return Last(Starts(e), r); }
    bool HasEnd(El e, const Range& r) const { return First(ends_[Index(e)], r).has_value(); }

    const std::vector<TagPos>& Starts(El e) const { return starts_[Index(e)]; }
    const std::vector<TagPos>& Numbered() const { return numbered_; }

    // The value of a start tag: the raw text up to the first "</name>" after it, empty
    // when that end tag does not close before valueLimit.
    std::string_view Value(TagPos tag, uint32_t valueLimit) const {
        uint32_t end = ValueEnd(tag, valueLimit);
        return text_.substr(tag.gt + 1, end - tag.gt - 1);
    }

    // The walk of a start tag's value, as an item reader sees it.
    Range Inner(TagPos tag, uint32_t valueLimit) const {
        uint32_t end = ValueEnd(tag, valueLimit);
        return {tag.gt + 1, end, end};
    }

    std::string_view Text() const { return text_; }

private:
    struct EndTag {
        uint64_t hash;
        uint32_t len;
        uint32_t pos;  // of the "<"
        bool operator<(const EndTag& o) const {
            if (hash != o.hash) return hash < o.hash;
            if (len != o.len) return len < o.len;
            return pos < o.pos;
        }
    };

    static size_t Index(El e) { return static_cast<size_t>(e); }

    static std::optional<TagPos> First(const std::vector<TagPos>& v, const Range& r) {
        auto it = std::lower_bound(v.begin(), v.end(), r.lo,
                                   [](const TagPos& t, uint32_t lo) { return t.lt < lo; });
        if (it == v.end() || it->gt >= r.hi) return std::nullopt;
        return *it;
    }

    static std::optional<TagPos> Last(const std::vector<TagPos>& v, const Range& r) {
        auto it = std::lower_bound(v.begin(), v.end(), r.hi,
                                   [](const TagPos& t, uint32_t hi) { return t.gt < hi; });
        if (it == v.begin()) return std::nullopt;
        --it;
        if (it->lt < r.lo) return std::nullopt;
        return *it;
    }

    // Every "</key>" of the text whose key may be asked for. Keys ending at the same ">"
    // are suffixes of one another, so walking backwards hashes each in constant time;
    // keys longer than any name asked for are not hashed at all.
    void IndexEndTags(const std::unordered_set<uint64_t>& numberedNames, size_t longestWanted) {
        const auto& known = KnownNameHashes();
        const uint64_t base = HashBase();
        uint64_t h = 0, power = 1;
        uint32_t len = 0;
        bool closed = false;
        for (size_t s = text_.size(); s-- > 0;) {
            unsigned char c = static_cast<unsigned char>(text_[s]);
            if (c == '>') {
                h = 0;
                power = 1;
                len = 0;
                closed = true;
                continue;
            }
            if (!closed || len == longestWanted) continue;
            h = AddMod(MulMod(uint64_t{c} + 1, power), h);
            power = MulMod(power, base);
            ++len;
            if (s >= 2 && text_[s - 2] == '<' && text_[s - 1] == '/' &&
                (known.count(h) || numberedNames.count(h)))
                endTags_.push_back({h, len, static_cast<uint32_t>(s - 2)});
        }
        std::sort(endTags_.begin(), endTags_.end());
    }

    // Where the value of a start tag ends (the "<" of its end tag), or just after the
    // start tag when the value is empty.
    uint32_t ValueEnd(TagPos tag, uint32_t valueLimit) const {
        std::string_view name = text_.substr(tag.lt + 1, tag.gt - tag.lt - 1);
        uint32_t len = static_cast<uint32_t>(name.size());
        EndTag key{HashOf(name), len, tag.gt + 1};
        for (auto it = std::lower_bound(endTags_.begin(), endTags_.end(), key);
             it != endTags_.end() && it->hash == key.hash && it->len == len; ++it) {
            if (text_.compare(it->pos + 2, len, name) != 0) continue;
            if (size_t{it->pos} + len + 3 > valueLimit) break;
            return it->pos;
        }
        return tag.gt + 1;
    }

    std::string_view text_;
    std::vector<TagPos> starts_[kElementCount];
    std::vector<TagPos> ends_[kElementCount];
    std::vector<TagPos> numbered_;
    std::vector<EndTag> endTags_;
};

// Bytes the records of one document hold so far.
class Budget {
public:
    bool Charge(size_t bytes) {
        used_ += bytes;
        return used_ <= kMaxRecordBytes;
    }
    bool Exceeded() const { return used_ > kMaxRecordBytes; }

private:
    size_t used_ = 0;
};

// A record's element: either a text field taken as it stands, or a setter.
template <class T>
struct Field {
    El element;
    std::string T::*text = nullptr;
    void (*set)(T&, std::string_view) = nullptr;
};

template <class T>
struct RecordLayout {
    std::vector<El> creators;    // start tags that create the record
    std::vector<El> completers;  // end tags that complete it
    std::vector<Field<T>> fields;
};

// The common reading scheme over one stretch of the walk: the first creating start tag
// makes the record, elements before it are ignored, each field takes the value of its
// last start tag (the later of two elements sharing a field wins), and the record counts
// only when a completing end tag was met.
template <class T>
std::optional<T> ReadRecord(const Document& doc, const RecordLayout<T>& layout, const Range& r,
                            Budget& budget) {
    std::optional<TagPos> first;
    for (El c : layout.creators) {
        auto t = doc.FirstStart(c, r);
        if (t && (!first || t->lt < first->lt)) first = t;
    }
    if (!first) return std::nullopt;
    bool complete = std::any_of(layout.completers.begin(), layout.completers.end(),
                                [&](El e) { return doc.HasEnd(e, r); });
    if (!complete) return std::nullopt;

    struct Hit {
        TagPos tag;
        const Field<T>* field;
    };
    std::vector<Hit> hits;
    const Range rest{first->lt, r.hi, r.valueLimit};
    for (const Field<T>& f : layout.fields) {
        if (auto t = doc.LastStart(f.element, rest)) hits.push_back({*t, &f});
    }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.tag.lt < b.tag.lt; });
    T record;
    size_t bytes = sizeof(T);
    for (const Hit& h : hits) {
        std::string_view v = doc.Value(h.tag, r.valueLimit);
        bytes += v.size();
        if (h.field->text)
            record.*(h.field->text) = std::string(v);
        else
            h.field->set(record, v);
    }
    if (!budget.Charge(bytes)) return std::nullopt;
    return record;
}

template <class T>
std::unique_ptr<CameraRecord> ReadWhole(const Document& doc, const RecordLayout<T>& layout,
                                        Budget& budget) {
    auto r = ReadRecord(doc, layout, doc.Whole(), budget);
    if (!r) return nullptr;
    return std::make_unique<T>(std::move(*r));
}

// The list item's date arrives as "2012,05,01,12,30,45"; shown as "2012/05/01 12:30:45".
std::string ConvertItemTime(std::string_view v) {
    static constexpr char kSeparators[] = {'/', '/', ' ', ':', ':'};
    std::string t(v);
    size_t from = 0;
    for (char sep : kSeparators) {
        size_t comma = t.find(',', from);
        if (comma == std::string::npos) break;
        t[comma] = sep;
        from = comma + 1;
    }
    return t;
}

const RecordLayout<CameraSetting> kCameraSettingLayout{
    {El::CameraSetting},
    {El::CameraSetting},
    {
        {El::Year, &CameraSetting::Year},
        {El::Month, &CameraSetting::Month},
        {El::Day, &CameraSetting::Day},
        {El::Hour, &CameraSetting::Hour},
        {El::Minute, &CameraSetting::Minute},
        {El::Sound, &CameraSetting::Sound},
        {El::TVSystem, &CameraSetting::TVSystem},
        {El::VIDEO_MODE, &CameraSetting::VIDEO_MODE},
        {El::PHOTO_MODE, &CameraSetting::PHOTO_MODE},
    }};

const RecordLayout<CameraStatus> kCameraStatusLayout{
    {El::CameraStatus, El::ErrorCode},
    {El::CameraStatus, El::ErrorCode},
    {
        {El::ErrorCode, &CameraStatus::ErrorCode},
        {El::RSSI, &CameraStatus::RSSI},
        {El::Battery, &CameraStatus::Battery},
        {El::OpticalZoom, &CameraStatus::OpticalZoom},
        {El::OpticalZoomMax, &CameraStatus::OpticalZoomMax},
        {El::DigitalZoom, &CameraStatus::DigitalZoom},
        {El::DigitalZoomMax, &CameraStatus::DigitalZoomMax},
        {El::LED, &CameraStatus::LED},
        {El::Space, &CameraStatus::Space},
        {El::Recording, &CameraStatus::Recording},
        {El::DirectMode, &CameraStatus::DirectMode},
        {El::SD, &CameraStatus::SD},
        {El::FormatStatus, &CameraStatus::FormatStatus},
        {El::StreamType, &CameraStatus::StreamType},
        {El::RemainingTime, &CameraStatus::RemainingTime},
        {El::RecordingTime, &CameraStatus::RecordingTime},
        {El::PhotoResolution, &CameraStatus::PhotoResolution},
        {El::VideoResolution, &CameraStatus::VideoResolution},
        {El::Audio, &CameraStatus::Audio},
        {El::Inverter, &CameraStatus::Inverter},
        {El::Loop, &CameraStatus::Loop},
        {El::Adaptor, &CameraStatus::Adaptor},
        {El::PhotoTimeLapse, &CameraStatus::PhotoTimeLapse},
        {El::DZoomEnable, &CameraStatus::DZoomEnable},
    }};

const RecordLayout<FileTotals> kFileTotalsLayout{
    {El::TotalVideo},
    {El::FileChanged},
    {
        {El::TotalVideo, nullptr,
         [](FileTotals& r, std::string_view v) { r.TotalVideo = ReadDecimal(v); }},
        {El::TotalPhoto, nullptr,
         [](FileTotals& r, std::string_view v) { r.TotalPhoto = ReadDecimal(v); }},
        {El::FileChanged, nullptr, [](FileTotals& r, std::string_view v) { r.FileChanged = v == "1"; }},
    }};

const RecordLayout<FileListEntry> kVideoItemLayout{
    {El::Name},
    {El::Time},
    {
        {El::Name, &FileListEntry::Name},
        {El::Length, &FileListEntry::Length},
        {El::Size, &FileListEntry::Size},
        {El::Resolution, &FileListEntry::Resolution},
        {El::Thumbnail, &FileListEntry::Thumbnail},
        {El::URI, &FileListEntry::URI},
        {El::Time, nullptr, [](FileListEntry& r, std::string_view v) { r.Time = ConvertItemTime(v); }},
    }};

// Photo items have no length.
const RecordLayout<FileListEntry> kPhotoItemLayout{
    kVideoItemLayout.creators,
    kVideoItemLayout.completers,
    [] {
        std::vector<Field<FileListEntry>> f;
        for (const auto& field : kVideoItemLayout.fields)
            if (field.element != El::Length) f.push_back(field);
        return f;
    }()};

const RecordLayout<ScanApEntry> kScanApEntryLayout{
    {El::SSID},
    {El::MODE},
    {
        {El::SSID, &ScanApEntry::SSID},
        {El::RSSI, nullptr, [](ScanApEntry& r, std::string_view v) { r.RSSI = ReadDecimal(v); }},
        {El::CIPHER, &ScanApEntry::CIPHER},
        {El::MODE, &ScanApEntry::MODE},
    }};

const RecordLayout<CloudAccount> kCloudAccountLayout{
    {El::NEW, El::STATUS},
    {El::ACTIVE, El::PASSWORD},
    {
        {El::USERNAME, &CloudAccount::USERNAME},
        {El::PASSWORD, &CloudAccount::PASSWORD},
        {El::ACCESS_TOKEN, &CloudAccount::ACCESS_TOKEN},
        {El::MAC_KEY, &CloudAccount::MAC_KEY},
        {El::CREATED_AT, &CloudAccount::CREATED_AT},
        {El::CHANNEL_NAME, &CloudAccount::name},
        {El::CAMERA_NAME, &CloudAccount::name},
        {El::CHANNEL_ID, &CloudAccount::CHANNEL_ID},
        {El::FTP_URL, &CloudAccount::FTP_URL},
        {El::FTP_USERNAME, &CloudAccount::FTP_USERNAME},
        {El::FTP_PASSWORD, &CloudAccount::FTP_PASSWORD},
        {El::ACTIVE, &CloudAccount::ACTIVE},
        {El::NEW, &CloudAccount::NEW},
        {El::STATUS, &CloudAccount::STATUS},
        {El::EMAIL, &CloudAccount::EMAIL},
        {El::TIME_ZONE, &CloudAccount::TIME_ZONE},
    }};

const RecordLayout<CloudAP> kCloudApLayout{
    {El::SSID},
    {El::CloudACTIVE},
    {
        {El::SSID, &CloudAP::SSID},
        {El::PASSWORD, &CloudAP::PASSWORD},
        {El::CIPHER, &CloudAP::CIPHER},
        {El::CloudACTIVE, &CloudAP::CloudACTIVE},
    }};

const RecordLayout<GoCloudStatus> kGoCloudStatusLayout{
    {El::GoCloudStatus},
    {El::GoCloudStatus},
    {
        {El::GoCloudStatus, nullptr,
         [](GoCloudStatus& r, std::string_view v) { r.value = ReadDecimal(v); }},
    }};

const RecordLayout<APtoStationStatus> kAPtoStationStatusLayout{
    {El::APtoStationStatus, El::ErrorCode},
    {El::APtoStationStatus, El::ErrorCode},
    {
        {El::APtoStationStatus, nullptr,
         [](APtoStationStatus& r, std::string_view v) {
             r.status = std::string(v);
             r.error = 0;
         }},
        {El::ErrorCode, nullptr,
         [](APtoStationStatus& r, std::string_view v) {
             r.status = std::string(v);
             r.error = ReadDecimal(v);
         }},
    }};

// Video and photo list: the total's start tag creates the list, every numbered start tag
// after it is an item read from its value, and any end tag Time completes the list (so a
// list without items never completes).
std::unique_ptr<CameraRecord> ReadFileList(const Document& doc, bool video, Budget& budget) {
    const El totalEl = video ? El::TotalVideo : El::TotalPhoto;
    const Range whole = doc.Whole();
    auto first = doc.FirstStart(totalEl, whole);
    if (!first || !doc.HasEnd(El::Time, whole)) return nullptr;
    auto list = std::make_unique<FileList>();
    list->total = ReadDecimal(doc.Value(*doc.LastStart(totalEl, whole), whole.valueLimit));
    const auto& itemLayout = video ? kVideoItemLayout : kPhotoItemLayout;
    for (const TagPos& item : doc.Numbered()) {
        if (item.lt < first->lt) continue;
        auto entry = ReadRecord(doc, itemLayout, doc.Inner(item, whole.valueLimit), budget);
        if (entry) list->entries.push_back(std::move(*entry));
        if (budget.Exceeded()) return nullptr;
    }
    return list;
}

std::unique_ptr<CameraRecord> ReadScanAp(const Document& doc, Budget& budget) {
    if (doc.Text() == "Scanning") {
        auto list = std::make_unique<ScanApList>();
        ScanApEntry placeholder;
        placeholder.scanning = true;
        list->entries.push_back(std::move(placeholder));
        return list;
    }
    const Range whole = doc.Whole();
    auto first = doc.FirstStart(El::ScanAP, whole);
    if (!first || !doc.HasEnd(El::ScanAP, whole)) return nullptr;
    auto list = std::make_unique<ScanApList>();
    for (const TagPos& ap : doc.Starts(El::AP)) {
        if (ap.lt < first->lt) continue;
        auto entry = ReadRecord(doc, kScanApEntryLayout, doc.Inner(ap, whole.valueLimit), budget);
        if (entry) list->entries.push_back(std::move(*entry));
        if (budget.Exceeded()) return nullptr;
    }
    return list;
}

std::unique_ptr<CameraRecord> ReadCloudSetting(const Document& doc, Budget& budget) {
    const Range whole = doc.Whole();
    auto first = doc.FirstStart(El::CloudSetting, whole);
    if (!first || !doc.HasEnd(El::CloudSetting, whole)) return nullptr;
    auto setting = std::make_unique<CloudSetting>();

    // One account per service element, in document order.
    std::vector<TagPos> services;
    for (El e : {El::Youtube, El::Ustream, El::Sensr, El::Yoics}) {
        for (const TagPos& t : doc.Starts(e))
            if (t.lt > first->lt) services.push_back(t);
    }
    std::sort(services.begin(), services.end(),
              [](const TagPos& a, const TagPos& b) { return a.lt < b.lt; });
    for (const TagPos& s : services) {
        auto account = ReadRecord(doc, kCloudAccountLayout, doc.Inner(s, whole.valueLimit), budget);
        if (account) setting->accounts.push_back(std::move(*account));
        if (budget.Exceeded()) return nullptr;
    }

    // From the APList start tag on, STATUS is the list's and AP elements are access points.
    if (auto apList = doc.FirstStart(El::APList, whole)) {
        const Range apMode{std::max(apList->gt, first->gt) + 1, whole.hi, whole.valueLimit};
        if (auto status = doc.LastStart(El::STATUS, apMode))
            setting->STATUS = ReadDecimal(doc.Value(*status, whole.valueLimit));
        for (const TagPos& ap : doc.Starts(El::AP)) {
            if (ap.lt < apMode.lo) continue;
            auto cloudAp = ReadRecord(doc, kCloudApLayout, doc.Inner(ap, whole.valueLimit), budget);
            if (cloudAp) setting->aps.push_back(std::move(*cloudAp));
            if (budget.Exceeded()) return nullptr;
        }
    }

    while (setting->accounts.size() < 3) setting->accounts.emplace_back();
    setting->accountCount = static_cast<int32_t>(setting->accounts.size());
    setting->apCount = static_cast<int32_t>(setting->aps.size());
    return setting;
}

// Line breaks are dropped: lines are joined with nothing between them, and a carriage
// return that ends a line goes with it.
std::string JoinLines(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        joined.append(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return joined;
}

std::unique_ptr<CameraRecord> ReadDocument(std::string_view text, int docType) {
    const bool lists = docType == kDocVideoList || docType == kDocPhotoList;
    switch (docType) {
        case kDocCloudAP:
        case kDocCameraSetting:
        case kDocCameraStatus:
        case kDocCloudAccount:
        case kDocCloudSetting:
        case kDocFileTotals:
        case kDocVideoItem:
        case kDocVideoList:
        case kDocPhotoItem:
        case kDocPhotoList:
        case kDocScanAP:
        case kDocGoCloudStatus:
        case kDocAPtoStationStatus:
            break;
        default:
            return nullptr;
    }
    Document doc(text, lists);
    Budget budget;
    std::unique_ptr<CameraRecord> record;
    switch (docType) {
        case kDocCloudAP: record = ReadWhole(doc, kCloudApLayout, budget); break;
        case kDocCameraSetting: record = ReadWhole(doc, kCameraSettingLayout, budget); break;
        case kDocCameraStatus: record = ReadWhole(doc, kCameraStatusLayout, budget); break;
        case kDocCloudAccount: record = ReadWhole(doc, kCloudAccountLayout, budget); break;
        case kDocCloudSetting: record = ReadCloudSetting(doc, budget); break;
        case kDocFileTotals: record = ReadWhole(doc, kFileTotalsLayout, budget); break;
        case kDocVideoItem: record = ReadWhole(doc, kVideoItemLayout, budget); break;
        case kDocVideoList: record = ReadFileList(doc, true, budget); break;
        case kDocPhotoItem: record = ReadWhole(doc, kPhotoItemLayout, budget); break;
        case kDocPhotoList: record = ReadFileList(doc, false, budget); break;
        case kDocScanAP: record = ReadScanAp(doc, budget); break;
        case kDocGoCloudStatus: record = ReadWhole(doc, kGoCloudStatusLayout, budget); break;
        case kDocAPtoStationStatus: record = ReadWhole(doc, kAPtoStationStatusLayout, budget); break;
    }
    if (budget.Exceeded()) {
        log("OrvaneXMLParser: document type %d refused, its record would exceed %zu bytes",
            docType, kMaxRecordBytes);
        return nullptr;
    }
    return record;
}

}  // namespace

OrvaneXMLParser::OrvaneXMLParser(std::string fileName, int docType)
    : fileName_(std::move(fileName)), docType_(docType) {}

std::unique_ptr<CameraRecord> OrvaneXMLParser::Parse() {
    // A file that cannot be opened reads as an empty document.
    std::string bytes;
    if (FILE* f = std::fopen(fileName_.c_str(), "rb")) {
        char block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
            bytes.append(block, n);
            if (bytes.size() > kMaxDocumentBytes) break;
        }
        std::fclose(f);
    }
    return ParseText(bytes, docType_);
}

std::unique_ptr<CameraRecord> OrvaneXMLParser::ParseText(std::string_view text, int docType) {
    if (text.size() > kMaxDocumentBytes) {
        log("OrvaneXMLParser: document of more than %zu bytes refused", kMaxDocumentBytes);
        return nullptr;
    }
    return ReadDocument(JoinLines(text), docType);
}

std::unique_ptr<CameraIdentity> ParseIdentityLine(std::string_view answer,
                                                  const std::string& address) {
    std::string_view line = answer.substr(0, answer.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 16) return nullptr;
    auto id = std::make_unique<CameraIdentity>();
    id->ip = address;
    id->mac = std::string(line.substr(0, 12));
    id->name = std::string(line.substr(12));
    return id;
}

int32_t ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Magnitudes past the 32-bit range clamp instead of overflowing.
    const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace solvikar
