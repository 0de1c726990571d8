#pragma once
// The WLAN profile XML for a camera network, open or WPA2-Personal with AES, and the
// reader that turns such a profile back into its settings for a backend.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace solvikar {

// Namespace of version 1 of the published WLAN profile schema.
inline constexpr const char* kWlanProfileNamespace =
    "http://www.microsoft.com/networking/WLAN/profile/v1";

// Each byte of the SSID as two lower-case hex digits ("AB-1" gives "41422d31").
std::string SsidHex(std::string_view ssid);

// Escapes "&", "<" and ">" for element text; other text is left as it is.
std::string XmlEscape(std::string_view text);

// The profile texts; the profile name is the SSID. Lines end in CR LF except the last.
std::string BuildOpenProfile(std::string_view ssid);
std::string BuildSecuredProfile(std::string_view ssid, std::string_view passPhrase);

// Name of the file the profile is written to: the SSID plus ".xml", with every
// character that would leave the folder replaced by "_".
std::string ProfileFileName(std::string_view ssid);

struct WlanProfile {
    std::string name;
    std::string ssid;            // from <hex> when present, else from <name> in <SSID>
    std::string connectionType;  // "ESS" or "IBSS"
    std::string authentication;  // "open", "WPA2PSK", "WPAPSK", ...
    std::string encryption;      // "none", "AES", "TKIP", ...
    std::string keyMaterial;     // pass phrase; empty for open profiles
};

// Reads a profile; nullopt for text that is not a usable profile, with `reason`
// (when given) set to kReasonInvalidProfileSchema.
std::optional<WlanProfile> ParseWlanProfile(std::string_view xml, uint32_t* reason = nullptr);

}  // namespace solvikar
