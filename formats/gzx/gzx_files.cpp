// Whole files to and from the gzip form. The caller names both files; the output is made
// only by this call and is removed again when the copy fails.
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

} // namespace

GZX_EXPORT int32_t iGZX_Filezip(const char* source, const char* target) {
    if (!source || !target) return -1;
    int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    gzFile out = gzopen(target, "wb6");
    if (!out) {
        ::close(in);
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
    if (!ok) ::unlink(target);
    return ok ? 0 : -1;
}

GZX_EXPORT int32_t iGZX_Unzip(const char* source, const char* target, int32_t) {
    if (!source || !target) return -1;
    gzFile in = gzopen(source, "rb");
    if (!in) return -1;
    int out = ::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(target);
    return ok ? 0 : -1;
}
