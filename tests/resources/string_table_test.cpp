/*
 * Checks the localized string table in all fifteen languages. Each language holds exactly the
 * identifiers that IdsInUse lists. Each keeps the same count of markers as English and has fixed
 * entries for the product name, the language code and the font face. The lookup helpers are
 * covered too: LoadString follows the language chosen with SetLanguage and falls back to English
 * where a language has no table. LoadStringExpanded puts the product name in place of each "####",
 * ToPlainText strips mnemonic ampersands, and LanguageFromLocale and LanguageFromEnvironment turn
 * locale names and variables into a Language.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "resources/string_table.h"
#include "tests/support/env_guard.h"

namespace solvikar {
namespace {

// The expected result of expanding "####", the same text in every language.
constexpr const char* kProductName = "SOLVIKAR sync.";

// Expected values for one language. They are compared both with the table entries and with
// LanguageCode and FontFace after SetLanguage.
struct LanguageCase {
    Language language;
    const char* code;  // identifier 145
    const char* face;  // identifier 195
};

const LanguageCase kLanguages[] = {
    {Language::English, "ENG", "DejaVu Serif"},
    {Language::Arabic, "ARA", "DejaVu Sans"},
    {Language::ChineseTraditional, "CHT", "Noto Sans CJK TC"},
    {Language::German, "DEU", "DejaVu Serif"},
    {Language::French, "FRA", "DejaVu Serif"},
    {Language::Italian, "ITA", "DejaVu Serif"},
    {Language::Japanese, "JPN", "Noto Sans CJK JP"},
    {Language::Korean, "KRN", "Noto Sans CJK KR"},
    {Language::Dutch, "NLD", "DejaVu Serif"},
    {Language::Polish, "PLK", "DejaVu Serif"},
    {Language::Russian, "RUS", "DejaVu Serif"},
    {Language::Turkish, "TUR", "DejaVu Serif"},
    {Language::ChineseSimplified, "CHS", "Noto Sans CJK SC"},
    {Language::Portuguese, "PTG", "DejaVu Serif"},
    {Language::Spanish, "ESP", "DejaVu Serif"},
};

// The identifiers every table must define, as inclusive ranges: 101 to 211 is 111 ids, plus 7, 2,
// 1, 8, 1 and 1, for 131 in all. The gaps between the ranges must stay empty.
std::vector<unsigned> IdsInUse() {
    std::vector<unsigned> ids;
    auto range = [&](unsigned first, unsigned last) {
        for (unsigned id = first; id <= last; ++id) ids.push_back(id);
    };
    range(101, 211);
    range(254, 260);
    range(262, 263);
    range(265, 265);
    range(267, 274);
    range(277, 277);
    range(332, 332);
    return ids;
}

// Counts non-overlapping matches, because the search resumes after each match: "&&&&" holds two
// "&&", not three.
size_t Count(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Every test starts and ends in English, whatever the environment says.
class StringTable : public ::testing::Test {
protected:
    // The current language is global state. Resetting it on both sides keeps one test's choice
    // from reaching the next test.
    void SetUp() override { SetLanguage(Language::English); }
    void TearDown() override { SetLanguage(Language::English); }
};

TEST_F(StringTable, EveryLanguageHasEveryIdentifier) {
    const std::vector<unsigned> ids = IdsInUse();
    // Pins the size of IdsInUse itself, so a mistyped range fails here before the comparison with
    // AllStringIds.
    ASSERT_EQ(ids.size(), 131u);
    EXPECT_EQ(AllStringIds(), ids);

    std::vector<Language> listed(AllLanguages().begin(), AllLanguages().end());
    ASSERT_EQ(listed.size(), std::size(kLanguages));
    for (const LanguageCase& c : kLanguages) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.language), listed.end()) << c.code;
        for (unsigned id : ids) {
            auto text = FindString(c.language, id);
            EXPECT_TRUE(text && !text->empty()) << c.code << " lacks " << id;
        }
        // Identifiers just outside the ranges and in the gaps must be absent in every language.
        for (unsigned id : {100u, 212u, 261u, 264u, 266u, 275u, 331u})
            EXPECT_FALSE(FindString(c.language, id)) << c.code << " has " << id;
    }
}

// Placeholders, mnemonics, line breaks and the link separator are what the program acts
// on; a translation must carry as many of each as the English text.
TEST_F(StringTable, TranslationsKeepTheMarkers) {
    // Both "&" and "&&" are counted. "Date && Time" has one "&&" and two "&", so a translation
    // must match both totals.
    const std::string_view markers[] = {"####", "&&", "&", "\n", "|"};
    for (const LanguageCase& c : kLanguages) {
        for (unsigned id : IdsInUse()) {
            // value_or("") lets a missing entry count as zero markers, so the loop goes on and
            // reports a mismatch instead of failing on an empty optional.
            std::string_view english = FindString(Language::English, id).value_or("");
            std::string_view text = FindString(c.language, id).value_or("");
            for (std::string_view marker : markers)
                EXPECT_EQ(Count(text, marker), Count(english, marker))
                    << c.code << " " << id << " marker '" << marker << "': " << text;
            if (!text.empty()) {
                // No text may begin or end with a blank.
                EXPECT_NE(text.front(), ' ') << c.code << " " << id;
                EXPECT_NE(text.back(), ' ') << c.code << " " << id;
            }
            // A backslash in a loaded text would be an escape the table left undecoded.
            EXPECT_EQ(Count(text, "\\"), 0u) << c.code << " " << id << " undecoded escape";
        }
    }
}

TEST_F(StringTable, FixedIdentifiersPerLanguage) {
    for (const LanguageCase& c : kLanguages) {
        // The product name is the same text in every language.
        EXPECT_EQ(FindString(c.language, kProductNameId), kProductName) << c.code;
        EXPECT_EQ(FindString(c.language, kLanguageCodeId), c.code);
        EXPECT_EQ(FindString(c.language, kFontFaceId), c.face) << c.code;

        SetLanguage(c.language);
        EXPECT_EQ(CurrentLanguage(), c.language);
        EXPECT_EQ(LanguageCode(), c.code);
        EXPECT_EQ(FontFace(), c.face);
        // LoadString reads from whichever language SetLanguage chose last.
        EXPECT_EQ(LoadString(102), FindString(c.language, 102));
    }
}

// The English texts whose odd spacing and signs are easy to "tidy" by mistake.
TEST_F(StringTable, EnglishTextsAsTheProductHasThem) {
    struct Case {
        unsigned id;
        const char* text;
    } cases[] = {
        {270, "All settings are back to default.  Camera rescan."},
        {155, "Exit #### !\nWatch live view from Cloud server !"},
        {174, "Password Requirement\nPassword must contain at least 7 characters including at "
              "least 1 capitalized letter AND at least 1 number"},
        {101, "&About OrvanePcMFC..."},
        {116, "Date && Time"},
        {211, "Can not select the button EndlessREC when FHD50p/60p mode."},
        {262, "Ustream Terms of Service|Privacy Policy"},
    };
    // Compared exactly, including the double space and the blank before "!".
    for (const Case& c : cases) EXPECT_EQ(LoadString(c.id), c.text) << c.id;
    std::string consent = LoadString(263);
    ASSERT_GE(consent.size(), 2u);
    // Identifier 263 must be wrapped in double quotes at both ends.
    EXPECT_EQ(consent.front(), '"');
    EXPECT_EQ(consent.back(), '"');
}

TEST_F(StringTable, MissingLanguageOrIdentifier) {
    // 1029 has no table. LoadString and LanguageCode fall back to English, while FindString
    // reports the gap as an empty optional.
    SetLanguage(static_cast<Language>(1029));  // a language without a table
    EXPECT_EQ(LoadString(102), "View");
    EXPECT_EQ(LanguageCode(), "ENG");
    EXPECT_FALSE(FindString(static_cast<Language>(1029), 102));

    SetLanguage(Language::German);
    // An unknown identifier loads as an empty string even in German, with no fallback to English.
    for (unsigned id : {0u, 100u, 261u, 333u, 65535u}) EXPECT_EQ(LoadString(id), "") << id;
}

TEST_F(StringTable, ProductNameExpansion) {
    EXPECT_EQ(LoadStringExpanded(156), "Exiting SOLVIKAR sync. ?");
    EXPECT_EQ(LoadStringExpanded(155), "Exit SOLVIKAR sync. !\nWatch live view from Cloud server !");
    EXPECT_EQ(LoadStringExpanded(270), "All settings are back to default.  Camera rescan.");
    EXPECT_EQ(LoadStringExpanded(999), "");

    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"#### and ####", "SOLVIKAR sync. and SOLVIKAR sync."},
        {"########", "SOLVIKAR sync.SOLVIKAR sync."},
        {"#####!", "SOLVIKAR sync.#!"},
        {"### #", "### #"},
        {"", ""},
    };
    // Each "####" is replaced from left to right. "#####!" uses the first four marks and keeps
    // "#!", and a run of fewer than four marks stays as it is.
    for (const Case& c : cases) EXPECT_EQ(ExpandProductName(c.text), c.expanded) << c.text;

    for (const LanguageCase& c : kLanguages) {
        SetLanguage(c.language);
        // In every language these three texts contain one "####" each, so each expands to exactly
        // one product name.
        for (unsigned id : {155u, 156u, 192u}) {
            std::string text = LoadStringExpanded(id);
            EXPECT_EQ(Count(text, "####"), 0u) << c.code << " " << id;
            EXPECT_EQ(Count(text, kProductName), 1u) << c.code << " " << id;
        }
    }
}

TEST_F(StringTable, PlainLabelText) {
    struct Case {
        const char* text;
        const char* plain;
    } cases[] = {
        {"Date && Time", "Date & Time"},
        {"&About OrvanePcMFC...", "About OrvanePcMFC..."},
        {"OrvanePcMFC 정보(&A)...", "OrvanePcMFC 정보(A)..."},
        {"a &&& b", "a & b"},
        {"&&&&", "&&"},
        {"trailing &", "trailing "},
        {"View", "View"},
        {"", ""},
    };
    // A single "&" is dropped and "&&" becomes "&". "a &&& b" reads "&&" and then "&" to give "a &
    // b", and "&&&&" gives "&&".
    for (const Case& c : cases) EXPECT_EQ(ToPlainText(c.text), c.plain) << c.text;
}

TEST(LanguageFromLocale, Names) {
    struct Case {
        const char* locale;
        Language expected;
    } cases[] = {
        {"de_DE.UTF-8", Language::German},
        {"de", Language::German},
        {"de_AT@euro", Language::German},
        {"DE_de", Language::German},
        {"en_US.UTF-8", Language::English},
        {"en_GB", Language::English},
        {"ar_EG.UTF-8", Language::Arabic},
        {"fr_CA", Language::French},
        {"it_IT", Language::Italian},
        {"ja_JP.eucJP", Language::Japanese},
        {"ko_KR", Language::Korean},
        {"nl_BE", Language::Dutch},
        {"pl_PL.UTF-8", Language::Polish},
        {"ru_RU.KOI8-R", Language::Russian},
        {"tr_TR", Language::Turkish},
        {"pt_PT", Language::Portuguese},
        {"pt_BR", Language::Portuguese},
        {"es_ES.UTF-8", Language::Spanish},
        {"es_MX", Language::Spanish},
        {"zh_TW.UTF-8", Language::ChineseTraditional},
        {"zh_HK", Language::ChineseTraditional},
        {"zh_MO", Language::ChineseTraditional},
        {"zh_CN.GB18030", Language::ChineseSimplified},
        {"zh_SG", Language::ChineseSimplified},
        {"zh", Language::ChineseSimplified},
        {"zh-Hant", Language::ChineseTraditional},
        {"zh-Hans-HK", Language::ChineseSimplified},
        {"zh_TW@hant", Language::ChineseTraditional},
        // No table: English.
        {"nb", Language::English},
        {"nb_NO.UTF-8", Language::English},
        {"ca_ES", Language::English},
        {"sr_RS@latin", Language::English},
        {"fil_PH", Language::English},
        {"C", Language::English},
        {"C.UTF-8", Language::English},
        {"POSIX", Language::English},
        {"", Language::English},
        {"_DE", Language::English},
    };
    // The language is matched on the part before "_", "." or "@", ignoring case: "DE_de" is
    // German, while "_DE", with an empty part, is English. For Chinese, a Hant or Hans script tag
    // beats the region, so "zh-Hans-HK" is Simplified. Otherwise TW, HK and MO give Traditional
    // and everything else Simplified. C, POSIX, empty names and languages without a table give
    // English.
    for (const Case& c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.expected) << c.locale;
}

TEST(LanguageFromEnvironment, Precedence) {
    EnvGuard language("LANGUAGE"), all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", Language::German},
        {nullptr, nullptr, "fr_FR", "de_DE", Language::French},
        {nullptr, "it_IT", "fr_FR", "de_DE", Language::Italian},
        {"", "", "fr_FR", "de_DE", Language::French},
        {"ja:de", nullptr, nullptr, "de_DE.UTF-8", Language::Japanese},
        {"nb:pt_BR:de", nullptr, nullptr, "de_DE", Language::Portuguese},
        {"nb:nn", nullptr, nullptr, "de_DE", Language::English},
        {"ja", nullptr, nullptr, "C", Language::English},
        {"ja", "C.UTF-8", nullptr, "de_DE", Language::English},
        {"ja", nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, nullptr, "nb_NO.UTF-8", Language::English},
        {nullptr, nullptr, nullptr, nullptr, Language::English},
    };
    auto put = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    for (const Case& c : cases) {
        put("LANGUAGE", c.language);
        put("LC_ALL", c.lcAll);
        put("LC_MESSAGES", c.lcMessages);
        put("LANG", c.lang);
        // LANGUAGE is a colon list tried entry by entry ("nb:pt_BR:de" gives Portuguese). If no
        // entry has a table, the result is English, not LANG's language. LANGUAGE is ignored when
        // the locale from LC_ALL, then LC_MESSAGES, then LANG is C or unset. Empty variables count
        // as unset.
        EXPECT_EQ(LanguageFromEnvironment(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(StringTable, CameraErrorMessages) {
    struct Case {
        int code;
        const char* english;
    } cases[] = {
        {-1, "Password is incorrect"},
        {-2, "Lost connection with WiFi camera !"},
        {-3, "Invalid file"},
        {-4, "Lost connection with WiFi camera !"},
        {-5, "Card is locked !"},
        {-6, "Memory is full."},
        {-7, "Low battery !"},
        {-8, "No SD card !"},
        {-9, "Camera is being used by another PC/mobile."},
        {-10, "Camera is in recording mode."},
        {-11, "Cannot be saved !"},
        {-12, "Camera not found !"},
        {-13, "Not enough storage space."},
        {0, ""},
        {1, ""},
        {-14, ""},
        {-100, ""},
    };
    // Codes -1 to -13 each have a message, and -2 and -4 share one. Zero, positive and other
    // negative codes give an empty string.
    for (const Case& c : cases) EXPECT_EQ(CameraErrorMessage(c.code), c.english) << c.code;

    SetLanguage(Language::German);
    // The message follows the current language: -5 maps to identifier 162 and -13 to identifier
    // 191.
    EXPECT_EQ(CameraErrorMessage(-5), FindString(Language::German, 162));
    EXPECT_EQ(CameraErrorMessage(-13), FindString(Language::German, 191));
}

// The UI thread may switch languages while workers load message texts.
TEST_F(StringTable, SwitchingLanguageWhileLoading) {
    const std::string english(*FindString(Language::English, 153));
    const std::string german(*FindString(Language::German, 153));
    // Switches the language 2000 times while two readers load identifier 153. Every result must be
    // one whole text, English or German, never a torn mix.
    std::thread switcher([] {
        for (int i = 0; i < 2000; ++i) SetLanguage(i % 2 ? Language::German : Language::English);
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::string text = LoadString(153);
                EXPECT_TRUE(text == english || text == german) << text;
            }
        });
    switcher.join();
    for (std::thread& t : readers) t.join();
}

}  // namespace
}  // namespace solvikar
