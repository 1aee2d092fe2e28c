/*
 * Holds an INI file in memory as its original lines, with the parsed key and value kept beside
 * each raw text, so that an edit rewrites just the line it touches and comments, blanks and order
 * survive. Loading fills the list of sections and an index from lower-case name to position;
 * lookups go through that index and then scan the section's lines. The typed writers turn their
 * value into text and hand it to WriteString. Changes stay in memory, marked by a dirty flag,
 * until UpdateFile writes the whole text back.
 */
#include "platform/inifile.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// Removed before parsing, since a first line starting with these bytes would not be recognised as
// a section header; Text() puts it back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsComment(std::string_view trimmed) { return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#'); }

// Takes text already trimmed. The size test keeps a lone "[" from passing, while "[]" passes as a
// section with an empty name.
bool IsSectionHeader(std::string_view trimmed) {
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

bool IsBlankLine(std::string_view raw) { return Trim(raw).empty(); }

// What the operator reads of the file in a failure: a settings file, by its
// name (the folder goes to the log).
std::string KindOf(const std::string& path) { return "o arquivo de configuração " + ExtractFileName(path); }

// A value or name must stay on its own line: a line break inside it would
// add lines (even sections and keys) to the file.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

}  // namespace

// A path that stat cannot reach leaves the object without sections; a file that exists but cannot
// be read throws.
IniFile::IniFile(std::string path) : path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        return;  // a new file
    const auto content = ReadFileText(path_);
    if (!content)
        throw std::runtime_error(FalhaDeArquivo("ler " + KindOf(path_), path_, MotivoFalhaSistema(errno)));
    LoadText(*content);
}

// Replaces whatever was loaded before and clears the dirty flag, so freshly loaded text counts as
// unchanged.
void IniFile::LoadText(std::string_view text) {
    sections_.clear();
    bom_ = false;
    eol_ = "\n";
    dirty_ = false;
    if (text.starts_with(kBom)) {
        bom_ = true;
        text.remove_prefix(kBom.size());
    }
    // The first line break decides the ending that Text() puts after every line. The lf > 0 test
    // keeps text[lf - 1] inside the text when the file opens with a line break.
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r')
        eol_ = "\r\n";

    for (std::string& raw : SplitLines(text)) {
        const std::string trimmed = Trim(raw);
        // Tested before the search for '=', so "[a=b]" opens a section named "a=b" instead of
        // giving a key.
        if (IsSectionHeader(trimmed)) {
            Section s;
            s.name = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
            s.header = std::move(raw);
            sections_.push_back(std::move(s));
            continue;
        }
        // An empty header marks this leading section; RebuildIndex and ReadSections skip it by
        // that mark.
        if (sections_.empty())
            sections_.push_back(Section{});  // lines before the first section
        Line line;
        const std::size_t eq = trimmed.find('=');
        // The first '=' splits the line: "a = b=c" gives key "a" and value "b=c". Comments, lines
        // without '=' and lines starting with it keep an empty key and survive only as raw text.
        if (!IsComment(trimmed) && eq != std::string::npos && eq > 0) {
            line.key = Trim(std::string_view(trimmed).substr(0, eq));
            line.value = Trim(std::string_view(trimmed).substr(eq + 1));
        }
        line.raw = std::move(raw);
        sections_.back().lines.push_back(std::move(line));
    }
    RebuildIndex();
}

// emplace keeps the first entry, so of two sections with the same name lookups see the earlier
// one. The index stores positions, so it must be rebuilt whenever a section is removed.
void IniFile::RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (!sections_[i].header.empty())
            index_.emplace(LowerCase(sections_[i].name), i);
}

// The pointer aims into sections_ and must not be kept across an added or erased section.
IniFile::Section* IniFile::FindSection(std::string_view name) {
    const auto it = index_.find(LowerCase(name));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    return const_cast<IniFile*>(this)->FindSection(name);
}

// The first matching key wins. Lines with an empty key are passed over, so asking for an empty key
// finds nothing.
const IniFile::Line* IniFile::FindKey(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Line& l : s->lines)
        if (!l.key.empty() && SameText(l.key, key))
            return &l;
    return nullptr;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const Line& l : s->lines)
            if (!l.key.empty())
                keys.push_back(l.key);
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_)
        if (!s.header.empty())
            names.push_back(s.name);
    return names;
}

// def stands in only for a missing key; a key present with nothing after '=' returns an empty
// string.
std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const Line* l = FindKey(section, key);
    return l ? l->value : std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const Line* l = FindKey(section, key);
    return l ? StrToIntDef(l->value, def) : def;
}

std::int64_t IniFile::ReadInt64(std::string_view section, std::string_view key, std::int64_t def) const {
    const Line* l = FindKey(section, key);
    return l ? StrToInt64Def(l->value, def) : def;
}

// Any non-zero number is true, so "2" and "-1" both count; a value that TryStrToInt64 rejects
// gives def.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const Line* l = FindKey(section, key);
    std::int64_t v = 0;
    if (!l || !TryStrToInt64(l->value, v))
        return def;
    return v != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sectionName = Trim(OneLine(section));
    const std::string keyName = Trim(OneLine(key));
    // Surrounding blanks could not be read back; inner text is kept as given.
    const std::string val = Trim(OneLine(value));
    // A line such as "=x" would be loaded back without a key, so nothing is written and no section
    // is created.
    if (keyName.empty())
        return;

    Section* s = FindSection(sectionName);
    if (!s) {
        const bool fileEmpty =
            sections_.empty() || (sections_.size() == 1 && sections_[0].header.empty() && sections_[0].lines.empty());
        if (!fileEmpty) {
            const Section& last = sections_.back();
            // A last section with a header and no lines also gets the blank separator line before
            // the new header.
            const bool endsBlank = last.lines.empty() ? false : IsBlankLine(last.lines.back().raw);
            if (!endsBlank)
                sections_.back().lines.push_back(Line{});
        }
        Section added;
        added.name = sectionName;
        added.header = "[" + sectionName + "]";
        sections_.push_back(std::move(added));
        // Appending shifts no earlier position, so one new entry is enough and no rebuild is
        // needed.
        index_.emplace(LowerCase(sectionName), sections_.size() - 1);
        s = &sections_.back();
    }

    for (Line& l : s->lines) {
        if (!l.key.empty() && SameText(l.key, keyName)) {
            // An equal value leaves the line's own spacing alone and does not cause a file write.
            if (l.value == val)
                return;
            l.value = val;
            // Keeps the key's spelling from the file but drops the blanks around '=': writing "2"
            // to "porta" turns "Porta = 1" into "Porta=2".
            l.raw = l.key + "=" + val;
            dirty_ = true;
            return;
        }
    }

    // Appended after the last non-blank line, so blank lines that separate
    // this section from the next stay where they are.
    std::size_t at = s->lines.size();
    // With lines "a=1" and "", at goes from 2 to 1 and the new key lands between them; if all are
    // blank it lands right under the header.
    while (at > 0 && IsBlankLine(s->lines[at - 1].raw))
        --at;
    Line line;
    line.key = keyName;
    line.value = val;
    line.raw = keyName + "=" + val;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    dirty_ = true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteDate(std::string_view section, std::string_view key, DateTime value) {
    const DateTime::Parts p = value.ToParts();
    WriteString(section, key, Format("%04d-%02d-%02d", p.year, p.month, p.day));
}

// Exactly midnight is written as a date alone. Milliseconds are not written but do count in the
// test, so half a second past midnight is stored with "00:00:00".
void IniFile::WriteDateTime(std::string_view section, std::string_view key, DateTime value) {
    const DateTime::Parts p = value.ToParts();
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0)
        WriteString(section, key, Format("%04d-%02d-%02d", p.year, p.month, p.day));
    else
        WriteString(section, key,
                    Format("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (!s)
        return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (!it->key.empty() && SameText(it->key, key)) {
            // erase invalidates the iterator, so the loop must end here; section positions do not
            // move, so the index stays valid.
            s->lines.erase(it);
            dirty_ = true;
            return;
        }
    }
}

void IniFile::EraseSection(std::string_view section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (!it->header.empty() && SameText(it->name, section)) {
            sections_.erase(it);
            // Later sections have moved down by one, which makes their indexed positions wrong
            // until this rebuild.
            RebuildIndex();
            dirty_ = true;
            return;
        }
    }
}

// Every line gets the line ending, the last one included, so a file that lacked a final line break
// gains one.
std::string IniFile::Text() const {
    std::string out;
    if (bom_)
        out.append(kBom);
    for (const Section& s : sections_) {
        if (!s.header.empty())
            out.append(s.header).append(eol_);
        for (const Line& l : s.lines)
            out.append(l.raw).append(eol_);
    }
    return out;
}

// Does nothing when no change is pending. A failed write throws before dirty_ is cleared, so a
// later call tries again.
void IniFile::UpdateFile(unsigned mode) {
    if (!dirty_)
        return;
    RemoveLeftoverTempFiles(path_);
    if (!WriteFileAtomic(path_, Text(), mode))
        throw std::runtime_error(FalhaDeArquivo("gravar " + KindOf(path_), path_, MotivoFalhaSistema(errno)));
    dirty_ = false;
}

}  // namespace pdv
