// The RTF text scanner. A plain lexer that interprets no word but \u and \uc: the fallback
// after a 16-bit letter must be dropped before it becomes text, so the scanner follows the
// groups only as far as \uc needs. Text runs and binary data point into the caller's text;
// the tokens reach the source before the append call returns, so the caller's buffer need
// only live that long.
#include "rtfscan.h"

#include "vx/etx_unicode.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace etx {

namespace {

// A control word read a byte at a time, so that one longer than the carry-over can be
// followed across pieces without keeping its bytes.
struct WordState {
    int32_t phase;  // 1 in the name, 2 in the parameter
    int32_t nameLength;
    char name[28];
    int32_t paramLength;
    int32_t negative;
    uint32_t magnitude;  // saturates at 2^31 - 1
};

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// True when c belongs to the word.
bool Feed(WordState& w, uint8_t c) {
    if (w.phase == 1) {
        if (IsLetter(c)) {
            if (w.nameLength < int32_t(sizeof w.name)) w.name[w.nameLength] = char(c);
            ++w.nameLength;
            return true;
        }
        w.phase = 2;
    }
    if (!IsDigit(c) && c != '-') return false;
    if (IsDigit(c)) {
        const uint64_t v = uint64_t(w.magnitude) * 10 + uint64_t(c - '0');
        w.magnitude = v > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(v);
    } else if (w.paramLength == 0) {
        w.negative = 1;
    }
    // A '-' inside the digits adds nothing to the value.
    ++w.paramLength;
    return true;
}

int32_t StubAppend(void* source, const EtxToken* tokens, int32_t count) {
    return ETX_SrcAppendTokens(source, tokens, count);
}
const EtxControlWord* StubLookup(const char* name, int32_t length) {
    return ETX_TokenLookupInfoByName(name, length);
}

}  // namespace

struct RtfScanner {
    int32_t binToCome;
    int32_t binDropped;  // the bin data belongs to a fallback
    // \quorelunicodebin: the bytes to come are 16-bit characters; a character cut by the end of
    // a piece waits in one of two pairs (a token of the other may still be unflushed).
    int32_t binUnicode;
    uint8_t pairs[2][2];
    int32_t pairIndex, pairHave;
    uint8_t carry[kCarryBytes];
    int32_t carryLength;
    void* source;
    ScannerHooks hooks;
    int32_t wordActive;
    WordState word;
    vx::etx::RtfFallback fallback;  // after \uN
    // \uN letters are read only where 16-bit text is drawn; elsewhere the fallback stays.
    int32_t letters;
    EtxToken tokens[kScannerBatch];
    uint8_t units[kScannerBatch][2];  // the letter of a \uN token, by its slot
    int16_t count;
};

namespace {

void Emit(RtfScanner* s, int32_t id, const void* text, int32_t length, int16_t number) {
    if (s->count >= kScannerBatch) rtfparse_ScannerFlush(s);
    EtxToken& t = s->tokens[s->count++];
    t.id = id;
    t.text = text;
    t.length = length;
    t.number = number;
    t.spare = 0;
}

// 16-bit characters of bin data: whole pairs point into the text, a cut one is completed by
// the next piece.
void EmitUnicode(RtfScanner* s, const uint8_t* p, int32_t take) {
    int32_t used = 0;
    if (s->pairHave && take > 0) {
        uint8_t* pair = s->pairs[s->pairIndex];
        pair[1] = p[0];
        Emit(s, ETX_TOKEN_UNICODE, pair, 1, 0);
        s->pairHave = 0;
        s->pairIndex ^= 1;
        used = 1;
    }
    const int32_t chars = (take - used) / 2;
    if (chars > 0) Emit(s, ETX_TOKEN_UNICODE, p + used, chars, 0);
    used += chars * 2;
    if (used < take) {
        s->pairs[s->pairIndex][0] = p[used];
        s->pairHave = 1;
    }
}

bool IsWord(const WordState& w, const char* name) {
    const size_t n = std::strlen(name);
    return size_t(w.nameLength) == n && std::memcmp(w.name, name, n) == 0 && w.paramLength > 0;
}

bool DropFallback(RtfScanner* s) { return s->fallback.Drop(); }

void FinishWord(RtfScanner* s, const WordState& w) {
    if (DropFallback(s)) {
        // A \bin in the fallback takes its data with it.
        if ((IsWord(w, "bin") || IsWord(w, "quorelunicodebin")) && w.magnitude > 0) {
            s->binToCome = int32_t(w.magnitude);
            s->binUnicode = 0;
            s->binDropped = 1;
        }
        return;
    }
    uint16_t unit = 0;
    if (s->letters && IsWord(w, "u") && vx::etx::RtfUnicodeUnit(w.negative != 0, w.magnitude, &unit)) {
        // The same token as a \quorelunicodebin letter.
        if (s->count >= kScannerBatch) rtfparse_ScannerFlush(s);
        uint8_t* bytes = s->units[s->count];
        bytes[0] = uint8_t(unit & 0xFF);
        bytes[1] = uint8_t(unit >> 8);
        Emit(s, ETX_TOKEN_UNICODE, bytes, 1, 0);
        s->fallback.Letter();
        return;
    }
    // \uc stays the unknown word it was, for the reader; only the scanner uses its count.
    if (IsWord(w, "uc")) s->fallback.SetCount(w.negative ? 0 : int32_t(w.magnitude));
    if (w.nameLength == 3 && std::memcmp(w.name, "bin", 3) == 0 && w.paramLength > 0) {
        s->binToCome = int32_t(w.magnitude);
        s->binUnicode = 0;
        return;
    }
    if (w.nameLength == 16 && std::memcmp(w.name, "quorelunicodebin", 16) == 0 && w.paramLength > 0) {
        s->binToCome = int32_t(w.magnitude);
        s->binUnicode = 1;
        s->pairHave = 0;
        return;
    }
    int32_t id = ETX_TOKEN_UNKNOWN;
    if (w.nameLength > 0 && w.nameLength <= kLongestWord && w.nameLength < int32_t(sizeof w.name)) {
        const EtxControlWord* r = s->hooks.lookup ? s->hooks.lookup(w.name, w.nameLength) : nullptr;
        if (r) id = r->tokenId;
    }
    int16_t number = -1;
    if (w.paramLength > 0) {
        const int64_t v = w.negative ? -int64_t(w.magnitude) : int64_t(w.magnitude);
        number = int16_t(uint16_t(uint64_t(v) & 0xFFFF));
    }
    Emit(s, id, nullptr, 0, number);
}

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// One token (or none) at p; the bytes consumed, 0 for an unfinished control sequence that
// fits the carry-over. A longer unfinished word is taken over by the scanner's word state
// and all n bytes count as consumed.
int32_t Step(RtfScanner* s, const uint8_t* p, int32_t n) {
    switch (p[0]) {
    case 9:
        if (!DropFallback(s)) Emit(s, ETX_TOKEN_TAB, nullptr, 0, -1);
        return 1;
    case 10:
    case 13:
        return 1;
    case 0:
        if (!DropFallback(s)) Emit(s, ETX_TOKEN_UNKNOWN, nullptr, 0, -1);
        return 1;
    case '{':
        s->fallback.GroupStart();
        Emit(s, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
        return 1;
    case '}':
        s->fallback.GroupEnd();
        Emit(s, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
        return 1;
    case '\\': {
        if (n < 2) return 0;
        const uint8_t c = p[1];
        static const char kSymbols[] = "|_~-:*";
        if (c != 0 && std::strchr(kSymbols, c)) {
            if (DropFallback(s)) return 2;
            Emit(s, ETX_TOKEN_SYMBOL_BAR + int32_t(std::strchr(kSymbols, c) - kSymbols), nullptr, 0, 0);
            return 2;
        }
        if (c == 0) return 2;
        if (c == '{' || c == '}' || c == '\\') {
            if (DropFallback(s)) return 2;
            Emit(s, ETX_TOKEN_CHAR, nullptr, 0, int16_t(c));
            return 2;
        }
        if (c == '\'') {
            if (n < 4) return 0;
            if (DropFallback(s)) return 4;
            Emit(s, ETX_TOKEN_CHAR, nullptr, 0, int16_t((HexDigit(p[2]) * 16 + HexDigit(p[3])) & 0xFF));
            return 4;
        }
        WordState w{};
        w.phase = 1;
        int32_t i = 1;
        while (i < n && Feed(w, p[i])) ++i;
        if (i == n) {
            if (n < kCarryBytes) return 0;
            s->word = w;
            s->wordActive = 1;
            return n;
        }
        FinishWord(s, w);
        return i + (p[i] == ' ' ? 1 : 0);
    }
    default: {
        int32_t i = 1;
        while (i < n) {
            const uint8_t c = p[i];
            if (c == 0 || c == 9 || c == 10 || c == 13 || c == '{' || c == '}' || c == '\\') break;
            ++i;
        }
        if (const int32_t dropped = s->fallback.DropRun(i)) return dropped;
        Emit(s, ETX_TOKEN_TEXT, p, i, 0);
        return i;
    }
    }
}

}  // namespace

ScannerHooks DefaultScannerHooks() { return ScannerHooks{StubAppend, StubLookup}; }

RtfScanner* rtfparse_ScannerCreate(void* source) { return rtfparse_ScannerCreate(source, DefaultScannerHooks()); }

RtfScanner* rtfparse_ScannerCreate(void* source, const ScannerHooks& hooks) {
    auto* s = static_cast<RtfScanner*>(RMM_Calloc(1, sizeof(RtfScanner)));
    if (!s) return nullptr;
    s->source = source;
    s->hooks = hooks;
    s->letters = ETX_FontQueryUniscribeEnabled() == 1 ? 1 : 0;
    return s;
}

void rtfparse_ScannerFlush(RtfScanner* s) {
    if (!s || s->count == 0) return;
    const int32_t count = s->count;
    s->count = 0;
    if (s->hooks.append) s->hooks.append(s->source, s->tokens, count);
}

void rtfparse_ScannerDestroy(RtfScanner* s) {
    if (s) RMM_Free(s);
}

int32_t rtfparse_ScannerAppend(RtfScanner* s, const char* text, int32_t length) {
    if (!s || length < 0 || (!text && length > 0)) return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    int32_t left = length;
    // Complete the carried sequence a byte at a time; bytes it did not need are scanned
    // again from the new text.
    for (int32_t k = 0; s->carryLength > 0 && k < left;) {
        s->carry[s->carryLength++] = p[k++];
        const int32_t n = s->carryLength;
        const int32_t c = Step(s, s->carry, n);
        if (c > 0) {
            const int32_t advance = k + c - n;
            p += advance;
            left -= advance;
            s->carryLength = 0;
        }
    }
    if (s->carryLength > 0) left = 0;  // the whole piece went into the carry-over
    while (left > 0) {
        if (s->wordActive) {
            int32_t i = 0;
            while (i < left && Feed(s->word, p[i])) ++i;
            if (i == left) break;
            s->wordActive = 0;
            FinishWord(s, s->word);
            if (p[i] == ' ') ++i;
            p += i;
            left -= i;
            continue;
        }
        if (s->binToCome > 0) {
            const int32_t take = s->binToCome < left ? s->binToCome : left;
            if (s->binUnicode) {
                EmitUnicode(s, p, take);
            } else if (!s->binDropped) {
                Emit(s, ETX_TOKEN_BIN, p, take, 0);
            }
            s->binToCome -= take;
            // An odd final byte is no character.
            if (s->binToCome == 0) s->binUnicode = 0, s->pairHave = 0, s->binDropped = 0;
            p += take;
            left -= take;
            continue;
        }
        const int32_t c = Step(s, p, left);
        if (c == 0) {
            std::memcpy(s->carry, p, size_t(left));
            s->carryLength = left;
            break;
        }
        p += c;
        left -= c;
    }
    rtfparse_ScannerFlush(s);
    return 0;
}

}  // namespace etx
