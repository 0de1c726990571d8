// The camera document reader on arbitrary bytes: the first byte picks the docType (0-15),
// the rest is the document. Small documents are also read word for word, and both
// readings must agree field by field.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "camera/orvane_xml_parser.h"
#include "tests/camera_xml/literal_reader.h"
#include "tests/camera_xml/record_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int docType = data[0] % 16;
    const std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);
    auto record = solvikar::OrvaneXMLParser::ParseText(doc, docType);
    if (doc.size() <= 8192) {
        std::string fast = solvikar::testing::RecordText(record.get(), true);
        std::string literal =
            solvikar::testing::RecordText(solvikar::testing::LiteralRead(doc, docType).get(), true);
        if (fast != literal) {
            std::fprintf(stderr, "docType %d\nindexed: %s\nliteral: %s\n", docType, fast.c_str(),
                         literal.c_str());
            std::abort();
        }
    }
    return 0;
}
