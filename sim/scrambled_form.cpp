/*
 * Converts text to and from the camera's scrambled form. Each byte has its top bit flipped, and a
 * 16-bit sum follows, high byte first. The two encoders differ only in what they sum: EncodeAnswer
 * sums the flipped bytes and EncodeRequest sums the plain ones. DecodeRequest checks the sum over
 * the plain bytes, so it accepts what EncodeRequest produces.
 */
#include "sim/scrambled_form.h"

#include <cstdint>

namespace solvikar {

namespace {

char Shift(char c) { return static_cast<char>(static_cast<uint8_t>(c) ^ 0x80); }

void AppendSum(std::string& out, uint32_t sum) {
    out.push_back(static_cast<char>((sum >> 8) & 0xff));
    out.push_back(static_cast<char>(sum & 0xff));
}

}  // namespace

std::string ScrambledForm::EncodeAnswer(std::string_view plain) {
    std::string out;
    out.reserve(plain.size() + 2);
    uint32_t sum = 0;
    for (char c : plain) {
        char shifted = Shift(c);
        sum += static_cast<uint8_t>(shifted);
        out.push_back(shifted);
    }
    AppendSum(out, sum & 0xffff);
    return out;
}

std::string ScrambledForm::EncodeRequest(std::string_view plain) {
    std::string out;
    out.reserve(plain.size() + 2);
    uint32_t sum = 0;
    for (char c : plain) {
        sum += static_cast<uint8_t>(c);
        out.push_back(Shift(c));
    }
    AppendSum(out, sum & 0xffff);
    return out;
}

std::optional<std::string> ScrambledForm::DecodeRequest(std::string_view body) {
    if (body.size() < 2) return std::nullopt;
    std::string plain;
    plain.reserve(body.size() - 2);
    uint32_t sum = 0;
    // The loop stops two bytes short of the end, so the trailing sum bytes are never decoded as
    // text. A two-byte body decodes to empty text whose sum must be zero.
    for (size_t i = 0; i + 2 < body.size(); ++i) {
        char c = Shift(body[i]);
        sum += static_cast<uint8_t>(c);
        plain.push_back(c);
    }
    uint32_t expected = (static_cast<uint32_t>(static_cast<uint8_t>(body[body.size() - 2])) << 8) |
                        static_cast<uint8_t>(body[body.size() - 1]);
    if ((sum & 0xffff) != expected) return std::nullopt;
    return plain;
}

}  // namespace solvikar
