/*
 * Gives reason codes and GUIDs their text forms and makes GUIDs from names. GUID text is 32
 * lower-case hex digits grouped 8-4-4-4-12. Parse reads that form back in either case.
 */
#include "wifi/wlan_types.h"

#include <cstdio>

namespace solvikar {

std::string ReasonCodeToString(uint32_t reason) {
    switch (reason) {
        case kReasonSuccess: return "The operation succeeded.";
        case kReasonNetworkNotAvailable: return "The network is not available.";
        case kReasonAssociationFailure: return "The association with the network failed.";
        case kReasonAssociationTimeout: return "The association with the network timed out.";
        case kReasonInvalidProfileSchema: return "The profile is not valid WLAN profile XML.";
        case kReasonPskMismatchSuspected: return "The pre-shared key (pass phrase) may be wrong.";
        default: {
            // An unlisted code prints in hex; for example, kReasonUnknown (0x10001) gives "Unknown
            // reason code 0x10001.".
            char text[48];
            std::snprintf(text, sizeof text, "Unknown reason code 0x%x.", reason);
            return text;
        }
    }
}

std::string Guid::ToText() const {
    static const char* const hex = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 grouping; the bytes
        // are written in array order.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0xF];
    }
    return text;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    // Only the 36-character form is accepted, with dashes at 8, 13, 18 and 23; text with braces
    // has the wrong length.
    if (text.size() != 36) return std::nullopt;
    Guid g;
    size_t b = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int value = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            char c = text[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return std::nullopt;
            value = value * 16 + d;
        }
        // b ends at exactly 16, because 36 characters minus 4 dashes leave 32 digits.
        g.bytes[b++] = static_cast<uint8_t>(value);
    }
    return g;
}

Guid Guid::FromName(std::string_view name) {
    // Two FNV-1a passes with different offsets fill the 128 bits.
    auto fnv = [name](uint64_t h) {
        for (unsigned char c : name) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        return h;
    };
    uint64_t hi = fnv(0xcbf29ce484222325ull);
    // The second pass is seeded with the first result, so lo depends on both the name and hi. Each
    // 64-bit value fills eight bytes, high byte first.
    uint64_t lo = fnv(0x84222325cbf29ce4ull ^ hi);
    Guid g;
    for (int i = 0; i < 8; ++i) {
        g.bytes[i] = static_cast<uint8_t>(hi >> (56 - 8 * i));
        g.bytes[8 + i] = static_cast<uint8_t>(lo >> (56 - 8 * i));
    }
    g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x80);  // version 8: custom
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);  // RFC variant
    return g;
}

}  // namespace solvikar
