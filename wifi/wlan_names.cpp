/*
 * Turns numeric codes from the WLAN layer into printable texts. Codes without gaps are looked up
 * in arrays through Lookup, which checks the code against the array size. Codes with gaps or
 * vendor ranges go through switches. Every public function returns a string literal and never
 * null, so callers can print the result directly.
 */
#include "wifi/wlan_names.h"


#include "wifi/wlan_types.h"

namespace solvikar {

namespace {

// N comes from the array type, so the bound grows with the table. For example, the interface state
// table has eight entries, so state 8 gets the fallback text.
template <size_t N>
const char* Lookup(const char* const (&table)[N], uint32_t index, const char* otherwise) {
    return index < N ? table[index] : otherwise;
}

}  // namespace

const char* AcmNotificationName(uint32_t code) {
    // Slot 0 is null because ACM codes start at 1. Code 0 therefore gets the unknown text, the
    // same as a code past the end. Code 9 lands on "connection complete", matching
    // kAcmConnectionComplete.
    static const char* const names[] = {
        nullptr,
        "autoconf enabled",
        "autoconf disabled",
        "background scan enabled",
        "background scan disabled",
        "power setting change",
        "scan complete",
        "scan fail",
        "connection start",
        "connection complete",
        "connection fail",
        "filter list change",
        "interface arrival",
        "interface removal",
        "profile change",
        "profiles exhausted",
        "network not available",
        "network available",
        "disconnecting",
        "disconnected",
        "ad hoc network state changes",
    };
    const char* name = Lookup(names, code, nullptr);
    // Lookup was given null as its fallback, so this one check covers both slot 0 and codes past
    // the end of the table.
    return name != nullptr ? name : "unknown ACM notification";
}

const char* MsmNotificationName(uint32_t code) {
    // This table has the same 1-based layout as the ACM one; code 10 is "disconnected", matching
    // kMsmDisconnected.
    static const char* const names[] = {
        nullptr,
        "associating",
        "associated",
        "authenticating",
        "connected",
        "roaming start",
        "roaming end",
        "radio state change",
        "signal quality change",
        "disassociating",
        "disconnected",
        "a peer joins the ad hoc network",
        "a peer leaves the ad hoc network",
        "adapter is in a bad state",
    };
    const char* name = Lookup(names, code, nullptr);
    return name != nullptr ? name : "unknown MSM notification";
}

const char* InterfaceStateName(uint32_t state) {
    // Indexed from 0 directly by the state value, in the order of WlanInterfaceState.
    static const char* const names[] = {
        "not ready",    "connected",    "ad hoc network formed", "disconnecting",
        "disconnected", "associating",  "discovering",           "authenticating",
    };
    return Lookup(names, state, "invalid interface state");
}

const char* BssTypeName(uint32_t type) {
    switch (type) {
        case kBssInfrastructure: return "Infrastructure";
        case kBssIndependent: return "Ad hoc";
        case kBssAny: return "Any";
        default: return "Unknown BSS type";
    }
}

const char* RadioStateName(uint32_t state) {
    switch (state) {
        case kRadioOn: return "on";
        case kRadioOff: return "off";
        default: return "unknown state";
    }
}

const char* AuthAlgorithmName(uint32_t algorithm) {
    switch (algorithm) {
        case kAuthOpen: return "Open";
        case kAuthSharedKey: return "Shared";
        case kAuthWpa: return "WPA-Enterprise";
        case kAuthWpaPsk: return "WPA-Personal";
        case kAuthWpaNone: return "WPA-NONE";
        case kAuthRsna: return "WPA2-Enterprise";
        case kAuthRsnaPsk: return "WPA2-Personal";
        // Values from kAuthIhvStart upward count as vendor-specific. Unlisted values below it,
        // such as 8, are unknown.
        default:
            return algorithm >= kAuthIhvStart ? "Vendor-specific algorithm" : "Unknown algorithm";
    }
}

const char* CipherAlgorithmName(uint32_t algorithm) {
    switch (algorithm) {
        case kCipherNone: return "None";
        case kCipherWep40: return "WEP40";
        case kCipherTkip: return "TKIP";
        case kCipherCcmp: return "AES";
        case kCipherWep104: return "WEP104";
        case kCipherUseGroup: return "USE-GROUP";
        case kCipherWep: return "WEP";
        default:
            // The split works the same as for authentication: unlisted values at or above
            // kCipherIhvStart are vendor-specific, and unlisted ones below it, such as 3, are
            // unknown.
            return algorithm >= kCipherIhvStart ? "Vendor-specific algorithm" : "Unknown algorithm";
    }
}

const char* ConnectionModeName(uint32_t mode) {
    // Indexed by ConnectionMode, whose values run from 0 to 3 without gaps.
    static const char* const names[] = {
        "manual connection with a profile",
        "manual connection with a temporary profile",
        "connection to a secure network without a profile",
        "connection to an unsecure network without a profile",
    };
    return Lookup(names, mode, "invalid connection mode");
}

const char* PhyTypeName(uint32_t type) {
    switch (type) {
        case kPhyDsss: return "DSSS";
        case kPhyErp: return "802.11g";
        case kPhyFhss: return "FHSS";
        case kPhyHrDsss: return "802.11b";
        case kPhyIrBaseband: return "IR-base band";
        case kPhyOfdm: return "802.11a";
        case kPhyAny: return "any";
        default: return "Unknown PHY type";
    }
}

}  // namespace solvikar
