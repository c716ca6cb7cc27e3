// Whole-file replacement: the new content goes into a file in the target's folder that has
// no name until it is complete and synced, and then takes the target's place in one step.
// A crash at any moment leaves the old file as it was or the new one complete.
#pragma once

#include "os/export.h"

#include <string>

OS_API_BEGIN

namespace os::safefile {

struct Pending {
    int fd = -1;             // where the new content is written
    std::string target;      // the file it replaces (links resolved)
    std::string named;       // the temporary's name when the folder gave no unnamed file
};

// Starts new content for `target`. False (errno set) when its folder takes no new file.
bool Begin(const std::string& target, Pending& out);
// Syncs the content, gives it the old file's permissions (0666 less the umask for a new
// file) and puts it in the target's place; false leaves the target as it was. Always
// closes and clears the pending file.
bool Commit(Pending& p);
// Drops the new content; the target stays as it was.
void Abandon(Pending& p);

// Begin, write every byte, Commit.
bool WriteWhole(const std::string& target, const std::string& bytes);

} // namespace os::safefile
OS_API_END
