/*
 * Checks and rewrites user input for the camera's documents with functions that hold no state.
 * Lengths are counted in UTF-16 units derived from the UTF-8 bytes. The camera-name edit is kept
 * starting with its prefix and free of disallowed characters. The save checks return the string
 * identifier of the first rule that fails, for the page to load.
 */
#include "settings/input_rules.h"

#include <algorithm>
#include <cctype>

#include "resources/string_table.h"

namespace solvikar {

bool IsAllowedInputCharacter(char32_t c) {
    return c >= 0x20 && c <= 0x7e && c != '&' && c != '<' && c != '>';
}

std::string CutAtFirstDisallowed(std::string_view text) {
    // Every allowed character is one byte; the first byte of anything else is >= 0x80 or
    // a disallowed ASCII byte, so the cut never splits an allowed character.
    size_t n = 0;
    while (n < text.size() && IsAllowedInputCharacter(static_cast<unsigned char>(text[n]))) ++n;
    return std::string(text.substr(0, n));
}

size_t Utf16Length(std::string_view utf8) {
    // Counts lead bytes only: "é" (two bytes) is 1 unit, and a four-byte character is 2.
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xc0) == 0x80) continue;  // continuation byte
        units += c >= 0xf0 ? 2 : 1;        // four-byte sequences need a surrogate pair
    }
    return units;
}

std::string UpToFirstDash(std::string_view text) {
    size_t dash = text.find('-');
    // "ABC-123" gives "ABC-", with the dash kept.
    return dash == std::string_view::npos ? std::string() : std::string(text.substr(0, dash + 1));
}

std::string CameraNamePrefix(std::string_view cameraId, const std::string* identityName) {
    // A non-empty camera ID decides even when it has no dash, which gives an empty prefix.
    if (!cameraId.empty()) return UpToFirstDash(cameraId);
    return identityName != nullptr ? UpToFirstDash(*identityName) : std::string();
}

CameraNameChange ApplyCameraNameChange(std::string_view prefix, std::string_view lastAccepted,
                                       std::string_view typed) {
    // With an empty prefix every text passes here and only the cut applies. With prefix "ABC-",
    // typing "AB-cam" after "ABC-cam" restores "ABC-cam", and typing "ABC-c&m" gives "ABC-c",
    // which becomes the last accepted name.
    if (!typed.starts_with(prefix)) {
        std::string back(lastAccepted.starts_with(prefix) ? lastAccepted : prefix);
        return {back, true, back};
    }
    std::string cut = CutAtFirstDisallowed(typed);
    if (cut.size() < typed.size()) return {cut, true, cut};
    return {std::string(typed), false, std::string(typed)};
}

std::optional<unsigned> CheckCameraSave(std::string_view name, std::string_view password,
                                        std::string_view confirm) {
    const size_t nameLength = Utf16Length(name);
    if (nameLength < 4 || nameLength > 32) return kStrCameraIdLength;
    const size_t passLength = Utf16Length(password);
    if (passLength < 8 || passLength > 32) return kStrPasswordLength;
    if (confirm != password) return kStrPasswordInconsistent;
    return std::nullopt;
}

std::optional<unsigned> CheckNewAccount(std::string_view email, std::string_view password,
                                        std::string_view confirm) {
    if (email.find('@') == std::string_view::npos) return kStrInvalidEmail;
    // Only ASCII capitals and digits count: "passw0rd" fails for lacking a capital, and "Passw0rd"
    // passes.
    const bool capital = std::any_of(password.begin(), password.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    const bool digit = std::any_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (Utf16Length(password) < 7 || !capital || !digit) return kStrPasswordRule;
    if (confirm != password) return kStrPasswordInconsistent;
    return std::nullopt;
}

std::string DefaultPasswordFromMac(std::string_view mac) {
    // A MAC of eight characters or fewer is used whole.
    std::string tail(mac.size() > 8 ? mac.substr(mac.size() - 8) : mac);
    for (char& c : tail) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Tail "ab12cdef" becomes "AB12CDEF" and then "01122345"; letters past F stay upper case.
        if (c >= 'A' && c <= 'F') c = static_cast<char>('0' + (c - 'A'));
    }
    return tail;
}

std::string FailureMessage(int result, unsigned fallback) {
    std::string text = CameraErrorMessage(result);
    // CameraErrorMessage is empty outside -1 to -13, so any other result shows the fallback
    // string.
    return text.empty() ? LoadString(fallback) : text;
}

}  // namespace solvikar
