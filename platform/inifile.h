#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/datetime.h"

namespace pdv {

// INI file reader and writer. Sections and keys are matched without regard
// to case; values are written unquoted, exactly as given (surrounding blanks
// aside, which a reader drops anyway, and line breaks, which become blanks so
// that a value can never add lines to the file); lines the program does not
// know (other keys, comments, blank lines) are kept in place.
// A written key replaces the value in its existing line, or is appended at
// the end of its section; a new section is appended at the end of the file.
// Changes are kept in memory until UpdateFile(), which replaces the file
// atomically (temporary file + rename).
class IniFile {
public:
    // Reads the file when it exists; throws std::runtime_error when it
    // exists but cannot be read (so that a later save cannot wipe it).
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }
    // Replaces the content with the text, as if read from the file.
    void LoadText(std::string_view text);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSection(std::string_view section) const;  // key names
    std::vector<std::string> ReadSections() const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Not an integer -> def.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    std::int64_t ReadInt64(std::string_view section, std::string_view key, std::int64_t def) const;
    // "0" is false, any other integer true; anything else gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
    // "YYYY-MM-DD" (machine format).
    void WriteDate(std::string_view section, std::string_view key, DateTime value);
    // "YYYY-MM-DD HH:NN:SS", the time left out when it is exactly midnight.
    void WriteDateTime(std::string_view section, std::string_view key, DateTime value);

    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    bool dirty() const { return dirty_; }
    // Writes the file when something changed; throws std::runtime_error with
    // the reason when it cannot be written. mode applies to a new file.
    // Leftover temporary files of an earlier interrupted write are removed.
    void UpdateFile(unsigned mode = 0600);
    std::string Text() const;  // the file as it would be written

private:
    struct Line {
        std::string raw;  // the line as read (for comments and blanks)
        std::string key;  // empty for non key lines
        std::string value;
    };
    struct Section {
        std::string name;  // as first written
        std::string header;  // the raw header line ("" for lines before any section)
        std::vector<Line> lines;
    };
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    const Line* FindKey(std::string_view section, std::string_view key) const;
    // Position of the first section of each lower-case name, so that texts
    // of thousands of sections are looked up in constant time.
    void RebuildIndex();

    std::string path_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> index_;
    std::string eol_ = "\n";  // the file's own line break (CR LF kept when it used it)
    bool bom_ = false;  // the file began with a UTF-8 byte order mark
    bool dirty_ = false;
};

}  // namespace pdv
