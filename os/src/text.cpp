#include "os/text.h"

#include "os/never_destroyed.h"
#include "os/os.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <sys/mman.h>
#include <langinfo.h>
#include <clocale>
#include <memory>
#include <mutex>
#include <new>

namespace os::text {
namespace {

struct CodeCellFix {
    uint16_t codePage;
    uint32_t key;
    uint32_t value;
};
#include "text_fixups.inc"

constexpr char16_t kUndefined = 0xFFFF;   // no character: never a decoded value
constexpr uint16_t kNoCode = 0xFFFF;      // no byte code: 0xFF never leads a pair
constexpr uint16_t kNotAsked = 0xFFFE;    // a unit not yet encoded: no code either
constexpr char16_t kPairNotAsked = 0xFFFE; // a pair not yet decoded: a noncharacter
enum : uint8_t { kNoLead, kLead, kMaybeLead };

struct PageInfo {
    uint32_t codePage;
    const char* iconvName;
    bool dbcs;
};
constexpr PageInfo kPages[] = {
    {437, "CP437", false},   {850, "CP850", false},   {874, "CP874", false},
    {932, "CP932", true},    {936, "CP936", true},    {949, "CP949", true},
    {950, "CP950", true},    {1250, "CP1250", false}, {1251, "CP1251", false},
    {1252, "CP1252", false}, {1253, "CP1253", false}, {1254, "CP1254", false},
    {1255, "CP1255", false}, {1256, "CP1256", false}, {1257, "CP1257", false},
    {1258, "CP1258", false}, {1361, "CP1361", true},
};
constexpr size_t kPageCount = sizeof kPages / sizeof kPages[0];

// Tables are built from iconv on first use: decoding byte by byte (so the library's
// combining of Hebrew and Vietnamese marks never merges characters) and encoding each unit
// when it is first encoded (asking for all 65536 at once costs a process some 15 ms), then
// corrected where the platform's tables differ.
// 65536 16-bit cells that read as `Blank` until set, held as their difference from it in
// a mapping of their own, which the system gives cleared: pages of cells never set are never
// touched, where filling two tables a code page cost a process some 60 page faults.
template <uint16_t Blank>
class Cells {
public:
    static constexpr size_t kBytes = 65536 * sizeof(uint16_t);
    Cells() {
        void* m = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        p_ = static_cast<uint16_t*>(m);
    }
    ~Cells() { munmap(p_, kBytes); }
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;
    uint16_t get(size_t i) const { return uint16_t(p_[i] ^ Blank); }
    void set(size_t i, uint16_t v) { p_[i] = uint16_t(v ^ Blank); }
private:
    uint16_t* p_;
};

struct Table {
    bool built = false;
    bool usable = false;
    char16_t single[256];
    // Whether each byte leads pairs: kMaybeLead for a byte iconv takes as the start of a longer
    // sequence, settled when the byte is first met (mostly by its first pair).
    mutable uint8_t lead[256];
    std::unique_ptr<Cells<kPairNotAsked>> pairs;   // indexed lead << 8 | trail; only leads' rows are read
    iconv_t decoder = reinterpret_cast<iconv_t>(-1);   // for the pairs not yet asked
    std::unique_ptr<Cells<kNotAsked>> encode;      // indexed by UTF-16 unit
    iconv_t encoder = reinterpret_cast<iconv_t>(-1);
    bool dbcs = false;
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() {
        if (encoder != reinterpret_cast<iconv_t>(-1)) iconv_close(encoder);
        if (decoder != reinterpret_cast<iconv_t>(-1)) iconv_close(decoder);
    }
};
std::mutex g_encoding;   // one converter per table, used by one caller at a time

struct TextState {
    uint32_t acp = 1252;
    uint32_t oemcp = 437;
    Table tables[kPageCount];
};
os::BuiltAtLoad<TextState> g_textStore{};
TextState& g_text = g_textStore.value();

int PageIndex(uint32_t cp) {
    for (size_t i = 0; i < kPageCount; ++i)
        if (kPages[i].codePage == cp) return static_cast<int>(i);
    return -1;
}

// One conversion of a short sequence; the output bytes, or -1.
int IconvOnce(iconv_t cd, const void* in, size_t inLen, unsigned char* out, size_t outSize) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = static_cast<char*>(const_cast<void*>(in));
    char* op = reinterpret_cast<char*>(out);
    size_t il = inLen, ol = outSize;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return -1;
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return -1;
    return static_cast<int>(outSize - ol);
}

// Whether a byte alone is the start of a longer sequence: only such a byte can lead pairs.
bool StartsLonger(iconv_t cd, unsigned char byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = reinterpret_cast<char*>(&byte);
    char out[16];
    char* op = out;
    size_t il = 1, ol = sizeof out;
    return iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) && errno == EINVAL;
}

char16_t DecodeOnce(iconv_t cd, const unsigned char* in, size_t n) {
    unsigned char out[16];
    if (IconvOnce(cd, in, n, out, sizeof out) != 2) return kUndefined;
    char16_t c = static_cast<char16_t>(out[0] | (out[1] << 8));
    return c == kUndefined ? kUndefined : c;
}

// Code page 1252, the interface code page, as the C library's tables give it (they encode
// exactly the characters they decode): built in, so that a process converting its first
// names loads no converter modules and fills no 128 KB encoding table.
constexpr char16_t k1252High[32] = {
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, kUndefined, 0x017D, kUndefined, kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,
};

bool HasFixes(uint32_t cp) {
    for (const CodeCellFix& f : kDecodeFixes)
        if (f.codePage == cp) return true;
    for (const CodeCellFix& f : kEncodeFixes)
        if (f.codePage == cp) return true;
    return false;
}

void Build1252(Table& t) {
    for (int b = 0; b < 256; ++b) {
        t.single[b] = b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : static_cast<char16_t>(b);
        t.lead[b] = kNoLead;
    }
    t.usable = true;
}

// A unit's byte in a built-in page (no encoding table).
uint16_t Encode1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return c;
    for (int k = 0; k < 32; ++k)
        if (k1252High[k] == c && c != kUndefined) return static_cast<uint16_t>(0x80 + k);
    return kNoCode;
}

// The units of bytes first..end-1, each decoded on its own. Where `runs`, bytes are decoded
// a run at a time, which gives the same units while each byte gives one unit of its own:
// a run stops at a byte iconv refuses (decoded alone), and a run giving more or fewer
// units than bytes (marks combined, a pair read) is decoded again byte by byte.
void DecodeSingles(iconv_t dec, int first, int end, bool runs, char16_t* single) {
    for (int b = first; b < end;) {
        int next = b + 1;
        if (runs) {
            unsigned char in[256], out[2 * 256 + 16];
            for (int k = b; k < end; ++k) in[k - b] = static_cast<unsigned char>(k);
            iconv(dec, nullptr, nullptr, nullptr, nullptr);
            char* ip = reinterpret_cast<char*>(in);
            char* op = reinterpret_cast<char*>(out);
            size_t il = size_t(end - b), ol = sizeof out;
            iconv(dec, &ip, &il, &op, &ol);
            const size_t used = size_t(end - b) - il;
            if (used > 0 && iconv(dec, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1) &&
                sizeof out - ol == 2 * used) {
                for (size_t k = 0; k < used; ++k) {
                    const char16_t c = static_cast<char16_t>(out[2 * k] | (out[2 * k + 1] << 8));
                    single[b + int(k)] = c == kUndefined ? kUndefined : c;
                }
                b += int(used);
                continue;
            }
        }
        const unsigned char byte = static_cast<unsigned char>(b);
        single[b] = DecodeOnce(dec, &byte, 1);
        b = next;
    }
}

// Whether a byte leads pairs, which it does when one of them decodes: trails from 0x40 on
// first, where every supported page's pairs begin. The pair found is kept.
bool SearchPairs(const Table& t, iconv_t dec, int l) {
    for (int k = 0; k < 256; ++k) {
        const int tr = (k + 0x40) & 0xFF;
        unsigned char two[2] = {static_cast<unsigned char>(l), static_cast<unsigned char>(tr)};
        char16_t c = DecodeOnce(dec, two, 2);
        if (c == kPairNotAsked) c = kUndefined;
        if (c != kUndefined) {
            t.pairs->set(size_t(l) << 8 | size_t(tr), c);
            return true;
        }
    }
    return false;
}

// With g_encoding held.
bool LeadLocked(const Table& t, uint8_t b) {
    if (t.lead[b] == kMaybeLead) t.lead[b] = SearchPairs(t, t.decoder, b) ? kLead : kNoLead;
    return t.lead[b] == kLead;
}

bool Leads(const Table& t, uint8_t b) {
    const uint8_t v = t.lead[b];
    if (v != kMaybeLead) return v == kLead;
    std::lock_guard<std::mutex> hold(g_encoding);
    return LeadLocked(t, b);
}

void Build(int index, Table& t) {
    t.built = true;
    const PageInfo& info = kPages[index];
    if (info.codePage == 1252 && !HasFixes(1252)) return Build1252(t);
    iconv_t dec = iconv_open("UTF-16LE", info.iconvName);
    iconv_t enc = iconv_open(info.iconvName, "UTF-16LE");
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
        if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
        if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
        return;
    }
    // Marks of 1255 and 1258 combine with the letter before them: those pages byte by byte;
    // a double-byte page's bytes from 0x80 on may lead pairs.
    const bool combining = info.codePage == 1255 || info.codePage == 1258;
    DecodeSingles(dec, 0, info.dbcs ? 0x80 : 256, !combining, t.single);
    DecodeSingles(dec, info.dbcs ? 0x80 : 256, 256, false, t.single);
    for (uint8_t& l : t.lead) l = kNoLead;
    for (const CodeCellFix& f : kDecodeFixes)
        if (f.codePage == info.codePage && f.key < 0x100) t.single[f.key] = static_cast<char16_t>(f.value);
    bool keepDecoder = false;
    if (info.dbcs) {
        // A byte leads pairs when one of them decodes; which bytes do, and their pairs, are
        // found when first met (asking for all of a code page's pairs costs a process some
        // 15 ms, and even one pair of every lead most of a short document's reading). Only a
        // byte iconv takes as the start of a longer sequence can lead.
        t.pairs.reset(new Cells<kPairNotAsked>);
        for (int l = 0x80; l < 256; ++l)
            if (t.single[l] == kUndefined && StartsLonger(dec, static_cast<unsigned char>(l))) {
                t.lead[l] = kMaybeLead;
                keepDecoder = true;
            }
        for (const CodeCellFix& f : kDecodeFixes)
            if (f.codePage == info.codePage && f.key >= 0x100) {
                const uint32_t row = f.key >> 8;
                if (t.lead[row] == kMaybeLead) t.lead[row] = SearchPairs(t, dec, int(row)) ? kLead : kNoLead;
                // A byte that leads only by a correction has no other pair.
                if (t.lead[row] != kLead)
                    for (uint32_t rest = 0; rest < 256; ++rest) t.pairs->set((f.key & 0xFF00) | rest, kUndefined);
                t.pairs->set(f.key, static_cast<uint16_t>(f.value));
                t.lead[row] = kLead;
            }
    }
    t.encode.reset(new Cells<kNotAsked>);
    for (uint32_t u = 0xD800; u < 0xE000; ++u) t.encode->set(u, kNoCode);
    for (const CodeCellFix& f : kEncodeFixes)
        if (f.codePage == info.codePage) t.encode->set(f.key, static_cast<uint16_t>(f.value));
    if (keepDecoder) t.decoder = dec;
    else iconv_close(dec);
    t.encoder = enc;
    t.dbcs = info.dbcs;
    t.usable = true;
}

// The character of a lead and trail byte, asked of iconv the first time.
char16_t PairUnit(const Table& t, unsigned char lead, unsigned char trail) {
    const size_t at = size_t(lead) << 8 | trail;
    char16_t c = t.pairs->get(at);
    if (c != kPairNotAsked) return c;
    std::lock_guard<std::mutex> hold(g_encoding);
    if (t.pairs->get(at) != kPairNotAsked) return t.pairs->get(at);
    const unsigned char two[2] = {lead, trail};
    c = DecodeOnce(t.decoder, two, 2);
    if (c == kPairNotAsked) c = kUndefined;
    t.pairs->set(at, c);
    return c;
}

// The code of a unit, asked of iconv the first time.
uint16_t EncodeUnit(const Table& t, char16_t c) {
    if (!t.encode) return Encode1252(c);
    uint16_t code = t.encode->get(c);
    if (code != kNotAsked) return code;
    std::lock_guard<std::mutex> hold(g_encoding);
    code = kNoCode;
    unsigned char in[2] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8)};
    unsigned char out[16];
    int n = IconvOnce(t.encoder, in, 2, out, sizeof out);
    if (n == 1) code = out[0];
    else if (n == 2 && t.dbcs && LeadLocked(t, out[0])) code = static_cast<uint16_t>((out[0] << 8) | out[1]);
    t.encode->set(c, code);
    return code;
}

uint32_t Resolve(uint32_t cp) {
    if (cp == CP_ACP) return g_text.acp;
    if (cp == CP_OEMCP) return g_text.oemcp;
    return cp;
}

const Table* TableFor(uint32_t cp) {
    int i = PageIndex(cp);
    if (i < 0) return nullptr;
    Table& t = g_text.tables[i];
    if (!t.built) Build(i, t);
    return t.usable ? &t : nullptr;
}

// Appends UTF-16 units to a sink that counts or writes with a limit.
struct Sink16 {
    char16_t* dst;
    size_t cap;     // 0: count only
    size_t n = 0;
    bool overflow = false;
    void put(char16_t c) {
        if (cap) {
            if (n >= cap) { overflow = true; return; }
            dst[n] = c;
        }
        ++n;
    }
};
struct Sink8 {
    char* dst;
    size_t cap;
    size_t n = 0;
    bool overflow = false;
    void put(unsigned char c) {
        if (cap) {
            if (n >= cap) { overflow = true; return; }
            dst[n] = static_cast<char>(c);
        }
        ++n;
    }
};

template <class Sink>
void DecodeUtf8(const unsigned char* s, size_t len, Sink& out) {
    size_t i = 0;
    while (i < len && !out.overflow) {
        unsigned char b = s[i];
        uint32_t cp;
        size_t need;
        if (b < 0x80) { out.put(b); ++i; continue; }
        if (b >= 0xC2 && b <= 0xDF) { cp = b & 0x1F; need = 1; }
        else if (b >= 0xE0 && b <= 0xEF) { cp = b & 0x0F; need = 2; }
        else if (b >= 0xF0 && b <= 0xF4) { cp = b & 0x07; need = 3; }
        else { out.put(kReplacementChar); ++i; continue; }
        size_t j = 1;
        for (; j <= need && i + j < len && (s[i + j] & 0xC0) == 0x80; ++j) cp = (cp << 6) | (s[i + j] & 0x3F);
        bool ok = j == need + 1;
        if (ok && need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ok = false;
        if (ok && need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            out.put(kReplacementChar);
            i += j > 1 ? j : 1;
            continue;
        }
        i += j;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.put(static_cast<char16_t>(cp));
        }
    }
}

template <class Sink>
void EncodeUtf8(const char16_t* s, size_t len, Sink& out) {
    for (size_t i = 0; i < len && !out.overflow; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < len && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = kReplacementChar;
        }
        if (cp < 0x80) {
            out.put(static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            out.put(static_cast<unsigned char>(0xC0 | (cp >> 6)));
            out.put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.put(static_cast<unsigned char>(0xE0 | (cp >> 12)));
            out.put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            out.put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            out.put(static_cast<unsigned char>(0xF0 | (cp >> 18)));
            out.put(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            out.put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            out.put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        }
    }
}

template <class Sink>
bool Decode(uint32_t cp, const unsigned char* s, size_t len, Sink& out) {
    cp = Resolve(cp);
    if (cp == CP_UTF8) {
        DecodeUtf8(s, len, out);
        return true;
    }
    if (cp == CP_SYMBOL) {
        for (size_t i = 0; i < len && !out.overflow; ++i) out.put(static_cast<char16_t>(0xF000 + s[i]));
        return true;
    }
    const Table* t = TableFor(cp);
    if (!t) return false;
    for (size_t i = 0; i < len && !out.overflow; ++i) {
        unsigned char b = s[i];
        if (Leads(*t, b)) {
            char16_t c = i + 1 < len ? PairUnit(*t, b, s[i + 1]) : kUndefined;
            if (c != kUndefined) {
                out.put(c);
                ++i;
            } else {
                out.put(kReplacementChar);   // the trail byte is read again on its own
            }
            continue;
        }
        out.put(t->single[b] == kUndefined ? kReplacementChar : t->single[b]);
    }
    return true;
}

template <class Sink>
bool Encode(uint32_t cp, const char16_t* s, size_t len, Sink& out, const char* defaultChar,
            bool* usedDefault) {
    cp = Resolve(cp);
    if (cp == CP_UTF8) {
        EncodeUtf8(s, len, out);
        return true;
    }
    const Table* t = nullptr;
    if (cp != CP_SYMBOL && !(t = TableFor(cp))) return false;
    const char* dflt = defaultChar && *defaultChar ? defaultChar : "?";
    size_t dfltLen = strnlen(dflt, 2);
    for (size_t i = 0; i < len && !out.overflow; ++i) {
        char16_t c = s[i];
        uint16_t code = kNoCode;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < len && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            ++i;   // a character beyond the first plane: no code page here has it
        } else if (!t) {
            if (c < 0x100) code = c;
            else if (c >= 0xF000 && c < 0xF100) code = c & 0xFF;
        } else {
            code = EncodeUnit(*t, c);
        }
        if (code == kNoCode) {
            if (usedDefault) *usedDefault = true;
            for (size_t k = 0; k < dfltLen; ++k) out.put(static_cast<unsigned char>(dflt[k]));
        } else if (code > 0xFF) {
            out.put(static_cast<unsigned char>(code >> 8));
            out.put(static_cast<unsigned char>(code));
        } else {
            out.put(static_cast<unsigned char>(code));
        }
    }
    return true;
}

// The units written into a caller's buffer, or 0 with the reason as the last error.
template <typename Sink> int Counted(bool converted, const Sink& sink) {
    if (!converted) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (sink.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return static_cast<int>(sink.n);
}

} // namespace

bool IsValidCodePage(uint32_t codePage) {
    codePage = Resolve(codePage);
    return codePage == CP_SYMBOL || codePage == CP_UTF8 || TableFor(codePage) != nullptr;
}

bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte) {
    const Table* t = TableFor(Resolve(codePage));
    return t && Leads(*t, byte);
}

uint32_t GetACP() { return g_text.acp; }

bool IsDBCSLeadByte(uint8_t byte) { return IsDBCSLeadByteEx(g_text.acp, byte); }

const char* CharNextA(const char* text) {
    if (!text || !*text) return text;
    if (IsDBCSLeadByte(static_cast<uint8_t>(text[0])) && text[1]) return text + 2;
    return text + 1;
}

bool IsCharAlphaNumericA(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
    char16_t u = 0;
    if (IsDBCSLeadByte(b) || MultiByteToWideChar(g_text.acp, &c, 1, &u, 1) != 1) return false;
    if (u == kReplacementChar) return false;
    // Letters of the scripts the single-byte code pages carry.
    if (u == 0xAA || u == 0xB5 || u == 0xBA) return true;
    if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
    if (u >= 0x386 && u <= 0x3FF) return u != 0x387;
    if (u >= 0x400 && u <= 0x4FF) return u < 0x482 || u > 0x489;
    if (u >= 0x5D0 && u <= 0x5EA) return true;
    if (u >= 0x621 && u <= 0x64A) return u != 0x640;
    if (u >= 0x660 && u <= 0x669) return true;
    if (u >= 0xE01 && u <= 0xE30) return true;
    if (u >= 0xE50 && u <= 0xE59) return true;
    if (u >= 0x1E00 && u <= 0x1EFF) return true;
    return u == 0x152 || u == 0x153 || u == 0x160 || u == 0x161 || u == 0x178 || u == 0x17D || u == 0x17E ||
           u == 0x192;
}
uint32_t GetOEMCP() { return g_text.oemcp; }

bool SetACP(uint32_t codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || !IsValidCodePage(codePage)) return false;
    g_text.acp = codePage;
    return true;
}
bool SetOEMCP(uint32_t codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || !IsValidCodePage(codePage)) return false;
    g_text.oemcp = codePage;
    return true;
}

int MultiByteToWideChar(uint32_t codePage, const char* src, int srcLen, char16_t* dst, int dstLen) {
    if (!src || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = srcLen < 0 ? strlen(src) + 1 : static_cast<size_t>(srcLen);
    Sink16 sink{dst, static_cast<size_t>(dstLen)};
    return Counted(Decode(codePage, reinterpret_cast<const unsigned char*>(src), len, sink), sink);
}

int WideCharToMultiByte(uint32_t codePage, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, bool* usedDefault) {
    if (usedDefault) *usedDefault = false;
    if (!src || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = static_cast<size_t>(srcLen);
    if (srcLen < 0) {
        len = 0;
        while (src[len]) ++len;
        ++len;
    }
    Sink8 sink{dst, static_cast<size_t>(dstLen)};
    return Counted(Encode(codePage, src, len, sink, defaultChar, usedDefault), sink);
}

std::u16string ToUtf16(uint32_t codePage, std::string_view bytes) {
    Sink16 count{nullptr, 0};
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!Decode(codePage, s, bytes.size(), count)) return {};
    std::u16string out(count.n, u'\0');
    Sink16 sink{out.data(), out.size()};
    Decode(codePage, s, bytes.size(), sink);
    return out;
}

std::string FromUtf16(uint32_t codePage, std::u16string_view text, bool* usedDefault) {
    if (usedDefault) *usedDefault = false;
    Sink8 count{nullptr, 0};
    if (!Encode(codePage, text.data(), text.size(), count, nullptr, usedDefault)) return {};
    std::string out(count.n, '\0');
    Sink8 sink{out.data(), out.size()};
    Encode(codePage, text.data(), text.size(), sink, nullptr, nullptr);
    return out;
}

std::string ToUtf8(uint32_t codePage, std::string_view bytes) { return Utf16ToUtf8(ToUtf16(codePage, bytes)); }

std::string FromUtf8(uint32_t codePage, std::string_view utf8, bool* usedDefault) {
    return FromUtf16(codePage, Utf8ToUtf16(utf8), usedDefault);
}

std::u16string Utf8ToUtf16(std::string_view utf8) { return ToUtf16(CP_UTF8, utf8); }

std::string Utf16ToUtf8(std::u16string_view text) { return FromUtf16(CP_UTF8, text); }

int GetLocaleInfoA(uint32_t, uint32_t type, char* data, int size) {
    if (type != LOCALE_SSHORTDATE || size < 0) return 0;
    std::string pattern;
    const char* name = std::setlocale(LC_TIME, nullptr);
    const char* format = nl_langinfo(D_FMT);
    if (!name || !std::strcmp(name, "C") || !std::strcmp(name, "POSIX") || !format || !*format) {
        pattern = "M/d/yyyy";
    } else {
        for (const char* p = format; *p; ++p) {
            if (*p != '%') {
                pattern += *p;
                continue;
            }
            if (!*++p) break;
            if (*p == '-' || *p == '_' || *p == '0' || *p == 'E' || *p == 'O') {
                if (!*++p) break;
            }
            switch (*p) {
            case 'd': pattern += "dd"; break;
            case 'e': pattern += 'd'; break;
            case 'm': pattern += "MM"; break;
            case 'b': case 'h': pattern += "MMM"; break;
            case 'B': pattern += "MMMM"; break;
            case 'y': pattern += "yy"; break;
            case 'Y': pattern += "yyyy"; break;
            case 'D': pattern += "MM/dd/yy"; break;
            case 'F': pattern += "yyyy-MM-dd"; break;
            case '%': pattern += '%'; break;
            default: break;
            }
        }
    }
    const int need = int(pattern.size()) + 1;
    if (size == 0) return need;
    if (!data || size < need) return 0;
    std::memcpy(data, pattern.c_str(), size_t(need));
    return need;
}

} // namespace os::text
