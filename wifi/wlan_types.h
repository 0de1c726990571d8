#pragma once
// Values and records of the WLAN layer: result codes, reason codes, notification
// sources and codes, the records the adapter answers with, and the interface GUID.
// The numbers follow the platform interface the rest of the program was written
// against, so that log lines and checks such as the key-mismatch reason keep working.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvikar {

// --- Result codes -------------------------------------------------------------------
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorBufferOverflow = 111;
inline constexpr uint32_t kErrorServiceNotActive = 1062;
inline constexpr uint32_t kErrorNotFound = 1168;
inline constexpr uint32_t kErrorBadProfile = 1206;
inline constexpr uint32_t kErrorInvalidState = 5023;
inline constexpr uint32_t kErrorNdisDot11PowerStateInvalid = 0x80342002u;

// --- Reason codes (why a connection failed or ended) -------------------------------
inline constexpr uint32_t kReasonSuccess = 0;
inline constexpr uint32_t kReasonUnknown = 0x10001;
inline constexpr uint32_t kReasonNetworkNotAvailable = 0x20001;
inline constexpr uint32_t kReasonAssociationFailure = 0x38002;
inline constexpr uint32_t kReasonAssociationTimeout = 0x38003;
inline constexpr uint32_t kReasonInvalidProfileSchema = 0x80005;
inline constexpr uint32_t kReasonPskMismatchSuspected = 0x48014;

// Short text of a reason code.
std::string ReasonCodeToString(uint32_t reason);

// --- Notifications ------------------------------------------------------------------
inline constexpr uint32_t kNotificationSourceNone = 0;
inline constexpr uint32_t kNotificationSourceOnex = 0x04;
inline constexpr uint32_t kNotificationSourceAcm = 0x08;
inline constexpr uint32_t kNotificationSourceMsm = 0x10;
inline constexpr uint32_t kNotificationSourceSecurity = 0x20;
inline constexpr uint32_t kNotificationSourceIhv = 0x40;
inline constexpr uint32_t kNotificationSourceHnwk = 0x80;
inline constexpr uint32_t kNotificationSourceAll = 0xFFFF;

// ACM codes (1-based, in the order of the ACM name table).
enum AcmNotification : uint32_t {
    kAcmConnectionStart = 8,
    kAcmConnectionComplete = 9,
    kAcmConnectionFail = 10,
    kAcmDisconnecting = 18,
    kAcmDisconnected = 19,
};

// MSM codes (1-based, in the order of the MSM name table).
enum MsmNotification : uint32_t {
    kMsmAssociating = 1,
    kMsmAssociated = 2,
    kMsmAuthenticating = 3,
    kMsmConnected = 4,
    kMsmDisassociating = 9,
    kMsmDisconnected = 10,
};

// --- Enumerations of the adapter's answers ------------------------------------------
enum WlanInterfaceState : uint32_t {
    kStateNotReady = 0,
    kStateConnected = 1,
    kStateAdHocNetworkFormed = 2,
    kStateDisconnecting = 3,
    kStateDisconnected = 4,
    kStateAssociating = 5,
    kStateDiscovering = 6,
    kStateAuthenticating = 7,
};

enum BssType : uint32_t {
    kBssInfrastructure = 1,
    kBssIndependent = 2,
    kBssAny = 3,
};

enum AuthAlgorithm : uint32_t {
    kAuthOpen = 1,
    kAuthSharedKey = 2,
    kAuthWpa = 3,
    kAuthWpaPsk = 4,
    kAuthWpaNone = 5,
    kAuthRsna = 6,
    kAuthRsnaPsk = 7,
    kAuthIhvStart = 0x80000000u,
};

enum CipherAlgorithm : uint32_t {
    kCipherNone = 0,
    kCipherWep40 = 1,
    kCipherTkip = 2,
    kCipherCcmp = 4,
    kCipherWep104 = 5,
    kCipherUseGroup = 0x100,
    kCipherWep = 0x101,
    kCipherIhvStart = 0x80000000u,
};

enum ConnectionMode : uint32_t {
    kModeProfile = 0,
    kModeTemporaryProfile = 1,
    kModeDiscoverySecure = 2,
    kModeDiscoveryUnsecure = 3,
};

enum PhyType : uint32_t {
    kPhyAny = 0,
    kPhyFhss = 1,
    kPhyDsss = 2,
    kPhyIrBaseband = 3,
    kPhyOfdm = 4,
    kPhyHrDsss = 5,
    kPhyErp = 6,
};

enum RadioState : uint32_t {
    kRadioUnknown = 0,
    kRadioOn = 1,
    kRadioOff = 2,
};

// Flags of an available network.
inline constexpr uint32_t kNetworkConnected = 1;
inline constexpr uint32_t kNetworkHasProfile = 2;

// --- GUID ---------------------------------------------------------------------------
struct Guid {
    std::array<uint8_t, 16> bytes{};

    // Lower-case text without braces, as the platform writes it.
    std::string ToText() const;
    static std::optional<Guid> Parse(std::string_view text);
    // A stable GUID made from a name (same name, same GUID).
    static Guid FromName(std::string_view name);
    bool operator==(const Guid&) const = default;
};

// --- Records ------------------------------------------------------------------------
struct WlanInterfaceInfo {
    Guid guid;
    std::string description;
    uint32_t state = kStateNotReady;
};

struct WlanAvailableNetwork {
    std::string profileName;  // set on the entry that stands for a stored profile
    std::string ssid;
    uint32_t bssType = kBssInfrastructure;
    uint32_t numberOfBssids = 1;
    bool networkConnectable = true;
    uint32_t signalQuality = 0;  // 0-100
    bool securityEnabled = false;
    uint32_t authAlgorithm = kAuthOpen;
    uint32_t cipherAlgorithm = kCipherNone;
    uint32_t flags = 0;  // kNetworkConnected, kNetworkHasProfile
};

struct WlanConnectionAttributes {
    uint32_t interfaceState = kStateNotReady;
    uint32_t connectionMode = kModeProfile;
    std::string profileName;
    std::string ssid;
    uint32_t bssType = kBssInfrastructure;
    uint32_t phyType = kPhyAny;
    uint32_t signalQuality = 0;
    bool securityEnabled = false;
    uint32_t authAlgorithm = kAuthOpen;
    uint32_t cipherAlgorithm = kCipherNone;
};

struct WlanPhyRadioState {
    uint32_t phyIndex = 0;
    uint32_t softwareState = kRadioUnknown;
    uint32_t hardwareState = kRadioUnknown;
};

struct WlanConnectionParameters {
    uint32_t connectionMode = kModeProfile;
    std::string profileName;
    std::string ssid;
    uint32_t bssType = kBssInfrastructure;
};

struct WlanNotification {
    uint32_t source = kNotificationSourceNone;
    uint32_t code = 0;
    Guid interfaceGuid;
    // The code's data block: present for the ACM connection notifications and the MSM ones.
    bool hasData = false;
    std::string profileName;
    std::string ssid;
    uint32_t reasonCode = kReasonSuccess;
};

// One network adapter with its first IP address and DHCP server ("0.0.0.0" when none).
struct AdapterInfo {
    std::string adapterName;  // "{GUID}" in upper case
    std::string description;
    std::string ipAddress = "0.0.0.0";
    std::string dhcpServer = "0.0.0.0";
};

}  // namespace solvikar
