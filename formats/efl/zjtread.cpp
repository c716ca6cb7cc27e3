// Job tickets: a print job of a ticket and data segments framed by keyword lines. Each
// segment is cut into a file of its own in a folder private to this process, named after
// its number, the ticket's document id and its format's extension.
#include "efl_internal.h"

#include "vx/com.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These are buffer sizes, and a line read yields one less than that: 1,023 or 255 bytes, or 127
// units when 16-bit text is read with 256. A longer line comes back in pieces over several calls.
constexpr size_t kWideLine = 1024, kHeaderLine = 256;
// A job ticket is read whole; one beyond this is refused rather than exhausting memory.
constexpr size_t kMaxTicket = size_t(1) << 31;

bool lineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// One line from `pos`, read as at most `buffer` - 1 bytes: [*begin, *end) holds its text,
// the return value the position after it; `pos` itself at the end of the data.
size_t readLine(const uint8_t* d, size_t size, size_t pos, size_t buffer, size_t* begin, size_t* end) {
    // With `pos` at the end this is 0 and `pos` is returned unchanged, so callers test for the end
    // themselves or the loop would not advance.
    size_t n = std::min(buffer - 1, size - pos);
    *begin = pos;
    for (size_t i = 0; i < n; ++i)
        if (lineEnd(d[pos + i])) {
            *end = pos + i;
            size_t next = pos + i + 1;
            // Any two adjacent CR or LF bytes count as one break. A pair split by the length limit
            // leaves its second byte to be read as an empty line.
            if (i + 1 < n && lineEnd(d[pos + i + 1])) ++next;
            return next;
        }
    *end = pos + n;
    return pos + n;
}

// The same over 16-bit units, low byte first.
size_t readWideLine(const uint8_t* d, size_t size, size_t pos, size_t buffer, size_t* begin, size_t* end) {
    // A single byte left over makes no unit: nothing is consumed and `pos` comes back as it was.
    size_t units = std::min(buffer / 2 - 1, (size - pos) / 2);
    auto unit = [&](size_t i) { return uint16_t(d[pos + 2 * i] | d[pos + 2 * i + 1] << 8); };
    *begin = pos;
    for (size_t i = 0; i < units; ++i)
        if (unit(i) == '\r' || unit(i) == '\n') {
            *end = pos + 2 * i;
            size_t next = pos + 2 * (i + 1);
            if (i + 1 < units && (unit(i + 1) == '\r' || unit(i + 1) == '\n')) next += 2;
            return next;
        }
    *end = pos + 2 * units;
    return pos + 2 * units;
}

// Only the data is raised to upper case, so `key` must be given in upper case. It may stand
// anywhere in the line.
bool containsUpper(const uint8_t* d, size_t b, size_t e, const char* key) {
    const size_t k = strlen(key);
    // Written as a sum because `e - k` would wrap around for a line shorter than the key.
    for (size_t i = b; i + k <= e; ++i) {
        size_t j = 0;
        while (j < k && std::toupper(d[i + j]) == key[j]) ++j;
        if (j == k) return true;
    }
    return false;
}

// Case matters here. In wide text the search moves by whole units and each high byte must be 0, so
// a match cannot begin in the middle of a unit.
bool containsExact(const uint8_t* d, size_t b, size_t e, const char* key, bool wide) {
    const size_t k = strlen(key), step = wide ? 2 : 1;
    for (size_t i = b; i + k * step <= e; i += step) {
        size_t j = 0;
        while (j < k && d[i + j * step] == uint8_t(key[j]) && (!wide || d[i + j * step + 1] == 0)) ++j;
        if (j == k) return true;
    }
    return false;
}

bool readWhole(const char* path, std::vector<uint8_t>* bytes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxTicket;
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes->size()) {
            ssize_t r = ::read(fd, bytes->data() + got, bytes->size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += size_t(r);
        }
        // If the file shrank after fstat, this drops the zero-filled tail so that it is not parsed
        // as ticket data.
        bytes->resize(got);
    }
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, std::min<size_t>(n, 1024));
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 counts as failure, since retrying it could loop forever.
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Copies the text with its NUL into RMM memory, because the list outlives the string; null when
// the allocation fails.
char* named(const std::string& s) {
    auto* p = static_cast<char*>(RMM_Alloc(s.size() + 1, 1));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

} // namespace

namespace efl {

// Walks the job in order: begin line, ticket, first data line, then the segments. False means one
// of the first three was not found, and `segments` is then empty. Once data has begun the result
// is true, even without an end line.
bool ZjtSegments(const uint8_t* d, size_t size, std::vector<ZjtSegment>* segments) {
    segments->clear();
    size_t pos = 0, b = 0, e = 0;
    for (;;) {
        if (pos >= size) return false;
        pos = readLine(d, size, pos, kWideLine, &b, &e);
        if (containsUpper(d, b, e, "*ZELJOBBEGIN")) break;
    }
    size_t candidate = pos;
    bool wide = false;
    // Looks for the FF FE byte order mark that makes the ticket 16-bit text. The search stops at
    // the first data line, so the same two bytes inside a segment do not count. Without a mark,
    // reading resumes right after the begin line.
    for (size_t p = pos; p < size && !wide;) {
        p = readLine(d, size, p, kHeaderLine, &b, &e);
        if (containsUpper(d, b, e, "*ZELJOBDATA")) break;
        for (size_t i = b; i + 1 < e; ++i)
            if (d[i] == 0xFF && d[i + 1] == 0xFE) {
                wide = true;
                candidate = i + 2;
                break;
            }
    }
    pos = candidate;
    auto wideOrNot = [&](size_t p) {
        return wide ? readWideLine(d, size, p, kHeaderLine, &b, &e) : readLine(d, size, p, kHeaderLine, &b, &e);
    };
    for (const char* key : {"BeginTicket", "EndTicket"})
        for (;;) {
            // One odd byte at the end would never be consumed by the wide reader, so it has to end
            // the search here.
            if (pos >= size || (wide && size - pos < 2)) return false;
            pos = wideOrNot(pos);
            if (containsExact(d, b, e, key, wide)) break;
        }
    // The keyword lines are single-byte text even when the ticket is wide, hence the byte reader
    // again.
    for (;;) {
        if (pos >= size) return false;
        pos = readLine(d, size, pos, kHeaderLine, &b, &e);
        if (containsUpper(d, b, e, "*ZELJOBDATA")) break;
    }
    // Segments are half-open ranges without their keyword lines. If data starts at 100 and the
    // next data line covers 500 to 512, this stores {100, 500} and goes on from 512. Two data
    // lines in a row give an empty segment.
    for (size_t start = pos;;) {
        size_t end = size, next = size;
        bool more = false;
        for (size_t p = start; p < size;) {
            size_t q = readLine(d, size, p, kWideLine, &b, &e);
            if (containsUpper(d, b, e, "*ZELJOBDATA")) {
                end = p;
                next = q;
                more = true;
                break;
            }
            if (containsUpper(d, b, e, "*ZELJOBEND")) {
                end = p;
                break;
            }
            p = q;
        }
        segments->push_back({start, end});
        if (!more) return true;
        start = next;
    }
}

// Makes the id usable inside a single file name: "a/b" becomes "a_b", which cannot point into
// another folder, and ".x" becomes "_.x".
std::string ZjtSafeId(const std::string& id) {
    std::string s;
    for (char c : id) s += (c == '/' || c == '\0') ? '_' : c;
    if (s.empty() || s[0] == '.') s.insert(s.begin(), '_');
    return s;
}

} // namespace efl

// Returns 0 with a null-ended array of full paths, which passes to the caller, or -1 with `*list`
// null. A segment that cannot be stored is skipped without failing the call, so the list may be
// shorter than the job or empty.
EFL_EXPORT int32_t iEFL_GetZJTFnameList(FLR_FileSpec* ticket, char*** list) {
    if (!list) return -1;
    *list = nullptr;
    if (!ticket) return -1;
    char full[FLR_FULLNAME_SIZE] = {};
    if (FLR_FullFileName(full, ticket->folder, ticket->name) != 0) return -1;
    std::vector<uint8_t> bytes;
    if (!readWhole(full, &bytes)) return -1;
    std::vector<efl::ZjtSegment> segments;
    if (!efl::ZjtSegments(bytes.data(), bytes.size(), &segments)) return -1;
    const std::string folder = efl::PrivateFolder("vxzjt");
    // A longer folder would be cut short when copied into `spec.folder` below, and the format
    // would be sought in the wrong place.
    if (folder.empty() || folder.size() >= FLR_FOLDER_SIZE) return -1;
    char id[FLR_NAME_SIZE] = {};
    COM_MakeID(ticket->name, id);
    const std::string safeId = efl::ZjtSafeId(id);

    // The first slot is for the closing null, so a list without entries is still well formed.
    auto** out = static_cast<char**>(RMM_Calloc(1, sizeof(char*)));
    if (!out) return -1;
    size_t count = 0;
    long number = 1;
    for (size_t i = 0; i < segments.size(); ++i) {
        // The final name needs the extension, which is known only once the format has been
        // determined from a written file; until then the data sits under this interim name.
        char partName[32];
        snprintf(partName, sizeof partName, "segment-%zu.part", i + 1);
        const std::string part = folder + "/" + partName;
        int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        bool ok = writeAll(fd, bytes.data() + segments[i].start, segments[i].end - segments[i].start);
        // close can report a write error that the writes themselves did not.
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(part.c_str());
            continue;
        }
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", partName);
        const char* ext = FMT_GetFormatExtension(FMT_DetermineFormat(&spec, 3));
        // Accepts an extension with or without its dot: "pdf" and ".pdf" both give ".pdf".
        std::string dot = ext && *ext ? (ext[0] == '.' ? ext : std::string(".") + ext) : std::string();
        char name[FLR_NAME_SIZE];
        // For number 3, id "a_b" and ".pdf" this gives "Segment 3-a_b.pdf". A name that does not
        // fit is refused below, not truncated.
        int len = snprintf(name, sizeof name, "Segment %ld-%s%s", number, safeId.c_str(), dot.c_str());
        const std::string target = folder + "/" + name;
        // link() never replaces a file that is already there.
        if (len < 0 || size_t(len) >= sizeof name || target.size() >= FLR_FULLNAME_SIZE ||
            ::link(part.c_str(), target.c_str()) != 0) {
            ::unlink(part.c_str());
            continue;
        }
        ::unlink(part.c_str());
        char* entry = named(target);
        // Room for the entries so far, the new one and the null: with 2 entries, 4 slots. If
        // growing fails, `out` is still the valid, null-ended list and is returned as it stands.
        auto** grown = entry ? static_cast<char**>(RMM_ReAlloc(out, count + 2, sizeof(char*))) : nullptr;
        if (!grown) {
            RMM_Free(entry);
            break;
        }
        out = grown;
        out[count++] = entry;
        out[count] = nullptr;
        // Counts listed files only, so a skipped segment leaves no gap in the numbers, while the
        // interim names follow the position in the job.
        ++number;
    }
    *list = out;
    return 0;
}
