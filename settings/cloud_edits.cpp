/*
 * Edits a CloudSetting record in place through free functions: the account fields and tokens,
 * which service and which access point are active, and the saved access-point list. Accounts are
 * addressed by index (0 Ustream, 1 YouTube), and an index the record lacks is skipped rather than
 * added. Flags are held as the texts "1" and "0". Each change to the access-point list recounts
 * apCount so that it matches the list's size.
 */
#include "settings/cloud_edits.h"

#include <algorithm>

#include "resources/string_ids.h"
#include "settings/input_rules.h"

namespace solvikar {

namespace {

// The record's flags are one-character texts. Assigned as characters: GCC 12 at -O3 warns
// falsely (-Wrestrict) on assigning short string literals.
char Flag(bool on) { return on ? '1' : '0'; }

// Null when the record holds fewer accounts, so callers leave that service untouched.
CloudAccount* Account(CloudSetting& cloud, size_t index) {
    return index < cloud.accounts.size() ? &cloud.accounts[index] : nullptr;
}

void Recount(CloudSetting& cloud) {
    cloud.apCount = static_cast<int32_t>(cloud.aps.size());
}

std::vector<CloudAP>::iterator FindAp(CloudSetting& cloud, std::string_view ssid) {
    return std::find_if(cloud.aps.begin(), cloud.aps.end(), [&](const CloudAP& ap) { return ap.SSID == ssid; });
}

}  // namespace

std::optional<unsigned> CollectCloudInputs(CloudSetting& cloud, const AccountEdits& edits) {
    // The new-account check runs before any field is written, so a failure leaves both accounts
    // and STATUS as they were.
    if (CloudAccount* ustream = Account(cloud, kUstreamAccount)) {
        if (ustream->NEW == "1") {
            if (auto failed = CheckNewAccount(edits.email, edits.password, edits.password2)) return failed;
        }
        // Compared before the assignments below, which would otherwise make every account look
        // unchanged.
        if (ustream->EMAIL != edits.email || ustream->USERNAME != edits.username ||
            ustream->PASSWORD != edits.password) {
            // The tokens belong to the credentials they were issued for.
            ustream->ACCESS_TOKEN.clear();
            ustream->MAC_KEY.clear();
            ustream->CREATED_AT.clear();
            ustream->name.clear();
            ustream->CHANNEL_ID.clear();
        }
        ustream->EMAIL = edits.email;
        ustream->USERNAME = edits.username;
        ustream->PASSWORD = edits.password;
        ustream->STATUS = '0';
    }
    if (CloudAccount* youtube = Account(cloud, kYoutubeAccount)) {
        youtube->USERNAME = edits.youtubeUsername;
        youtube->PASSWORD = edits.youtubePassword;
        youtube->STATUS = '0';
    }
    // A successful collect resets STATUS to 0, which BuildCloudSettingDocument writes as the
    // APList STATUS element.
    cloud.STATUS = 0;
    return std::nullopt;
}

std::optional<unsigned> CheckCameraToCloud(const CloudSetting* cloud) {
    if (cloud == nullptr || ActiveCloudAp(*cloud) == nullptr) return kStrSelectCloudAp;
    // Only the two services the page edits can be chosen there.
    for (size_t i = 0; i < cloud->accounts.size() && i <= kYoutubeAccount; ++i) {
        const CloudAccount& a = cloud->accounts[i];
        if (a.ACTIVE != "1") continue;
        if (a.NEW == "1" && a.EMAIL.find('@') == std::string::npos) return kStrEmailRequired;
        if (a.USERNAME.empty()) return kStrUsernameRequired;
        if (a.PASSWORD.empty()) return kStrPasswordRequired;
        break;
    }
    return std::nullopt;
}

// An index past the end marks every account "0".
void ChooseService(CloudSetting& cloud, size_t account) {
    for (size_t i = 0; i < cloud.accounts.size(); ++i) cloud.accounts[i].ACTIVE = Flag(i == account);
}

bool IsActiveAccount(const CloudSetting& cloud, size_t account) {
    return account < cloud.accounts.size() && cloud.accounts[account].ACTIVE == "1";
}

void SetNewAccount(CloudSetting& cloud, size_t account, bool on) {
    if (CloudAccount* a = Account(cloud, account)) a->NEW = Flag(on);
}

bool IsNewAccount(const CloudSetting& cloud, size_t account) {
    return account < cloud.accounts.size() && cloud.accounts[account].NEW == "1";
}

bool IsOpenCipher(std::string_view cipher) { return cipher.empty() || cipher == "NONE"; }

const CloudAP* FindCloudAp(const CloudSetting& cloud, std::string_view ssid) {
    auto it = std::find_if(cloud.aps.begin(), cloud.aps.end(), [&](const CloudAP& ap) { return ap.SSID == ssid; });
    return it == cloud.aps.end() ? nullptr : &*it;
}

const CloudAP* ActiveCloudAp(const CloudSetting& cloud) {
    auto it = std::find_if(cloud.aps.begin(), cloud.aps.end(), [](const CloudAP& ap) { return ap.CloudACTIVE == "1"; });
    return it == cloud.aps.end() ? nullptr : &*it;
}

// Removes every entry with that name, duplicates included.
void ForgetCloudAp(CloudSetting& cloud, std::string_view ssid) {
    cloud.aps.erase(std::remove_if(cloud.aps.begin(), cloud.aps.end(), [&](const CloudAP& ap) { return ap.SSID == ssid; }),
                    cloud.aps.end());
    Recount(cloud);
}

void SaveCloudAp(CloudSetting& cloud, const std::string& ssid, const std::string& password,
                 const std::string& cipher) {
    auto it = FindAp(cloud, ssid);
    // A new name is appended as inactive; an existing one keeps its CloudACTIVE flag and its
    // place.
    if (it == cloud.aps.end()) {
        CloudAP ap;
        ap.SSID = ssid;
        ap.CloudACTIVE = Flag(false);
        it = cloud.aps.insert(cloud.aps.end(), ap);
    }
    it->PASSWORD = password;
    it->CIPHER = cipher;
    Recount(cloud);
}

void MakeCloudApActive(CloudSetting& cloud, const std::string& ssid, const std::string& password,
                       const std::string& cipher) {
    SaveCloudAp(cloud, ssid, password, cipher);
    // Found again because the insert in SaveCloudAp may have reallocated the vector; the name is
    // surely present now.
    auto it = FindAp(cloud, ssid);
    // Moves only that entry to the front, and the rest keep their order: [A, B, C] with C chosen
    // becomes [C, A, B].
    std::rotate(cloud.aps.begin(), it, it + 1);
    for (CloudAP& ap : cloud.aps) ap.CloudACTIVE = Flag(ap.SSID == ssid);
}

}  // namespace solvikar
