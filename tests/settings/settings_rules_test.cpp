// The Setup page's rules without a page: typed characters, the camera-name prefix, the
// save checks, the documents byte for byte, the time texts, the cloud edits and the order
// of the cloud access-point rows.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "resources/string_table.h"
#include "settings/clock_text.h"
#include "settings/cloud_ap_rows.h"
#include "settings/cloud_edits.h"
#include "settings/input_rules.h"
#include "settings/setting_documents.h"

namespace solvikar {
namespace {

class SettingsRules : public ::testing::Test {
protected:
    // Switching to English first makes every LoadString call in these tests return the English
    // texts that the expected messages are written in.
    void SetUp() override { SetLanguage(Language::English); }
};

// CutAtFirstDisallowed keeps the typed text up to, but not including, the first character it
// rejects, so "Tom&Jerry" becomes "Tom". The second case shows a long run of punctuation, digits
// and letters passing whole; among the shown characters only &, < and >, tabs and bytes outside
// printable ASCII cut the text.
TEST_F(SettingsRules, TypedTextIsCutBeforeItsFirstCharacterTheDocumentsCannotCarry) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"QRN-Cam 1", "QRN-Cam 1"},
        {" !\"#$%'()*+,-./09:;=?@AZ[\\]^_`az{|}~", " !\"#$%'()*+,-./09:;=?@AZ[\\]^_`az{|}~"},
        {"Tom&Jerry", "Tom"},     // and everything typed after it
        {"a<b>", "a"},
        {"ab>c", "ab"},
        {"caf\xc3\xa9!", "caf"},  // no character outside printable ASCII
        {"tab\there", "tab"},
        {"&", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CutAtFirstDisallowed(c.typed), c.kept) << c.typed;
    // These check single characters directly: 0x7f and 0xe9 both lie outside printable ASCII and
    // are refused.
    EXPECT_FALSE(IsAllowedInputCharacter(0x7f));
    EXPECT_FALSE(IsAllowedInputCharacter(0xe9));
}

// CameraNamePrefix takes the part of the camera ID up to and including its "-". Without an ID it
// uses the identity's name instead. With neither it gives "".
TEST_F(SettingsRules, CameraNameKeepsItsPrefix) {
    const std::string name = "QRN-Home";
    const struct {
        const char* cameraId;
        const std::string* identityName;
        const char* prefix;
    } prefixes[] = {
        {"QRN-AB1234", &name, "QRN-"},   // the camera ID decides
        {"QRNAB1234", &name, ""},        // an ID without "-"
        {"", &name, "QRN-"},             // no ID: the identity's name
        {"", nullptr, ""},               // no identity either
    };
    // Each case is labelled with its camera ID so a failure shows which row broke.
    for (const auto& p : prefixes) EXPECT_EQ(CameraNamePrefix(p.cameraId, p.identityName), p.prefix) << p.cameraId;

    const struct {
        const char* lastAccepted;
        const char* typed;
        const char* shown;
        bool rewrite;
        const char* accepted;
    } changes[] = {
        {"QRN-Home", "QRN-Home2", "QRN-Home2", false, "QRN-Home2"},
        {"QRN-Home", "RN-Home", "QRN-Home", true, "QRN-Home"},  // the first character deleted
        {"Lost", "RN-Home", "QRN-", true, "QRN-"},              // nothing to go back to
        {"QRN-Home", "QRN-Ho&me", "QRN-Ho", true, "QRN-Ho"},
        {"QRN-Home", "QRN-", "QRN-", false, "QRN-"},
    };
    // With the prefix "QRN-", a typed text that lost the prefix goes back to the last accepted
    // text if that still has it, otherwise to the bare prefix. A disallowed character cuts the
    // text as in the test above. The rewrite flag is set exactly when the shown text differs from
    // what was typed, and the shown text becomes the new last accepted one.
    for (const auto& c : changes) {
        CameraNameChange change = ApplyCameraNameChange("QRN-", c.lastAccepted, c.typed);
        EXPECT_EQ(change.text, c.shown) << c.typed;
        EXPECT_EQ(change.rewrite, c.rewrite) << c.typed;
        EXPECT_EQ(change.lastAccepted, c.accepted) << c.typed;
    }
}

// The checks run in a fixed order: name length 4 to 32, then password length 8 to 32, then the
// confirmation. The first that fails is reported, which is why "QRN" with "x"/"y" names only the
// camera ID. The cases probe each bound: 4 and 32 pass, 3 and 33 fail, and a 7-character password
// fails.
TEST_F(SettingsRules, SaveChecksReportTheFirstRuleThatFails) {
    const std::string p32(32, 'p'), p33(33, 'p'), n32(32, 'n'), n33(33, 'n');
    const struct {
        std::string name, password, confirm;
        const char* message;  // "" when the save may go
    } cases[] = {
        {"QRN-", "password", "password", ""},
        {n32, p32, p32, ""},
        {"QRN", "password", "password", "The length of camera ID must be 4~32 characters"},
        {n33, "password", "password", "The length of camera ID must be 4~32 characters"},
        {"QRN-1", "passwor", "passwor", "The length of password must be 8~32 characters"},
        {"QRN-1", p33, p33, "The length of password must be 8~32 characters"},
        {"QRN-1", "password", "passwore", "Password inconsistent !"},
        {"QRN", "x", "y", "The length of camera ID must be 4~32 characters"},
        // Lengths count UTF-16 units, not bytes: four characters of two bytes each.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "password", "password", ""},
    };
    for (const auto& c : cases) {
        std::optional<unsigned> failed = CheckCameraSave(c.name, c.password, c.confirm);
        // CheckCameraSave returns a string ID only on failure. An empty optional stands for
        // success and is compared with "".
        EXPECT_EQ(failed ? LoadString(*failed) : "", c.message) << c.name << " / " << c.password;
    }
}

// The e-mail needs an "@"; "me@x" is accepted as an address, since those cases fail only on the
// password. The password needs at least seven characters, a capital and a digit: "secret78" lacks
// the capital, "Secrets" the digit, and "Secr7" is too short. The confirmation is checked last.
TEST_F(SettingsRules, NewAccountChecks) {
    const struct {
        const char* email;
        const char* password;
        const char* confirm;
        const char* message;
    } cases[] = {
        {"me@example.org", "Secret7", "Secret7", ""},  // seven characters, a capital, a digit
        {"me.example.org", "Secret7", "Secret7", "Invalid email. Enter full email address."},
        {"me@x", "secret78", "secret78", "Password must contain at least 7 characters including at least 1 "
                                          "capitalized letter AND at least 1 number."},
        {"me@x", "Secrets", "Secrets", "Password must contain at least 7 characters including at least 1 "
                                        "capitalized letter AND at least 1 number."},
        {"me@x", "Secr7", "Secr7", "Password must contain at least 7 characters including at least 1 "
                                    "capitalized letter AND at least 1 number."},
        {"me@x", "Secret7", "Secret8", "Password inconsistent !"},
    };
    for (const auto& c : cases) {
        std::optional<unsigned> failed = CheckNewAccount(c.email, c.password, c.confirm);
        EXPECT_EQ(failed ? LoadString(*failed) : "", c.message) << c.email << " / " << c.password;
    }
}

// DefaultPasswordFromMac upper-cases the MAC and takes its last eight characters, or all of it
// when shorter. It then maps A to F onto 0 to 5. For example, "02ab0000cd11" becomes
// "02AB0000CD11", then "0000CD11", then "00002311".
TEST_F(SettingsRules, DefaultPasswordComesFromTheMac) {
    const struct {
        const char* mac;
        const char* password;
    } cases[] = {
        {"0A1B2C3D4E5F", "22334455"},  // last eight "2C3D4E5F", C D E F -> 2 3 4 5
        {"02ab0000cd11", "00002311"},  // lower case first goes upper
        {"ABCDEF", "012345"},          // shorter than eight: all of it
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultPasswordFromMac(c.mac), c.password) << c.mac;
}

// The second argument is the fallback text's ID. Codes with a table entry get their own message,
// like -8 and -10. Codes without one, like -40 or the positive 3, get the fallback.
TEST_F(SettingsRules, FailuresNameTheCameraErrorOrFallBack) {
    EXPECT_EQ(FailureMessage(-11, kStrCannotBeSaved), "Cannot be saved !");
    EXPECT_EQ(FailureMessage(-8, kStrCannotFormatSd), "No SD card !");
    EXPECT_EQ(FailureMessage(-10, kStrCannotBeSaved), "Camera is in recording mode.");
    EXPECT_EQ(FailureMessage(-40, kStrCannotBeSaved), "Cannot be saved !");  // not in the table
    EXPECT_EQ(FailureMessage(3, kStrCannotFormatSd), "Cannot format SD card !");  // a timeout
}

// FormatClock pads both fields to two digits and uses AM before noon and PM from noon. Hour 0
// stays "00" rather than becoming 12, and 13 becomes "01 PM".
TEST_F(SettingsRules, ClockTextsFollowOneRule) {
    const struct {
        int hour, minute;
        const char* text;
    } cases[] = {
        {0, 5, "00:05 AM"}, {9, 7, "09:07 AM"}, {11, 59, "11:59 AM"}, {12, 0, "12:00 PM"},
        {12, 30, "12:30 PM"},  // noon is PM for the camera's time and the pickers too
        {13, 0, "01:00 PM"}, {23, 59, "11:59 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatClock(c.hour, c.minute), c.text) << c.hour;
        EXPECT_EQ(FormatClockTexts(std::to_string(c.hour), std::to_string(c.minute)), c.text) << c.hour;
    }
    // FormatClockTexts parses its texts. Unparsable or empty fields count as 0, so "x" and "" give
    // midnight. FormatDateTexts joins its texts unpadded with " / ".
    EXPECT_EQ(FormatClockTexts("x", ""), "00:00 AM");
    EXPECT_EQ(FormatDateTexts("2014", "7", "9"), "2014 / 7 / 9");
}

// A fixed setting whose Hour and Minute ("13", "5") show up unpadded in the Time element below.
CameraSetting Setting() {
    CameraSetting s;
    s.Year = "2014";
    s.Month = "1";
    s.Day = "9";
    s.Hour = "13";
    s.Minute = "5";
    s.Sound = "OFF";
    s.TVSystem = "50HZ";
    s.VIDEO_MODE = "HIGH_SPEED";
    s.PHOTO_MODE = "BURST";
    return s;
}

// The setup document always starts with IDPassword. With a setting it then carries VIDEO_MODE and
// PHOTO_MODE, the Time block only when withTime is set, then Sound and TVSystem. A null setting
// yields IDPassword alone even with withTime. The space in "pass word" is written as it is.
TEST_F(SettingsRules, CameraSetupDocumentInTheCamerasOrder) {
    const CameraSetting s = Setting();
    const struct {
        const CameraSetting* setting;
        bool withTime;
        const char* document;
    } cases[] = {
        {nullptr, true, "<CameraSetup><IDPassword><ID>QRN-Cam</ID><Password>pass word</Password></IDPassword>"
                        "</CameraSetup>"},
        {&s, false, "<CameraSetup><IDPassword><ID>QRN-Cam</ID><Password>pass word</Password></IDPassword>"
                    "<VIDEO_MODE>HIGH_SPEED</VIDEO_MODE><PHOTO_MODE>BURST</PHOTO_MODE>"
                    "<Sound>OFF</Sound><TVSystem>50HZ</TVSystem></CameraSetup>"},
        {&s, true, "<CameraSetup><IDPassword><ID>QRN-Cam</ID><Password>pass word</Password></IDPassword>"
                   "<VIDEO_MODE>HIGH_SPEED</VIDEO_MODE><PHOTO_MODE>BURST</PHOTO_MODE>"
                   "<Time><Year>2014</Year><Month>1</Month><Day>9</Day><Hour>13</Hour><Minute>5</Minute></Time>"
                   "<Sound>OFF</Sound><TVSystem>50HZ</TVSystem></CameraSetup>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildCameraSetupDocument("QRN-Cam", "pass word", c.setting, c.withTime), c.document);
}

// Builds three accounts, of which only the first two are filled. Index 0 is written as Ustream and
// index 1 as Youtube. Only the access point at index 1 is active, and apCount matches the number
// built.
CloudSetting Cloud(int aps) {
    CloudSetting c;
    c.accounts.resize(3);
    CloudAccount& u = c.accounts[0];
    u.NEW = "0";
    u.EMAIL = "me@x.org";
    u.STATUS = "2";
    u.USERNAME = "me";
    u.PASSWORD = "Secret7";
    u.ACCESS_TOKEN = "tok";
    u.MAC_KEY = "mk";
    u.CREATED_AT = "2013";
    u.CHANNEL_ID = "42";
    u.name = "chan";
    u.ACTIVE = "1";
    CloudAccount& y = c.accounts[1];
    y.STATUS = "1";
    y.USERNAME = "yt";
    y.PASSWORD = "ytpass";
    y.ACTIVE = "0";
    c.STATUS = 3;
    for (int i = 0; i < aps; ++i) {
        CloudAP ap;
        ap.SSID = "Net";  // appended: GCC 12 warns falsely on "x" + string at -O3
        ap.SSID += std::to_string(i);
        ap.PASSWORD = "p";
        ap.PASSWORD += std::to_string(i);
        ap.CIPHER = "AES";
        ap.CloudACTIVE = i == 1 ? "1" : "0";
        c.aps.push_back(ap);
    }
    c.apCount = aps;
    return c;
}

// The tab runs inside Ustream are part of the expected bytes. The third account never appears in
// the document.
TEST_F(SettingsRules, CloudSettingDocumentByteForByte) {
    const CloudSetting two = Cloud(2);
    EXPECT_EQ(BuildCloudSettingDocument(&two),
              "<CloudSetting><Ustream><NEW>0</NEW><EMAIL>me@x.org</EMAIL><STATUS>2</STATUS><USERNAME>me</USERNAME>"
              "<PASSWORD>Secret7</PASSWORD>\t\t\t\t\t\t\t<ACCESS_TOKEN>tok</ACCESS_TOKEN><MAC_KEY>mk</MAC_KEY>"
              "<CREATED_AT>2013</CREATED_AT><CHANNEL_ID>42</CHANNEL_ID><CHANNEL_NAME>chan</CHANNEL_NAME>"
              "\t\t\t\t\t\t\t<ACTIVE>1</ACTIVE></Ustream><Youtube><STATUS>1</STATUS><USERNAME>yt</USERNAME>"
              "<PASSWORD>ytpass</PASSWORD></Youtube><APList><STATUS>3</STATUS>"
              "<AP><SSID>Net0</SSID><PASSWORD>p0</PASSWORD><CIPHER>AES</CIPHER><CloudACTIVE>0</CloudACTIVE></AP>"
              "<AP><SSID>Net1</SSID><PASSWORD>p1</PASSWORD><CIPHER>AES</CIPHER><CloudACTIVE>1</CloudACTIVE></AP>"
              "</APList></CloudSetting>");
    // A null setting gives only the root element. A setting with no accounts still writes empty
    // Ustream and Youtube elements and the list STATUS 0.
    EXPECT_EQ(BuildCloudSettingDocument(nullptr), "<CloudSetting></CloudSetting>");
    CloudSetting bare;
    EXPECT_EQ(BuildCloudSettingDocument(&bare),
              "<CloudSetting><Ustream></Ustream><Youtube></Youtube><APList><STATUS>0</STATUS></APList>"
              "</CloudSetting>");
    // Only the first ten access points travel.
    const CloudSetting twelve = Cloud(12);
    // Twelve access points are built, but Net10 and Net11 are dropped because only indexes 0 to 9
    // are written.
    const std::string doc = BuildCloudSettingDocument(&twelve);
    EXPECT_NE(doc.find("<SSID>Net9</SSID>"), std::string::npos);
    EXPECT_EQ(doc.find("<SSID>Net10</SSID>"), std::string::npos);
}

// CollectCloudInputs returns a string ID on refusal and otherwise writes the edits into the
// setting. Unchanged Ustream credentials keep their tokens. The fifth and sixth edit fields go to
// the Youtube account, both account statuses become "0", and the list's STATUS becomes 0.
TEST_F(SettingsRules, CollectingTheAccountFields) {
    const AccountEdits same{"me@x.org", "me", "Secret7", "", "yt2", "yt2pass"};
    CloudSetting c = Cloud(0);
    EXPECT_FALSE(CollectCloudInputs(c, same));
    EXPECT_EQ(c.accounts[0].ACCESS_TOKEN, "tok") << "unchanged credentials keep their tokens";
    EXPECT_EQ(c.accounts[0].STATUS, "0");
    EXPECT_EQ(c.accounts[1].USERNAME, "yt2");
    EXPECT_EQ(c.accounts[1].STATUS, "0");
    EXPECT_EQ(c.STATUS, 0);

    // Any of e-mail, user name and password changed: the tokens go.
    for (AccountEdits edits : {AccountEdits{"you@x.org", "me", "Secret7", "", "", ""},
                               AccountEdits{"me@x.org", "you", "Secret7", "", "", ""},
                               AccountEdits{"me@x.org", "me", "Secret8", "", "", ""}}) {
        // A fresh setting per edit ensures each changed field alone is enough to clear
        // ACCESS_TOKEN, MAC_KEY, CREATED_AT, CHANNEL_ID and the channel name.
        c = Cloud(0);
        EXPECT_FALSE(CollectCloudInputs(c, edits));
        const CloudAccount& u = c.accounts[0];
        EXPECT_EQ(u.ACCESS_TOKEN + u.MAC_KEY + u.CREATED_AT + u.CHANNEL_ID + u.name, "") << edits.email << edits.username;
        EXPECT_EQ(u.EMAIL, edits.email);
        EXPECT_EQ(u.PASSWORD, edits.password);
    }

    // A new account is checked first; a refusal changes nothing.
    c = Cloud(0);
    // Marking the account new makes the new-account checks run before anything is written.
    // "nobody" fails the e-mail rule, and the old e-mail and token stay.
    c.accounts[0].NEW = "1";
    std::optional<unsigned> failed = CollectCloudInputs(c, {"nobody", "me", "Secret7", "Secret7", "", ""});
    ASSERT_TRUE(failed);
    EXPECT_EQ(LoadString(*failed), "Invalid email. Enter full email address.");
    EXPECT_EQ(c.accounts[0].EMAIL, "me@x.org");
    EXPECT_EQ(c.accounts[0].ACCESS_TOKEN, "tok");

    // Without accounts only the list's status changes.
    CloudSetting none;
    // Even with no accounts to write, the list's STATUS is reset from 7 to 0.
    none.STATUS = 7;
    EXPECT_FALSE(CollectCloudInputs(none, same));
    EXPECT_EQ(none.STATUS, 0);
}

// CheckCameraToCloud first needs an active access point, then checks the active service's account.
// An e-mail is required only for a new account, then a user name, then a password. An account
// whose ACTIVE is "0" is not checked at all.
TEST_F(SettingsRules, CameraToCloudChecks) {
    // Each variant starts from a fresh Cloud(2), whose access point at index 1 is active, and
    // applies one change.
    auto with = [](const std::function<void(CloudSetting&)>& change) {
        CloudSetting c = Cloud(2);
        change(c);
        return c;
    };
    const struct {
        CloudSetting cloud;
        const char* message;
    } cases[] = {
        {Cloud(2), ""},
        {Cloud(0), "Select Cloud AP !"},
        {with([](CloudSetting& c) { c.aps[1].CloudACTIVE = "0"; }), "Select Cloud AP !"},
        {with([](CloudSetting& c) { c.accounts[0].NEW = "1"; c.accounts[0].EMAIL = "me"; }), "Email is required !"},
        {with([](CloudSetting& c) { c.accounts[0].EMAIL = "me"; }), ""},  // an existing account needs none
        {with([](CloudSetting& c) { c.accounts[0].USERNAME.clear(); }), "Username is required !"},
        {with([](CloudSetting& c) { c.accounts[0].PASSWORD.clear(); }), "Password is required !"},
        {with([](CloudSetting& c) { c.accounts[0].USERNAME.clear(); c.accounts[0].ACTIVE = "0"; }), ""},
        {with([](CloudSetting& c) { ChooseService(c, kYoutubeAccount); c.accounts[1].PASSWORD.clear(); }),
         "Password is required !"},
    };
    for (const auto& c : cases) {
        std::optional<unsigned> failed = CheckCameraToCloud(&c.cloud);
        EXPECT_EQ(failed ? LoadString(*failed) : "", c.message);
    }
    // With no setting there is no active access point, so that rule is the one reported.
    EXPECT_EQ(LoadString(*CheckCameraToCloud(nullptr)), "Select Cloud AP !");
}

// ChooseService leaves exactly the chosen account active, here giving "010" over the three
// accounts. SetNewAccount writes NEW as "1" or "0".
TEST_F(SettingsRules, ServiceChoiceAndNewAccountState) {
    CloudSetting c = Cloud(0);
    ChooseService(c, kYoutubeAccount);
    EXPECT_EQ(c.accounts[0].ACTIVE + c.accounts[1].ACTIVE + c.accounts[2].ACTIVE, "010");
    SetNewAccount(c, kUstreamAccount, true);
    EXPECT_TRUE(IsNewAccount(c, kUstreamAccount));
    SetNewAccount(c, kUstreamAccount, false);
    EXPECT_EQ(c.accounts[0].NEW, "0");
    CloudSetting none;
    // On a setting with no accounts, marking does nothing and the account reads as inactive.
    SetNewAccount(none, kUstreamAccount, true);  // no account: nothing to mark
    EXPECT_FALSE(IsActiveAccount(none, kUstreamAccount));
}

// MakeCloudApActive moves Net11 from position 11 to the front with the new password and leaves it
// the only active entry. The other entries shift down in their old order.
TEST_F(SettingsRules, CloudListEditsKeepOneActiveAndItAmongThoseSent) {
    CloudSetting c = Cloud(12);
    MakeCloudApActive(c, "Net11", "new", "AES");
    ASSERT_EQ(c.aps.size(), 12u);
    EXPECT_EQ(c.aps[0].SSID, "Net11") << "the active one is always among the first ten";
    EXPECT_EQ(c.aps[0].PASSWORD, "new");
    int active = 0;
    for (const CloudAP& ap : c.aps) active += ap.CloudACTIVE == "1";
    EXPECT_EQ(active, 1);
    EXPECT_EQ(c.aps[1].SSID, "Net0") << "the others keep their order";

    // An SSID not yet listed is inserted at the front as the active one, raising apCount from 12
    // to 13.
    MakeCloudApActive(c, "Cafe", "", "NONE");  // not in the list yet
    EXPECT_EQ(c.aps[0].SSID, "Cafe");
    EXPECT_EQ(c.apCount, 13);
    EXPECT_EQ(ActiveCloudAp(c)->SSID, "Cafe");

    // SaveCloudAp changes the password of an existing entry without making it active.
    // ForgetCloudAp removes an entry and lowers apCount. Forgetting the active one leaves none
    // active.
    SaveCloudAp(c, "Net3", "changed", "AES");
    EXPECT_EQ(FindCloudAp(c, "Net3")->PASSWORD, "changed");
    EXPECT_EQ(FindCloudAp(c, "Net3")->CloudACTIVE, "0");
    ForgetCloudAp(c, "Cafe");
    EXPECT_EQ(FindCloudAp(c, "Cafe"), nullptr);
    EXPECT_EQ(ActiveCloudAp(c), nullptr);
    EXPECT_EQ(c.apCount, 12);
}

// A scan entry with the given SSID and RSSI; the cipher defaults to "AES".
ScanApEntry Scanned(const char* ssid, int rssi, const char* cipher = "AES") {
    ScanApEntry e;
    e.SSID = ssid;
    e.RSSI = rssi;
    e.CIPHER = cipher;
    return e;
}

// Encodes rows for comparison. Each row gives its SSID, then "*" if active or a space if not, then
// "s" if saved and "+" if scanned; the Other row is just "Other". For example, "F*s+" is active,
// saved and in sight.
std::string Order(const std::vector<CloudApRow>& rows) {
    std::string out;
    for (const CloudApRow& r : rows) {
        if (!out.empty()) out += ' ';
        if (r.other) {
            out += "Other";
            continue;
        }
        out += r.ssid;
        out += r.active ? "*" : " ";
        out += r.saved ? "s" : "";
        out += r.scanned ? "+" : "";
    }
    return out;
}

// B is scanned twice, at 70 and 20. B and D tie at 70, and E at 90 is the strongest. Four entries
// are saved: C, Far, F (active) and A, where Far is never scanned.
TEST_F(SettingsRules, CloudApRowsInTheOrderTheUserChoosesFrom) {
    ScanApList scan;
    scan.entries = {Scanned("A", 40), Scanned("B", 70), Scanned("C", 55), Scanned("D", 70), Scanned("E", 90),
                    Scanned("B", 20), Scanned("F", 60)};
    CloudSetting cloud;
    auto saved = [&](const char* ssid, const char* active) {
        CloudAP ap;
        ap.SSID = ssid;
        ap.PASSWORD = std::string("pw-") + ssid;
        ap.CIPHER = "TKIP";
        ap.CloudACTIVE = active;
        cloud.aps.push_back(ap);
    };
    saved("C", "0");
    saved("Far", "0");
    saved("F", "1");
    saved("A", "0");

    const std::string chosen = "A";
    const struct {
        const ScanApList* scan;
        const CloudSetting* cloud;
        const std::string* chosen;
        const char* order;
    } cases[] = {
        // The active one, the saved in sight by signal, the others in sight by signal (B
        // and D equal: scan order; the weaker B dropped), the saved out of sight, Other.
        {&scan, &cloud, nullptr, "F*s+ C s+ A s+ E + B + D + Far s Other"},
        // A choice on the page goes first and is the only active one.
        {&scan, &cloud, &chosen, "A*s+ F s+ C s+ E + B + D + Far s Other"},
        {&scan, nullptr, nullptr, "E + B + D + F + C + A + Other"},
        {nullptr, &cloud, nullptr, "F*s C s Far s A s Other"},
        {nullptr, nullptr, nullptr, "Other"},
    };
    // Without a scan, the saved rows after the active one keep the cloud list's order (C, Far, A).
    // Without a cloud list, every scanned row is ordered by signal.
    for (const auto& c : cases) EXPECT_EQ(Order(BuildCloudApRows(c.scan, c.cloud, c.chosen)), c.order);

    // A saved row takes its password and cipher from the cloud list.
    std::vector<CloudApRow> rows = BuildCloudApRows(&scan, &cloud, nullptr);
    // Rows run F, C, A, E, B, so index 1 is C, which takes its password and TKIP from the cloud
    // list. Index 4 is B, which is unsaved, keeps the scan's cipher and keeps the stronger reading
    // of 70.
    EXPECT_EQ(rows[1].password, "pw-C");
    EXPECT_EQ(rows[1].cipher, "TKIP");
    EXPECT_EQ(rows[4].cipher, "AES");
    EXPECT_EQ(rows[4].rssi, 70);

    // A camera still scanning gives a placeholder, which is no row.
    ScanApList scanning;
    // An entry flagged as scanning produces no row, leaving only Other.
    scanning.entries.resize(1);
    scanning.entries[0].scanning = true;
    EXPECT_EQ(Order(BuildCloudApRows(&scanning, nullptr, nullptr)), "Other");
}

}  // namespace
}  // namespace solvikar
