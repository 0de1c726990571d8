#pragma once
// Reads the camera's answer documents into records. The reader is deliberately simple:
// tags match by exact name (attributes make a name that matches nothing), values are the
// raw text up to the matching end tag, and a document counts only once its root closes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "camera/records.h"

namespace solvikar {

enum DocType : int {
    kDocCloudAP = 0,
    kDocCameraSetting = 3,
    kDocCameraStatus = 4,
    kDocCloudAccount = 5,
    kDocCloudSetting = 6,
    kDocFileTotals = 7,
    kDocVideoItem = 8,
    kDocVideoList = 9,
    kDocPhotoItem = 10,
    kDocPhotoList = 11,
    kDocScanAP = 12,
    kDocGoCloudStatus = 13,
    kDocAPtoStationStatus = 14,
};

class OrvaneXMLParser {
public:
    OrvaneXMLParser(std::string fileName, int docType);
    virtual ~OrvaneXMLParser() = default;

    // Reads the answer file (line breaks dropped) and returns the record of the docType,
    // or null: missing or empty file, unclosed root, or a docType without a reader.
    // Documents over 8 MiB, and documents whose record would hold more than 32 MiB, are
    // refused with a log line. Time and memory stay linear in the document's size.
    std::unique_ptr<CameraRecord> Parse();

    // The same on a document already in memory (line breaks are dropped here too).
    static std::unique_ptr<CameraRecord> ParseText(std::string_view text, int docType);

    // Typed helpers: the record when the docType's reader produced one.
    template <class T>
    static std::unique_ptr<T> ParseAs(std::string_view text, int docType) {
        std::unique_ptr<CameraRecord> r = ParseText(text, docType);
        if (auto* typed = dynamic_cast<T*>(r.get())) {
            r.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }

private:
    std::string fileName_;
    int docType_;
};

// The finder's answer is a line, not XML: the first line must hold at least 16
// characters; its first 12 are the MAC address and the rest is the camera's name.
std::unique_ptr<CameraIdentity> ParseIdentityLine(std::string_view answer,
                                                  const std::string& address);

// Decimal number as the camera writes it: leading blanks and a sign allowed, no digits
// giving 0; stops at the first other character.
int32_t ReadDecimal(std::string_view text);

}  // namespace solvikar
