/*
 * Checks IniFile's parsing, editing and text output, and the profile-file helpers built on it.
 * Section and key names match without regard to case, and comments and blank lines survive a
 * rewrite. Values round-trip through ToText and Parse even with blanks, quotes, "=" and ";" in
 * them. Files written by WritePrivateProfileString get owner-only permissions, and deleting a key
 * or reading a missing file yields the caller's default.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/ini_file.h"

namespace solvikar {
namespace {

// Gives each test a fresh directory from mkdtemp and removes it in TearDown.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/solvikar-ini-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

TEST(IniFile, ReadsSectionsCaseInsensitivelyAndKeepsOtherLines) {
    IniFile ini = IniFile::Parse(
        "; known cameras\r\n[CameraList]\r\nQRN-AB12 = secret pass\r\n\r\n[Other]\nk=v\n");
    EXPECT_EQ(ini.Get("cameralist", "qrn-ab12", "-"), "secret pass");
    EXPECT_EQ(ini.Get("CameraList", "QRN-none", "-"), "-");
    EXPECT_EQ(ini.Keys("Other"), std::vector<std::string>{"k"});
    ini.Set("CameraList", "QRN-CD34", "x");
    // Output uses "\n" line endings and "key=value" without the blanks around "=". The new key
    // lands at the end of its own section, before the blank line.
    EXPECT_EQ(ini.ToText(),
              "; known cameras\n[CameraList]\nQRN-AB12=secret pass\nQRN-CD34=x\n\n[Other]\nk=v\n");
}

TEST(IniFile, ValuesSurviveRoundTrip) {
    // Pass phrases may hold blanks at either end, quotes, "=" and ";".
    for (std::string value : {" lead", "trail ", "\"quoted\"", "a=b;c", "", "'x'"}) {
        IniFile ini;
        ASSERT_TRUE(ini.Set("S", "K", value));
        EXPECT_EQ(IniFile::Parse(ini.ToText()).Get("S", "K", "?"), value) << value;
    }
    IniFile ini;
    // Set returns false for a value holding a line break and for a key holding "=".
    EXPECT_FALSE(ini.Set("S", "K", "line\nbreak"));
    EXPECT_FALSE(ini.Set("S", "a=b", "v"));
}

TEST_F(TempDir, PrivateProfileFileIsCreatedOwnerOnly) {
    std::string path = dir_ + "/CameraProfile.ini";
    ASSERT_TRUE(WritePrivateProfileString("CameraList", "QRN-1", std::string("pw1"), path));
    ASSERT_TRUE(WritePrivateProfileString("CameraList", "QRN-2", std::string("pw2"), path));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 0600: read and write for the owner only, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetPrivateProfileString("CameraList", "QRN-1", "", path), "pw1");
    // std::nullopt deletes the key, so reading it returns the default while the other key stays.
    ASSERT_TRUE(WritePrivateProfileString("CameraList", "QRN-1", std::nullopt, path));
    EXPECT_EQ(GetPrivateProfileString("CameraList", "QRN-1", "gone", path), "gone");
    EXPECT_EQ(GetPrivateProfileString("CameraList", "QRN-2", "", path), "pw2");
    // A file that does not exist reads as the default.
    EXPECT_EQ(GetPrivateProfileString("CameraList", "QRN-2", "none", dir_ + "/missing.ini"), "none");
}

}  // namespace
}  // namespace solvikar
