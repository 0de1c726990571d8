#pragma once
// The user-interface texts: one table per language, keyed by the numeric identifiers
// the pages name their texts by. Plain C++ so that the command-line companion can show
// the same messages as the desktop program.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/string_ids.h"

namespace solvikar {

// The languages with a table. The values are the Windows language identifiers the
// tables are known by; English is the neutral table and the fallback for the rest.
enum class Language : std::uint16_t {
    English = 1024,
    Arabic = 1025,
    ChineseTraditional = 1028,
    German = 1031,
    French = 1036,
    Italian = 1040,
    Japanese = 1041,
    Korean = 1042,
    Dutch = 1043,
    Polish = 1045,
    Russian = 1049,
    Turkish = 1055,
    ChineseSimplified = 2052,
    Portuguese = 2070,
    Spanish = 3082,
};

// Identifiers with a fixed role.
constexpr unsigned kLanguageCodeId = kStrLanguageCode;  // "ENG", "DEU", ...
constexpr unsigned kProductNameId = kStrProductName;    // the same in every language
constexpr unsigned kFontFaceId = kStrFontFace;          // face for texts the program draws itself

std::span<const Language> AllLanguages();
// Every identifier in use, ascending.
std::vector<unsigned> AllStringIds();

// The language of a POSIX locale name ("de_DE.UTF-8", "zh_TW", "pt_BR", "zh-Hant");
// English for "C", "POSIX" and every language without a table.
Language LanguageFromLocale(std::string_view locale);
// The user's language read as gettext reads it: the first entry of the colon-separated
// LANGUAGE that has a table (English when none has), unless the locale is C or POSIX;
// otherwise the locale named by the first non-empty of LC_ALL, LC_MESSAGES and LANG.
Language LanguageFromEnvironment();

// The language every load below uses; starts as LanguageFromEnvironment(). Thread-safe.
void SetLanguage(Language language);
Language CurrentLanguage();

// The text of `id` in that language's own table, without falling back to English.
std::optional<std::string_view> FindString(Language language, unsigned id);

// The text of `id` in the current language, else the English one; empty for an
// identifier not in use. "\n" in a text is a line break; "&&" a literal ampersand.
std::string LoadString(unsigned id);
// As LoadString, with every "####" replaced by the product name.
std::string LoadStringExpanded(unsigned id);
std::string ExpandProductName(std::string_view text);

std::string LanguageCode();  // identifier 145 of the current language
std::string FontFace();      // identifier 195 of the current language

// The message of a camera error code (-1 to -13) in the current language; empty for any
// other code.
std::string CameraErrorMessage(int code);

// A label text for places that show it verbatim: "&&" becomes "&" and the single "&"
// that marks a keyboard mnemonic is dropped.
std::string ToPlainText(std::string_view text);

}  // namespace solvikar
