/*
 * Keeps an INI profile in memory as ordered lines so that loading, editing and saving reproduces
 * its comments, blanks and other lines. Parse splits text into a preamble and sections of Line
 * records, a Line with an empty key being raw text; ToText rebuilds the text and Save writes it
 * through a temporary file and a rename. Lookups and edits reach a section through Find, which
 * ignores case. The profile-string functions load the whole file on each call and, when writing,
 * save it again.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/file_io.h"
#include "platform/log.h"

namespace solvikar {

namespace {

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Values that lose something when trimmed or unquoted are written in double quotes.
std::string QuoteValue(std::string_view v) {
    // Quoting is needed only where Parse would change the value: whitespace at either end, which
    // Trim removes, or a value already wrapped in matching quotes, which UnquoteValue would strip;
    // 'a' with its single quotes is written inside double quotes and reads back unchanged.
    bool needs = !v.empty() && (Trim(v).size() != v.size() ||
                                ((v.front() == '"' || v.front() == '\'') && v.size() >= 2 &&
                                 v.back() == v.front()));
    std::string out;
    if (!needs) return out.append(v);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\"" + string at -O3.
    out.reserve(v.size() + 2);
    return out.append(1, '"').append(v).append(1, '"');
}

std::string UnquoteValue(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    std::vector<Line>* target = &ini.preamble_;
    size_t pos = 0;
    // Each pass takes one line up to '\n' and drops a trailing '\r', so CRLF files parse like LF
    // ones; a last line without '\n' is still read.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        pos = end + 1;
        std::string_view t = Trim(raw);
        // A header needs only a leading '[' and some ']': the name is the trimmed text before the
        // first ']', text after it is dropped, and a repeated name opens another Section that Find
        // never reaches.
        if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
            ini.sections_.push_back({std::string(Trim(t.substr(1, t.find(']') - 1))), {}});
            target = &ini.sections_.back().lines;
            continue;
        }
        size_t eq = t.find('=');
        // Blanks, comments, lines without '=' and lines with an empty key are kept verbatim,
        // untrimmed, as raw lines.
        if (t.empty() || t.front() == ';' || t.front() == '#' || eq == std::string_view::npos ||
            Trim(t.substr(0, eq)).empty()) {
            target->push_back({std::string(raw), {}, {}});
            continue;
        }
        // Key and value are trimmed, then one pair of outer quotes is removed, so Port = " 80"
        // gives the key Port and a value starting with a space.
        target->push_back({{}, std::string(Trim(t.substr(0, eq))),
                           UnquoteValue(Trim(t.substr(eq + 1)))});
    }
    return ini;
}

bool IniFile::Load(const std::string& path) {
    *this = IniFile();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *this = Parse(text.str());
    return true;
}

std::string IniFile::ToText() const {
    std::string out;
    auto emit = [&out](const std::vector<Line>& lines) {
        for (const Line& l : lines) {
            // Entries are rebuilt as key=value without spaces around '=', so only raw lines keep
            // their original form.
            out += l.key.empty() ? l.raw : l.key + "=" + QuoteValue(l.value);
            out += "\n";
        }
    };
    emit(preamble_);
    for (const Section& s : sections_) {
        out += "[" + s.name + "]\n";
        emit(s.lines);
    }
    return out;
}

bool IniFile::Save(const std::string& path, unsigned mode) const {
    std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        log("IniFile: cannot create %s: %s", tmp.c_str(), std::strerror(errno));
        return false;
    }
    ::fchmod(fd, mode);  // the umask must not widen or narrow what the caller asked for
    const std::string text = ToText();
    bool ok = WriteAll(fd, text.data(), text.size());
    // Each step runs even after an earlier one failed, so the descriptor is always closed and ok
    // stays false once any step fails.
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    // rename swaps the target in one step, so readers see the old or the new complete file; on
    // failure the temporary file is removed and the target is left as it was.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        log("IniFile: cannot write %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

IniFile::Section* IniFile::Find(std::string_view section) {
    for (Section& s : sections_)
        if (EqualsNoCase(s.name, section)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::Find(std::string_view section) const {
    return const_cast<IniFile*>(this)->Find(section);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    if (s == nullptr) return std::nullopt;
    for (const Line& l : s->lines)
        if (!l.key.empty() && EqualsNoCase(l.key, key)) return l.value;
    return std::nullopt;
}

std::string IniFile::Get(std::string_view section, std::string_view key,
                         std::string_view fallback) const {
    std::optional<std::string> v = Get(section, key);
    return v ? *v : std::string(fallback);
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Rejects names that would not read back as written: whitespace around a key, an '=' in it, or
    // a leading '[', ';' or '#' would parse as another key, a header or a comment; a ']' ends a
    // header early; and a line break splits the line.
    if (Trim(section).empty() || Trim(key).size() != key.size() || key.empty() ||
        key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' ||
        key.front() == '#' || section.find(']') != std::string_view::npos ||
        HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        return false;
    }
    Section* s = Find(section);
    if (s == nullptr) {
        sections_.push_back({std::string(section), {}});
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (!l.key.empty() && EqualsNoCase(l.key, key)) {
            l.value = std::string(value);
            return true;
        }
    }
    // New keys go after the last entry, ahead of trailing blank lines.
    auto it = s->lines.end();
    // Lines [a=1, "", ""] leave the iterator at index 1, giving [a=1, b=2, "", ""], so the blanks
    // still separate this section from the next header.
    while (it != s->lines.begin() && std::prev(it)->key.empty() && Trim(std::prev(it)->raw).empty())
        --it;
    s->lines.insert(it, {{}, std::string(key), std::string(value)});
    return true;
}

bool IniFile::Remove(std::string_view section, std::string_view key) {
    Section* s = Find(section);
    if (s == nullptr) return false;
    // Only the first matching entry is removed; a later duplicate then becomes what Get returns.
    auto it = std::find_if(s->lines.begin(), s->lines.end(),
                           [&](const Line& l) { return !l.key.empty() && EqualsNoCase(l.key, key); });
    if (it == s->lines.end()) return false;
    s->lines.erase(it);
    return true;
}

bool IniFile::RemoveSection(std::string_view section) {
    auto it = std::find_if(sections_.begin(), sections_.end(),
                           [&](const Section& s) { return EqualsNoCase(s.name, section); });
    if (it == sections_.end()) return false;
    sections_.erase(it);
    return true;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* s = Find(section))
        for (const Line& l : s->lines)
            if (!l.key.empty()) keys.push_back(l.key);
    return keys;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view fallback, const std::string& path) {
    IniFile ini;
    ini.Load(path);
    return ini.Get(section, key, fallback);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               const std::optional<std::string>& value,
                               const std::string& path, unsigned mode) {
    IniFile ini;
    // A failed load is ignored: writing then starts from an empty profile and Save creates the
    // file.
    ini.Load(path);
    if (value) {
        if (!ini.Set(section, key, *value)) return false;
    } else if (!ini.Remove(section, key)) {
        // A key or section that is already absent counts as success, and the file is not
        // rewritten.
        return true;
    }
    return ini.Save(path, mode);
}

}  // namespace solvikar
