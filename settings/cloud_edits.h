#pragma once
// The changes the Setup page and the cloud access-point page make to the camera's cloud
// settings before they are sent: the typed account fields, the service choice, the
// new-account state, and the access points the camera is to use. Pure functions on the
// record; the pages own it.

#include <optional>
#include <string>
#include <string_view>

#include "camera/records.h"

namespace solvikar {

// Account 0 is the Ustream account, account 1 the YouTube account.
inline constexpr size_t kUstreamAccount = 0;
inline constexpr size_t kYoutubeAccount = 1;

// What the account fields hold when a save button is pressed.
struct AccountEdits {
    std::string email;
    std::string username;
    std::string password;
    std::string password2;  // the confirmation of a new account's password
    std::string youtubeUsername;
    std::string youtubePassword;
};

// Takes the typed fields into the record (both save buttons). A new Ustream account is
// checked first; the message of the first rule that fails is returned and the record is
// left as it was. A changed e-mail, user name or password forgets the account's tokens.
std::optional<unsigned> CollectCloudInputs(CloudSetting& cloud, const AccountEdits& edits);

// Camera to Cloud, after collecting: an access point to use, and the account to be used
// complete. The message of the first rule that fails; nullopt when the camera may go.
std::optional<unsigned> CheckCameraToCloud(const CloudSetting* cloud);

// The service the camera streams to: ACTIVE "1" for `account`, "0" for every other.
void ChooseService(CloudSetting& cloud, size_t account);
bool IsActiveAccount(const CloudSetting& cloud, size_t account);
void SetNewAccount(CloudSetting& cloud, size_t account, bool on);
bool IsNewAccount(const CloudSetting& cloud, size_t account);

// --- The access points of the cloud list --------------------------------------------

bool IsOpenCipher(std::string_view cipher);
const CloudAP* FindCloudAp(const CloudSetting& cloud, std::string_view ssid);
// The access point marked CloudACTIVE "1", if any.
const CloudAP* ActiveCloudAp(const CloudSetting& cloud);
// Forgets the access point.
void ForgetCloudAp(CloudSetting& cloud, std::string_view ssid);
// Adds it as a saved access point (or updates the one of that name), not active.
void SaveCloudAp(CloudSetting& cloud, const std::string& ssid, const std::string& password,
                 const std::string& cipher);
// Makes it the one the camera uses (adding it when new, its password and cipher stored),
// every other one not; it moves to the front, so it is always among those sent.
void MakeCloudApActive(CloudSetting& cloud, const std::string& ssid, const std::string& password,
                       const std::string& cipher);

}  // namespace solvikar
