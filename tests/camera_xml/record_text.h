#pragma once
// Records as one line of text, so that a table of cases can state what a document yields
// and two readers can be compared field by field.

#include <string>
#include <string_view>
#include <vector>

#include "camera/records.h"

namespace solvikar::testing {

// A text field of a record and the element it comes from.
struct TextField {
    std::string_view element;
    std::string* text;
};

std::vector<TextField> TextFields(CameraSetting& r);
std::vector<TextField> TextFields(CameraStatus& r);
std::vector<TextField> TextFields(FileListEntry& r);
std::vector<TextField> TextFields(CloudAccount& r);  // the name field appears as "name"
std::vector<TextField> TextFields(CloudAP& r);

// "none" for no record; otherwise "Element=value" items joined by "|", nested records in
// braces ("total=2|{Name=a|...}"). Empty texts are left out unless `all` is set; numbers
// and flags are always shown.
std::string RecordText(const CameraRecord* record, bool all = false);

}  // namespace solvikar::testing
