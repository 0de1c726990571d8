// The finder's identity line on arbitrary bytes: a first line of 16 or more characters
// splits into 12 MAC characters and the name, anything shorter gives no identity.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "camera/orvane_xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    auto id = solvikar::ParseIdentityLine(answer, "127.0.0.1");
    std::string_view line = answer.substr(0, answer.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 16) {
        if (id) std::abort();
        return 0;
    }
    if (!id || id->ip != "127.0.0.1" || id->mac.size() != 12 || id->mac + id->name != line)
        std::abort();
    return 0;
}
