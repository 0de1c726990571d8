#pragma once
// The camera's scrambled form for its cloud settings: every byte shifted by 0x80 and two
// check-sum bytes (high byte first) behind it. The PC sums the plain bytes of what it
// sends; on the camera's answers the sum runs over the bytes as they travel.

#include <optional>
#include <string>
#include <string_view>

namespace solvikar {

class ScrambledForm {
public:
    // An answer as the camera sends it: shifted bytes, then the sum of the shifted bytes.
    static std::string EncodeAnswer(std::string_view plain);
    // A request body from the PC: the plain text, or nothing when the sum does not match
    // or the body is too short to carry one.
    static std::optional<std::string> DecodeRequest(std::string_view body);
    // The PC's side, for tests: shifted bytes, then the sum of the plain bytes.
    static std::string EncodeRequest(std::string_view plain);
};

}  // namespace solvikar
