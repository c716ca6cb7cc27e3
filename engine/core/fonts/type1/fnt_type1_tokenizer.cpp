// The token scanner of Type 1 font programs and the eexec decryption.
#include "fonts/type1/fnt_type1_tokenizer.h"

#include <cmath>
#include <cstring>

namespace vx::fnt {

// The stream reads the caller's buffer in place, so the buffer must outlive it, and StartEexec
// writes into it. A null start gives an empty stream.
void StreamOpen(ProgramStream* s, uint8_t* start, size_t length) {
    s->start = s->cursor = start;
    s->end = start ? start + length : start;
    s->closed = false;
    s->atEnd = false;
}

// Returns the next byte, or -1 at the end or once closed. The atEnd flag records that nothing was
// consumed.
int32_t StreamNext(ProgramStream* s) {
    if (!s || s->closed || s->cursor >= s->end) {
        if (s) s->atEnd = true;
        return -1;
    }
    s->atEnd = false;
    return *s->cursor++;
}

void StreamBack(ProgramStream* s) {
    // After a read that returned -1 there is nothing to give back. Callers can therefore undo a
    // read without checking for the end; otherwise the last real byte would be read twice.
    if (!s || s->closed || s->atEnd || s->cursor <= s->start) return;
    --s->cursor;
}

void StreamSeek(ProgramStream* s, size_t offset) {
    if (!s || s->closed) return;
    // An offset past the end is clamped to the end.
    s->cursor = offset > size_t(s->end - s->start) ? s->end : s->start + offset;
    s->atEnd = false;
}

// Copies what is left when fewer than n bytes remain, so the caller has to compare the returned
// count.
size_t StreamRead(ProgramStream* s, uint8_t* out, size_t n) {
    if (!s || s->closed) return 0;
    const size_t have = size_t(s->end - s->cursor);
    const size_t take = n < have ? n : have;
    if (take) memcpy(out, s->cursor, take);
    s->cursor += take;
    return take;
}

void StreamClose(ProgramStream* s) {
    if (s) s->closed = true;
}

namespace {

bool White(int32_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool Special(int32_t c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}';
}
// The end of input, -1, also ends a token.
bool Delimiter(int32_t c) { return c < 0 || White(c) || Special(c); }
bool Digit(int32_t c) { return c >= '0' && c <= '9'; }
int32_t HexValue(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
// Letters count in either case, up to 35 for Z, which covers the bases to 36 that Classify admits.
int32_t RadixValue(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// Bytes of the token go at the free position, never past the area.
struct Writer {
    TokenState* t;
    size_t at;
    void Put(int32_t c) {
        // One byte is held back for the terminator Finish writes. Bytes that don't fit are dropped
        // and the token is marked.
        if (at + 1 < t->size) t->area[at++] = uint8_t(c);
        else t->token.overflow = true;
    }
    // The length leaves out the terminating zero. t->free doesn't move, so the next token
    // overwrites this one unless the caller advances it.
    void Finish() {
        t->token.length = int32_t(at - t->free);
        if (at < t->size) t->area[at] = 0;
    }
};

// A white-space delimiter is consumed (CR LF both), any other pushed back.
void EndDelimiter(ProgramStream* s, int32_t c) {
    if (c < 0) return;
    if (White(c)) {
        if (c == '\r') {
            const int32_t n = StreamNext(s);
            // A carriage return on its own ends the token too; the byte read after it belongs to
            // what follows.
            if (n != '\n') StreamBack(s);
        }
        return;
    }
    StreamBack(s);
}

// Decimal digits with the integer limit: added while they fit, counted after.
struct Decimal {
    int32_t value = 0;   // magnitude
    // Digits left out of value. In an integer part each one stands for a factor of ten.
    int32_t counted = 0, taken = 0;
    bool negative = false;
    // Returns true when the digit was added to the value.
    bool Add(int32_t d) {
        if (value <= 214748363) {
            value = value * 10 + d;
            ++taken;
            return true;
        }
        // Admits 2147483647, and 2147483648 after a minus. The test of counted keeps a digit from
        // being added after one was left out: in 21474836493 the 9 is counted, so the 3 must be as
        // well.
        if (value == 214748364 && counted == 0 && d <= (negative ? 8 : 7)) {
            // The magnitude 2147483648 doesn't fit an int32_t, so INT32_MIN stands for it.
            // Magnitude and Classify both know this.
            value = int32_t(int64_t(value) * 10 + d > INT32_MAX ? INT32_MIN : value * 10 + d);
            ++taken;
            return true;
        }
        ++counted;
        return false;
    }
};

double Magnitude(const Decimal& d) {
    return d.value == INT32_MIN ? 2147483648.0 : double(d.value);
}

// Classifies the regular run as a number when the scanner's states accept it.
void Classify(Token& tok) {
    const uint8_t* p = tok.text;
    const int32_t n = tok.overflow ? -1 : tok.length;
    // The kind is set to name first, so each early return below leaves a plain name.
    tok.kind = kTokName;
    if (n <= 0) return;
    int32_t i = 0;
    bool negative = false;
    if (p[0] == '+' || p[0] == '-') negative = p[0] == '-', ++i;
    Decimal m;
    m.negative = negative;
    int32_t intDigits = 0;
    while (i < n && Digit(p[i])) m.Add(p[i] - '0'), ++i, ++intDigits;
    if (i == n) {
        if (intDigits == 0) return;   // a lone sign
        if (m.counted == 0) {
            tok.kind = kTokInteger;
            // INT32_MIN is already the negative value, and negating it would overflow.
            tok.integer = m.value == INT32_MIN ? INT32_MIN : (negative ? -m.value : m.value);
            return;
        }
        tok.kind = kTokReal;
        // An integer beyond the limit becomes a real: 2147483649 is held as 214748364 with one
        // digit counted, giving 2147483640 before rounding to float.
        tok.real = float((negative ? -1.0 : 1.0) * Magnitude(m) * PowerOfTen(m.counted));
        return;
    }
    if (p[i] == '#') {
        // A base must be 2 to 36 and carry no minus; anything else stays a name.
        if (intDigits == 0 || negative || m.counted > 0 || m.value < 2 || m.value > 36) return;
        const uint32_t base = uint32_t(m.value);
        ++i;
        if (i == n) return;
        uint32_t v = 0;
        bool any = false;
        for (; i < n; ++i) {
            const int32_t d = RadixValue(p[i]);
            if (d < 0 || uint32_t(d) >= base) return;
            if (!any && d == 0) continue;
            any = true;
            const uint64_t next = uint64_t(v) * base + uint32_t(d);
            if (next > UINT32_MAX) return;
            v = uint32_t(next);
        }
        tok.kind = kTokInteger;
        // The full 32 bits are accepted, so 16#FF is 255 and 16#FFFFFFFF comes out as -1.
        tok.integer = int32_t(v);
        return;
    }
    // The power of ten that value has to be multiplied by. A fraction digit that is taken lowers
    // it by one: 12.5 is 125 with scale -1.
    int32_t scale = m.counted;
    bool sawDot = false;
    int32_t fracDigits = 0;
    if (p[i] == '.') {
        sawDot = true;
        ++i;
        while (i < n && Digit(p[i])) {
            const int32_t d = p[i] - '0';
            ++fracDigits;
            ++i;
            // Zeros right after the point move the scale without using up digits: 0.05 ends as 5
            // with scale -2.
            if (m.value == 0 && d == 0 && m.counted == 0) {
                --scale;
                continue;
            }
            if (m.counted == 0) {
                // Tried on a copy, because a refused digit would raise counted. Fraction digits
                // that don't fit are dropped without changing the scale.
                Decimal probe = m;
                if (probe.Add(d)) m = probe, --scale;
            }
        }
        if (intDigits == 0 && fracDigits == 0) return;   // a lone point, or a sign and a point
    }
    if (intDigits == 0 && !sawDot) return;
    int32_t exponent = 0;
    if (i < n && (p[i] == 'E' || p[i] == 'e')) {
        ++i;
        bool eneg = false;
        if (i < n && (p[i] == '+' || p[i] == '-')) eneg = p[i] == '-', ++i;
        Decimal e;
        int32_t digits = 0;
        while (i < n && Digit(p[i])) e.Add(p[i] - '0'), ++i, ++digits;
        // An exponent without digits, or with something after them, makes the whole run a name, as
        // in 1e or 1e5x.
        if (digits == 0 || i != n) return;
        // The cap keeps the sum with scale within range. Powers this large come out of PowerOfTen
        // as infinity or zero.
        exponent = e.counted > 0 || e.value > 100000 ? 100000 : e.value;
        if (eneg) exponent = -exponent;
    } else if (i != n) {
        return;
    }
    double v = Magnitude(m);
    // With signs alike the exponents are added and one power is used. With opposite signs two
    // factors are applied: 1.5e3 is 15 times 0.1 times 1000.
    if ((scale >= 0) == (exponent >= 0) || scale == 0 || exponent == 0) v *= PowerOfTen(scale + exponent);
    else v = v * PowerOfTen(scale) * PowerOfTen(exponent);
    tok.kind = kTokReal;
    tok.real = float(negative ? -v : v);
}

// Reads up to the parenthesis that matches the one already consumed. Inner balanced pairs stay in
// the text, and the end of input gives kTokBadString.
void ReadString(TokenState* t, Writer& w) {
    ProgramStream* s = t->stream;
    int32_t depth = 0;
    for (;;) {
        int32_t c = StreamNext(s);
        if (c < 0) {
            t->token.kind = kTokBadString;
            return;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                t->token.kind = kTokString;
                return;
            }
            --depth;
        } else if (c == '\r') {
            // CR and CR LF inside a string are both stored as a single line feed.
            if (StreamNext(s) != '\n') StreamBack(s);
            c = '\n';
        } else if (c == '\\') {
            c = StreamNext(s);
            if (c < 0) {
                t->token.kind = kTokBadString;
                return;
            }
            switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            // A backslash before a line end joins the lines, so nothing is stored.
            case '\n': continue;
            case '\r':
                if (StreamNext(s) != '\n') StreamBack(s);
                continue;
            default:
                // Up to three octal digits, cut to a byte: \101 is 65 and \777 is 255. Other
                // characters, parentheses among them, stand for themselves and leave depth alone.
                if (c >= '0' && c <= '7') {
                    int32_t v = c - '0';
                    for (int32_t k = 0; k < 2; ++k) {
                        const int32_t d = StreamNext(s);
                        if (d >= '0' && d <= '7') {
                            v = v * 8 + (d - '0');
                        } else {
                            StreamBack(s);
                            break;
                        }
                    }
                    c = v & 0xFF;
                }
                break;
            }
        }
        w.Put(c);
    }
}

void ReadHex(TokenState* t, Writer& w) {
    ProgramStream* s = t->stream;
    int32_t high = -1;
    for (;;) {
        const int32_t c = StreamNext(s);
        if (c < 0) {
            t->token.kind = kTokBadString;
            return;
        }
        if (White(c)) continue;
        if (c == '>') {
            // A missing last digit counts as zero, so <ABC> gives the bytes AB and C0.
            if (high >= 0) w.Put(high << 4);
            t->token.kind = kTokHexString;
            return;
        }
        const int32_t v = HexValue(c);
        // The offending character has been consumed and is kept as the token's last byte.
        if (v < 0) {
            w.Put(c);
            t->token.kind = kTokBadString;
            return;
        }
        if (high < 0) {
            high = v;
        } else {
            w.Put(high << 4 | v);
            high = -1;
        }
    }
}

// The regular characters that follow, into the token; the delimiter is dealt with.
void ReadRegular(TokenState* t, Writer& w) {
    ProgramStream* s = t->stream;
    // A tight loop over the run, reading the stream's bytes directly.
    while (!s->closed && s->cursor < s->end && !Delimiter(*s->cursor)) w.Put(*s->cursor++);
    // The loop stopped in front of the delimiter, so this reads it, or -1 at the end.
    EndDelimiter(s, StreamNext(s));
}

} // namespace

// Powers from -64 to 63 come from a table built on the first call. Others are made by repeated
// squaring, 10^100 as 10^64 * 10^32 * 10^4, and run to infinity or zero when too large or too
// small.
double PowerOfTen(int32_t e) {
    static const double* table = [] {
        static double t[128];
        for (int32_t i = -64; i < 64; ++i) t[i + 64] = std::pow(10.0, i);
        return t;
    }();
    if (e >= -64 && e < 64) return table[e + 64];
    double base = e < 0 ? 0.1 : 10.0, r = 1.0;
    uint32_t k = uint32_t(e < 0 ? -int64_t(e) : int64_t(e));
    while (k) {
        if (k & 1) r *= base;
        base *= base;
        k >>= 1;
    }
    return r;
}

// Compares the whole text, not a prefix, and pays no heed to the token's kind.
bool TokenIs(const Token& t, const char* text) {
    const size_t n = strlen(text);
    return t.length == int32_t(n) && t.text && memcmp(t.text, text, n) == 0;
}

// Skips white space and comments, then reads one token into the area at t->free. Names and numbers
// leave through the default case, the other kinds through the Finish at the end.
void NextToken(TokenState* t) {
    Token& tok = t->token;
    tok = Token{};
    if (!t->stream || !t->area) {
        tok.kind = kTokEnd;
        return;
    }
    // The first comparison keeps the unsigned subtraction from wrapping. No input is consumed, so
    // the call can be repeated once there is room.
    if (t->free > t->size || t->size - t->free < size_t(kTokenReserve)) {
        tok.kind = kTokNoRoom;
        tok.overflow = true;
        return;
    }
    ProgramStream* s = t->stream;
    tok.text = t->area + t->free;
    Writer w{t, t->free};
    for (;;) {
        const int32_t c = StreamNext(s);
        if (c < 0) {
            tok.kind = kTokEnd;
            break;
        }
        if (White(c)) continue;
        if (c == '%') {
            int32_t d;
            do d = StreamNext(s);
            while (d >= 0 && d != '\n' && d != '\r');
            continue;
        }
        switch (c) {
        case '(': ReadString(t, w); break;
        case '<': ReadHex(t, w); break;
        case ')': tok.kind = kTokCloseParen; break;
        case '>': tok.kind = kTokCloseAngle; break;
        case '{': tok.kind = kTokOpenBrace; break;
        case '}': tok.kind = kTokCloseBrace; break;
        case '[': tok.kind = kTokOpenBracket; break;
        case ']': tok.kind = kTokCloseBracket; break;
        case '/': {
            const int32_t d = StreamNext(s);
            // A slash that is the last byte of the input is a name made of the slash itself.
            if (d < 0) {
                w.Put('/');
                tok.kind = kTokName;
                break;
            }
            if (d == '/') {
                tok.kind = kTokImmediate;
            } else {
                // The byte after a single slash may already be a delimiter, in which case
                // ReadRegular finds nothing and the literal is empty.
                StreamBack(s);
                tok.kind = kTokLiteral;
            }
            ReadRegular(t, w);
            break;
        }
        default:
            w.Put(c);
            ReadRegular(t, w);
            // Finish has to come first, since Classify reads the length it sets.
            w.Finish();
            Classify(tok);
            return;
        }
        break;
    }
    w.Finish();
}

// Decrypts the rest of the buffer in place and leaves the cursor at the first clear byte. Returns
// 0, or 2 when the input is too short.
int32_t StartEexec(ProgramStream* s, bool segmented) {
    int32_t c;
    for (;;) {
        c = StreamNext(s);
        if (c < 0) return 2;
        // In segmented input a tab is taken as the first encrypted byte instead of white space.
        if (c == '\t' && segmented) break;
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
    }
    StreamBack(s);
    uint8_t first[8];
    if (size_t(s->end - s->cursor) < 4 || s->closed) return 2;
    memcpy(first, s->cursor, 4);
    bool hex = true;
    // Four hex digits at the start mean the section is hex text; one other byte among them means
    // binary.
    for (int32_t i = 0; i < 4; ++i) hex = hex && HexValue(first[i]) >= 0;
    uint8_t head[4];
    if (hex) {
        if (size_t(s->end - s->cursor) < 8) return 2;
        memcpy(first, s->cursor, 8);
        for (int32_t i = 0; i < 4; ++i) head[i] = uint8_t(HexValue(first[2 * i]) << 4 | HexValue(first[2 * i + 1]));
        s->cursor += 8;
    } else {
        memcpy(head, first, 4);
        s->cursor += 4;
    }
    uint16_t r = 55665;
    constexpr uint16_t c1 = 52845, c2 = 22719;
    // The first four bytes yield no output, but they must still run through the key, which depends
    // on all encrypted bytes before it.
    for (uint8_t b : head) r = uint16_t((uint32_t(b) + r) * c1 + c2);
    uint8_t* out = s->cursor;
    if (!hex) {
        for (uint8_t* p = s->cursor; p < s->end; ++p) {
            // The encrypted byte is kept because the next key is made from it, not from the clear
            // byte that replaces it.
            const uint8_t b = *p;
            *p = uint8_t(b ^ (r >> 8));
            r = uint16_t((uint32_t(b) + r) * c1 + c2);
        }
        return 0;
    }
    int32_t high = -1;
    // Two digits make one byte, so out stays behind p and no unread digit is overwritten.
    for (uint8_t* p = s->cursor; p < s->end; ++p) {
        const int32_t ch = *p;
        if (White(ch)) continue;
        const int32_t v = HexValue(ch);
        // The first byte that is neither white space nor a hex digit ends the encrypted part.
        if (v < 0) break;
        if (high < 0) {
            high = v;
            continue;
        }
        const uint8_t b = uint8_t(high << 4 | v);
        high = -1;
        *out++ = uint8_t(b ^ (r >> 8));
        r = uint16_t((uint32_t(b) + r) * c1 + c2);
    }
    // What follows the clear text is left as it was: the parser stops before it.
    return 0;
}

} // namespace vx::fnt
