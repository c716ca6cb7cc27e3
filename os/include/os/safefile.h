// Whole-file replacement: the new content goes into a file in the target's folder that has
// no name until it is complete and synced, and then takes the target's place in one step.
// A crash at any moment leaves the old file as it was or the new one complete.
//
// Temporaries that need a name are called ".<target>.~<pid>.<8 hex digits>" (plus a
// suffix where the caller gives one): a saver killed while one exists leaves it, and the
// next save of that target, or a sweep of its folder, removes the ones of the same owner
// whose process no longer runs. Another process's temporaries are never touched.
#pragma once

#include "os/export.h"

#include <string>
#include <sys/types.h>

struct stat;

OS_API_BEGIN

namespace os::safefile {

enum : unsigned {
    // A link found at the target's name is replaced itself, never written through: for
    // files of fixed names, which nobody means to be links.
    kLinkIsTheFile = 1,
    // An existing target is kept: Commit then fails with EEXIST and drops the new content.
    kKeepExisting = 2,
};

struct Pending {
    int fd = -1;             // where the new content is written
    std::string target;      // the file it replaces (links resolved)
    std::string named;       // the temporary's name when the folder gave no unnamed file
    unsigned flags = 0;
    bool direct = false;     // the target is a pipe or a device: written straight into
};

// Starts new content for `target`. False (errno set) when its folder takes no new file, or
// ELOOP when the way to it leads through a link that may not be followed (`MayFollow`).
// A pipe or a device there has no content to keep and is never replaced: it is written.
bool Begin(const std::string& target, Pending& out, unsigned flags = 0);
// Syncs the content, gives it the old file's permissions (0666 less the umask for a new
// file) and puts it in the target's place; false leaves the target as it was. Always
// closes and clears the pending file.
bool Commit(Pending& p);
// Drops the new content; the target stays as it was.
void Abandon(Pending& p);

// Begin, write every byte, Commit.
bool WriteWhole(const std::string& target, const std::string& bytes, unsigned flags = 0);
// The same with the bytes of the file `from`, read a block at a time.
bool CopyWhole(const std::string& from, const std::string& target, unsigned flags = 0);
// Renames `from` to `target` (never over an existing one with kKeepExisting); across file
// systems copies it whole as CopyWhole does and then removes `from`.
bool MoveWhole(const std::string& from, const std::string& target, unsigned flags = 0);

// Where `target` leads, links followed as `MayFollow` allows: a link whose own target is
// missing stands for itself. False (errno; ELOOP for a refused link) when it cannot be told.
bool Resolve(const std::string& target, std::string& out);
// Whether a link found in `folder` may be followed by user `self`: not when the folder is
// sticky and others may write it, unless the link is the user's own or the folder owner's
// (anyone else could have planted it there to redirect the write).
bool MayFollow(const struct stat& folder, const struct stat& link, uid_t self);

// A new empty temporary for `target`, beside it, made exclusively (never through a link),
// mode 0600, after the stale temporaries of `target` are swept; its descriptor, its full
// name in `name`. -1 (errno) when none can be made.
int MakeTemp(const std::string& target, const std::string& suffix, std::string& name);
// Whether `file` is named as a temporary of this process: such a name is never followed
// when it is a link.
bool OwnTemporary(const std::string& file);
// Removes the stale temporaries of `target`: those of this user whose process has ended.
void SweepStale(const std::string& target);
// The same for every target in `folder`.
void SweepFolder(const std::string& folder);

} // namespace os::safefile
OS_API_END
