// Shape font files: the kind told from the first bytes, the code index of compiled, big,
// unicode and source files, the shape names and the program bytes of a code.
#include "fonts/readers/fnt_shape.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vx::fnt {

namespace {

// The bytes of one file during one operation: the file is opened at its start and closed
// at its end.
class Bytes {
public:
    // An empty path selects the bytes held in memory, otherwise the file is opened. A failed open
    // leaves ok() false and size() 0. A file that opens but is empty is still ok, so callers have
    // to check both the flag and how much they read.
    explicit Bytes(const ShapeFile* f) {
        if (!f->path.empty()) {
            file_ = fopen(f->path.c_str(), "rb");
            if (file_ && fseek(file_, 0, SEEK_END) == 0) {
                long n = ftell(file_);
                size_ = n > 0 ? uint64_t(n) : 0;
            }
        } else {
            memory_ = f->memory.data();
            size_ = f->memory.size();
            ok_ = true;
        }
        if (file_) ok_ = true;
    }
    ~Bytes() {
        if (file_) fclose(file_);
    }
    // The object owns an open FILE, and a copy would close it a second time.
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    bool ok() const { return ok_; }
    uint64_t size() const { return size_; }
    // Bytes read from offset, at most n; never past the end.
    size_t Read(uint64_t offset, void* out, size_t n) {
        // Testing the offset first keeps size_ - offset below from wrapping around. It also covers
        // empty memory and a failed open: size_ is 0 there, so neither the pointer nor the FILE is
        // touched.
        if (offset >= size_) return 0;
        if (n > size_ - offset) n = size_t(size_ - offset);
        if (memory_) {
            memcpy(out, memory_ + offset, n);
            return n;
        }
        if (fseek(file_, long(offset), SEEK_SET) != 0) return 0;
        return fread(out, 1, n, file_);
    }
    // Integers are stored low byte first: the bytes 40 A1 (hex) give 0xA140. False means the value
    // was cut off by the end of the file, and *v is then left as it was.
    bool U16(uint64_t offset, uint16_t* v) {
        uint8_t b[2];
        if (Read(offset, b, 2) != 2) return false;
        *v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint64_t offset, uint32_t* v) {
        uint8_t b[4];
        if (Read(offset, b, 4) != 4) return false;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    // One text line from offset (the end of line not kept, at most max characters); the
    // offset of the next line, or -1 at the end.
    int64_t Line(uint64_t offset, std::string* line, size_t max = 4096) {
        line->clear();
        if (offset >= size_) return -1;
        char buf[256];
        uint64_t at = offset;
        while (at < size_) {
            size_t n = Read(at, buf, sizeof buf);
            if (n == 0) break;
            for (size_t i = 0; i < n; ++i) {
                if (buf[i] == '\n') return int64_t(at + i + 1);
                if (buf[i] != '\r' && line->size() < max) line->push_back(buf[i]);
            }
            at += n;
        }
        return int64_t(size_);
    }

private:
    FILE* file_ = nullptr;
    const uint8_t* memory_ = nullptr;
    uint64_t size_ = 0;
    bool ok_ = false;
};

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, strlen(p), p) == 0; }

// Expects NUL-terminated text that starts right at the star; leading blanks and comment lines have
// to be skipped by the caller.
uint8_t KindOfText(const char* t) {
    if (strncmp(t, "*0,4,", 5) == 0) return kShapeSource;
    if (strncmp(t, "*BIGFONT", 8) == 0) return kShapeSourceBig;
    if (strncmp(t, "*UNIFONT", 8) == 0) return kShapeSourceUnicode;
    return kShapeNone;
}

bool Blank(uint8_t c) { return c == ';' || c == '\r' || c == '\n' || c == ' '; }

// Codes are grouped in pages of 256: 0xA140 lies in slot 0x40 of the page with base 0xA100. The
// base keeps 16 bits only, so a larger code would land on a wrong page; callers refuse codes above
// 0xFFFF first. With make false a missing page gives NULL and the map is not changed.
ShapePage* PageFor(ShapeFile* f, uint32_t code, bool make) {
    const uint16_t base = uint16_t(code & 0xFF00);
    auto it = f->pages.find(base);
    if (it != f->pages.end()) return it->second.get();
    if (!make) return nullptr;
    auto page = std::make_unique<ShapePage>();
    // A new slot has to hold -1, since 0 would count as a valid offset and make every code of the
    // page look defined.
    for (int32_t& o : page->offsets) o = -1;
    memset(page->lengths, 0, sizeof page->lengths);
    memset(page->names, 0, sizeof page->names);
    page->base = base;
    ShapePage* p = page.get();
    f->pages.emplace(base, std::move(page));
    return p;
}

// A name into the buffer; 0 (the empty name) when it would pass the 16-bit buffer.
uint16_t AddName(ShapeFile* f, const std::string& name) {
    if (name.empty()) return 0;
    if (f->names.size() + name.size() + 1 > kShapeNameMax) return 0;
    const size_t at = f->names.size();
    f->names.insert(f->names.end(), name.begin(), name.end());
    f->names.push_back('\0');
    return uint16_t(at);
}

// A second definition of a code replaces the first. Length 0 marks source text, which is why the
// compiled indexers skip entries of length 0 instead of passing them here. Offsets that do not fit
// 32 signed bits are ignored.
void Define(ShapeFile* f, uint32_t code, int64_t offset, uint32_t length, uint16_t name = 0) {
    if (code > 0xFFFF || offset < 0 || offset > INT32_MAX) return;
    ShapePage* p = PageFor(f, code, true);
    p->offsets[code & 0xFF] = int32_t(offset);
    p->lengths[code & 0xFF] = uint16_t(length);
    p->names[code & 0xFF] = name;
}

// The table holds only codes and lengths, so offsets come from adding up the lengths in table
// order. With a 24-byte header and two entries, the count is at 28, the entries start at 30 and
// the data at 38; lengths 5 and 7 then give offsets 38 and 43.
void IndexCompiled(ShapeFile* f, Bytes& b) {
    uint8_t head[24];
    if (b.Read(0, head, sizeof head) != sizeof head) return;
    // The signature line ends either in CR LF or in LF alone, which moves everything after it by
    // one byte.
    const uint64_t header = head[21] == '\r' ? 24 : 23;
    uint16_t n;
    if (!b.U16(header + 4, &n)) return;
    // A count that claims more entries than the file holds reads what is there.
    const uint64_t entries = header + 6;
    uint64_t data = entries + 4 * uint64_t(n), offset = data;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t code, length;
        if (!b.U16(entries + 4 * i, &code) || !b.U16(entries + 4 * i + 2, &length)) break;
        // A shape that starts past the end is left out. One that starts inside but runs over is
        // kept, and its read is cut short later.
        if (length > 0 && offset < b.size()) Define(f, code, int64_t(offset), length);
        offset += length;
    }
}

// Each 8-byte entry carries its own offset, so nothing is summed here. The 4-byte ranges between
// the counts and the entries are skipped: with one range the entries start at 35.
void IndexBig(ShapeFile* f, Bytes& b) {
    uint16_t n, ranges;
    if (!b.U16(27, &n) || !b.U16(29, &ranges)) return;
    const uint64_t entries = 31 + 4 * uint64_t(ranges);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t code, length;
        uint32_t offset;
        const uint64_t e = entries + 8 * uint64_t(i);
        if (!b.U16(e, &code) || !b.U16(e + 2, &length) || !b.U32(e + 4, &offset)) break;
        if (length > 0 && offset < b.size()) Define(f, code, offset, length);
    }
}

// There is no table; each record is a code, a length and then its data. A record at 27 with length
// 6 has its data at 31, and the next record starts at 37. The walk ends when fewer than four bytes
// are left.
void IndexUnicode(ShapeFile* f, Bytes& b) {
    uint64_t at = 27;
    while (at + 4 <= b.size()) {
        uint16_t code, length;
        if (!b.U16(at, &code) || !b.U16(at + 2, &length)) break;
        if (length > 0) Define(f, code, int64_t(at + 4), length);
        at += 4 + uint64_t(length);
    }
}

// Every line that starts with a star opens a shape, and the offset of that line is stored with
// length 0; the program text is parsed only when the code is read. A star line without digits,
// such as *UNIFONT, counts as code 0, and a later *0 line replaces it.
void IndexSource(ShapeFile* f, Bytes& b) {
    std::string line;
    int64_t at = 0;
    while (at >= 0 && uint64_t(at) < b.size()) {
        const int64_t next = b.Line(uint64_t(at), &line);
        if (!line.empty() && line[0] == '*') {
            uint32_t code = 0;
            bool ok = true;
            // The three named signs are matched before any digits are looked for, because their
            // lines would otherwise come out as code 0.
            if (line.compare(0, 12, "*Degree_Sign") == 0) code = 256;
            else if (line.compare(0, 19, "*Plus_Or_Minus_Sign") == 0) code = 257;
            else if (line.compare(0, 16, "*Diameter_Symbol") == 0) code = 258;
            else if (StartsWith(line, "*0,")) code = 0;
            else if (line.size() > 1 && line[1] == '0') {
                code = 0;
                size_t i = 2;
                int digits = 0;
                for (; i < line.size() && line[i] != ','; ++i) {
                    const char c = line[i];
                    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                    if (v < 0 || ++digits > 6) break;
                    code = code * 16 + uint32_t(v);
                }
            } else {
                size_t i = 1;
                int digits = 0;
                for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 8; ++i, ++digits)
                    code = code * 10 + uint32_t(line[i] - '0');
            }
            // Plain source files have codes up to 258 only, the last three being the named signs
            // above.
            if (f->kind == kShapeSource && code >= 259) ok = false;
            if (ok && code <= 0xFFFF) {
                std::string name;
                size_t c1 = line.find(',');
                size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
                // The name is what follows the second comma: *65,9,uca gives "uca". A line with
                // fewer commas gets the empty name.
                if (c2 != std::string::npos) name = line.substr(c2 + 1, 255);
                Define(f, code, at, 0, AddName(f, name));
            }
        }
        if (next <= at) break;
        at = next;
    }
}

// Number tokens of a source line into program bytes.
void SourceBytes(const std::string& line, uint8_t* out, int32_t* n, int32_t max) {
    size_t i = 0;
    while (i < line.size() && *n < max) {
        const char c = line[i];
        const bool neg = c == '-';
        if (!(c >= '0' && c <= '9') && !neg) {
            ++i;
            continue;
        }
        size_t j = neg ? i + 1 : i;
        if (j >= line.size() || !(line[j] >= '0' && line[j] <= '9')) {
            i = j;
            continue;
        }
        const bool hex = line[j] == '0';
        int64_t v = 0;
        while (j < line.size()) {
            const char d = line[j];
            int digit = d >= '0' && d <= '9' ? d - '0' : -1;
            if (hex && digit < 0) digit = d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
            if (digit < 0) break;
            // Digits stop counting once the value reaches 2 to the 40th, so a very long number
            // cannot overflow.
            if (v < (int64_t(1) << 40)) v = v * (hex ? 16 : 10) + digit;
            ++j;
        }
        if (neg) v = -v;
        // Directly after the bytes 7 and 0 a value above 255 is a two-byte code, stored high byte
        // first: 7,0,0A140 becomes 07 00 A1 40. Elsewhere only the low byte is kept.
        if (v > 255 && *n >= 2 && out[*n - 2] == 7 && out[*n - 1] == 0) {
            out[(*n)++] = uint8_t(v >> 8);
            if (*n < max) out[(*n)++] = uint8_t(v);
        } else {
            out[(*n)++] = uint8_t(v & 0xFF);
        }
        i = j;
    }
}

// Opens the file anew for each program. When the code has no entry or the file cannot be opened,
// it returns false and leaves out untouched; otherwise the program may still be empty or cut at
// kShapeProgramMax.
bool ReadFromFile(ShapeFile* f, uint32_t code, ShapeProgram* out) {
    int32_t offset;
    uint16_t length;
    if (!ShapeFileEntry(f, code, &offset, &length)) return false;
    Bytes b(f);
    if (!b.ok()) return false;
    out->length = 0;
    if (length > 0) {
        // The length is a 16-bit value, so the longest entry fits this buffer.
        uint8_t buf[65536 + 1];
        const size_t n = b.Read(uint64_t(offset), buf, length);
        size_t i = 0;
        while (i < n && buf[i] != 0) ++i;
        if (i < n) ++i;   // the name's 0
        size_t rest = n - i;
        // What exceeds the program buffer is dropped without an error.
        if (rest > kShapeProgramMax) rest = kShapeProgramMax;
        memcpy(out->bytes, buf + i, rest);
        out->length = int32_t(rest);
    } else {
        std::string line;
        // The first call only steps over the star line; the program is on the lines after it, up
        // to the next star. Lines starting with a semicolon are comments, and their digits must
        // not become program bytes.
        int64_t at = b.Line(uint64_t(offset), &line);
        while (at >= 0 && uint64_t(at) < b.size() && out->length < kShapeProgramMax) {
            const int64_t next = b.Line(uint64_t(at), &line);
            if (!line.empty() && line[0] == '*') break;
            if (line.empty() || line[0] != ';') SourceBytes(line, out->bytes, &out->length, kShapeProgramMax);
            if (next <= at) break;
            at = next;
        }
    }
    // Any successful read of shape 0 fills the cache that ShapeZero and ShapeReadProgram use. It
    // fits, as both buffers hold kShapeProgramMax bytes.
    if (code == 0) {
        memcpy(f->zero, out->bytes, size_t(out->length));
        f->zeroCount = out->length;
    }
    return true;
}

const char* FileNameOf(const char* path) {
    const char* s = strrchr(path, '/');
    return s ? s + 1 : path;
}

} // namespace

uint8_t ShapeFileSniff(const uint8_t* head, size_t n, const uint8_t* whole, size_t wholeLength) {
    if (!head) return kShapeNone;
    char t[kShapeSniffBytes + 1] = {};
    memcpy(t, head, n < kShapeSniffBytes ? n : kShapeSniffBytes);
    // The one character after "1." is not compared, so any digit there is accepted. The line end
    // behind it has to match.
    if (n >= 11 && strncmp(t, "AutoCAD-86 ", 11) == 0) {
        if (n >= 23 && strncmp(t + 11, "shapes 1.", 9) == 0 &&
            ((t[21] == '\r' && t[22] == '\n') || (t[21] == '\n' && t[22] == 0x1A)))
            return kShapeCompiled;
        if (n >= 24 && strncmp(t + 11, "bigfont 1.", 10) == 0 && t[22] == '\r' && t[23] == '\n') return kShapeCompiledBig;
        if (n >= 24 && strncmp(t + 11, "unifont 1.", 10) == 0 && t[22] == '\r' && t[23] == '\n')
            return kShapeCompiledUnicode;
    }
    if (n >= 1 && Blank(head[0])) {
        // The fourth line at most; lines of 130 characters.
        const uint8_t* p = whole ? whole : head;
        const size_t size = whole ? wholeLength : n;
        size_t at = 0;
        std::string line;
        // A line longer than 130 characters counts as several here. The first line that does not
        // start with a blank or a semicolon decides the kind; if none does, the last one read
        // gives kShapeNone.
        for (int k = 0; k < 4 && at < size; ++k) {
            line.clear();
            while (at < size && p[at] != '\n' && line.size() < kShapeSniffBytes) line.push_back(char(p[at++]));
            if (at < size && p[at] == '\n') ++at;
            if (!line.empty() && !Blank(uint8_t(line[0]))) break;
        }
        return KindOfText(line.c_str());
    }
    return KindOfText(t);
}

namespace {

// Takes over f: on kShapeNone it is deleted and the caller must not use it again.
ShapeFile* Finish(ShapeFile* f, const uint8_t* head, size_t n, const uint8_t* whole, size_t wholeLength) {
    f->kind = ShapeFileSniff(head, n, whole, wholeLength);
    if (f->kind == kShapeNone) {
        delete f;
        return nullptr;
    }
    return f;
}

} // namespace

ShapeFile* ShapeFileOpen(const FLR_FileSpec* spec) {
    if (!spec) return nullptr;
    char full[FLR_FULLNAME_SIZE + 4] = {};
    if (FLR_FullFileName(full, spec->folder, spec->name) != 0) return nullptr;
    auto* f = new (std::nothrow) ShapeFile;
    if (!f) return nullptr;
    f->path = full;
    f->fileName = FileNameOf(full);
    Bytes b(f);
    if (!b.ok()) {
        delete f;
        return nullptr;
    }
    uint8_t head[kShapeSniffBytes];
    const size_t n = b.Read(0, head, sizeof head);
    // The sniff may look at four lines of 130 characters.
    uint8_t lines[4 * (kShapeSniffBytes + 2)];
    const size_t m = b.Read(0, lines, sizeof lines);
    return Finish(f, head, n, lines, m);
}

// Copies the bytes, so the caller may free its own afterwards. The path stays empty, which is what
// makes later reads go to memory.
ShapeFile* ShapeFileFromBytes(const uint8_t* bytes, size_t length, const char* fileName) {
    auto* f = new (std::nothrow) ShapeFile;
    if (!f) return nullptr;
    if (bytes && length) f->memory.assign(bytes, bytes + length);
    f->fileName = fileName ? fileName : "";
    return Finish(f, f->memory.data(), f->memory.size() < kShapeSniffBytes ? f->memory.size() : kShapeSniffBytes,
                  f->memory.data(), f->memory.size());
}

ShapeFile* ShapeFileRetain(ShapeFile* f) {
    if (f) ++f->refs;
    return f;
}

// The file is deleted with its last reference; a new ShapeFile starts with one, held by whoever
// opened it.
void ShapeFileRelease(ShapeFile* f) {
    if (f && --f->refs <= 0) delete f;
}

bool ShapeFileIndex(ShapeFile* f) {
    if (!f) return false;
    if (f->indexed) return true;
    Bytes b(f);
    if (!b.ok()) return false;
    // Set before parsing, so a damaged file keeps the entries found up to the damage and is not
    // parsed again. A file that could not be opened returned earlier and is tried again on the
    // next call.
    f->indexed = true;
    switch (f->kind) {
    case kShapeCompiled: IndexCompiled(f, b); break;
    case kShapeCompiledBig: IndexBig(f, b); break;
    case kShapeCompiledUnicode: IndexUnicode(f, b); break;
    case kShapeSource: case kShapeSourceBig: case kShapeSourceUnicode: IndexSource(f, b); break;
    default: break;
    }
    return true;
}

// Both outputs may be NULL when only the existence of the code matters. A returned length of 0
// means the offset points at source text.
bool ShapeFileEntry(ShapeFile* f, uint32_t code, int32_t* offset, uint16_t* length) {
    if (!ShapeFileIndex(f) || code > 0xFFFF) return false;
    ShapePage* p = PageFor(f, code, false);
    if (!p || p->offsets[code & 0xFF] < 0) return false;
    if (offset) *offset = p->offsets[code & 0xFF];
    if (length) *length = p->lengths[code & 0xFF];
    return true;
}

void ShapeFileReadNames(ShapeFile* f) {
    if (!f || f->namesRead || !ShapeFileIndex(f)) return;
    f->namesRead = true;
    if (f->kind < kShapeCompiled) return;   // source names came with the index
    Bytes b(f);
    if (!b.ok()) return;
    for (auto& [base, page] : f->pages) {
        for (int i = 0; i < 256; ++i) {
            if (page->offsets[i] < 0 || page->lengths[i] == 0) continue;
            char buf[33] = {};
            // A compiled shape begins with its NUL-terminated name. At most 32 bytes are looked
            // at, and a longer name is cut there.
            const size_t n = b.Read(uint64_t(page->offsets[i]), buf, page->lengths[i] < 32 ? page->lengths[i] : 32);
            buf[n] = 0;
            page->names[i] = AddName(f, std::string(buf, strnlen(buf, n)));
        }
    }
}

// Names must match exactly, including case. Pages are ordered by base, so when several shapes
// share a name the lowest code is returned. Unnamed shapes have index 0 and are passed over.
int32_t ShapeFileFindName(ShapeFile* f, const char* name) {
    if (!f || !name || !name[0]) return -1;
    ShapeFileReadNames(f);
    for (auto& [base, page] : f->pages)
        for (int i = 0; i < 256; ++i)
            if (page->offsets[i] >= 0 && page->names[i] != 0 && page->names[i] < f->names.size() &&
                strcmp(&f->names[page->names[i]], name) == 0)
                return int32_t(base) + i;
    return -1;
}

// The bytes belong to f and live as long as it does. On success ReadFromFile sets zeroCount
// itself; a failure is stored as 0, so the file is not tried again.
int32_t ShapeZero(ShapeFile* f, const uint8_t** bytes) {
    if (bytes) *bytes = nullptr;
    if (!f) return 0;
    if (f->zeroCount < 0) {
        ShapeProgram p;
        if (!ReadFromFile(f, 0, &p)) f->zeroCount = 0;
    }
    if (bytes) *bytes = f->zero;
    return f->zeroCount;
}

int32_t ShapeReadProgram(ShapeFile* main, ShapeFile* big, uint32_t code, ShapeProgram* out) {
    if (!out) return -1;
    out->length = 0;
    out->fromBig = false;
    // The big file wins whenever it has the code; if reading it then fails, the main file is not
    // asked.
    if (big && ShapeFileEntry(big, code, nullptr, nullptr)) {
        if (code == 0 && big->zeroCount >= 0) {
            memcpy(out->bytes, big->zero, size_t(big->zeroCount));
            out->length = big->zeroCount;
        } else if (!ReadFromFile(big, code, out)) {
            return -1;
        }
        out->fromBig = true;
        return 0;
    }
    if (!main) return -1;
    // Signs go by different codes in different fonts. Code 216 is tried as 216, then on the second
    // pass as 258 and then as 8709; code 256 is tried as 256 and then as 176. The second pass
    // changes code itself, so the steps after the loop see 258 for 216.
    for (int pass = 0; pass < 2; ++pass) {
        if (code == 0 && main->zeroCount >= 0) {
            memcpy(out->bytes, main->zero, size_t(main->zeroCount));
            out->length = main->zeroCount;
            return 0;
        }
        if (ReadFromFile(main, code, out)) return 0;
        const uint32_t alternative = code == 256 ? 176 : code == 257 ? 177 : code == 258 ? 8709 : code == 8709 ? 258 : 0;
        if (alternative && ReadFromFile(main, alternative, out)) return 0;
        const uint32_t again = code == 176 ? 256 : code == 177 ? 257 : code == 216 ? 258 : 0;
        if (again && pass == 0) {
            code = again;
            continue;
        }
        break;
    }
    if (big) {
        if (ReadFromFile(big, code, out)) {
            out->fromBig = true;
            return 0;
        }
        return -1;
    }
    // Reached only without a big file. The above value of the main font is handed over so the
    // built-in sign can suit its size.
    const int32_t n = ShapeBuiltInProgram(code, ShapeFileInfo(main).above, out->bytes, kShapeProgramMax);
    if (n < 0) return -1;
    out->length = n;
    return 0;
}

ShapeFontInfo ShapeFileInfo(ShapeFile* f) {
    const uint8_t* z = nullptr;
    const int32_t n = ShapeZero(f, &z);
    // A NULL file also ends here, since ShapeZero gives 0 for it. The ones keep callers from
    // dividing by zero.
    if (n < 4) return {1, 1, 1};
    ShapeFontInfo i{z[0], z[1], 0};
    if (i.above == 0 && strncasecmp(f->fileName.c_str(), "gbcbig.", 7) == 0) i.above = 8, i.below = 0;
    // A zero fourth byte means that no width is given, and three quarters of the height is used:
    // above 21 and below 7 give 21.
    i.width = z[3] != 0 ? z[3] : (i.above + i.below) * 3 / 4;
    return i;
}

uint8_t ShapeFileCharset(ShapeFile* f) {
    if (!f || (f->kind != kShapeSourceBig && f->kind != kShapeCompiledBig)) return 36;
    // Source entries have length 0 and never pass this test, so a big source file ends up with 36.
    // The probes run in a fixed order, and the first code present decides.
    auto compiled = [&](uint32_t c) {
        uint16_t length;
        return ShapeFileEntry(f, c, nullptr, &length) && length > 0;
    };
    if (compiled(0xA140)) return 31;
    if (compiled(0xB0A1)) return 134;
    if (compiled(0x8140)) return 37;
    uint16_t length;
    if (ShapeFileEntry(f, 0x8140, nullptr, &length) && length == 0) return 36;
    return 36;
}

} // namespace vx::fnt
