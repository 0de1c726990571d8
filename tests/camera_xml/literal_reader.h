#pragma once
// The camera documents read word for word: the text is cut into lines and joined, every
// start tag searches the rest for its end tag, and every list item or account walks its
// value again. Quadratic and unbounded on purpose; the tests and the fuzzer hold the
// indexed reader to it on small documents.

#include <memory>
#include <string_view>

#include "camera/records.h"

namespace solvikar::testing {

std::unique_ptr<CameraRecord> LiteralRead(std::string_view text, int docType);

}  // namespace solvikar::testing
