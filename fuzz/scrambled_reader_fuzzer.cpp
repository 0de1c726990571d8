// The scrambled answer reader and the error-code check take whatever the camera sends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "camera/common_http_client.h"
#include "camera/http_web_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string received(reinterpret_cast<const char*>(data), size);
    const std::string plain = solvikar::UnscrambleAnswer(received);
    if (!plain.empty() && plain.size() + 2 != received.size()) std::abort();
    (void)solvikar::CommonHttpClient::CheckErrorCode(plain);
    (void)solvikar::CommonHttpClient::CheckErrorCode(received);
    return 0;
}
