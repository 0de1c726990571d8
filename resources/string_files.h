#pragma once
// The language files of resources/strings/ as embedded at build time by
// embed_strings.cmake: each file's text as it stands, one "id<TAB>text" line per string.

#include <cstddef>
#include <string_view>

namespace solvikar::resources_detail {

struct StringFile {
    std::string_view code;  // the file's name in capitals: "ENG", "DEU", ...
    std::string_view text;
};

extern const StringFile kStringFiles[];
extern const std::size_t kStringFileCount;

}  // namespace solvikar::resources_detail
