// Outward effects of the layer (boxes shown, programs started, messages to the host frame)
// are recorded here so tests can see them.
#pragma once

#include <string>
#include <vector>
#include "os/export.h"

OS_API_BEGIN
namespace os::journal {

struct Entry {
    std::string kind;   // "messagebox", "spawn", "frame", ...
    std::string text;   // one line describing the effect
};

void Record(const std::string& kind, const std::string& text);
const std::vector<Entry>& Entries();
// Entries of one kind, in order.
std::vector<Entry> Of(const std::string& kind);
void Clear();
// A field in double quotes with quotes, backslashes and control characters escaped, so that
// any text stays on one journal line.
std::string Quote(const std::string& s);

} // namespace os::journal
OS_API_END
