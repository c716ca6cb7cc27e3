// Private-profile ("ini") files with the platform's semantics: sections and keys match
// ignoring case, the first key wins on read, a write creates file, section and key as
// needed and leaves every other line byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "os/export.h"

OS_API_BEGIN
namespace os::profile {

// One line of a profile as every reader and writer sees it. A CR, an LF or a CR LF ends a
// line. A section line is one whose first non-blank character is '[' and that holds a ']':
// its name is the text between them without surrounding blanks. A key line holds '=' after
// a key that is not blank: key without surrounding blanks, value from the first non-blank
// character after '=' to the end of the line (trailing blanks stay).
struct ProfileLine {
    enum Kind { kBlank, kSection, kKey, kOther } kind = kBlank;
    std::string raw;      // the line without its ending (cut to the parser's maximum)
    std::string ending;   // "\n", "\r\n", "\r" or "" for a last line without one
    std::string name;     // section name or key
    std::string value;    // a key line's value
};
// Every line of a profile's text; lines longer than maxLine characters (0: no limit) keep
// their first maxLine characters.
std::vector<ProfileLine> ParseLines(const std::string& text, size_t maxLine = 0);

// The same lines one at a time, as views into the text: the line that starts at `at`, and
// `at` moved past it and its ending; false at the end of the text. For readers that keep
// little of each line.
struct ProfileLineView {
    ProfileLine::Kind kind = ProfileLine::kBlank;
    std::string_view raw, ending, name, value;
};
bool NextLine(std::string_view text, size_t& at, size_t maxLine, ProfileLineView& line);

// Read a value; `def` when the file, section or key is missing. Surrounding blanks of the
// value are removed, and one pair of matching quotes around it.
std::string GetString(const std::string& file, const std::string& section,
                      const std::string& key, const std::string& def);
int GetInt(const std::string& file, const std::string& section, const std::string& key, int def);
// Keys of a section in order ("key=value" pairs), and the section names in order.
std::vector<std::pair<std::string, std::string>> GetSection(const std::string& file,
                                                            const std::string& section);
std::vector<std::string> GetSectionNames(const std::string& file);

// Write a value. False when a name or value holds CR or LF (it could plant other keys),
// when a section holds ']' or a key '=' (or is blank or starts with '['), or when the file
// cannot be written (also when it is read-only; a link is written through).
// A section that appears more than once reads as one (first key wins), so the writers treat
// its repeats as one: DeleteKey removes every line of the key, DeleteSection every repeat,
// WriteSection replaces the first and drops the others.
bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);
bool DeleteKey(const std::string& file, const std::string& section, const std::string& key);
bool DeleteSection(const std::string& file, const std::string& section);
// Replace a whole section with these pairs (created when missing).
bool WriteSection(const std::string& file, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& pairs);

// Writes to `file` between BeginBatch and EndBatch (pairs nest) change a copy held in
// memory, which reads of the file see too, and reach the file once, at the outer EndBatch:
// a record of many keys costs one replacement of the file, not one a key. EndBatch answers
// whether that replacement (or nothing to write) succeeded.
void BeginBatch(const std::string& file);
bool EndBatch(const std::string& file);

// The system profile (win.ini in the Windows folder).
std::string GetSystemString(const std::string& section, const std::string& key,
                            const std::string& def);
bool WriteSystemString(const std::string& section, const std::string& key,
                       const std::string& value);

// The one per-user value the engine reads from the user's settings outside the profiles:
// the short date picture ("Control Panel\International", "sShortDate"), kept in
// "user.ini" in the per-user folder; "M/d/yy" when missing.
std::string GetShortDateFormat();
bool SetShortDateFormat(const std::string& picture);

} // namespace os::profile
OS_API_END
