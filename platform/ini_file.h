#pragma once
// Private-profile (INI) files: [sections] of key=value lines. Names match without regard
// to case; other lines (comments, blanks) are kept as they are when the file is saved.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvikar {

class IniFile {
public:
    static IniFile Parse(std::string_view text);
    // Reads the file; a missing or unreadable file gives an empty profile and false.
    bool Load(const std::string& path);
    // Writes the whole profile to `path` through a temporary file, with `mode`.
    bool Save(const std::string& path, unsigned mode = 0644) const;
    std::string ToText() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view fallback) const;
    // False when the name or value cannot be stored (line breaks, "=" in a key, ...).
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool Remove(std::string_view section, std::string_view key);
    bool RemoveSection(std::string_view section);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct Line {
        std::string raw;    // for lines that are not entries
        std::string key;    // empty for raw lines
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };
    Section* Find(std::string_view section);
    const Section* Find(std::string_view section) const;

    std::vector<Line> preamble_;
    std::vector<Section> sections_;
};

// The classic calls, reading or rewriting the whole file each time.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view fallback, const std::string& path);
// An empty optional value deletes the key. Files that hold secrets pass mode 0600.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               const std::optional<std::string>& value,
                               const std::string& path, unsigned mode = 0600);

}  // namespace solvikar
