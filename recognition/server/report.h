// The recognition report: every module with its counters, extensions and formats, the
// wrapper formats and the totals, written as one CRLF text file.
#pragma once

#include <cstdint>
#include <string>

namespace recog {

using FormatLookup = void (*)(std::string& name, uint32_t& recognitionNumber, std::string& version, uint32_t moduleFormat);

// 0; -2 for a missing or empty name or an empty application name (what was written is
// kept); -4 when the file cannot be made; -3 when it cannot be written.
int32_t WriteReport(const char* fileName, FormatLookup lookup);

} // namespace recog
