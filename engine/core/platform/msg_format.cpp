#include "platform/msg_format.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vx::msgfmt {
namespace {

constexpr int kMaxField = 1024;   // longer widths and precisions could not show anyway

struct Out {
    char* p;
    size_t size;
    size_t len = 0;
    void Put(const char* s, size_t n) {
        if (size == 0) return;
        size_t room = size - 1 - len;
        if (n > room) n = room;
        memcpy(p + len, s, n);
        len += n;
    }
    void Pad(char c, size_t n) {
        while (n-- > 0 && size && len < size - 1) p[len++] = c;
    }
    bool Full() const { return size == 0 || len >= size - 1; }
};

// Copies up to `n` bytes from `from` when that memory can be read, without faulting.
bool ProbeRead(const void* from, void* to, size_t n) {
    iovec local{to, n};
    iovec remote{const_cast<void*>(from), n};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == (ssize_t)n) return true;
    if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return false;
    // Without that call, let the kernel copy through a pipe: a bad address fails the write.
    static int fds[2] = {-1, -1};
    if (fds[0] < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (write(fds[1], from, n) != (ssize_t)n) return false;
    return read(fds[0], to, n) == (ssize_t)n;
}

// Reads the text at `s` (at most `max` bytes, stopping at its NUL) into `to`; with `checked`,
// a page at a time and only while it is readable. False when nothing could be read.
bool ReadText(const char* s, bool checked, char* to, size_t max, size_t* length) {
    if (!checked) {
        size_t n = strnlen(s, max);
        memcpy(to, s, n);
        *length = n;
        return true;
    }
    const long page = sysconf(_SC_PAGESIZE);
    size_t n = 0;
    while (n < max) {
        uintptr_t at = (uintptr_t)(s + n);
        size_t chunk = (size_t)page - (at % (size_t)page);
        if (chunk > max - n) chunk = max - n;
        if (!ProbeRead(s + n, to + n, chunk)) {
            if (n == 0) return false;
            break;
        }
        if (void* nul = memchr(to + n, 0, chunk)) {
            n = (size_t)(static_cast<char*>(nul) - to);
            *length = n;
            return true;
        }
        n += chunk;
    }
    *length = n;
    return true;
}

struct Spec {
    char flags[6] = {};
    int nflags = 0;
    int width = -1;
    int precision = -1;
    char length = 0;   // 0, 'h' or 'l'
    char conversion = 0;
};

// Parses the conversion after '%'; gives its length, or 0 when it is not one we honour.
size_t Parse(const char* f, Spec* spec) {
    const char* p = f;
    while (*p && strchr("-+ #0", *p)) {
        if (spec->nflags < 5 && !strchr(spec->flags, *p)) spec->flags[spec->nflags++] = *p;
        ++p;
    }
    auto number = [&p](int* into) {
        long v = 0;
        while (*p >= '0' && *p <= '9') {
            if (v <= kMaxField) v = v * 10 + (*p - '0');
            ++p;
        }
        *into = v > kMaxField ? kMaxField : (int)v;
    };
    if (*p >= '0' && *p <= '9') number(&spec->width);
    if (*p == '.') {
        ++p;
        number(&spec->precision);
    }
    if (*p == 'h' || *p == 'l') spec->length = *p++;
    if (!*p || !strchr("diuoxXcs", *p)) return 0;
    spec->conversion = *p++;
    return (size_t)(p - f);
}

void PutPadded(Out& out, const Spec& spec, const char* s, size_t n) {
    bool left = strchr(spec.flags, '-') != nullptr;
    size_t pad = spec.width > 0 && (size_t)spec.width > n ? (size_t)spec.width - n : 0;
    if (!left) out.Pad(' ', pad);
    out.Put(s, n);
    if (left) out.Pad(' ', pad);
}

// Formats a number with a format we build ourselves from the parsed parts.
void PutNumber(Out& out, const Spec& spec, VXLPARAM v) {
    char fmt[32];
    int k = 0;
    fmt[k++] = '%';
    for (int i = 0; i < spec.nflags; ++i) fmt[k++] = spec.flags[i];
    k += snprintf(fmt + k, sizeof fmt - (size_t)k, "%s", "*.*ll");
    fmt[k++] = spec.conversion == 'i' ? 'd' : spec.conversion;
    fmt[k] = 0;
    char text[2 * kMaxField + 64];
    int width = spec.width < 0 ? 0 : spec.width;
    int precision = spec.precision;
    int n;
    if (spec.conversion == 'd' || spec.conversion == 'i') {
        long long x = spec.length == 'l' ? (long long)v : spec.length == 'h' ? (long long)(int16_t)v : (long long)(int32_t)v;
        n = snprintf(text, sizeof text, fmt, width, precision, x);
    } else {
        unsigned long long x = spec.length == 'l'   ? (unsigned long long)(uintptr_t)v
                               : spec.length == 'h' ? (unsigned long long)(uint16_t)v
                                                    : (unsigned long long)(uint32_t)v;
        n = snprintf(text, sizeof text, fmt, width, precision, x);
    }
    if (n > 0) out.Put(text, (size_t)n < sizeof text ? (size_t)n : sizeof text - 1);
}

} // namespace

size_t Format(char* out_, size_t size, const char* format, const Arg* args, int count) {
    Out out{out_, size};
    if (size == 0) return 0;
    int next = 0;
    const char* f = format ? format : "";
    while (*f && !out.Full()) {
        const char* pct = strchr(f, '%');
        if (!pct) {
            out.Put(f, strlen(f));
            break;
        }
        out.Put(f, (size_t)(pct - f));
        if (pct[1] == '%') {
            out.Put("%", 1);
            f = pct + 2;
            continue;
        }
        Spec spec;
        size_t used = Parse(pct + 1, &spec);
        if (used == 0) {
            out.Put("%", 1);
            f = pct + 1;
            continue;
        }
        Arg arg = next < count ? args[next] : Arg{Kind::Int, 0};
        ++next;
        if (spec.conversion == 's') {
            size_t room = size - 1 - out.len;
            size_t max = spec.precision >= 0 && (size_t)spec.precision < room ? (size_t)spec.precision : room;
            char text[kMaxField + 1];
            char* buf = max <= kMaxField ? text : new char[max + 1];
            size_t n = 0;
            bool ok;
            if (arg.kind == Kind::Text)
                ok = ReadText(arg.value ? (const char*)arg.value : "(null)", false, buf, max, &n);
            else if (arg.kind == Kind::Word && (uintptr_t)arg.value >= 0x10000)
                ok = ReadText((const char*)arg.value, true, buf, max, &n);
            else
                ok = false;
            if (ok)
                PutPadded(out, spec, buf, n);
            else
                out.Put(pct, used + 1);
            if (buf != text) delete[] buf;
        } else if (spec.conversion == 'c') {
            char c = (char)(unsigned char)arg.value;
            PutPadded(out, spec, &c, 1);
        } else {
            PutNumber(out, spec, arg.value);
        }
        f = pct + 1 + used;
    }
    out_[out.len] = 0;
    return out.len;
}

} // namespace vx::msgfmt
