// Named shared sections: files of the per-user runtime folder mapped shared, so another user
// cannot take a name first or read a section ($XDG_RUNTIME_DIR/rastertovane/, else
// $TMPDIR/rastertovane-<uid>; the folder 0700 and owned by the user).
#pragma once

#include <cstddef>
#include <string>

#include "os/export.h"

OS_API_BEGIN
namespace os::shm {

struct Section {
    int fd = -1;
    void* data = nullptr;
    size_t size = 0;
};

// The folder, made when missing; empty when it cannot be made or is not the user's own.
std::string RuntimeFolder();
// A new section of `size` bytes (zero-filled, 0600); false when the name exists.
bool Create(const std::string& name, size_t size, Section* out);
// An existing section: a regular file of this user with no group or other access, never
// through a link; its size is the file's. False otherwise, nothing read.
bool Open(const std::string& name, Section* out);
// The same checks without a mapping (data stays NULL): for a caller that writes or reads a
// few bytes once, which costs less than mapping, faulting in and unmapping the pages.
bool OpenUnmapped(const std::string& name, Section* out);
// Bytes at `offset` of a section, mapped or not; false unless all fit within its size.
bool Write(const Section& section, size_t offset, const void* data, size_t size);
void Close(Section* section);
// The name's file gone (its creator's end).
bool Remove(const std::string& name);
// The section named `from` now named `to`, replacing a file of that name (one a killed run
// left): its pages and every mapping of it stay. A creator keeps a section between exchanges
// under a name "held-<pid>-..." of its own, which the first use of the folder by another
// process clears once that process has ended.
bool Rename(const std::string& from, const std::string& to);

} // namespace os::shm
OS_API_END
