// A face's own tables, read for the family listing without opening the face through FreeType
// (which parses a whole Type 1 program or builds every character map): the sfnt table
// directory, 'head', 'hhea', 'OS/2', 'post' and the 'cmap' records, and the em of a Type 1
// program from the matrix of its clear text. Only plain faces are answered here; anything
// unusual is left to FreeType, so that the answers are FreeType's.
#include "font_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace os::font {
namespace {

constexpr uint32_t Tag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}
constexpr uint32_t kMaxTables = 512;          // far above any real face
constexpr size_t kType1Prefix = 16384;        // the clear text holds its matrix well within this
constexpr uint32_t kMaxCmap = 16u << 20;      // a larger character map is left to FreeType

// Bytes of a face: a block in memory or a file read at offsets; every read is checked against
// the size.
class Source {
public:
    virtual ~Source() = default;
    uint64_t size = 0;
    // Copies len bytes at off; false when they are not all there.
    bool Read(uint64_t off, size_t len, uint8_t* out) const {
        return off <= size && len <= size - off && Fetch(off, len, out);
    }
private:
    virtual bool Fetch(uint64_t off, size_t len, uint8_t* out) const = 0;
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* d, size_t n) : data_(d) { size = n; }
private:
    bool Fetch(uint64_t off, size_t len, uint8_t* out) const override {
        if (len) memcpy(out, data_ + off, len);
        return true;
    }
    const uint8_t* data_;
};

class FileSource : public Source {
public:
    explicit FileSource(const std::string& path) {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size = uint64_t(st.st_size);
    }
    ~FileSource() override {
        if (fd_ >= 0) close(fd_);
    }
    bool Opened() const { return fd_ >= 0 && size > 0; }
private:
    bool Fetch(uint64_t off, size_t len, uint8_t* out) const override {
        while (len) {
            ssize_t n = pread(fd_, out, len, off_t(off));
            if (n <= 0) return false;
            out += n;
            off += uint64_t(n);
            len -= size_t(n);
        }
        return true;
    }
    int fd_ = -1;
};

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
int16_t S16(const uint8_t* p) { return int16_t(U16(p)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Entry {
    uint32_t offset = 0, length = 0;
    bool found = false;
};

// A character map sub-table FreeType keeps: its validation at the default level for the two
// formats Unicode and symbol maps use here. Other formats answer `unsure`.
enum class Kept { no, yes, unsure };
Kept KeptFormat4(const uint8_t* t, size_t avail) {
    if (avail < 4) return Kept::no;
    size_t length = U16(t + 2);
    if (length > avail) length = avail;   // a length past the table is cut to it
    if (length < 16) return Kept::no;
    const size_t segs = U16(t + 6) / 2;
    if (length < 16 + segs * 8) return Kept::no;
    // Positions in the sub-table: the end codes, start codes, deltas, offsets, glyph ids.
    const size_t ends = 14, starts = 16 + segs * 2, offsets = starts + segs * 4, glyphIds = offsets + segs * 2;
    // Overlapping segments pass at this level.
    for (size_t n = 0; n < segs; ++n) {
        const uint32_t start = U16(t + starts + n * 2), end = U16(t + ends + n * 2), offset = U16(t + offsets + n * 2);
        if (start > end) return Kept::no;
        const bool lastSentinel = n == segs - 1 && start == 0xFFFF && end == 0xFFFF;
        if (offset && offset != 0xFFFF) {
            if (!lastSentinel) {
                const size_t at = offsets + n * 2 + offset;
                if (at < glyphIds || at + (size_t(end) - start + 1) * 2 > length) return Kept::no;
            }
        } else if (offset == 0xFFFF && !lastSentinel) {
            return Kept::no;
        }
    }
    return Kept::yes;
}
Kept KeptFormat12(const uint8_t* t, size_t avail) {
    if (avail < 16) return Kept::no;
    const uint64_t length = U32(t + 4), groups = U32(t + 12);
    if (length > avail || length < 16 || (length - 16) / 12 < groups) return Kept::no;
    uint32_t lastEnd = 0;
    for (uint64_t n = 0; n < groups; ++n) {
        const uint8_t* g = t + 16 + n * 12;
        const uint32_t start = U32(g), end = U32(g + 4);
        if (start > end || (n > 0 && start <= lastEnd)) return Kept::no;
        lastEnd = end;
    }
    return Kept::yes;
}
bool KnownFormat(uint16_t f) {
    return f == 0 || f == 2 || f == 4 || f == 6 || f == 8 || f == 10 || f == 12 || f == 13 || f == 14;
}

// A table's bytes: read over, never cleared first, and kept between faces, so the listing's
// reads of every family's character map touch one buffer.
class Bytes {
public:
    const uint8_t* data() const { return p_.get(); }
    uint8_t* data() { return p_.get(); }
    size_t size() const { return n_; }
    void resize(size_t n) {
        if (n > cap_) {
            p_.reset(new uint8_t[n]);
            cap_ = n;
        }
        n_ = n;
    }
private:
    std::unique_ptr<uint8_t[]> p_;
    size_t cap_ = 0, n_ = 0;
};

// The maps FreeType makes of a 'cmap' table; false when a map that would name Unicode or a
// symbol encoding is of a form only FreeType can judge.
bool ReadCharMaps(const Bytes& cmap, bool cff, FaceTables* out) {
    const size_t size = cmap.size();
    if (size < 4 || U16(cmap.data()) != 0) return false;
    const uint32_t count = U16(cmap.data() + 2);
    bool windowsOrAppleUnicode = false;
    for (uint32_t i = 0; i < count && 4 + size_t(i) * 8 + 8 <= size; ++i) {
        const uint8_t* r = cmap.data() + 4 + size_t(i) * 8;
        const uint16_t platform = U16(r), encoding = U16(r + 2);
        const uint32_t offset = U32(r + 4);
        if (!offset || offset > size - 2) continue;
        const uint8_t* t = cmap.data() + offset;
        const uint16_t format = U16(t);
        if (!KnownFormat(format)) continue;
        const bool unicode = platform == 0 || platform == 2 || (platform == 3 && (encoding == 1 || encoding == 10));
        const bool symbol = platform == 3 && encoding == 0;
        if (!unicode && !symbol) continue;
        // A map that could only set what earlier maps set is not walked (a large face's
        // Unicode maps run to hundreds of kilobytes); its form still counts.
        const bool appleOrWindows = platform == 0 || (platform == 3 && encoding == 1);
        const bool settles = symbol ? !out->symbolMap : !out->unicodeMap || (appleOrWindows && !windowsOrAppleUnicode);
        if ((format == 4 || format == 12) && !settles) continue;
        Kept kept = format == 4 ? KeptFormat4(t, size - offset) : format == 12 ? KeptFormat12(t, size - offset) : Kept::unsure;
        if (kept == Kept::unsure) return false;
        if (kept == Kept::no) continue;
        if (unicode) out->unicodeMap = true;
        if (symbol) out->symbolMap = true;
        if (appleOrWindows) windowsOrAppleUnicode = true;
    }
    // FreeType makes a face without a Unicode map one of its own (a CFF face without a Windows
    // or Apple one, from its glyph names): only it can say what that holds.
    return out->unicodeMap && (!cff || windowsOrAppleUnicode);
}

// A table's first `most` bytes (all of it by default); false when it is shorter than `least`.
bool ReadTable(const Source& src, const Entry& e, size_t least, Bytes* out, size_t most = SIZE_MAX) {
    if (!e.found || e.length < least) return false;
    out->resize(std::min<size_t>(e.length, most));
    return src.Read(e.offset, out->size(), out->data());
}

bool ReadSfnt(const Source& src, int index, FaceTables* out) {
    if (index < 0 || index > 0xFFFF) return false;   // named instances of variable faces
    uint8_t head[12];
    if (!src.Read(0, 12, head)) return false;
    uint64_t dir = 0;
    uint32_t version = U32(head);
    if (version == Tag('t', 't', 'c', 'f')) {
        const uint32_t fonts = U32(head + 8);
        if (uint32_t(index) >= fonts) return false;
        uint8_t at[4];
        if (!src.Read(12 + uint64_t(index) * 4, 4, at)) return false;
        dir = U32(at);
        uint8_t h[12];
        if (!src.Read(dir, 12, h)) return false;
        version = U32(h);
        memcpy(head, h, sizeof h);
    } else if (index != 0) {
        return false;
    }
    const bool cff = version == Tag('O', 'T', 'T', 'O');
    if (version != 0x00010000u && version != Tag('t', 'r', 'u', 'e') && !cff) return false;
    const uint32_t tables = U16(head + 4);
    if (tables == 0 || tables > kMaxTables) return false;
    std::vector<uint8_t> d(size_t(tables) * 16);
    if (!src.Read(dir + 12, d.size(), d.data())) return false;
    enum { kHead, kHhea, kHmtx, kMaxp, kOs2, kPost, kCmap, kGlyf, kLoca, kCff, kCff2, kFvar, kCount };
    const uint32_t kTags[kCount] = {Tag('h', 'e', 'a', 'd'), Tag('h', 'h', 'e', 'a'), Tag('h', 'm', 't', 'x'),
                                    Tag('m', 'a', 'x', 'p'), Tag('O', 'S', '/', '2'), Tag('p', 'o', 's', 't'),
                                    Tag('c', 'm', 'a', 'p'), Tag('g', 'l', 'y', 'f'), Tag('l', 'o', 'c', 'a'),
                                    Tag('C', 'F', 'F', ' '), Tag('C', 'F', 'F', '2'), Tag('f', 'v', 'a', 'r')};
    Entry e[kCount];
    for (uint32_t i = 0; i < tables; ++i) {
        const uint8_t* r = d.data() + size_t(i) * 16;
        const uint32_t tag = U32(r), offset = U32(r + 8), length = U32(r + 12);
        for (int k = 0; k < kCount; ++k) {
            if (tag != kTags[k]) continue;
            // A table met twice, empty or reaching past the data: FreeType's own rules decide.
            if (e[k].found || length == 0 || offset > src.size || length > src.size - offset) return false;
            e[k] = {offset, length, true};
        }
    }
    if (e[kFvar].found || !e[kHmtx].found || !e[kMaxp].found) return false;
    if (cff ? !(e[kCff].found || e[kCff2].found) : !(e[kGlyf].found && e[kLoca].found)) return false;
    thread_local Bytes t;
    FaceTables r;
    if (!ReadTable(src, e[kHead], 54, &t, 54)) return false;
    r.unitsPerEm = U16(t.data() + 18);
    if (r.unitsPerEm < 16 || r.unitsPerEm > 16384) return false;
    if (!ReadTable(src, e[kHhea], 36, &t, 36)) return false;
    r.hhea = true;
    r.ascender = S16(t.data() + 4);
    r.descender = S16(t.data() + 6);
    r.lineGap = S16(t.data() + 8);
    r.maxAdvance = U16(t.data() + 10);
    if (!ReadTable(src, e[kPost], 32, &t, 32)) return false;   // not its glyph names
    r.post = true;
    r.underlinePosition = S16(t.data() + 8);
    r.underlineThickness = S16(t.data() + 10);
    if (!ReadTable(src, e[kOs2], 78, &t, 100)) return false;
    const uint8_t* o = t.data();
    r.os2 = true;
    r.os2Version = U16(o);
    const size_t need = r.os2Version >= 5 ? 100 : r.os2Version >= 2 ? 96 : r.os2Version >= 1 ? 86 : 78;
    if (r.os2Version == 0xFFFF || t.size() < need) return false;
    r.avgCharWidth = S16(o + 2);
    r.weightClass = U16(o + 4);
    r.strikeoutSize = S16(o + 26);
    r.strikeoutPosition = S16(o + 28);
    r.familyClass = S16(o + 30);
    for (int k = 0; k < 4; ++k) r.unicodeRange[k] = U32(o + 42 + 4 * k);
    r.firstChar = U16(o + 64);
    r.lastChar = U16(o + 66);
    r.winAscent = U16(o + 74);
    r.winDescent = U16(o + 76);
    if (r.os2Version >= 1) {
        r.codePageRange[0] = U32(o + 78);
        r.codePageRange[1] = U32(o + 82);
    }
    // Faces whose metrics would fall back on FreeType's own face values go to FreeType.
    if (r.avgCharWidth <= 0) return false;
    if (r.winAscent + r.winDescent <= 0 && r.ascender - r.descender <= 0) return false;
    if (e[kCmap].length > kMaxCmap || !ReadTable(src, e[kCmap], 4, &t) || !ReadCharMaps(t, cff, &r)) return false;
    r.reach = FaceTables::kComplete;
    *out = r;
    return true;
}

// A number of PostScript's clear text as a double; false for anything but a plain decimal.
bool Number(const char*& p, const char* end, double* v) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    const char* s = p;
    while (p < end && (isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '+' || *p == 'e' ||
                       *p == 'E'))
        ++p;
    if (p == s || p - s > 40) return false;
    char buf[48];
    memcpy(buf, s, size_t(p - s));
    buf[p - s] = 0;
    char* stop = nullptr;
    *v = strtod(buf, &stop);
    return stop == buf + (p - s);
}

// The em of a Type 1 program: FreeType takes 1000 units when the matrix scales by 0.001.
bool ReadType1(const Source& src, FaceTables* out) {
    uint8_t h[6];
    if (!src.Read(0, 6, h)) return false;
    uint64_t start = 0, length = src.size;
    if (h[0] == 0x80 && h[1] == 1) {   // PFB: the clear text is the first segment
        start = 6;
        length = uint64_t(h[2]) | uint64_t(h[3]) << 8 | uint64_t(h[4]) << 16 | uint64_t(h[5]) << 24;
        if (length > src.size - 6) return false;
    } else if (!(h[0] == '%' && h[1] == '!')) {
        return false;
    }
    std::vector<char> text(size_t(std::min<uint64_t>(length, kType1Prefix)));
    if (!src.Read(start, text.size(), reinterpret_cast<uint8_t*>(text.data()))) return false;
    const std::string_view s(text.data(), text.size());
    static constexpr std::string_view kFontType = "/FontType", kMatrix = "/FontMatrix";
    // Only programs of type 1 whose matrix stands before the encrypted part.
    const size_t eexec = s.find("eexec");
    const size_t type = s.find(kFontType), at = s.find(kMatrix);
    if (type == std::string_view::npos || at == std::string_view::npos || eexec == std::string_view::npos ||
        at > eexec || s.find(kMatrix, at + 1) < eexec)
        return false;
    const char* p = text.data() + type + kFontType.size();
    const char* end = text.data() + eexec;
    double v = 0;
    if (!Number(p, end, &v) || v != 1) return false;
    p = text.data() + at + kMatrix.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    if (p >= end || (*p != '[' && *p != '{')) return false;
    const char close = *p == '[' ? ']' : '}';
    ++p;
    double m[6];
    for (double& x : m)
        if (!Number(p, end, &x)) return false;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    if (p >= end || *p != close) return false;
    if (m[3] != 0.001 && m[3] != -0.001) return false;
    FaceTables r;
    r.reach = FaceTables::kEmOnly;
    r.unitsPerEm = 1000;
    *out = r;
    return true;
}

} // namespace

bool ReadFaceTables(const uint8_t* data, size_t size, int index, FaceTables* out) {
    if (!data || !out) return false;
    MemorySource src(data, size);
    return ReadSfnt(src, index, out) || (index == 0 && ReadType1(src, out));
}

bool FreeTypeFaceTables(const std::string& path, int index, FaceTables* out) {
    FT_Library lib = internal::Library();
    FT_Face face = nullptr;
    if (!lib || !out || ftlib::FT_New_Face(lib, path.c_str(), index, &face)) return false;
    internal::TablesOfFreeType(face, out);
    ftlib::FT_Done_Face(face);
    return true;
}

} // namespace os::font

namespace os::font::internal {

void TablesOfFreeType(FT_Face ft, FaceTables* out) {
    FaceTables r;
    r.reach = FaceTables::kComplete;
    r.unitsPerEm = ft->units_per_EM;
    if (auto* os2 = static_cast<const TT_OS2*>(ftlib::FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        r.os2 = true;
        r.os2Version = os2->version;
        r.winAscent = os2->usWinAscent;
        r.winDescent = os2->usWinDescent;
        r.weightClass = os2->usWeightClass;
        r.firstChar = os2->usFirstCharIndex;
        r.lastChar = os2->usLastCharIndex;
        r.avgCharWidth = os2->xAvgCharWidth;
        r.strikeoutSize = os2->yStrikeoutSize;
        r.strikeoutPosition = os2->yStrikeoutPosition;
        r.familyClass = os2->sFamilyClass;
        r.unicodeRange[0] = uint32_t(os2->ulUnicodeRange1);
        r.unicodeRange[1] = uint32_t(os2->ulUnicodeRange2);
        r.unicodeRange[2] = uint32_t(os2->ulUnicodeRange3);
        r.unicodeRange[3] = uint32_t(os2->ulUnicodeRange4);
        r.codePageRange[0] = uint32_t(os2->ulCodePageRange1);
        r.codePageRange[1] = uint32_t(os2->ulCodePageRange2);
    }
    if (auto* hhea = static_cast<const TT_HoriHeader*>(ftlib::FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA))) {
        r.hhea = true;
        r.ascender = hhea->Ascender;
        r.descender = hhea->Descender;
        r.lineGap = hhea->Line_Gap;
        r.maxAdvance = hhea->advance_Width_Max;
    }
    if (auto* post = static_cast<const TT_Postscript*>(ftlib::FT_Get_Sfnt_Table(ft, FT_SFNT_POST))) {
        r.post = true;
        r.underlinePosition = post->underlinePosition;
        r.underlineThickness = post->underlineThickness;
    }
    for (int i = 0; i < ft->num_charmaps; ++i) {
        if (ft->charmaps[i]->encoding == FT_ENCODING_UNICODE) r.unicodeMap = true;
        if (ft->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) r.symbolMap = true;
    }
    r.faceAscender = ft->ascender;
    r.faceDescender = ft->descender;
    r.faceMaxAdvance = ft->max_advance_width;
    // The advance of 'x' through the map selected now, as the metrics have always taken it.
    if (!r.os2 || r.avgCharWidth <= 0) {
        FT_Fixed adv = 0;
        FT_UInt x = ftlib::FT_Get_Char_Index(ft, 'x');
        if (x && !ftlib::FT_Get_Advance(ft, x, FT_LOAD_NO_SCALE, &adv)) r.xAdvance = int32_t(adv);
    }
    *out = r;
}

const FaceTables* TablesOf(Face& f, bool complete, FaceTables* scratch) {
    auto enough = [&](const FaceTables& t) {
        return t.reach == FaceTables::kComplete || (!complete && t.reach == FaceTables::kEmOnly);
    };
    // A configured face not yet open: its file's own tables, when plain, read once.
    if (!f.tablesTried && !f.ft && !f.failed && !f.bytes && !f.path.empty()) {
        f.tablesTried = true;
        FileSource src(f.path);
        if (src.Opened()) {
            CountFileRead();
            FaceTables t;
            if (f.sfnt ? ReadSfnt(src, f.index, &t) : (f.type1 && f.index == 0 && ReadType1(src, &t))) f.tables = t;
        }
    }
    if (enough(f.tables)) return &f.tables;
    // FreeType's answers are taken afresh: the advance of 'x' follows the map selected.
    FT_Face ft = Open(f);
    if (!ft) return nullptr;
    TablesOfFreeType(ft, scratch);
    return scratch;
}

} // namespace os::font::internal
