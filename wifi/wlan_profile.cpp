/*
 * Builds and reads WLAN profile XML. Building joins the fixed text pieces below with the escaped
 * SSID, its hex form and, for secured profiles, the escaped pass phrase; ProfileHead supplies the
 * shared start up to the SSID name. Reading uses a small element walker that reports each leaf's
 * slash-joined path and unescaped text. ParseWlanProfile keeps the fields it knows and checks that
 * a profile name, an SSID and an authentication are present, and that every profile other than an
 * open one carries a key. It then defaults the connection type to ESS.
 */
#include "wifi/wlan_profile.h"

#include <vector>

#include "wifi/wlan_types.h"

namespace solvikar {

namespace {

// The fixed pieces around the variable parts, in the order they are joined.
constexpr const char* kHeadToNamespace =
    "<?xml version=\"1.0\"?>\r\n"
    "<WLANProfile xmlns=\"";
constexpr const char* kNamespaceToName =
    "\">\r\n"
    "\t<name>";
constexpr const char* kNameToHex =
    "</name>\r\n"
    "\t<SSIDConfig>\r\n"
    "\t\t<SSID>\r\n"
    "\t\t\t<hex>";
constexpr const char* kHexToSsid =
    "</hex>\r\n"
    "\t\t\t<name>";
// Closes the SSID name and declares open authentication, no encryption and useOneX false.
constexpr const char* kOpenTail =
    "</name>\r\n"
    "\t\t</SSID>\r\n"
    "\t</SSIDConfig>\r\n"
    "\t<connectionType>ESS</connectionType>\r\n"
    "\t<MSM>\r\n"
    "\t\t<security>\r\n"
    "\t\t\t<authEncryption>\r\n"
    "\t\t\t\t<authentication>open</authentication>\r\n"
    "\t\t\t\t<encryption>none</encryption>\r\n"
    "\t\t\t\t<useOneX>false</useOneX>\r\n"
    "\t\t\t</authEncryption>\r\n"
    "\t\t</security>\r\n"
    "\t</MSM>\r\n"
    "</WLANProfile>";
// Stops right after the keyMaterial opening tag so the escaped pass phrase can be inserted;
// kSecuredFinalTail then closes the element.
constexpr const char* kSecuredTailToKey =
    "</name>\r\n"
    "\t\t</SSID>\r\n"
    "\t</SSIDConfig>\r\n"
    "\t<connectionType>ESS</connectionType>\r\n"
    "\t<MSM>\r\n"
    "\t\t<security>\r\n"
    "\t\t\t<authEncryption>\r\n"
    "\t\t\t\t<authentication>WPA2PSK</authentication>\r\n"
    "\t\t\t\t<encryption>AES</encryption>\r\n"
    "\t\t\t\t<useOneX>false</useOneX>\r\n"
    "\t\t\t</authEncryption>\r\n"
    "\t\t\t<sharedKey>\r\n"
    "\t\t\t\t<keyType>passPhrase</keyType>\r\n"
    "\t\t\t\t<protected>false</protected>\r\n"
    "\t\t\t\t<keyMaterial>";
constexpr const char* kSecuredFinalTail =
    "</keyMaterial>\r\n"
    "\t\t\t</sharedKey>\r\n"
    "\t\t</security>\r\n"
    "\t</MSM>\r\n"
    "</WLANProfile>";

// The escaped SSID is used both as the profile name and as the SSID name, while the hex form uses
// the raw bytes. For example, SSID "A&B" gives the name "A&amp;B" and the hex "412642".
std::string ProfileHead(std::string_view ssid) {
    std::string name = XmlEscape(ssid);
    return kHeadToNamespace + std::string(kWlanProfileNamespace) + kNamespaceToName + name +
           kNameToHex + SsidHex(ssid) + kHexToSsid + name;
}

// Picks 1 to 4 bytes by the size of the code point. Unescape only passes values from 1 to
// 0x10FFFF. For example, 0xE9 is below 0x800 and gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Resolves the five named entities and numeric references; nullopt on anything else.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // A reference must close within 10 characters of its ampersand. A bare "&" or a missing
        // ";" makes the whole text invalid; it is not copied through.
        size_t semi = text.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) return std::nullopt;
        std::string_view ent = text.substr(i + 1, semi - i - 1);
        if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "amp") out += '&';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent.size() >= 2 && ent[0] == '#') {
            // Numeric references come in decimal ("&#233;") or hex ("&#xE9;"); both give 0xE9.
            // "&#;" fails the size check, and "&#x;" fails because it has no digits.
            bool hex = ent[1] == 'x' || ent[1] == 'X';
            std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty()) return std::nullopt;
            uint32_t cp = 0;
            for (char c : digits) {
                int d = c >= '0' && c <= '9'            ? c - '0'
                        : hex && c >= 'a' && c <= 'f'   ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                                        : -1;
                if (d < 0) return std::nullopt;
                cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
                // The check runs after every digit, so accumulation stops as soon as the value
                // passes the largest code point and cp cannot overflow.
                if (cp > 0x10FFFF) return std::nullopt;
            }
            // A reference to code point 0 is rejected.
            if (cp == 0) return std::nullopt;
            AppendUtf8(out, cp);
        } else {
            return std::nullopt;
        }
        // Moves to the ";"; the loop's ++i then continues after it.
        i = semi;
    }
    return out;
}

// Reads pairs of hex digits, in either case, as bytes. An odd length or a non-hex digit fails. out
// is cleared first and may hold a partial result after a failure.
bool DecodeHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char c = hex[k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out += static_cast<char>(v);
    }
    return true;
}

// Removes spaces, tabs, CR and LF from both ends; input made only of these gives an empty view.
std::string_view TrimSpace(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Walks the elements and hands each leaf's path ("WLANProfile/name") and text to `leaf`.
template <typename Leaf>
bool WalkElements(std::string_view xml, Leaf leaf) {
    // stack holds the names of the open elements. text collects the character data since the last
    // tag, so at a leaf's end tag it holds that leaf's content.
    std::vector<std::string> stack;
    std::string text;
    bool sawRoot = false;
    size_t i = 0;
    while (i < xml.size()) {
        size_t lt = xml.find('<', i);
        if (lt == std::string_view::npos) {
            // Only whitespace may follow the last tag.
            if (!TrimSpace(xml.substr(i)).empty()) return false;
            break;
        }
        // Text is appended before comments are skipped, so element text split by a comment comes
        // out joined.
        text.append(xml.substr(i, lt - i));
        if (xml.compare(lt, 4, "<!--") == 0) {
            size_t end = xml.find("-->", lt + 4);
            if (end == std::string_view::npos) return false;
            i = end + 3;
            continue;
        }
        // Processing instructions, including the XML declaration, are skipped.
        if (xml.compare(lt, 2, "<?") == 0) {
            size_t end = xml.find("?>", lt + 2);
            if (end == std::string_view::npos) return false;
            i = end + 2;
            continue;
        }
        size_t gt = xml.find('>', lt);
        if (gt == std::string_view::npos) return false;
        std::string_view tag = xml.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        // For an end tag, the path is built from the whole stack before popping, so the element's
        // own name is the last part. The name must match the innermost open element. leaf runs for
        // every end tag, containers included; a container's text is the whitespace after its last
        // child.
        if (!tag.empty() && tag.front() == '/') {
            std::string_view name = TrimSpace(tag.substr(1));
            if (stack.empty() || stack.back() != name) return false;
            std::string path;
            for (const std::string& s : stack) path += (path.empty() ? "" : "/") + s;
            std::optional<std::string> value = Unescape(text);
            if (!value) return false;
            leaf(path, *value);
            stack.pop_back();
            text.clear();
            continue;
        }
        // A self-closing element is never pushed, so it produces no leaf call.
        bool selfClosing = !tag.empty() && tag.back() == '/';
        if (selfClosing) tag.remove_suffix(1);
        // The element name ends at the first whitespace; any attributes after it are ignored.
        std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n"));
        if (name.empty()) return false;
        // A second top-level element makes the document invalid.
        if (stack.empty()) {
            if (sawRoot) return false;
            sawRoot = true;
        }
        text.clear();
        if (!selfClosing) stack.emplace_back(name);
    }
    // The document is valid only when it had a root element and every element was closed.
    return sawRoot && stack.empty();
}

}  // namespace

// Reading the bytes as unsigned char keeps values above 0x7F from indexing out of the digit table.
std::string SsidHex(std::string_view ssid) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : ssid) {
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string BuildOpenProfile(std::string_view ssid) { return ProfileHead(ssid) + kOpenTail; }

std::string BuildSecuredProfile(std::string_view ssid, std::string_view passPhrase) {
    return ProfileHead(ssid) + kSecuredTailToKey + XmlEscape(passPhrase) + kSecuredFinalTail;
}

// Replaces "/" and NUL with "_", and turns "." or ".." wholly into underscores. For example, "a/b"
// gives "a_b.xml" and ".." gives "__.xml".
std::string ProfileFileName(std::string_view ssid) {
    std::string name(ssid);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name == "." || name == "..") name.assign(name.size(), '_');
    return name + ".xml";
}

std::optional<WlanProfile> ParseWlanProfile(std::string_view xml, uint32_t* reason) {
    WlanProfile p;
    std::optional<std::string> hex, ssidName;
    bool haveName = false, rootOk = true;
    bool ok = WalkElements(xml, [&](const std::string& path, const std::string& value) {
        // Every leaf path must begin with WLANProfile, so a document with another root is rejected
        // even if it is well formed.
        if (path.rfind("WLANProfile", 0) != 0) rootOk = false;
        // The keyword fields use the trimmed text; the profile name, SSID name and key keep their
        // raw text.
        std::string v(TrimSpace(value));
        if (path == "WLANProfile/name") {
            p.name = value;
            haveName = true;
        } else if (path == "WLANProfile/SSIDConfig/SSID/hex") {
            hex = v;
        } else if (path == "WLANProfile/SSIDConfig/SSID/name") {
            ssidName = value;  // an SSID may begin or end with spaces
        } else if (path == "WLANProfile/connectionType") {
            p.connectionType = v;
        } else if (path == "WLANProfile/MSM/security/authEncryption/authentication") {
            p.authentication = v;
        } else if (path == "WLANProfile/MSM/security/authEncryption/encryption") {
            p.encryption = v;
        } else if (path == "WLANProfile/MSM/security/sharedKey/keyMaterial") {
            p.keyMaterial = value;  // spaces are part of a pass phrase
        }
    });
    // Validity needs a well-formed walk, a non-empty profile name, a hex or name SSID, and an
    // authentication value.
    bool valid = ok && rootOk && haveName && !p.name.empty() && (hex || ssidName) &&
                 !p.authentication.empty();
    // The hex form takes precedence over the SSID name. A hex value that fails to decode, or
    // decodes to nothing, rejects the profile even when a name is present.
    if (valid && hex) valid = DecodeHex(*hex, p.ssid) && !p.ssid.empty();
    if (valid && !hex) p.ssid = *ssidName;
    // Any authentication other than "open", such as "WPA2PSK", needs key material.
    if (valid && p.authentication != "open" && p.keyMaterial.empty()) valid = false;
    if (!valid) {
        if (reason != nullptr) *reason = kReasonInvalidProfileSchema;
        return std::nullopt;
    }
    // A missing connectionType defaults to ESS, the type both builders write.
    if (p.connectionType.empty()) p.connectionType = "ESS";
    return p;
}

}  // namespace solvikar
