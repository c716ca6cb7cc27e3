// The scanner and the object builder. Every count read from the data is checked against
// the bytes actually there and against the limits; a bad token is a syntax error.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "limits.h"
#include "scan.h"

// Turns the bytes of a stream into tokens and the tokens into PsObject values. PS_ReadObject asks
// PS_ScanToken for a token, which tries bytes already in memory first and otherwise reads one at a
// time; both ways end regular tokens in finishRegular. buf carries a token's value between them,
// as text for names and references and as 4 raw bytes for numbers. For strings, stream data and
// binary sequences the scanner stops at the opening, and a separate reader takes the body, mostly
// through a Gather. The context g_ps steers this by its mode and flags.
int (*PS_LengthResolver)(const PsObject*, int32_t*) = nullptr;

namespace {
// The length is repeated as the bound in PS_SystemName, and the two must change together. An entry
// without an initializer is null, which the callers take for an unknown name.
const char* const kSystemNames[478] = {
#include "sysnames.inc"
};

// Byte 26 separates tokens here, yet isDelim does not count it and takesEnder does not consume it.
bool isWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 26 || c == 32; }
bool isDelim(int c) {
    switch (c) {
    case 0: case 9: case 10: case 12: case 13: case 4: case 32: case '(': case ')': case '<':
    case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// A growing raw block for strings, comments and data.
struct Gather {
    // Null, the caller's room (equal to local) or a heap block; growing and freeing depend on
    // which.
    unsigned char* p = nullptr;
    // Bytes held and bytes there is room for. 64 bits wide, so that n + k can be compared with the
    // limit without overflow.
    int64_t n = 0, cap = 0;
    int64_t first = 1024;  // the block's first size, doubled as needed
    // Once set, further bytes are refused, so a reader may add several times and test once.
    bool failed = false;
    unsigned char* local = nullptr;  // the caller's room the bytes start in, when it gives one
    // Starts in the caller's room: a short string then needs no block of its own.
    void startIn(unsigned char* room, int64_t size) {
        p = local = room;
        cap = size;
    }
    // Lets go of a block of its own (the bytes in the caller's room stay there).
    void release() {
        // For a Gather begun with startIn, whose p may be memory that PS_Free must not get. n is
        // left alone, so the count can still be used afterwards.
        if (p != local) PS_Free(p);
        p = nullptr;
    }
    bool add(const unsigned char* b, int64_t k) {
        if (failed) return false;
        // Checked before any allocation, so an excessive length costs no memory.
        if (n + k > psi_limits::stringBytes) {
            failed = true;
            return false;
        }
        if (n + k > cap) {
            // Doubles from the present room, or from first when there is none: for 3000 bytes,
            // 1024 becomes 2048 and then 4096.
            int64_t c = cap ? cap : first;
            while (c < n + k) c *= 2;
            // The caller's room cannot be reallocated, so leaving it takes a new block and a copy;
            // later growth can use PS_Realloc.
            auto* q = static_cast<unsigned char*>(p == local ? PS_Malloc(size_t(c)) : PS_Realloc(p, size_t(c)));
            if (!q) {
                failed = true;
                return false;
            }
            if (p == local && n) std::memcpy(q, local, size_t(n));
            p = q;
            cap = c;
        }
        std::memcpy(p + n, b, size_t(k));
        n += k;
        return true;
    }
    bool add(int c) {
        const unsigned char b = static_cast<unsigned char>(c);
        return add(&b, 1);
    }
    // Hands the block over (or frees it when not wanted); the count, or -1 when a limit hit.
    int32_t finish(unsigned char** out) {
        if (failed) {
            PS_Free(p);
            if (out) *out = nullptr;
            return -1;
        }
        // An empty result still gets a block of one byte, so that a count of 0 comes with
        // something to free like any other.
        if (out) {
            if (!p) p = static_cast<unsigned char*>(PS_Malloc(1));
            *out = p;
        } else {
            PS_Free(p);
        }
        return int32_t(n);
    }
};

// Copied bytewise, because buf has no particular alignment.
void putInt(unsigned char* buf, int32_t v) { std::memcpy(buf, &v, 4); }
void putReal(unsigned char* buf, double v) {
    // Reals travel as 32-bit floats; PS_ReadObject reads the same 4 bytes back as a float.
    const float f = float(v);
    std::memcpy(buf, &f, 4);
}

// 0 means success and 1 a short read, so callers can write the failure as a plain condition.
int readExact(PsStream* s, unsigned char* b, int32_t n) { return s->read(s, b, n) == n ? 0 : 1; }

// Skip the rest of the current line (through LF, or CR and an optional LF).
void skipLine(PsStream* s) {
    for (;;) {
        const int c = s->getc(s);
        if (c < 0 || c == 10) return;
        if (c == 13) {
            if (s->peek(s) == 10) s->advance(s);
            return;
        }
    }
}

// Handles a token whose first byte c is 128 or more. Scalar values are read here and left in buf;
// for strings only the length is read, and sequences and number arrays are left to their own
// readers.
int binaryToken(PsStream* s, int c, unsigned char* buf) {
    unsigned char b[8];
    switch (c) {
    case 128: case 129: case 130: case 131:
        // Goes back because PS_ReadBinarySequence reads the whole header itself and takes the byte
        // order from this byte.
        s->pushBack(s, c);
        return PST_BOS;
    // Types come in pairs that differ in byte order: here 132 is high byte first and 133 low byte
    // first.
    case 132: case 133:
        if (readExact(s, b, 4)) return PST_SYNTAX;
        putInt(buf, PS_GetInt32(b, c == 133));
        return PST_INT;
    case 134: case 135:
        if (readExact(s, b, 2)) return PST_SYNTAX;
        putInt(buf, PS_GetInt16(b, c == 135));
        return PST_INT;
    case 136:
        if (readExact(s, b, 1)) return PST_SYNTAX;
        putInt(buf, int8_t(b[0]));
        return PST_INT;
    case 137: {
        if (readExact(s, b, 1)) return PST_SYNTAX;
        // The representation byte holds the byte order in its top bit and the scale below: under
        // 32 for 32-bit values, 32 to 47 for 16-bit ones.
        const int low = b[0] >= 128;
        const int r = b[0] & 0x7F;
        if (r < 32) {
            if (readExact(s, b, 4)) return PST_SYNTAX;
            const int32_t v = PS_GetInt32(b, low);
            if (r == 0) {
                putInt(buf, v);
                return PST_INT;
            }
            // For scale 16 the bytes 0, 1, 128, 0 make 98304, which divided by 65536 is 1.5.
            putReal(buf, PS_FixedToReal(r, v));
            return PST_REAL;
        }
        if (r < 48) {
            if (readExact(s, b, 2)) return PST_SYNTAX;
            const int32_t v = PS_GetInt16(b, low);
            if (r == 32) {
                putInt(buf, v);
                return PST_INT;
            }
            // The scale is counted from 32: a representation of 34 means two fraction bits, so a
            // stored 10 is 2.5.
            putReal(buf, PS_FixedToReal(r - 32, v));
            return PST_REAL;
        }
        return PST_SYNTAX;
    }
    case 138: case 139: case 140:
        if (readExact(s, b, 4)) return PST_SYNTAX;
        // 139 and 140 are both read low byte first, 138 high byte first.
        putReal(buf, PS_IeeeToReal(uint32_t(PS_GetInt32(b, c == 139 || c == 140))));
        return PST_REAL;
    case 141:
        // A truth value other than 0 or 1 is a syntax error, not a true.
        if (readExact(s, b, 1) || b[0] > 1) return PST_SYNTAX;
        putInt(buf, b[0]);
        return PST_BOOL;
    case 142:
        if (readExact(s, b, 1)) return PST_SYNTAX;
        // The length alone; the string's bytes are still in the stream and PS_ReadObject must read
        // them next.
        putInt(buf, b[0]);
        return PST_BINSTRING;
    case 143: case 144:
        if (readExact(s, b, 2)) return PST_SYNTAX;
        // Without the unsigned cast a length from 32768 up would come out negative.
        putInt(buf, uint16_t(PS_GetInt16(b, c == 144)));
        return PST_BINSTRING;
    case 145: case 146: {
        if (readExact(s, b, 1)) return PST_SYNTAX;
        // The index is one byte, so names past 255 cannot be reached this way.
        const char* n = PS_SystemName(b[0]);
        if (!n) return PST_SYNTAX;
        std::strcpy(reinterpret_cast<char*>(buf), n);
        return c == 145 ? PST_LITNAME : PST_EXECNAME;
    }
    case 149:
        // PS_ReadNumberArray reads its 4-byte header from this byte on.
        s->pushBack(s, c);
        return PST_NUMARRAY;
    default:
        // An unassigned byte is taken as the end of the data when nothing follows it in the
        // stream, and as a syntax error elsewhere.
        return s->tell(s) == s->size(s) ? PST_END : PST_SYNTAX;
    }
}

// The rest of a name or regular token after its first byte(s); 0 when longer than allowed
// (the excess is consumed so that scanning resumes after the token).
int32_t readRegular(PsStream* s, unsigned char* buf, int32_t have) {
    int term;
    const int32_t got = s->readToken(s, buf + have, 256 - have, nullptr, 1, &term);
    int32_t n = have + got;
    // Tokens may be 127 bytes long. A longer one is read on into junk until nothing more comes,
    // otherwise its tail would be scanned as a token of its own.
    if (n > 127) {
        unsigned char junk[256];
        while (s->readToken(s, junk, 256, nullptr, 1, &term) > 0) {
        }
        return -1;
    }
    buf[n] = 0;
    return n;
}

// In mode 4: "gen R" after an integer, peeked without consuming.
bool referenceFollows(PsStream* s, unsigned char* buf) {
    unsigned char ahead[40];
    const int32_t n = s->peekAhead(s, ahead, int32_t(sizeof ahead), 0);
    // The shortest continuation, as in "0 R", has 3 bytes.
    if (n < 3) return false;
    int32_t i = 0;
    while (i < n && ahead[i] >= '0' && ahead[i] <= '9') ++i;
    if (i == 0 || i + 2 > n || !isWhite(ahead[i]) || ahead[i + 1] != 'R') return false;
    // A letter or digit after the R means another word: in "1 0 0 RG" the RG is an operator and
    // the numbers stay numbers.
    if (i + 2 < n) {
        const int c = ahead[i + 2];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
    }
    int32_t number;
    std::memcpy(&number, buf, 4);
    char text[64];
    // i is at most 38 here, so the text needs at most 11 + 1 + 38 + 2 bytes and its terminator,
    // which fits in 64.
    const int len = std::snprintf(text, sizeof text, "%d %.*s R", number, int(i), reinterpret_cast<char*>(ahead));
    unsigned char skip[40];
    // The match is certain now, so the generation, the byte after it and the R are consumed; any
    // byte after the R stays.
    s->read(s, skip, i + 2);
    std::memcpy(buf, text, size_t(len) + 1);
    return true;
}
}  // namespace

int32_t PS_GetInt32(const unsigned char* p, int low) {
    // Put together unsigned, since shifting a byte of 128 or more into the sign bit of an int is
    // best avoided.
    const uint32_t v = low ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                           : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    return int32_t(v);
}

int32_t PS_GetInt16(const unsigned char* p, int low) {
    // The cast extends the sign: FF FE, high byte first, gives -2. Callers that want a length or
    // count cast the result to uint16_t.
    return int16_t(low ? p[0] | p[1] << 8 : p[1] | p[0] << 8);
}

double PS_IeeeToReal(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Divides by 2 to the power r without rounding: 98304 with r = 16 is 1.5.
double PS_FixedToReal(int r, int32_t bits) { return std::ldexp(double(bits), -r); }

const char* PS_SystemName(int32_t index) {
    return index >= 0 && index < 478 ? kSystemNames[index] : nullptr;
}

// Needs text ended by a zero byte. Returns the token kind and writes 4 bytes to value, or returns
// 0 and leaves value alone.
int PS_ParseNumber(const char* text, unsigned char* value) {
    const char c0 = text[0];
    if (!(c0 == '+' || c0 == '-' || c0 == '.' || (c0 >= '0' && c0 <= '9'))) return 0;
    const char* hash = std::strchr(text, '#');
    if (hash) {
        int base = 0;
        for (const char* p = text; p < hash; ++p) {
            // Stopping once base passes 36 keeps a long run of digits from overflowing it. A sign
            // is no digit, so "-16#FF" is not a number.
            if (*p < '0' || *p > '9' || base > 36) return 0;
            base = base * 10 + (*p - '0');
        }
        // A base outside 2 to 36, or no digits after the "#", leaves the token a name.
        if (base < 2 || base > 36 || !hash[1]) return 0;
        uint32_t v = 0;
        for (const char* p = hash + 1; *p; ++p) {
            int d;
            if (*p >= '0' && *p <= '9') d = *p - '0';
            else if (*p >= 'a' && *p <= 'z') d = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'Z') d = *p - 'A' + 10;
            else return 0;
            if (d >= base) return 0;
            // Wraps at 32 bits, so 16#FF is 255 and 16#FFFFFFFF comes out as -1.
            v = v * uint32_t(base) + uint32_t(d);
        }
        putInt(value, int32_t(v));
        return PST_INT;
    }
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::strpbrk(text, ".eE")) {
        // A sign by itself is not a number.
        if (!*p) return 0;
        uint32_t v = 0;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9') return 0;
            v = v * 10 + uint32_t(*p - '0');
        }
        // Negated in unsigned arithmetic, so that -2147483648 is reached without signed overflow.
        putInt(value, int32_t(negative ? 0u - v : v));
        return PST_INT;
    }
    double m = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) m = m * 10 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, scale /= 10) m += (*p - '0') * scale;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" are reals, "." is
    // not.
    if (digits == 0) return 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool eneg = false;
        if (*p == '+' || *p == '-') eneg = *p++ == '-';
        if (!(*p >= '0' && *p <= '9')) return 0;
        // Growth stops once the exponent has six digits, so a long one cannot overflow the int;
        // its remaining digits are still passed over.
        int e = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (e < 100000) e = e * 10 + (*p - '0');
        m = eneg ? m / std::pow(10.0, e) : m * std::pow(10.0, e);
    }
    // Anything left over, as in "1.5x", makes the token a name.
    if (*p) return 0;
    putReal(value, negative ? -m : m);
    return PST_REAL;
}

namespace {
// The one white-space byte that ends a regular token is taken with it.
bool takesEnder(int c) { return c == 0 || c == 9 || c == 12 || c == 32 || c == 13 || c == 10; }

// CR LF is one end of line: after a CR ender its LF goes too, so data read next (readstring,
// image, stream) begins after the pair. The ender is then told as the LF.
int takeLineFeed(PsStream* s, int ender) {
    if (ender != 13 || s->peek(s) != 10) return ender;
    s->advance(s);
    return 10;
}

// A token of digits after an optional sign, with or without one point among them, as
// PS_ParseNumber reads it (an integer wrapping past 32 bits; a real by the same operations in
// the same order), without its look for radix and exponent; 0 for any other token.
int plainNumber(const unsigned char* buf, int32_t n, unsigned char* value) {
    const bool negative = buf[0] == '-';
    // Where the digits begin; k == first further down then means that there were none.
    const int32_t first = buf[0] == '+' || negative ? 1 : 0;
    int32_t k = first;
    uint32_t v = 0;
    for (; k < n && buf[k] >= '0' && buf[k] <= '9'; ++k) v = v * 10 + uint32_t(buf[k] - '0');
    if (k == n) {
        if (k == first) return 0;
        putInt(value, int32_t(negative ? 0u - v : v));
        return PST_INT;
    }
    if (buf[k] != '.') return 0;
    double m = 0;
    int digits = 0;
    // The digits are added up again as a double, because v may have wrapped.
    for (int32_t i = first; i < k; ++i, ++digits) m = m * 10 + (buf[i] - '0');
    double scale = 0.1;
    for (++k; k < n && buf[k] >= '0' && buf[k] <= '9'; ++k, ++digits, scale /= 10) m += (buf[k] - '0') * scale;
    if (k != n || digits == 0) return 0;
    putReal(value, negative ? -m : m);
    return PST_REAL;
}

// A regular token of n bytes in buf, its ender (the byte after it, -1 at the end) already
// passed over when it is white space: a number, a name to execute, or a keyword of the
// object syntax.
int finishRegular(PsStream* s, PsContext* c, unsigned char* buf, int32_t n, int ender) {
    unsigned char value[4];
    int kind = PS_RegularNumber(buf, n, value);
    const int32_t mode = c ? c->mode : 0;
    // While both flag bits are set in mode 0, a token that is not a number is read as the integer
    // 0, so that it does not execute. "cleartomark" ends this state and does execute.
    if (kind == 0 && mode == 0 && c && (c->fontFlags & 0x11) == 0x11) {
        if (std::strcmp(reinterpret_cast<char*>(buf), "cleartomark") == 0) {
            c->fontFlags = 0x100;
            return PST_EXECNAME;
        }
        putInt(buf, 0);
        return PST_INT;
    }
    if (mode != 0 && mode != 1 && c) {
        if (c->pdfObjState[0] == 1 && c->pdfObjState[1] == 0 &&
            !(kind == 0 && std::strcmp(reinterpret_cast<char*>(buf), "endobj") == 0)) {
            // A missing endobj is supplied; the token read is dropped with it.
            std::strcpy(reinterpret_cast<char*>(buf), "endobj");
            // Moves the state on, so that the missing word is supplied once and the next token is
            // read normally.
            c->pdfObjState[0] = 2;
            return PST_EXECNAME;
        }
        if (kind == 0 && (mode == 2 || mode == 4) && std::strcmp(reinterpret_cast<char*>(buf), "stream") == 0) {
            // The data begin after the line end; when the token's ender was that line end
            // (or its CR), the bytes after it are data, even ones that look blank.
            if (ender == 10) return PST_STREAM;
            if (ender == 13) {
                if (s->peek(s) == 10) s->advance(s);
                return PST_STREAM;
            }
            // The ender was something else, such as the blank in "stream " before its line end, so
            // the rest of that line is passed over.
            s->skipToLineEnd(s);
            return PST_STREAM;
        }
        if (kind == PST_INT && mode == 4 && c->refSwitch == 1) {
            // referenceFollows takes the number from buf, so the value must be there before the
            // call. If no reference follows, buf is already right for an integer.
            std::memcpy(buf, value, 4);
            if (referenceFollows(s, buf)) return PST_REF;
            return PST_INT;
        }
        if (kind == 0 && std::strcmp(reinterpret_cast<char*>(buf), "ID") == 0) return PST_ID;
    }
    if (kind) {
        std::memcpy(buf, value, 4);
        return kind;
    }
    return PST_EXECNAME;
}

}  // namespace

int PS_RegularNumber(unsigned char* buf, int32_t n, unsigned char* value) {
    // Neither reading takes a token that does not start as a number (most are names).
    if (!(buf[0] == '+' || buf[0] == '-' || buf[0] == '.' || (buf[0] >= '0' && buf[0] <= '9'))) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (buf[i] == 'E') buf[i] = 'e';
    // The quick reading comes first and refuses radix and exponent forms, which the full parser
    // then handles. That parser needs the zero byte after the token.
    const int kind = plainNumber(buf, n, value);
    return kind ? kind : PS_ParseNumber(reinterpret_cast<char*>(buf), value);
}

namespace {
// The bytes the next reads would deliver, when they lie in memory and are read by the
// stream's own operations: a string stream's, a block of page ranges, or a filter's decoded
// queue (refilled first when empty, as the next read would). where tells which, for the take.
enum Where { kString, kSegmented, kQueue };
// On success left is the length of the run and where must go unchanged to takeInPlace. Null sends
// the caller to the stream's operations, as for files and for streams with their own readToken.
const unsigned char* inPlace(PsStream* s, int64_t* left, Where* where) {
    if (s->readToken != PS_DefaultReadToken) return nullptr;
    switch (s->kind) {
    case PSK_STRING:
        *where = kString;
        return PS_StringStreamOwnRest(s, left);
    case PSK_SEGMENTED:
        *where = kSegmented;
        return PS_SegmentedOwnRest(s, left);
    case PSK_FILE: case PSK_PDFFILE:
        return nullptr;
    // Other kinds are treated as filters; PS_FilterQueueRest still refuses those whose peek and
    // advance are not the queue's.
    default:
        *where = kQueue;
        return PS_FilterQueueRest(s, left);
    }
}
void takeInPlace(PsStream* s, Where where, int64_t n) {
    if (where == kQueue) PS_FilterQueueTake(s, n);
    else if (where == kSegmented) PS_SegmentedTake(s, n);
    else PS_StringStreamTake(s, n);
}

// What the byte-at-a-time scan does with a byte read between tokens, for the in-place scan:
// 1 passed over (white space), 2 a token of its own, 3 the start of a regular token or name,
// 0 left to that scan (bytes it looks past).
struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of() {
        // Starts with every byte as part of a regular token and then takes out the exceptions. The
        // slash stays in class 3 and is told apart in scanInPlace.
        for (int c = 0; c < 256; ++c) of[c] = 3;
        for (int c : {0, 9, 10, 12, 13, 26, 32}) of[c] = 1;
        for (int c : {int('['), int(']'), int('{'), int('}'), int('('), int(')'), int('%'), 4}) of[c] = 2;
        // "<" and ">" depend on the byte after them, and bytes 1 and 27 can change the stream's
        // communication mode.
        for (int c : {int('<'), int('>'), 1, 27}) of[c] = 0;
    }
};
constexpr ByteClasses kScanClass;

int singleToken(int ch) {
    switch (ch) {
    case '[': return PST_ARRAYOPEN;
    case ']': return PST_ARRAYCLOSE;
    case '{': return PST_PROCOPEN;
    case '}': return PST_PROCCLOSE;
    case '(': return PST_STRING;
    case '%': return PST_COMMENT;
    case 4: return PST_EOT;
    default: return PST_SYNTAX;  // ')'
    }
}

// A token read wholly from bytes in memory, when its end lies in them and it is one the
// in-place scan takes; -1 (with white space before it passed over) to read it byte by byte.
int scanInPlace(PsStream* s, PsContext* c, unsigned char* buf, int binary) {
    // Goes round again after a run of nothing but white space, since a filter's queue may refill
    // with the token itself.
    for (;;) {
        int64_t left = 0;
        Where where = kString;
        const unsigned char* rest = inPlace(s, &left, &where);
        if (!rest || left <= 0) return -1;
        int64_t i = 0;
        while (i < left && kScanClass.of[rest[i]] == 1) ++i;
        if (i == left) {
            takeInPlace(s, where, i);
            continue;
        }
        const int ch = rest[i];
        // When binary tokens are allowed, bytes from 128 up belong to binaryToken and are left to
        // the slower scan.
        const int cls = binary && ch >= 128 ? 0 : kScanClass.of[ch];
        if (cls == 2) {
            takeInPlace(s, where, i + 1);
            return singleToken(ch);
        }
        if (cls == 3) {
            // A name's bytes start after its slash or two; a regular token's at its first byte,
            // which is taken whatever it is.
            int64_t from = i, j = i + 1;
            int kind = 0;
            if (ch == '/') {
                kind = PST_LITNAME;
                if (j < left && rest[j] == '/') kind = PST_IMMNAME, ++j;
                from = j;
            }
            while (j < left && !PS_RegularTokenStops[rest[j]]) ++j;
            const int64_t n = j - from;
            // Past the bytes in memory, too long or an empty immediate name: byte by byte.
            if (j < left && n <= 127 && !(kind == PST_IMMNAME && n == 0)) {
                // Copied out before the take, because looking for a line feed afterwards may
                // refill a filter's queue and overwrite these bytes.
                std::memcpy(buf, rest + from, size_t(n));
                buf[n] = 0;
                if (kind) {
                    takeInPlace(s, where, j);
                    return kind;
                }
                int ender = rest[j];
                // A blank after "12" is consumed with it; the bracket in "12[" stays and becomes
                // the next token.
                takeInPlace(s, where, takesEnder(ender) ? j + 1 : j);
                ender = takeLineFeed(s, ender);
                return finishRegular(s, c, buf, int32_t(n), ender);
            }
        }
        // Stops at the token's first byte, so the slower scan sees the token whole.
        takeInPlace(s, where, i);
        return -1;
    }
}
}  // namespace

// Returns a PST_ kind. For strings, comments, stream data and binary sequences the body is still
// in the stream, and the caller must read it before the next scan. buf needs room for at least 256
// bytes.
int PS_ScanToken(PsStream* s, unsigned char* buf, int binary) {
    PsContext* c = g_ps;
    // Kinds without a value thus leave an empty text in buf.
    buf[0] = 0;
    const int fast = scanInPlace(s, c, buf, binary);
    if (fast >= 0) return fast;
    for (;;) {
        const int ch = s->getc(s);
        if (ch < 0) return PST_END;
        if (binary && ch >= 128) return binaryToken(s, ch, buf);
        switch (ch) {
        case '%':
            return PST_COMMENT;
        case 4:
            return PST_EOT;
        case 1:
            // Byte 1 followed by "M" switches the communication mode to 1; without the "M" it is
            // passed over.
            if (s->peek(s) == 'M') {
                s->advance(s);
                s->setCommMode(s, 1);
            }
            continue;
        case 27:
            if (s->peek(s) == '%') {
                // Drops the rest of this line and the following lines that start with "@", then
                // returns the communication mode to 0 and goes on scanning.
                skipLine(s);
                while (s->peek(s) == '@') skipLine(s);
                s->setCommMode(s, 0);
            }
            continue;
        case '[': return PST_ARRAYOPEN;
        case ']': return PST_ARRAYCLOSE;
        case '{': return PST_PROCOPEN;
        case '}': return PST_PROCCLOSE;
        case '(': return PST_STRING;
        case ')': return PST_SYNTAX;
        case '<': {
            // One byte of lookahead separates "<~", "<<" and a plain "<"; in the last case that
            // byte belongs to the hex string and stays unread.
            const int n = s->peek(s);
            if (n == '~') {
                s->advance(s);
                return PST_A85;
            }
            if (n == '<') {
                s->advance(s);
                // Counted here and taken down at ">>", so the context knows how many dictionaries
                // are open.
                if (c) ++c->dictNesting;
                return PST_DICTOPEN;
            }
            return PST_HEX;
        }
        case '>':
            if (s->peek(s) == '>') {
                s->advance(s);
                // A stray ">>" closes nothing: counted below zero it would send the next
                // filter made inside a dictionary to the execution stack.
                if (c && c->dictNesting > 0) --c->dictNesting;
                return PST_DICTCLOSE;
            }
            return PST_SYNTAX;
        default:
            break;
        }
        if (isWhite(ch)) continue;
        int kind;
        if (ch == '/') {
            kind = PST_LITNAME;
            if (s->peek(s) == '/') {
                s->advance(s);
                kind = PST_IMMNAME;
            }
            const int32_t n = readRegular(s, buf, 0);
            // A slash alone is a valid empty literal name, but two slashes need a name to look up.
            if (n < 0 || (kind == PST_IMMNAME && n == 0)) return PST_SYNTAX;
            return kind;
        }
        // The first byte belongs to the token whatever it is, so the scan always moves forward.
        buf[0] = static_cast<unsigned char>(ch);
        const int32_t n = readRegular(s, buf, 1);
        if (n < 0) return PST_SYNTAX;
        // -1 at the end of the data, which takesEnder refuses.
        int ender = s->peek(s);
        if (takesEnder(ender)) s->advance(s);
        ender = takeLineFeed(s, ender);
        return finishRegular(s, c, buf, n, ender);
    }
}

namespace {
// A literal string's bytes after its "(", to the ")" that closes it.
void readLiteral(PsStream* s, Gather& g) {
    // Parentheses opened inside the string and not yet closed. In "a(b)c)" the inner pair is kept,
    // and the last ")" takes the depth to -1 and ends the string.
    int depth = 0;
    unsigned char chunk[257];
    for (;;) {
        int term;
        // Takes a whole run at once; the byte that stopped it is dealt with singly below.
        const int32_t k = s->readToken(s, chunk, 257, nullptr, 5, &term);
        if (k > 0) g.add(chunk, k);
        const int c = s->getc(s);
        // A string cut off by the end of the data is returned as far as it goes.
        if (c < 0) break;
        if (c == '(') {
            ++depth;
            g.add(c);
        } else if (c == ')') {
            if (--depth < 0) break;
            g.add(c);
        } else if (c == '\\') {
            const int e = s->getc(s);
            if (e < 0) break;
            switch (e) {
            // A backslash before a line end joins the lines and adds nothing; CR LF counts as one
            // line end.
            case 13:
                if (s->peek(s) == 10) s->advance(s);
                break;
            case 10: break;
            case 'n': g.add(10); break;
            case 'r': g.add(13); break;
            case 't': g.add(9); break;
            case 'b': g.add(8); break;
            case 'f': g.add(12); break;
            case '\\': case '(': case ')': g.add(e); break;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    // Up to two more octal digits: \101 is 65. A value over 255 keeps its low 8
                    // bits, so \777 becomes 255.
                    for (int i = 0; i < 2; ++i) {
                        const int d = s->peek(s);
                        if (d < '0' || d > '7') break;
                        s->advance(s);
                        v = v * 8 + (d - '0');
                    }
                    g.add(v & 0xFF);
                } else {
                    s->pushBack(s, e);  // read again as an ordinary byte
                }
            }
        } else {
            g.add(c);  // a byte the chunk read stopped short on (a full chunk)
        }
        // Stops at once on a limit; the rest of the string is still unread in the stream.
        if (g.failed) break;
    }
}
}  // namespace

// Expects the "(" to be consumed. The caller frees *out; with out null the string is passed over
// and just its length returned. A limit gives -1.
int32_t PS_ReadLiteralString(PsStream* s, unsigned char** out) {
    Gather g;
    readLiteral(s, g);
    return g.finish(out);
}

int32_t PS_ReadHexString(PsStream* s, unsigned char** out) {
    Gather g;
    // The first digit of a pair while its second is awaited, or -1. Bytes that are not hex digits
    // are skipped, even between the two.
    int hi = -1;
    for (;;) {
        const int c = s->getc(s);
        if (c < 0 || c == '>') break;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else continue;
        if (hi < 0) {
            hi = d;
        } else {
            g.add(hi * 16 + d);
            hi = -1;
        }
        if (g.failed) break;
    }
    // An odd last digit is completed with 0: "901" gives the bytes 90 and 10.
    if (hi >= 0) g.add(hi * 16);
    return g.finish(out);
}

int32_t PS_ReadAscii85String(PsStream* s, unsigned char** out) {
    Gather g;
    uint32_t group[5];
    int n = 0;
    for (;;) {
        const int c = s->getc(s);
        if (c < 0) break;
        if (c == '~') {
            // The byte after "~" is taken with it, whatever it is, as the second half of the end
            // mark.
            s->getc(s);
            break;
        }
        // "z" stands for four zero bytes only between groups; inside one it is above "u" and is
        // skipped like other stray bytes.
        if (c == 'z' && n == 0) {
            const unsigned char z[4] = {0, 0, 0, 0};
            g.add(z, 4);
            continue;
        }
        if (c < '!' || c > 'u') continue;
        group[n++] = uint32_t(c - 33);
        if (n == 5) {
            // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold; the conversions
            // to bytes drop the excess.
            uint64_t v = 0;
            for (int i = 0; i < 5; ++i) v = v * 85 + group[i];
            const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
            g.add(b, 4);
            n = 0;
        }
        if (g.failed) break;
    }
    // A partial group of n digits gives n - 1 bytes, so a single leftover digit gives none.
    if (n >= 2) {
        // Padded with the highest digit because the encoder cut digits off. "5l" (20, 75) becomes
        // 1090685999, whose top byte is 65; padding with 0 would give 64.
        for (int i = n; i < 5; ++i) group[i] = 84;
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) v = v * 85 + group[i];
        const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        g.add(b, n - 1);
    }
    return g.finish(out);
}

// Keeps the first 1024 bytes of the comment and passes over the rest, up to and including the line
// end. The "%" that opened it has already been consumed.
int32_t PS_ReadComment(PsStream* s, unsigned char** out) {
    Gather g;
    unsigned char piece[1025];
    for (;;) {
        int term;
        const int32_t k = s->readToken(s, piece, 1025, nullptr, 2, &term);
        if (k > 0 && !g.failed && g.n < 1024) g.add(piece, k > 1024 - g.n ? 1024 - g.n : k);
        // A piece that is not full means that the line or the data ended.
        if (k < 1024) break;
    }
    const int c = s->getc(s);
    if (c == 13 && s->peek(s) == 10) s->advance(s);
    // Must come before finish, which may free the bytes. "%EOF" is what remains of "%%EOF" after
    // its first "%".
    const bool eof = g.n == 4 && std::memcmp(g.p, "%EOF", 4) == 0;
    const int32_t n = g.finish(out);
    // In these modes the mark ends the data: PS_ReadObject passes the -1 on as its own end result.
    if (eof && g_ps && g_ps->mode != 0 && g_ps->mode != 1) return -1;
    return n;
}

namespace {
// Reads forward to "endstream" without keeping the bytes; the count before it.
int64_t measureToEndstream(PsStream* s) {
    static const unsigned char pat[] = "endstream";
    int64_t total = 0;
    unsigned char chunk[4096];
    for (;;) {
        int term = -1;
        const int32_t k = s->readUntil(s, chunk, int32_t(sizeof chunk), pat, 9, &term, 1);
        total += k;
        // Mode 1 leaves the word in the count, hence the 9 taken off.
        if (term == 0) return total - 9;
        if (k < int32_t(sizeof chunk)) return total;
    }
}
}  // namespace

// Works in two ways. In modes 0 and 1 the bytes are read into *out and counted. In the others
// nothing is copied: the result is the offset where the data start, the length goes to
// pdfStreamLength, and the stream is left behind the data. The stream's dictionary is expected on
// top of the operand stack.
int32_t PS_ReadStreamData(PsStream* s, unsigned char** out) {
    PsContext* c = g_ps;
    // -1 stands for a length not known.
    int64_t length = -1;
    PsObject* top = PS_StackAt(&c->ostack, 0);
    const int64_t start = s->tell(s);
    int64_t left = s->size(s) - start;
    // left bounds the lengths taken from the dictionary, so a false one cannot reach past the end
    // of the stream.
    if (left < 0) left = 0;
    if (top && top->type == PS_TDICT) {
        PsDict* d = PS_DictOf(top);
        PsObject v;
        if (c->imageFlags & 4) {
            int64_t comps = 1;
            if (PS_DictGetStr(d, "ColorSpace", &v) == 0 && v.type == PS_TNAME) {
                if (std::strcmp(v.v.text, "DeviceGray") == 0) comps = 1;
                else if (!std::strcmp(v.v.text, "DeviceRGB") || !std::strcmp(v.v.text, "CalRGB") ||
                         !std::strcmp(v.v.text, "Lab"))
                    comps = 3;
                else comps = 4;
            }
            int64_t bpc = 8, h = 0, w = 0;
            if (PS_DictGetStr(d, "BitsPerComponent", &v) == 0 && v.type == PS_TINT) bpc = v.v.i;
            if (PS_DictGetStr(d, "Height", &v) == 0 && v.type == PS_TINT) h = v.v.i;
            if (PS_DictGetStr(d, "Width", &v) == 0 && v.type == PS_TINT) w = v.v.i;
            // 64-bit, and never more than the bytes that are there.
            const int64_t guess = comps * (bpc & 0xFF) * ((h + 7) & 0x7FFFFFFF) / 8 * ((w + 7) & 0x7FFFFFFF);
            // A picture of 10 by 10 with one 8-bit component gives 8 * 17 / 8 * 17 = 289, and 545
            // with the 256 added. A missing size counts as 0.
            length = guess > 0 ? guess + 256 : 0;
            if (length > left) length = left;
        } else if (PS_DictGetStr(d, "Length", &v) == 0) {
            int32_t n = -1;
            if (v.type == PS_TINT) n = v.v.i;
            else if (v.type == PS_TREF && PS_LengthResolver && PS_LengthResolver(&v, &n) != 0) n = -1;
            // A negative length or a reference that cannot be resolved leaves the length unknown.
            if (n >= 0) length = n;
            if (length > left) length = left;
            // Looks at what stands where the data should end. A line end or the "e" of "endstream"
            // confirms the length.
            if (length > 0 && s->seek(s, start + length, 0)) {
                const int b = s->peek(s);
                if (b != 10 && b != 13 && b != 'e') {
                    unsigned char nine[9];
                    // "endstream" one byte further on shows a length one too small: 99 given for
                    // 100 bytes becomes 100.
                    if (s->peekAhead(s, nine, 9, 1) == 9 && std::memcmp(nine, "endstream", 9) == 0) ++length;
                }
            }
            // A length of 0 is not believed but measured from the data.
            if (length == 0) {
                s->seek(s, start, 0);
                length = measureToEndstream(s);
            }
            // The checks above moved the stream; both ways of going on count from the start of the
            // data.
            s->seek(s, start, 0);
        }
    }
    // Drops any error that the lookups or the resolver left, since a missing or unusable entry is
    // dealt with here.
    c->error = 0;
    c->imageFlags &= ~4;
    if (c->mode != 0 && c->mode != 1) {
        // Without a length from the dictionary the one already in the context is used, and 0 if
        // that is unknown too.
        if (length < 0) length = c->pdfStreamLength;
        if (length < 0) length = 0;
        c->pdfStreamLength = int32_t(length > INT32_MAX ? INT32_MAX : length);
        s->seek(s, start + length, 0);
        if (out) *out = nullptr;
        return int32_t(start > INT32_MAX ? INT32_MAX : start);
    }
    Gather g;
    if (length >= 0) {
        unsigned char chunk[4096];
        int64_t want = length;
        while (want > 0 && !g.failed) {
            const int32_t k = s->read(s, chunk, int32_t(want < 4096 ? want : 4096));
            if (k <= 0) break;
            g.add(chunk, k);
            want -= k;
        }
        // Moves on past "endstream", so that the next token read comes after it.
        measureToEndstream(s);
    } else {
        static const unsigned char pat[] = "endstream";
        unsigned char chunk[256];
        for (;;) {
            int term = -1;
            int32_t k = s->readUntil(s, chunk, 256, pat, 9, &term, 1);
            if (term == 0) {
                k -= 9;
                // Removes one line end before "endstream": LF first and then CR, so that CR LF
                // goes as a whole and "abc" CR LF gives "abc".
                if (k > 0 && chunk[k - 1] == 10) --k;
                if (k > 0 && chunk[k - 1] == 13) --k;
                g.add(chunk, k);
                break;
            }
            g.add(chunk, k);
            if (k < 256 || g.failed) break;
        }
    }
    return g.finish(out);
}

int (*PS_ReferenceResolver)(const PsObject* reference, PsObject* out) = nullptr;

// Replaces the entries down to the nearest mark of value 0, and the mark itself, with one
// dictionary. Returns 0 on success and 1 on an error, which leaves the stack as it was when the
// mark is missing or the entries are odd in number.
int PS_InlineImageDict() {
    PsStack* st = &g_ps->ostack;
    const int32_t count = PS_StackCount(st);
    // The mark's depth below the top, which is also the number of entries above it.
    int32_t n = -1;
    for (int32_t i = 0; i < count; ++i) {
        const PsObject* o = PS_StackAt(st, i);
        if (o->type == PS_TMARK && o->v.i == 0) {
            n = i;
            break;
        }
    }
    if (n < 0) {
        PS_SetError(PSE_UNMATCHEDMARK);
        return 1;
    }
    if (n % 2 != 0) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    PsObject d;
    if (PS_MakeDict(&d, n / 2) != 0) return 1;
    // Depth 0 is the top, so a key lies one deeper than its value. With n = 4 the pairs are 3 and
    // 2, then 1 and 0: the order in which they were written.
    for (int32_t i = n - 1; i > 0; i -= 2) {
        PsObject value = *PS_StackAt(st, i - 1), resolved;
        if (value.type == PS_TREF && PS_ReferenceResolver && PS_ReferenceResolver(&value, &resolved) == 0)
            value = resolved;
        PS_DictPut(PS_DictOf(&d), PS_StackAt(st, i), &value);
    }
    // The pairs and the mark go together.
    PS_Pop(n + 1);
    return PS_Push(&d);
}

int32_t PS_ReadInlineImage(PsStream* s, unsigned char** out) {
    // The pairs since BI's mark become the image's dictionary; a broken dictionary still lets
    // the data be passed over, so that the content goes on after EI.
    const int dictFailed = PS_InlineImageDict();
    // Kept because reading the data may change the error; it is set again at the end.
    const int code = g_ps->error;
    // The data run to "EI" after white space.
    Gather g;
    g.first = 8192;
    // Starts as a blank, so that an "EI" right at the beginning is recognized.
    int prev = ' ';
    for (;;) {
        const int c = s->getc(s);
        if (c < 0) break;
        // "EI" may also occur inside the data, so it counts only after white space and before
        // white space, a delimiter or the end.
        if (c == 'E' && isWhite(prev) && s->peek(s) == 'I') {
            s->advance(s);
            const int after = s->peek(s);
            if (after < 0 || isWhite(after) || isDelim(after)) {
                // The one white-space byte before "EI" separates it from the data and is not part
                // of them.
                if (g.n > 0 && isWhite(g.p[g.n - 1])) --g.n;
                break;
            }
            // Not the end mark, so both letters are data.
            g.add(c);
            g.add('I');
            prev = 'I';
            continue;
        }
        g.add(c);
        prev = c;
        if (g.failed) break;
    }
    if (dictFailed) {
        g.finish(nullptr);
        if (out) *out = nullptr;
        PS_SetError(code);
        // -2 tells the caller that the error is already set, unlike the -1 for a limit.
        return -2;
    }
    return g.finish(out);
}

// ---- binary object sequences and number arrays ----
namespace {
// Builds objects from 8-byte records: type, scale, 16-bit length, 32-bit value. Offsets in a value
// count from base, the first byte after the header. build returns 1 on failure with the reason in
// error.
struct BosBuilder {
    const unsigned char* base;  // the object records
    int64_t size;               // bytes after the header
    int low;
    // Limits the records built in total. Arrays may point at the same records again and again, so
    // a small block could otherwise expand without measure; the depth test stops records that
    // contain themselves.
    int64_t budget;
    int error = 0;

    int build(const unsigned char* rec, PsObject* out, int depth) {
        if (--budget < 0 || depth > psi_limits::recursionDepth) {
            error = PSE_LIMITCHECK;
            return 1;
        }
        const int type = rec[0] & 0x7F;
        // The top bit of the type byte makes the object executable.
        const uint8_t exec = (rec[0] & 0x80) ? PS_AEXEC : 0;
        const int32_t len = PS_GetInt16(rec + 2, low);
        const uint16_t ulen = uint16_t(len);
        const int32_t val = PS_GetInt32(rec + 4, low);
        switch (type) {
        case 0: PS_MakeNull(out); break;
        case 1: PS_MakeInteger(out, val); break;
        case 2:
            // A scale of 1 to 31 in the second byte means fixed point. Otherwise a length of 0
            // means an IEEE value, and another length gives the scale in its low 5 bits.
            if (rec[1] != 0 && rec[1] < 32) PS_MakeReal(out, PS_FixedToReal(rec[1], val));
            else if (ulen == 0) PS_MakeReal(out, PS_IeeeToReal(uint32_t(val)));
            else PS_MakeReal(out, PS_FixedToReal(ulen & 31, val));
            break;
        case 3: case 6: {
            const char* text;
            int32_t n;
            // Without a positive length the value is an index into the system names instead of an
            // offset to text.
            if (len < 0 || len == 0) {
                text = PS_SystemName(val);
                if (!text) return fail();
                n = int32_t(std::strlen(text));
            } else {
                // The sum is 64 bits wide, so a large offset cannot wrap round and pass the test.
                if (val < 0 || int64_t(val) + ulen > size) return fail();
                text = reinterpret_cast<const char*>(base + val);
                n = ulen;
            }
            PS_MakeName(out, text, n);
            if (type == 6) {
                PsObject v;
                if (PS_Load(out, &v) != 0) {
                    error = PSE_UNDEFINED;
                    return 1;
                }
                *out = v;
                // Leaves before the executable bit is applied: the value found keeps its own
                // attributes.
                return 0;
            }
            break;
        }
        case 4: PS_MakeBoolean(out, val); break;
        case 5: {
            if (val < 0 || int64_t(val) + ulen > size) return fail();
            auto* p = static_cast<unsigned char*>(PS_VMAlloc(ulen));
            if (!p) return vmFail();
            // Copied into VM, because the block read is freed when the sequence is done.
            if (ulen) std::memcpy(p, base + val, ulen);
            PS_MakeString(out, p, ulen);
            break;
        }
        case 9: case 15: {
            // A dictionary's length counts pairs, each made of two records.
            const int32_t count = type == 15 ? int32_t(ulen) * 2 : int32_t(ulen);
            // Records must start on a multiple of 8 and lie wholly within the block before any of
            // them is read.
            if (val < 0 || val % 8 != 0 || int64_t(val) + int64_t(count) * 8 > size) return fail();
            if (type == 9) {
                if (PS_MakeArray(out, 0, count) != 0) return vmFail();
                for (int32_t i = 0; i < count; ++i)
                    if (build(base + val + 8 * i, &PS_ArrayOf(out)[i], depth + 1)) return 1;
            } else {
                if (PS_MakeDict(out, ulen) != 0) return vmFail();
                for (int32_t i = 0; i < ulen; ++i) {
                    PsObject k, v;
                    if (build(base + val + 16 * i, &k, depth + 1) || build(base + val + 16 * i + 8, &v, depth + 1))
                        return 1;
                    PS_DictPut(PS_DictOf(out), &k, &v);
                }
            }
            break;
        }
        case 10: PS_MakeMark(out, 0); break;
        default: return fail();
        }
        out->attr |= exec;
        return 0;
    }
    int fail() {
        error = PSE_SYNTAXERROR;
        return 1;
    }
    int vmFail() {
        // An error already set by the allocation is more exact and is kept.
        error = g_ps->error ? g_ps->error : PSE_VMERROR;
        return 1;
    }
};
}  // namespace

// Returns 0 or a PSE_ code and leaves it to the caller to set the error.
int PS_ReadBinarySequence(PsStream* s, PsObject* out) {
    unsigned char h[8];
    if (readExact(s, h, 2)) return PSE_SYNTAXERROR;
    // The token type itself gives the byte order: odd types are low byte first.
    const int low = h[0] & 1;
    int64_t count, total, header;
    // A zero second byte announces the long header, with a 16-bit count and a 32-bit total in 8
    // bytes. Otherwise this byte is the count and the total has 16 bits.
    if (h[1] == 0) {
        if (readExact(s, h + 2, 6)) return PSE_SYNTAXERROR;
        count = uint16_t(PS_GetInt16(h + 2, low));
        total = uint32_t(PS_GetInt32(h + 4, low));
        header = 8;
    } else {
        if (readExact(s, h + 2, 2)) return PSE_SYNTAXERROR;
        count = h[1];
        total = uint16_t(PS_GetInt16(h + 2, low));
        header = 4;
    }
    // The total includes the header: two objects with the short header need at least 4 + 16 = 20
    // bytes. This guarantees that the top-level records read below are there.
    if (total < header + count * 8) return PSE_SYNTAXERROR;
    // Read as the data come, so a false total costs only the bytes really there.
    Gather g;
    unsigned char chunk[4096];
    for (int64_t want = total - header; want > 0;) {
        const int32_t k = s->read(s, chunk, int32_t(want < 4096 ? want : 4096));
        if (k <= 0 || !g.add(chunk, k)) {
            g.finish(nullptr);
            // Tells data that ended early from data over the size limit.
            return k <= 0 ? PSE_SYNTAXERROR : PSE_LIMITCHECK;
        }
        want -= k;
    }
    unsigned char* block = nullptr;
    const int32_t size = g.finish(&block);
    // The budget follows the size: 80 bytes hold 10 records and allow 4 * 10 + 1024 = 1064.
    BosBuilder b{block, size, low, int64_t(size) / 8 * 4 + 1024};
    int rc = 0;
    if (PS_MakeArray(out, PS_AEXEC, int32_t(count)) != 0) {
        rc = PSE_VMERROR;
    } else {
        for (int64_t i = 0; i < count && !rc; ++i)
            if (b.build(block + 8 * i, &PS_ArrayOf(out)[i], 1)) rc = b.error;
        // The array becomes a sequence object once all its elements have been built.
        if (!rc) out->type = PS_TBOS;
    }
    PS_Free(block);
    return rc;
}

// The 4-byte header is the token byte, the representation and a 16-bit count, all elements sharing
// the one representation.
int PS_ReadNumberArray(PsStream* s, PsObject* out) {
    unsigned char h[4];
    if (readExact(s, h, 4)) return PSE_SYNTAXERROR;
    const int r = h[1] & 0x7F;
    const int low = h[1] >= 128;
    if (r >= 50) return PSE_SYNTAXERROR;
    const int32_t count = uint16_t(PS_GetInt16(h + 2, low));
    // Representations 32 to 47 are 16-bit values; the integers and fixed-point numbers below them
    // and the IEEE reals 48 and 49 take 4 bytes.
    const int width = (r >= 32 && r < 48) ? 2 : 4;
    if (PS_MakeArray(out, 0, count) != 0) return PSE_VMERROR;
    for (int32_t i = 0; i < count; ++i) {
        unsigned char b[4];
        if (readExact(s, b, width)) return PSE_SYNTAXERROR;
        PsObject* e = &PS_ArrayOf(out)[i];
        // 0 and 32 are whole numbers, and the ranges after them fixed point: 34 has two fraction
        // bits, so 10 is 2.5. 49 is IEEE read low byte first, whatever the order bit says.
        if (r == 0) PS_MakeInteger(e, PS_GetInt32(b, low));
        else if (r < 32) PS_MakeReal(e, PS_FixedToReal(r, PS_GetInt32(b, low)));
        else if (r == 32) PS_MakeInteger(e, PS_GetInt16(b, low));
        else if (r < 48) PS_MakeReal(e, PS_FixedToReal(r - 32, PS_GetInt16(b, low)));
        else PS_MakeReal(e, PS_IeeeToReal(uint32_t(PS_GetInt32(b, low || r == 49))));
    }
    return 0;
}

namespace {
// Copies a gathered block into VM and frees it, so raw must not be used afterwards. A negative n
// is a reader's limit result, for which Gather has already freed the block.
int makeVMString(PsObject* out, unsigned char* raw, int32_t n, bool data) {
    if (n < 0) {
        PS_SetError(PSE_LIMITCHECK);
        return 1;
    }
    auto* p = static_cast<unsigned char*>(PS_VMAlloc(size_t(n)));
    if (!p) {
        PS_Free(raw);
        return 1;
    }
    if (n) std::memcpy(p, raw, size_t(n));
    PS_Free(raw);
    if (data) PS_MakeStreamData(out, p, n);
    else PS_MakeString(out, p, n);
    return 0;
}
}  // namespace

// Returns 0 with an object in out, 1 with an error set, or -1 at the end of the data. With
// deferred set, an immediate name is stored as a reference to be looked up later.
int PS_ReadObject(const PsObject* file, PsObject* out, int deferred) {
    PsStream* s = file->type == PS_TFILE ? PS_StreamOf(file) : nullptr;
    if (!s) {
        PS_SetError(PSE_IOERROR);
        return 1;
    }
    PsContext* c = g_ps;
    // Must hold a name of 127 bytes with its terminator as well as the 256 that readRegular may
    // fill.
    unsigned char buf[260];
    for (;;) {
        const int kind = PS_ScanToken(s, buf, PS_ObjectFormat());
        unsigned char* raw = nullptr;
        switch (kind) {
        case PST_EOT:
            // The end-of-transmission byte is passed over; scanning goes on behind it.
            continue;
        case PST_COMMENT:
            if (PS_ReadComment(s, nullptr) == -1) return -1;
            continue;
        case PST_SYNTAX:
            PS_SetError(PSE_SYNTAXERROR);
            return 1;
        case PST_END:
            return -1;
        case PST_STRING: {
            // Read into room here first: most strings of a page fit.
            unsigned char room[512];
            Gather g;
            g.startIn(room, sizeof room);
            readLiteral(s, g);
            // release and not finish in this case, because the bytes may still be in room, which
            // is not a heap block.
            if (g.failed) {
                g.release();
                PS_SetError(PSE_LIMITCHECK);
                return 1;
            }
            auto* p = static_cast<unsigned char*>(PS_VMAlloc(size_t(g.n)));
            // Copied before the release, which may free the block that g.p points to.
            if (p && g.n) std::memcpy(p, g.p, size_t(g.n));
            g.release();
            if (!p) return 1;
            PS_MakeString(out, p, int32_t(g.n));
            return 0;
        }
        case PST_HEX: case PST_A85: {
            // The block is filled by the read: read first, then hand it on.
            const int32_t n = kind == PST_HEX ? PS_ReadHexString(s, &raw) : PS_ReadAscii85String(s, &raw);
            return makeVMString(out, raw, n, false);
        }
        case PST_BINSTRING: {
            int32_t n;
            std::memcpy(&n, buf, 4);
            // The length is known beforehand, so the bytes are read straight into VM without a
            // block between.
            auto* p = static_cast<unsigned char*>(PS_VMAlloc(size_t(n)));
            if (!p) return 1;
            if (n && s->read(s, p, n) != n) {
                PS_SetError(PSE_IOERROR);
                return 1;
            }
            PS_MakeString(out, p, n);
            return 0;
        }
        // Brackets become marks told apart by number: 0 opens an array or dictionary, 1 and 2
        // close them, 3 and 4 open and close a procedure. PS_InlineImageDict looks for the 0.
        case PST_DICTOPEN: case PST_ARRAYOPEN: PS_MakeMark(out, 0); return 0;
        case PST_ARRAYCLOSE: PS_MakeMark(out, 1); return 0;
        case PST_DICTCLOSE: PS_MakeMark(out, 2); return 0;
        case PST_PROCOPEN: PS_MakeMark(out, 3); return 0;
        case PST_PROCCLOSE: PS_MakeMark(out, 4); return 0;
        case PST_EXECNAME:
            PS_MakeName(out, reinterpret_cast<char*>(buf));
            out->attr = PS_AEXEC;
            return 0;
        case PST_LITNAME:
            PS_MakeName(out, reinterpret_cast<char*>(buf));
            return 0;
        case PST_IMMNAME: {
            PsObject key;
            PS_MakeName(&key, reinterpret_cast<char*>(buf));
            if (deferred) {
                // Interned, so that the name reference points to the shared text and not into the
                // local key.
                const char* p = PS_InternName(key.v.text, 1);
                PS_MakeNameRef(out, p, key.length);
                return 0;
            }
            if (PS_Load(&key, out) != 0) {
                PS_SetError(PSE_UNDEFINED);
                return 1;
            }
            // Records that the object in out is a looked-up value and not the token itself.
            c->immediateName = 1;
            return 0;
        }
        case PST_INT: {
            int32_t v;
            std::memcpy(&v, buf, 4);
            PS_MakeInteger(out, v);
            return 0;
        }
        case PST_REAL: {
            float f;
            std::memcpy(&f, buf, 4);
            PS_MakeReal(out, f);
            return 0;
        }
        case PST_BOOL: {
            int32_t v;
            std::memcpy(&v, buf, 4);
            PS_MakeBoolean(out, v);
            return 0;
        }
        case PST_BOS: case PST_NUMARRAY: {
            const int e = kind == PST_BOS ? PS_ReadBinarySequence(s, out) : PS_ReadNumberArray(s, out);
            if (e) {
                PS_SetError(e);
                return 1;
            }
            return 0;
        }
        case PST_REF:
            PS_MakeIndirectRef(out, reinterpret_cast<char*>(buf));
            return 0;
        case PST_STREAM: {
            const int32_t n = PS_ReadStreamData(s, &raw);
            // In these modes n is the offset of the data and not a count; the object keeps offset,
            // length and stream, and raw stays null.
            if (c->mode != 0 && c->mode != 1) {
                PS_MakePdfStream(out, c->pdfStreamLength, n, s);
                return 0;
            }
            return makeVMString(out, raw, n, true);
        }
        case PST_ID: {
            const int32_t n = PS_ReadInlineImage(s, &raw);
            // PS_ReadInlineImage has already set the error.
            if (n == -2) return 1;
            if (makeVMString(out, raw, n, c->mode == 0 || c->mode == 1) != 0) return 1;
            // In content the scanner took EI with the data: the operator still runs on them.
            if (c->mode == 9 && PS_Push(out) == 0) {
                PS_MakeName(out, "EI");
                out->attr = PS_AEXEC;
            }
            return 0;
        }
        default:
            PS_SetError(PSE_SYNTAXERROR);
            return 1;
        }
    }
}
