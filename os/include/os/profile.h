// Private-profile ("ini") files with the platform's semantics: sections and keys match
// ignoring case, the first key wins on read, a write creates file, section and key as
// needed and leaves every other line byte for byte.
#pragma once

#include <string>
#include <vector>
#include "os/export.h"

OS_API_BEGIN
namespace os::profile {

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

// The system profile (win.ini in the Windows folder).
std::string GetSystemString(const std::string& section, const std::string& key,
                            const std::string& def);
bool WriteSystemString(const std::string& section, const std::string& key,
                       const std::string& value);

} // namespace os::profile
OS_API_END
