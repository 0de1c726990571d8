/*
 * Checks the Wi-Fi profile XML builders and parser. It compares builder output byte for byte with
 * fixture files under WIFI_FIXTURES, round-trips SSIDs and pass phrases that contain markup
 * characters, and confirms that malformed text is rejected with kReasonInvalidProfileSchema. It
 * also checks that ProfileFileName turns an SSID into a file name without path separators.
 */
#include <gtest/gtest.h>

#include "tests/support/http_fixture.h"
#include "wifi/wlan_profile.h"
#include "wifi/wlan_types.h"

namespace solvikar {
namespace {

std::string Fixture(const std::string& name) { return test::ReadFile(std::string(WIFI_FIXTURES) + "/" + name); }

TEST(WlanProfile, TextsMatchFixturesByteForByte) {
    // SsidHex gives lower-case hex of each byte, for example 'A' → 41 and '-' → 2d.
    EXPECT_EQ(SsidHex("AB-1"), "41422d31");
    EXPECT_EQ(BuildOpenProfile("AB-1"), Fixture("open_AB-1.xml"));
    EXPECT_EQ(BuildSecuredProfile("AB-1", "12345678"), Fixture("secured_AB-1.xml"));
}

// Pass phrases and SSIDs with markup characters must give a profile that reads back
// to the same values; plain ones stay unchanged in the text.
TEST(WlanProfile, MarkupInPassPhraseAndSsidIsEscapedAndReadsBack) {
    struct Case {
        const char* ssid;
        const char* pass;
        const char* keyText;  // as it appears in the profile
    } cases[] = {
        {"QRN-AB12", "12345678", "<keyMaterial>12345678</keyMaterial>"},
        {"QRN-AB12", "a<b&c>d1", "<keyMaterial>a&lt;b&amp;c&gt;d1</keyMaterial>"},
        {"QRN-&<>", "&amp;1234", "<keyMaterial>&amp;amp;1234</keyMaterial>"},
        {"QRN- sp ", " spaced pass ", "<keyMaterial> spaced pass </keyMaterial>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        std::string text = BuildSecuredProfile(c.ssid, c.pass);
        EXPECT_NE(text.find(c.keyText), std::string::npos);
        std::optional<WlanProfile> p = ParseWlanProfile(text);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->name, c.ssid);
        EXPECT_EQ(p->ssid, c.ssid);
        EXPECT_EQ(p->authentication, "WPA2PSK");
        EXPECT_EQ(p->encryption, "AES");
        EXPECT_EQ(p->keyMaterial, c.pass);
    }
    std::optional<WlanProfile> open = ParseWlanProfile(BuildOpenProfile("QRN-<x>"));
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->ssid, "QRN-<x>");
    EXPECT_EQ(open->authentication, "open");
    EXPECT_TRUE(open->keyMaterial.empty());
}

TEST(WlanProfile, RejectsTextThatIsNoUsableProfile) {
    std::string good = BuildSecuredProfile("AB-1", "12345678");
    // Replaces only the first occurrence of from; each from below occurs in the good text.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 5),                                   // cut short
        replace("<hex>41422d31</hex>", "<hex>41422d3</hex>"),              // odd hex
        replace("<hex>41422d31</hex>", "<hex>zz</hex>"),                   // not hex
        replace("12345678", "1234&bogus;"),                                // unknown entity
        replace("<keyMaterial>12345678</keyMaterial>", ""),                // secured without key
        replace("</SSID>", "</SSIDx>"),                                    // mismatched tags
        good + "<extra/>",                                                 // second root
    };
    for (const std::string& text : cases) {
        // reason starts at 0, so the check proves that the parser itself wrote the schema reason.
        uint32_t reason = 0;
        EXPECT_FALSE(ParseWlanProfile(text, &reason).has_value()) << text;
        EXPECT_EQ(reason, kReasonInvalidProfileSchema);
    }
}

TEST(WlanProfile, FileNameStaysInItsFolder) {
    EXPECT_EQ(ProfileFileName("AB-1"), "AB-1.xml");
    // Slashes become underscores while the dots stay, but a bare ".." is itself rewritten to "__".
    EXPECT_EQ(ProfileFileName("../../etc/x"), ".._.._etc_x.xml");
    EXPECT_EQ(ProfileFileName(".."), "__.xml");
}

}  // namespace
}  // namespace solvikar
