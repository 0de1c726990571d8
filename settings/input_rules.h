#pragma once
// What the user may type into the fields that end up in the camera's documents, and the
// checks of the save buttons. Pure functions over UTF-8 texts; the pages call them on
// every change and press, and the quad view uses the character rule for its pass phrases.
//
// The camera reads its documents as raw text and we send them unescaped (escaping would
// change pass phrases it already stores), so markup characters must never reach a field:
// the allowed characters are the printable ASCII characters from the blank to the tilde
// except "&", "<" and ">".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace solvikar {

bool IsAllowedInputCharacter(char32_t c);

// The longest leading part of `text` made of allowed characters (a text with something
// else is cut before its first such character).
std::string CutAtFirstDisallowed(std::string_view text);

// Length in UTF-16 code units, the unit the length rules count in.
size_t Utf16Length(std::string_view utf8);

// The part of a camera ID or name up to and including its first "-"; empty without one.
std::string UpToFirstDash(std::string_view text);

// What every camera name must begin with: the camera ID's part up to its first "-", or,
// when the camera ID is empty, the identity's name's (empty without an identity).
std::string CameraNamePrefix(std::string_view cameraId, const std::string* identityName);

// One change of the camera-name edit.
struct CameraNameChange {
    std::string text;          // what the edit is to show (unchanged when no rewrite)
    bool rewrite = false;      // put `text` into the edit, caret at its end
    std::string lastAccepted;  // the name to restore after the next refused change
};
// A text that lost the prefix goes back to the last accepted name (or the prefix alone
// when that lacks it too); otherwise it is cut at its first disallowed character.
CameraNameChange ApplyCameraNameChange(std::string_view prefix, std::string_view lastAccepted,
                                       std::string_view typed);

// Save to Camera: length of the name 4-32, of the password 8-32, confirmation equal.
// The string to show for the first rule that fails; nullopt when all pass.
std::optional<unsigned> CheckCameraSave(std::string_view name, std::string_view password,
                                        std::string_view confirm);

// A new streaming account: an "@" in the e-mail, a password of 7 or more characters with
// a capital letter and a digit, the second password equal.
std::optional<unsigned> CheckNewAccount(std::string_view email, std::string_view password,
                                        std::string_view confirm);

// The camera's factory pass phrase: the last eight characters of its MAC address in upper
// case, the hex letters A-F turned into the digits 0-5.
std::string DefaultPasswordFromMac(std::string_view mac);

// Text of a camera error code (-1 to -13) when it has one, else the text of `fallback`.
std::string FailureMessage(int result, unsigned fallback);

}  // namespace solvikar
