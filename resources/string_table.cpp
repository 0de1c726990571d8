/*
 * Serves localized strings from the language files embedded at build time. Tables parses every
 * embedded file whose code names a known language into a map from string id to decoded text, once,
 * on first use. A process-wide atomic holds the current language, first taken from the locale
 * environment. LoadString looks an id up in that language and falls back to English. The remaining
 * functions build on LoadString to expand the product name, map camera error codes and remove '&'
 * characters.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <unordered_map>

#include "resources/string_files.h"

namespace solvikar {

namespace {

struct LanguageInfo {
    Language language;
    std::string_view code;  // also the name of its file under resources/strings/
};

constexpr std::array<LanguageInfo, 15> kLanguageInfo = {{
    {Language::English, "ENG"},
    {Language::Arabic, "ARA"},
    {Language::ChineseTraditional, "CHT"},
    {Language::German, "DEU"},
    {Language::French, "FRA"},
    {Language::Italian, "ITA"},
    {Language::Japanese, "JPN"},
    {Language::Korean, "KRN"},
    {Language::Dutch, "NLD"},
    {Language::Polish, "PLK"},
    {Language::Russian, "RUS"},
    {Language::Turkish, "TUR"},
    {Language::ChineseSimplified, "CHS"},
    {Language::Portuguese, "PTG"},
    {Language::Spanish, "ESP"},
}};

// Built at compile time from kLanguageInfo, so AllLanguages lists the languages in that table's
// order.
constexpr std::array<Language, kLanguageInfo.size()> kLanguages = [] {
    std::array<Language, kLanguageInfo.size()> all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = kLanguageInfo[i].language;
    return all;
}();

using Texts = std::unordered_map<unsigned, std::string>;

// The files keep a line break as the two characters "\n" (and a backslash as "\\") so
// that every string stays on its one line.
std::string Decode(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // "\n" becomes a line break and "\\" one backslash; any other backslash, including a
        // trailing one, is copied as it stands.
        if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'n' || raw[i + 1] == '\\')) {
            text += raw[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

// Lines of another form cannot occur: the build rejects them.
Texts Parse(std::string_view file) {
    Texts texts;
    while (!file.empty()) {
        size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        size_t tab = line.find('\t');
        // Lines without a tab or with an empty id are skipped, which covers blank lines.
        if (tab == 0 || tab == std::string_view::npos) continue;
        unsigned id = 0;
        // The id is read as decimal digits, so "42<TAB>Hello" stores Hello under 42; a repeated id
        // keeps the later text.
        for (char c : line.substr(0, tab)) id = id * 10 + static_cast<unsigned>(c - '0');
        texts[id] = Decode(line.substr(tab + 1));
    }
    return texts;
}

// Parsed once, on first use, and never changed afterwards: safe to read from any thread.
const std::unordered_map<Language, Texts>& Tables() {
    static const std::unordered_map<Language, Texts> tables = [] {
        std::unordered_map<Language, Texts> all;
        for (size_t i = 0; i < resources_detail::kStringFileCount; ++i) {
            const resources_detail::StringFile& file = resources_detail::kStringFiles[i];
            for (const LanguageInfo& info : kLanguageInfo)
                if (info.code == file.code) all[info.language] = Parse(file.text);
        }
        return all;
    }();
    return tables;
}

std::atomic<Language>& Current() {
    // Initialized from the environment on the first call; a SetLanguage made before that still
    // reads the environment first, then overwrites it.
    static std::atomic<Language> current{LanguageFromEnvironment()};
    return current;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// "C", "POSIX" and "C.<codeset>" name no language; gettext then ignores LANGUAGE.
bool IsCLocale(std::string_view locale) {
    std::string_view name = locale.substr(0, locale.find('.'));
    // "C.UTF-8" gives the name "C"; an empty locale also counts as C.
    return locale.empty() || name == "C" || locale == "POSIX";
}

std::optional<Language> KnownLanguage(std::string_view locale) {
    // language[_territory][.codeset][@modifier]; BCP 47 style "zh-Hant-TW" too.
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    std::vector<std::string_view> parts;
    while (!name.empty()) {
        size_t sep = name.find_first_of("_-");
        parts.push_back(name.substr(0, sep));
        name = sep == std::string_view::npos ? std::string_view() : name.substr(sep + 1);
    }
    if (parts.empty()) return std::nullopt;

    if (SameText(parts[0], "zh")) {
        // A script subtag decides; otherwise the territories that write Traditional.
        bool traditional = false;
        for (size_t i = 1; i < parts.size(); ++i) {
            // A script subtag wins as soon as it appears; "zh_HK" gives Traditional, while a bare
            // "zh" or "zh_CN" gives Simplified.
            if (SameText(parts[i], "Hans")) return Language::ChineseSimplified;
            if (SameText(parts[i], "Hant")) return Language::ChineseTraditional;
            if (SameText(parts[i], "TW") || SameText(parts[i], "HK") || SameText(parts[i], "MO"))
                traditional = true;
        }
        return traditional ? Language::ChineseTraditional : Language::ChineseSimplified;
    }

    static constexpr std::pair<std::string_view, Language> kByIsoCode[] = {
        {"en", Language::English}, {"ar", Language::Arabic},  {"de", Language::German},
        {"fr", Language::French},  {"it", Language::Italian}, {"ja", Language::Japanese},
        {"ko", Language::Korean},  {"nl", Language::Dutch},   {"pl", Language::Polish},
        {"ru", Language::Russian}, {"tr", Language::Turkish}, {"pt", Language::Portuguese},
        {"es", Language::Spanish},
    };
    for (const auto& [code, language] : kByIsoCode)
        if (SameText(parts[0], code)) return language;
    // Unknown languages give nullopt so that the LANGUAGE list can try its next entry.
    return std::nullopt;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::span<const Language> AllLanguages() { return kLanguages; }

std::vector<unsigned> AllStringIds() {
    std::vector<unsigned> ids;
    auto english = Tables().find(Language::English);
    if (english != Tables().end())
        for (const auto& entry : english->second) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

Language LanguageFromLocale(std::string_view locale) {
    return KnownLanguage(locale).value_or(Language::English);
}

Language LanguageFromEnvironment() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Env(name);
        if (!locale.empty()) break;
    }
    // This returns English before LANGUAGE is read at all.
    if (IsCLocale(locale)) return Language::English;

    const std::string languages = Env("LANGUAGE");
    if (languages.empty()) return LanguageFromLocale(locale);
    std::string_view list = languages;
    // The first known entry wins: LANGUAGE="sv:de" with LANG=fr_FR gives German, and a list with
    // no known entry gives English, not the locale's language.
    while (!list.empty()) {
        size_t colon = list.find(':');
        if (auto language = KnownLanguage(list.substr(0, colon))) return *language;
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return Language::English;
}

void SetLanguage(Language language) { Current().store(language); }

Language CurrentLanguage() { return Current().load(); }

std::optional<std::string_view> FindString(Language language, unsigned id) {
    auto table = Tables().find(language);
    if (table == Tables().end()) return std::nullopt;
    auto text = table->second.find(id);
    if (text == table->second.end()) return std::nullopt;
    return std::string_view(text->second);
}

std::string LoadString(unsigned id) {
    std::optional<std::string_view> text = FindString(CurrentLanguage(), id);
    // A string missing in the current language comes from English, and an unknown id gives an
    // empty string.
    if (!text) text = FindString(Language::English, id);
    return text ? std::string(*text) : std::string();
}

std::string ExpandProductName(std::string_view text) {
    static constexpr std::string_view kPlaceholder = "####";
    std::string expanded;
    std::string name;
    size_t from = 0;
    for (size_t at = text.find(kPlaceholder); at != std::string_view::npos;
         at = text.find(kPlaceholder, from)) {
        // The name is loaded only once, and only when a placeholder occurs: "Open ####" becomes
        // "Open " followed by the product name.
        if (name.empty()) name = LoadString(kProductNameId);
        expanded.append(text.substr(from, at - from)).append(name);
        from = at + kPlaceholder.size();
    }
    return expanded.append(text.substr(from));
}

std::string LoadStringExpanded(unsigned id) { return ExpandProductName(LoadString(id)); }

std::string LanguageCode() { return LoadString(kLanguageCodeId); }

std::string FontFace() { return LoadString(kFontFaceId); }

std::string CameraErrorMessage(int code) {
    // Codes -2 and -4 share their text, but each has its own identifier.
    static constexpr unsigned kByCode[] = {
        kStrPasswordIncorrect, kStrLostConnectionError2, kStrInvalidFile, kStrLostConnectionError4,
        kStrCardLocked,        kStrMemoryFull,           kStrLowBattery,  kStrNoSdCard,
        kStrCameraUsedByAnother, kStrCameraInRecordingMode, kStrCannotBeSaved, kStrCameraNotFoundError,
        kStrNotEnoughStorageSpace};
    constexpr int kCount = static_cast<int>(std::size(kByCode));
    // Codes -1 to -13 map to kByCode[0] to kByCode[12], so -3 gives kStrInvalidFile; zero,
    // positive and lower codes give an empty string.
    if (code > -1 || code < -kCount) return {};
    return LoadString(kByCode[-code - 1]);
}

std::string ToPlainText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone '&' is dropped and "&&" becomes one '&': "Save && &Exit" gives "Save & Exit".
        if (text[i] != '&') {
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            plain += '&';
            ++i;
        }
    }
    return plain;
}

}  // namespace solvikar
