// Whole files to and from the gzip form. The caller names both files; the output is written
// to a temporary beside it, synced and renamed over it, so a failed or killed copy leaves
// whatever the target held before.
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/safefile.h"

#define GZX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kChunk = 1 << 16;
// The native file addresses at most 4 GiB; an expansion beyond that is refused.
constexpr uint64_t kMaxExpanded = 0xFFFFFFFFull;

bool writeAll(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// A temporary in the target's folder, or -1. Its name tells which process made it, so
// the ones a killed copy left are removed by the next copy to the same target.
int makeTemporary(const char* target, std::string* name) {
    os::safefile::SweepStale(target);
    return os::safefile::MakeTemp(target, "", *name);
}

// Syncs and closes the temporary and puts it in the target's place; on failure removes it.
bool commit(int fd, const std::string& name, const char* target, bool ok, mode_t mode) {
    if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(name.c_str(), target) != 0) ok = false;
    if (!ok) ::unlink(name.c_str());
    return ok;
}

} // namespace

GZX_EXPORT int32_t iGZX_Filezip(const char* source, const char* target) {
    if (!source || !target) return -1;
    // A temporary of ours is read only as the file it was made, never through a link.
    int in = ::open(source, O_RDONLY | O_CLOEXEC | (os::safefile::OwnTemporary(source) ? O_NOFOLLOW : 0));
    if (in < 0) return -1;
    std::string name;
    int fd = makeTemporary(target, &name);
    if (fd < 0) {
        ::close(in);
        return -1;
    }
    // The stream closes its own descriptor; ours stays open for the sync.
    int streamFd = ::dup(fd);
    gzFile out = streamFd >= 0 ? gzdopen(streamFd, "wb6") : nullptr;
    if (!out) {
        if (streamFd >= 0) ::close(streamFd);
        ::close(in);
        commit(fd, name, target, false, 0644);
        return -1;
    }
    unsigned char buffer[kChunk];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (gzwrite(out, buffer, unsigned(n)) != int(n)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (gzclose(out) != Z_OK) ok = false;
    return commit(fd, name, target, ok, 0644) ? 0 : -1;
}

GZX_EXPORT int32_t iGZX_Unzip(const char* source, const char* target, int32_t) {
    if (!source || !target) return -1;
    gzFile in = gzopen(source, "rb");
    if (!in) return -1;
    std::string name;
    int out = makeTemporary(target, &name);
    if (out < 0) {
        gzclose(in);
        return -1;
    }
    unsigned char buffer[kChunk];
    bool ok = true;
    uint64_t total = 0;
    for (;;) {
        int n = gzread(in, buffer, unsigned(sizeof buffer));
        if (n < 0) ok = false;
        if (n <= 0) break;
        total += uint64_t(n);
        if (total > kMaxExpanded || !writeAll(out, buffer, size_t(n))) {
            ok = false;
            break;
        }
    }
    int err = Z_OK;
    gzerror(in, &err);
    if (err != Z_OK) ok = false;  // a cut stream ends in an error, not in an end
    gzclose(in);
    return commit(out, name, target, ok, 0600) ? 0 : -1;
}
