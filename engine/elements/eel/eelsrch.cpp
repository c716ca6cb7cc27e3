// Text search in elements: occurrences of a string in text and formatted-text elements
// (prefix-table scan whose state runs on across lines and elements), their areas, their
// replacement, and the characters selected or extracted by a rectangle.
#include "eelint.h"

#include "vx/doc.h"
#include "vx/eel_search.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include "vx/alloc_guard.h"
#include "os/cpu.h"

namespace {

constexpr uint32_t kWalkFilter = 0x793C;
constexpr uint32_t kFirstRuns = 16;
// Run indexes and counts are 16-bit: characters past this are not searched or selected.
constexpr int32_t kMaxIndex = 32767;

// Whether a break search may load whole aligned 16-byte blocks around the string: such a load
// never crosses a page, but the address sanitizer counts the bytes past the terminator.
#if defined(__SANITIZE_ADDRESS__)
#define EEL_SRCH_BLOCK_LOADS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EEL_SRCH_BLOCK_LOADS 0
#endif
#endif
#if !defined(EEL_SRCH_BLOCK_LOADS) && defined(__SSE2__)
#define EEL_SRCH_BLOCK_LOADS 1
#elif !defined(EEL_SRCH_BLOCK_LOADS)
#define EEL_SRCH_BLOCK_LOADS 0
#endif

int32_t CappedLength(const char* t) {
    return t ? int32_t(strnlen(t, size_t(kMaxIndex))) : 0;
}

struct FoldTable {
    uint8_t t[256];
    constexpr FoldTable() : t{} {
        for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
        for (int i = 'a'; i <= 'z'; ++i) t[i] = uint8_t(i - 0x20);
        for (int i = 0xE0; i <= 0xF6; ++i) t[i] = uint8_t(i - 0x20);
        for (int i = 0xF8; i <= 0xFE; ++i) t[i] = uint8_t(i - 0x20);
        t[0xFF] = 0xDF;
    }
};
constexpr FoldTable kFold;

struct DelimTable {
    bool t[256];
    constexpr DelimTable() : t{} {
        for (unsigned char c : {',', ':', ' ', ';', '.', '(', ')', '\'', '"', '\t', '\n', '\r'}) t[c] = true;
        for (int c = 0x91; c <= 0x94; ++c) t[c] = true;
    }
};
constexpr DelimTable kDelim;

bool SearchableSet(uint32_t set, uint32_t code) {
    switch (set) {
    case 1: case 30: case 31: case 32: case 33: case 36: case 37: case 38: case 39: case 40: case 77: return true;
    default: return set == code;
    }
}

// Replacements bump this, so a scan that reported into a callback knows its text may be gone.
struct SearchState {
    uint32_t edits = 0;
} g_srch;

EEL_MATCH* NewMatch(uint32_t capacity) {
    size_t size = offsetof(EEL_MATCH, runs) + size_t(capacity) * sizeof(EEL_MATCHRUN);
    auto* m = static_cast<EEL_MATCH*>(RMM_CallocName(1, size, VX_HERE));
    if (m) m->capacity = capacity;
    return m;
}

// Room for one more run; false when the block cannot grow.
bool Reserve(EEL_MATCH*& m, uint32_t runs) {
    if (runs <= m->capacity) return true;
    uint32_t cap = std::max(runs, m->capacity * 2);
    if (cap > uint32_t(INT16_MAX)) return false;
    size_t size = offsetof(EEL_MATCH, runs) + size_t(cap) * sizeof(EEL_MATCHRUN);
    auto* grown = static_cast<EEL_MATCH*>(RMM_ReAllocName(m, 1, size, VX_HERE));
    if (!grown) return false;
    m = grown;
    m->capacity = cap;
    return true;
}

// Where a run's characters lie, for the word test of its first character.
struct RunBase {
    const uint8_t* text;
    int32_t lineStart;
};

struct Search {
    uint32_t options = 0;
    const MPL_Map* map = nullptr;
    EEL_SEARCHPROC cb = nullptr;
    VXLPARAM user = 0;
    uint32_t code = 0;
    bool fold = false, whole = false;
    std::vector<uint8_t> pat;
    std::vector<uint16_t> prefix;
    int32_t m = 0;
    int32_t k = 0;   // characters of the pattern matched so far
    EEL_MATCH* match = nullptr;
    std::vector<RunBase> bases;
    int32_t shift[256] = {};
    std::vector<int32_t> tailLengths[256];   // per byte: the proper prefixes ending in it, longest first
    // The same, the first four of each byte, 0 where there are fewer (text[end] is a line end
    // or the terminator, which no pattern begins with); `moreTails` marks the bytes with more.
    int32_t firstTails[256][4] = {};
    bool moreTails[256] = {};
    // Per byte, bit 16 - n for each such prefix length n up to 16; `shortTails` when those are
    // all; `firstBytes` the bytes that begin the pattern (more than one when case is ignored).
    uint32_t tailMask[256] = {};
    bool shortTails = false;
    // Neighbours in the pattern (folded when case is ignored): bit pairClass[b] of
    // pairs[pairClass[a]] is set when b follows a somewhere in it. Class 0 is a byte the
    // pattern lacks; `pairsKnown` is false when the pattern has too many bytes for the rows.
    uint8_t pairClass[256] = {};
    uint64_t pairs[64] = {};
    bool pairsKnown = false;
    bool wide = false;   // whether the processor has 32-byte compares
    uint8_t firstBytes[3] = {};
    int firstCount = 0;
    OBJ_Object* layer = nullptr;
    // A text element whose character set is looked at only when the scan would report or carry
    // from it (mostly it would not, and the set lies on a line of the record of its own); a
    // scan whose element turns out not to be searched is refused and leaves no trace.
    const EEL_OBJECT* unchecked = nullptr;
    bool refused = false;
};

void ClearMatch(Search& s) {
    s.match->count = 0;
    s.bases.clear();
    s.k = 0;
}

// The matched characters lose their first n.
void DropFront(Search& s, int32_t n) {
    EEL_MATCH& m = *s.match;
    int32_t r = 0;
    while (n > 0 && r < m.count) {
        EEL_MATCHRUN& run = m.runs[r];
        int32_t take = std::min<int32_t>(n, run.count);
        run.first = int16_t(run.first + take);
        run.count = int16_t(run.count - take);
        n -= take;
        if (run.count == 0) ++r;
    }
    if (r > 0) {
        memmove(m.runs, m.runs + r, size_t(m.count - r) * sizeof(EEL_MATCHRUN));
        s.bases.erase(s.bases.begin(), s.bases.begin() + r);
        m.count = int16_t(m.count - r);
    }
}

bool Append(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t lineStart, int32_t i) {
    EEL_MATCH*& m = s.match;
    if (m->count > 0) {
        EEL_MATCHRUN& last = m->runs[m->count - 1];
        if (last.element == e && last.first + last.count == i) {
            last.count = int16_t(last.count + 1);
            return true;
        }
    }
    if (!Reserve(m, uint32_t(m->count) + 1)) return false;
    EEL_MATCHRUN& run = m->runs[m->count];
    run = EEL_MATCHRUN{};
    run.element = e;
    run.first = int16_t(i);
    run.count = 1;
    m->count = int16_t(m->count + 1);
    s.bases.push_back(RunBase{text, lineStart});
    return true;
}

// Hands a complete occurrence to the caller; false when the scan of this text must stop.
bool Admit(Search& s) {
    if (!s.unchecked) return true;
    bool searched = SearchableSet(s.unchecked->u.text.parms.charset, s.code);
    s.unchecked = nullptr;
    s.refused = !searched;
    return searched;
}

bool Report(Search& s) {
    if (!Admit(s)) {
        ClearMatch(s);
        return false;
    }
    EEL_CalcMatchArea(s.match, s.map);
    uint32_t edits = g_srch.edits;
    if (s.cb) s.cb(s.user, s.match);
    ClearMatch(s);
    return edits == g_srch.edits;
}

// A match of the pattern at pos of one text line (starting at base) as the match's only run,
// reported; false when the search is to stop.
bool ReportOne(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t base, int32_t pos) {
    EEL_MATCHRUN& r = s.match->runs[0];
    r = EEL_MATCHRUN{};
    r.element = e;
    r.first = int16_t(pos);
    r.count = int16_t(s.m);
    s.match->count = 1;
    s.bases.assign(1, RunBase{text, base});
    return Report(s);
}

// The first window from pos that holds the pattern (Horspool's skip over the window's last
// character), or one that no longer fits before end.
template <bool Fold> int32_t Window(const Search& s, const uint8_t* text, int32_t pos, int32_t end) {
    const uint8_t* pat = s.pat.data();
    const int32_t* shift = s.shift;
    const int32_t m = s.m;
    const uint8_t lastPat = pat[m - 1];
    auto f = [](uint8_t c) { return Fold ? kFold.t[c] : c; };
    while (pos + m <= end) {
        const uint8_t* w = text + pos;
        uint8_t last = w[m - 1];
        if (f(last) == lastPat) {
            int32_t j = 0;
            while (j < m - 1 && f(w[j]) == pat[j]) ++j;
            if (j == m - 1) return pos;
        }
        pos += shift[last];
    }
    return pos;
}

// Exact case: sixteen windows at a time are tested on their first and last characters, and
// only those that pass on the rest; the line's last windows go through Horspool's loop.
int32_t WindowExact(const Search& s, const uint8_t* text, int32_t pos, int32_t end) {
#if defined(__SSE2__)
    const int32_t m = s.m;
    if (m >= 2) {
        const uint8_t* pat = s.pat.data();
        const __m128i first = _mm_set1_epi8(char(pat[0])), last = _mm_set1_epi8(char(pat[m - 1]));
        auto candidates = [&](int32_t at) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + m - 1));
            return unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        };
        auto verify = [&](int32_t at, unsigned bits) {
            for (; bits; bits &= bits - 1) {
                int32_t k = at + int32_t(__builtin_ctz(bits));
                if (memcmp(text + k + 1, pat + 1, size_t(m - 2)) == 0) return k;
            }
            return -1;
        };
        if (pos + m + 15 <= end) {
            for (; pos + m + 15 <= end; pos += 16)
                if (int32_t k = verify(pos, candidates(pos)); k >= 0) return k;
            // The last windows: sixteen ending at `end`, those already tested shifted out.
            if (pos + m <= end) {
                int32_t at = end - m - 15;
                if (int32_t k = verify(pos, candidates(at) >> (pos - at)); k >= 0) return k;
                pos = end - m + 1;
            }
            // Every window from here on runs past `end`: where a line's carried end may begin.
            return pos;
        }
    }
#endif
    return Window<false>(s, text, pos, end);
}

void CarryTail(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t start, int32_t from, int32_t end);

// The rest of a line from i, nothing of the pattern matched yet: candidates wholly inside the
// line by Horspool's skip over the last character of each window. Only a candidate that runs
// past the line's end needs the state that is carried to the next line.
template <bool Fold>
inline bool FreshLine(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t start, int32_t i, int32_t end) {
    const int32_t m = s.m;
    int32_t pos = i;
    for (;;) {
        pos = Fold ? Window<true>(s, text, pos, end) : WindowExact(s, text, pos, end);
        if (pos + m > end) break;
        if (s.whole && !((pos == start || kDelim.t[text[pos - 1]]) && (pos + m >= end || kDelim.t[text[pos + m]]))) {
            ++pos;
            continue;
        }
        if (!ReportOne(s, e, text, start, pos)) return false;
        pos += m;
    }
    if (end > start && !s.tailLengths[text[end - 1]].empty()) CarryTail(s, e, text, start, pos, end);
    return true;
}

// One line of an element's text: indexes [start, end) of `text`.
bool ScanLine(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t start, int32_t end) {
    const uint8_t* pat = s.pat.data();
    const uint16_t* pi = s.prefix.data();
    const int32_t m = s.m;
    for (int32_t i = start; i < end; ++i) {
        if (s.k == 0) return s.fold ? FreshLine<true>(s, e, text, start, i, end) : FreshLine<false>(s, e, text, start, i, end);
        uint8_t c = s.fold ? kFold.t[text[i]] : text[i];
        while (s.k > 0 && c != pat[s.k]) {
            int32_t keep = pi[s.k - 1];
            DropFront(s, s.k - keep);
            s.k = keep;
        }
        if (c != pat[s.k]) continue;
        if (!Append(s, e, text, start, i)) {
            // No room for the runs of this occurrence: it is given up, the scan goes on.
            ClearMatch(s);
            continue;
        }
        if (++s.k < m) continue;
        bool word = true;
        if (s.whole) {
            const EEL_MATCHRUN& r0 = s.match->runs[0];
            const RunBase& b = s.bases[0];
            bool before = r0.first == b.lineStart || kDelim.t[b.text[r0.first - 1]];
            bool after = i + 1 >= end || kDelim.t[text[i + 1]];
            word = before && after;
        }
        if (word) {
            if (!Report(s)) return false;
        } else {
            int32_t keep = pi[m - 1];
            DropFront(s, m - keep);
            s.k = keep;
        }
    }
    return true;
}

// The next carriage return or line feed from i, or end.
int32_t LineEnd(const uint8_t* t, int32_t i, int32_t end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto ends = [&](const uint8_t* p) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    };
    for (; i + 32 <= end; i += 32) {
        unsigned bits = ends(t + i) | (ends(t + i + 16) << 16);
        if (bits) return i + __builtin_ctz(bits);
    }
    if (i + 16 <= end) {
        if (unsigned bits = ends(t + i)) return i + __builtin_ctz(bits);
        i += 16;
    }
    // The last bytes: one load ending at `end` that overlaps what was already looked at.
    if (i < end && end >= 16) {
        unsigned bits = ends(t + end - 16) >> (16 - (end - i));
        return bits ? i + __builtin_ctz(bits) : end;
    }
#endif
    while (i < end && t[i] != '\r' && t[i] != '\n') ++i;
    return i;
}

// The line's longest end that begins the pattern, from `from` on, becomes the state that runs
// on to the next line; most lines end in a character that no such end has.
void CarryTail(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t start, int32_t from, int32_t end) {
    if (end <= start) return;
    const uint8_t* pat = s.pat.data();
    // Only the prefixes that end in the line's last character can be the line's end.
    for (int32_t n : s.tailLengths[text[end - 1]]) {
        int32_t p = end - n;
        if (p < from || p < start) continue;
        int32_t j = 0;
        if (s.fold)
            while (j < n - 1 && kFold.t[text[p + j]] == pat[j]) ++j;
        else
            while (j < n - 1 && text[p + j] == pat[j]) ++j;
        if (j < n - 1) continue;
        if (!Admit(s)) return;
        EEL_MATCHRUN& r = s.match->runs[0];
        r = EEL_MATCHRUN{};
        r.element = e;
        r.first = int16_t(p);
        r.count = int16_t(n);
        s.match->count = 1;
        s.bases.assign(1, RunBase{text, start});
        s.k = n;
        return;
    }
}

#if EEL_SRCH_BLOCK_LOADS
// The carriage returns, line feeds and terminator of a string, found in the pass that would
// otherwise measure it: aligned 32-byte blocks (never crossing a page), the block's bits kept
// for the lines that end in it.
class Breaks {
public:
    explicit Breaks(const uint8_t* t)
        : t_(t), block_(reinterpret_cast<const uint8_t*>(uintptr_t(t) & ~uintptr_t(31))), bits_(Load(block_)) {}

    // The first break at or after i (i not before the last answer), or kMaxIndex + 1.
    int32_t Next(int32_t i) {
        for (;;) {
            int64_t skip = (t_ + i) - block_;
            uint32_t bits = skip <= 0 ? bits_ : skip >= 32 ? 0u : bits_ & (~0u << skip);
            if (bits) return int32_t(block_ - t_) + int32_t(__builtin_ctz(bits));
            block_ += 32;
            if (block_ - t_ > kMaxIndex) return kMaxIndex + 1;
            bits_ = Load(block_);
        }
    }

private:
    static uint32_t Load(const uint8_t* p) {
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
        auto half = [&](const uint8_t* q) {
            __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(q));
            __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul));
            return uint32_t(_mm_movemask_epi8(hit));
        };
        return half(p) | (half(p + 16) << 16);
    }

    const uint8_t* t_;
    const uint8_t* block_;
    uint32_t bits_;
};
#endif

// Whether the line [start, end) may end in a beginning of the pattern: a character that can
// begin it stands where a prefix ending in the line's last character would begin.
template <bool Fold> bool MayCarry(const Search& s, const uint8_t* text, int32_t start, int32_t end) {
    const uint8_t first = s.pat[0], last = text[end - 1];
#if defined(__SSE2__)
    if (s.shortTails && end >= 16) {
        // The line's last 16 bytes at once: bit j stands for the prefix of length 16 - j.
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + end - 16));
        __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(s.firstBytes[0])));
        for (int k = 1; k < s.firstCount; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(s.firstBytes[k]))));
        uint32_t inLine = start > end - 16 ? ~0u << (start - (end - 16)) : ~0u;
        return (uint32_t(_mm_movemask_epi8(hit)) & s.tailMask[last] & inLine) != 0;
    }
#endif
    // Branch-free: a length reaching before the line reads the line's first byte instead.
    auto begins = [&](int32_t n) {
        int32_t p = std::max(end - n, start);
        return (end - n >= start) & ((Fold ? kFold.t[text[p]] : text[p]) == first);
    };
    const int32_t* n = s.firstTails[last];
    if (begins(n[0]) | begins(n[1]) | begins(n[2]) | begins(n[3])) return true;
    if (!s.moreTails[last]) return false;
    for (int32_t k : s.tailLengths[last])
        if (begins(k)) return true;
    return false;
}

// Whether character c, after k characters of the pattern, leaves none matched: it continues
// neither them nor any shorter beginning of the pattern that they end in.
bool Ends(const Search& s, int32_t k, uint8_t c) {
    const uint8_t* pat = s.pat.data();
    int32_t j = k;
    while (j > 0 && pat[j] != c) j = s.prefix[size_t(j - 1)];
    return pat[j] != c;
}

// Whether every beginning of the pattern that a line ending in byte `last` may carry ends at
// character c (folded when case is ignored).
bool CarryDies(const Search& s, uint8_t last, uint8_t c) {
    for (int32_t n : s.tailLengths[last])
        if (!Ends(s, n, c)) return false;
    return true;
}

// The occurrences in [from, end), a run of whole lines none of which carries state to the
// next; a window over a line end never matches, the pattern holding none, so the lines are
// searched as one. `len` caps the text.
template <bool Fold> bool Span(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t from, int32_t end, int32_t len) {
    const int32_t m = s.m;
    for (int32_t pos = from;;) {
        pos = Fold ? Window<true>(s, text, pos, end) : WindowExact(s, text, pos, end);
        if (pos + m > end) return true;
        // Line ends are delimiters, so a word's bounds need no line of their own.
        if (s.whole && !((pos == 0 || kDelim.t[text[pos - 1]]) &&
                         (pos + m >= len || text[pos + m] == 0 || kDelim.t[text[pos + m]]))) {
            ++pos;
            continue;
        }
        if (!ReportOne(s, e, text, from, pos)) return false;
        pos += m;
    }
}

// Whether an occurrence may run from a line ending in byte a into one beginning with b: the
// last byte matched before the line end and the first after it stand side by side in the
// pattern (a shorter beginning that the carried one falls back to ends in a as well).
inline bool MayJoin(const Search& s, uint8_t a, uint8_t b) {
    return (s.pairs[s.pairClass[a]] >> s.pairClass[b]) & 1;
}

// The whole string as one run, when nothing of the pattern is carried in and no occurrence
// can run over one of its line ends or on into the next element: a window over a line end
// never matches, so the lines need no scan of their own. False, with nothing reported, when
// the lines must go one by one.
template <bool Fold> bool WholeText(Search& s, EEL_OBJECT* e, const uint8_t* text) {
    const int32_t len = CappedLength(reinterpret_cast<const char*>(text));
    auto isEnd = [](uint8_t c) { return c == '\r' || c == '\n'; };
    int32_t lineStart = 0;   // after the last line end seen
    int32_t lastStart = 0, lastEnd = 0;   // the last line that has characters
    auto atEnd = [&](int32_t k) {   // the line end at k; false when an occurrence may cross it
        if (k > lineStart) {
            lastStart = lineStart, lastEnd = k;
            int32_t n = k + 1;
            while (n < len && isEnd(text[n])) ++n;
            if (n < len && MayJoin(s, Fold ? kFold.t[text[k - 1]] : text[k - 1], Fold ? kFold.t[text[n]] : text[n]))
                return false;
        }
        lineStart = k + 1;
        return true;
    };
    int32_t at = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto ends = [&](const uint8_t* p) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    };
    for (; at + 16 <= len; at += 16)
        for (unsigned bits = ends(text + at); bits; bits &= bits - 1)
            if (!atEnd(at + int32_t(__builtin_ctz(bits)))) return false;
    if (at < len && len >= 16) {
        // The last bytes: one load ending at the terminator, those already seen shifted out.
        for (unsigned bits = ends(text + len - 16) >> (16 - (len - at)); bits; bits &= bits - 1)
            if (!atEnd(at + int32_t(__builtin_ctz(bits)))) return false;
        at = len;
    }
#endif
    for (; at < len; ++at)
        if (isEnd(text[at]) && !atEnd(at)) return false;
    if (len > lineStart) lastStart = lineStart, lastEnd = len;
    // The last line's end may begin the pattern, which then runs on into the next element.
    if (lastEnd > lastStart && MayCarry<Fold>(s, text, lastStart, lastEnd)) return false;
    Span<Fold>(s, e, text, 0, len, len);
    return true;
}

#if defined(__SSE2__)
// The carriage returns and line feeds of 16 bytes at p, a bit each.
inline uint32_t BreakBits16(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
}

// The same for the n bytes (1 to 64) from at, none read past at + n (at + n >= 16).
inline uint64_t BreakBits(const uint8_t* t, int32_t at, int32_t n) {
    uint64_t bits = 0;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) bits |= uint64_t(BreakBits16(t + at + i)) << i;
    if (i < n) bits |= uint64_t(BreakBits16(t + at + n - 16) >> (16 - (n - i))) << i;
    return bits;
}

// What the fast pass over a string leaves to do.
enum class Pass { Full, Nothing, Carry };

// Exact case, patterns of 2 to 17 characters, nothing carried in: the fast pass's answer
// from where windows end. An occurrence, over line ends or not, ends in the pattern's last
// character after the one before it or after a line end, so the test of many window ends at
// once finds every window that may hold one and the line ends need no pass of their own,
// which cost more than all the rest: a branch per run of them mispredicts on every other one.

// Whether the pattern ends at q, its characters apart only by line ends, all from `from` on.
bool EndsAt(const Search& s, const uint8_t* text, int32_t from, int32_t q) {
    const uint8_t* pat = s.pat.data();
    int32_t p = q - 1;
    for (int32_t j = s.m - 2; j >= 0; --j, --p) {
        while (p >= from && (text[p] == '\r' || text[p] == '\n')) --p;
        if (p < from || text[p] != pat[j]) return false;
    }
    return true;
}

bool AnyEndsAt(const Search& s, const uint8_t* text, int32_t from, int32_t q, uint32_t bits) {
    for (; bits; bits &= bits - 1)
        if (EndsAt(s, text, from, q + int32_t(__builtin_ctz(bits)))) return true;
    return false;
}

// Whether an occurrence ends anywhere from the first window's end to `len`, sixteen ends at a
// time (the last sixteen end at `len`, those tested shifted out); `len - from >= m + 15`.
bool EndsIn16(const Search& s, const uint8_t* text, int32_t from, int32_t len) {
    const int32_t m = s.m;
    const __m128i last = _mm_set1_epi8(char(s.pat[size_t(m - 1)])), before = _mm_set1_epi8(char(s.pat[size_t(m - 2)]));
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto candidates = [&](int32_t q) {   // windows ending at q to q + 15
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + q - 1));
        const __m128i c = _mm_or_si128(_mm_cmpeq_epi8(v, before), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + q));
        return uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(w, last), c)));
    };
    int32_t q = from + m - 1;
    for (; q + 16 <= len; q += 16)
        if (uint32_t bits = candidates(q); __builtin_expect(bits != 0, 0) && AnyEndsAt(s, text, from, q, bits)) return true;
    if (q < len) {
        const int32_t back = len - 16;
        if (uint32_t bits = candidates(back) >> (q - back); bits && AnyEndsAt(s, text, from, q, bits)) return true;
    }
    return false;
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define EEL_SRCH_AVX2 1
// The same, thirty-two ends at a time where the processor has the wider registers (its own
// function: the wider instructions may run only once they are known to be there). The scan
// calls nothing, so it saves no registers: it stops at the first block with candidates
// (their bits, `at` moved to the block) or returns 0 at `len`; `len - at >= 32`.
__attribute__((target("avx2"))) uint32_t NextEnds32(const uint8_t* text, int32_t& at, int32_t len, uint8_t lastByte,
                                                    uint8_t beforeByte) {
    const __m256i last = _mm256_set1_epi8(char(lastByte)), before = _mm256_set1_epi8(char(beforeByte));
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    for (int32_t q = at; q < len; q += 32) {
        const int32_t load = std::min(q, len - 32);   // the last block ends at `len`
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + load - 1));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + load));
        const __m256i c = _mm256_or_si256(_mm256_cmpeq_epi8(v, before),
                                          _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf)));
        const uint32_t bits = uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(w, last), c))) >> (q - load);
        if (__builtin_expect(bits != 0, 0)) {
            at = q;
            return bits;
        }
    }
    return 0;
}

// `len - from >= m + 31`.
bool EndsIn32(const Search& s, const uint8_t* text, int32_t from, int32_t len) {
    const uint8_t last = s.pat[size_t(s.m - 1)], before = s.pat[size_t(s.m - 2)];
    for (int32_t at = from + s.m - 1;; at += 32) {
        const uint32_t bits = NextEnds32(text, at, len, last, before);
        if (!bits) return false;
        if (AnyEndsAt(s, text, from, at, bits)) return true;
    }
}

#endif

// Exact case, patterns of 2 to 17 characters, no occurrence in the string from `from`, where
// nothing is carried in: what the scan would carry out of it.
Pass QuietTail(const Search& s, const uint8_t* text, int32_t from, int32_t len, int32_t& lastStart,
                int32_t& lastEnd) {
    const int32_t m = s.m;
    const uint8_t* pat = s.pat.data();
    auto isEnd = [](uint8_t c) { return c == '\r' || c == '\n'; };
    auto load = [&](int32_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)); };
    auto breaks = [&](__m128i v) {
        return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    };
    // What the scan would carry out: the longest beginning of the pattern that the text ends
    // in, line ends skipped. It lies in the last line unless the characters either side of
    // that line's start stand side by side in the pattern; then the full scan looks.
    int32_t end = len;
    while (end > from && isEnd(text[end - 1])) --end;
    if (end == from) return Pass::Nothing;
    // No beginning of the pattern ends in the last character (over line ends or not): nothing
    // is carried, and no line end needs a look.
    if (s.tailMask[text[end - 1]] == 0) return Pass::Nothing;
    // For the carry, the start of the line that holds its beginning p, which the longest
    // beginning found leaves as good as any point before p in that line (the carry looks at
    // nothing before p, and the word test asks only whether p is the line's start).
    auto LineStartOf = [&](int32_t p) { return p == from || isEnd(text[p - 1]) ? p : p - 1; };
    if (end < 16) {
        // A short string: the last m - 1 characters gathered over the line ends between them.
        uint8_t chars[16];
        int32_t at[16], n = 0;
        for (int32_t i = end - 1; i >= from && n < m - 1; --i)
            if (!isEnd(text[i])) chars[15 - n] = text[i], at[15 - n] = i, ++n;
        for (int32_t k = n; k >= 1; --k) {
            if (chars[16 - k] != pat[0] || memcmp(chars + 16 - k, pat, size_t(k)) != 0) continue;
            const int32_t p = at[16 - k];
            if (end - p != k) return Pass::Full;   // a beginning over a line end: rare
            lastStart = LineStartOf(p), lastEnd = end;
            return Pass::Carry;
        }
        return Pass::Nothing;
    }
    // Of the 16 bytes before `end`, those of the last line: nothing before `from` either, where
    // nothing was carried, so that no beginning runs over it.
    const int32_t base = end - 16;
    const __m128i tail = load(base);
    unsigned inLine = 0xFFFFu << std::max(from - base, 0);
    if (unsigned ends = unsigned(_mm_movemask_epi8(breaks(tail))) & inLine) {
        const int32_t b = 31 - __builtin_clz(ends), start = base + b + 1;
        inLine = 0xFFFFu << (b + 1);
        // A beginning over that line end holds the characters either side of it together.
        int32_t p = start - 1;
        while (p >= from && isEnd(text[p])) --p;
        if (p >= from && MayJoin(s, text[p], text[start])) return Pass::Full;
    }
    uint32_t bits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, _mm_set1_epi8(char(pat[0]))))) &
                    s.tailMask[text[end - 1]] & inLine;
    for (; bits; bits &= bits - 1) {
        const int32_t p = base + int32_t(__builtin_ctz(bits));
        if (memcmp(text + p, pat, size_t(end - p)) == 0) {
            lastStart = LineStartOf(p), lastEnd = end;
            return Pass::Carry;
        }
    }
    return Pass::Nothing;
}

// Exact case, nothing carried in: whether the string from `from` (a line's start) can be
// passed over whole, holding no occurrence and no line end that an occurrence may run over.
// Each test is one pass that branches only where the answer is rarely yes: on windows whose
// first and last characters match, and on blocks of 64 bytes with more than three runs of
// line ends (a branch per line end mispredicts on every other one). Full sends the string
// to the full scan, which then sees all this one saw; Nothing means that scan would report
// and carry nothing; Carry that it would report nothing but might carry a beginning of the
// pattern out of the last line with characters, [lastStart, lastEnd).
Pass Quiet(const Search& s, const uint8_t* text, int32_t from, int32_t& lastStart, int32_t& lastEnd) {
    const int32_t m = s.m;
    const int32_t len = CappedLength(reinterpret_cast<const char*>(text));
    if (m < 2 || len - from < m + 15) return Pass::Full;
    if (s.shortTails) {
#if EEL_SRCH_AVX2
        if (s.wide && len - from >= m + 31 ? EndsIn32(s, text, from, len) : EndsIn16(s, text, from, len))
            return Pass::Full;
#else
        if (EndsIn16(s, text, from, len)) return Pass::Full;
#endif
        return QuietTail(s, text, from, len, lastStart, lastEnd);
    }
    const uint8_t* pat = s.pat.data();
    const __m128i first = _mm_set1_epi8(char(pat[0])), last = _mm_set1_epi8(char(pat[m - 1]));
    auto candidates = [&](int32_t at) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + m - 1));
        return unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    };
    auto holds = [&](int32_t at, unsigned bits) {
        for (; bits; bits &= bits - 1)
            if (memcmp(text + at + __builtin_ctz(bits) + 1, pat + 1, size_t(m - 2)) == 0) return true;
        return false;
    };
    int32_t at = from;
    for (; at + m + 15 <= len; at += 16)
        if (unsigned bits = candidates(at); __builtin_expect(bits != 0, 0) && holds(at, bits)) return Pass::Full;
    if (at + m <= len) {
        const int32_t back = len - m - 15;   // sixteen windows ending at `len`, those tested shifted out
        if (unsigned bits = candidates(back) >> (at - back); bits && holds(at, bits)) return Pass::Full;
    }
    // Line ends: a run of them from k to `after` is crossed only when the bytes either side
    // stand side by side in the pattern (the full scan's test).
    const uint8_t* cls = s.pairClass;
    const uint64_t* pairs = s.pairs;
    uint64_t join = 0;
    int32_t lineStart = from;   // after the last run
    lastStart = lastEnd = from;   // the last line with characters before a run
    bool before = true;   // whether the byte before this block is a line end (or the start)
    for (at = from; at < len; at += 64) {
        const int32_t n = std::min(64, len - at);
        const uint64_t breaks = BreakBits(text, at, n);
        for (uint64_t starts = breaks & ~((breaks << 1) | uint64_t(before)); starts; starts &= starts - 1) {
            const int32_t b = __builtin_ctzll(starts), k = at + b;
            // The first byte after the run: in this block, or past it (rarely).
            const uint64_t rest = ~breaks >> b;
            int32_t after = rest ? k + __builtin_ctzll(rest) : at + 64;
            if (__builtin_expect(after >= at + n, 0)) {
                after = at + n;
                while (after < len && (text[after] == '\r' || text[after] == '\n')) ++after;
            }
            if (after < len) join |= pairs[cls[text[k - 1]]] >> cls[text[after]];
            lastStart = lineStart, lastEnd = k;
            lineStart = after;
        }
        before = (breaks >> (n - 1)) & 1;
    }
    if (join & 1) return Pass::Full;
    if (len > lineStart) lastStart = lineStart, lastEnd = len;
    if (lastEnd == lastStart) return Pass::Nothing;
    // Whether the line ends in a beginning of the pattern: the beginnings that end in its last
    // byte, those whose first byte stands where they would begin.
    const uint8_t end = text[lastEnd - 1];
    if (s.shortTails && lastEnd >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + lastEnd - 16));
        uint32_t bits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first))) & s.tailMask[end];
        if (lastStart > lastEnd - 16) bits &= ~0u << (lastStart - (lastEnd - 16));
        for (; bits; bits &= bits - 1) {
            const int32_t p = lastEnd - 16 + __builtin_ctz(bits);
            if (memcmp(text + p, pat, size_t(lastEnd - p)) == 0) return Pass::Carry;
        }
        return Pass::Nothing;
    }
    return MayCarry<false>(s, text, lastStart, lastEnd) ? Pass::Carry : Pass::Nothing;
}

// Exact case: what the fast pass leaves of the string to the full scan, from line `from` on;
// false when it leaves nothing. A beginning carried in goes on through the first line; once
// nothing is carried the rest is a string of its own.
bool FastPass(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t& from) {
    if (s.k > 0) {
        const int32_t len = CappedLength(reinterpret_cast<const char*>(text));
        // Mostly what is carried in ends at the first character: what it matched is given up
        // and the string is passed over as one that nothing was carried into.
        int32_t first = 0;
        while (first < len && (text[first] == '\r' || text[first] == '\n')) ++first;
        if (first >= len) return false;
        if (Ends(s, s.k, text[first])) {
            ClearMatch(s);
            from = first;
            return FastPass(s, e, text, from);
        }
        const int32_t end = LineEnd(text, 0, len);
        if (end > 0 && !ScanLine(s, e, text, 0, end)) return false;
        int32_t i = end;
        while (i < len && (text[i] == '\r' || text[i] == '\n')) ++i;
        if (i >= len || text[i] == 0) return false;
        from = i;
        if (s.k > 0) return true;
    }
    int32_t start = 0, end = 0;
    switch (Quiet(s, text, from, start, end)) {
    case Pass::Nothing: return false;
    // The whole last line is the one a beginning may be carried from, as when scanned.
    case Pass::Carry: CarryTail(s, e, text, start, start, end); return false;
    case Pass::Full: break;
    }
    return true;
}
#endif

// A text element's string; a line ends at a carriage return or line feed, and characters from
// index kMaxIndex on are not searched. Lines go one by one only where the state runs across
// a line end: into a line, or out of one whose end may begin the pattern.
template <bool Fold> void ScanText(Search& s, EEL_OBJECT* e, const uint8_t* text) {
    int32_t from = 0;
#if defined(__SSE2__)
    if (!Fold && s.pairsKnown && !FastPass(s, e, text, from)) return;
#endif
    if (from == 0 && s.k == 0 && s.pairsKnown && WholeText<Fold>(s, e, text)) return;
#if EEL_SRCH_BLOCK_LOADS
    constexpr int32_t len = kMaxIndex;
    Breaks breaks(text);
    auto next = [&](int32_t i) { return std::min(breaks.Next(i), len); };
#else
    const int32_t len = CappedLength(reinterpret_cast<const char*>(text));
    auto next = [&](int32_t i) { return LineEnd(text, i, len); };
#endif
    auto last = [&](int32_t end) { return end >= len || text[end] == 0; };
    auto skip = [&](int32_t i) {
        while (i < len && (text[i] == '\r' || text[i] == '\n')) ++i;
        return i;
    };
    // Whether all that the line ending at `end` could carry ends at the next line's first
    // character: such a line is searched with the others, as one that carries nothing.
    auto dies = [&](int32_t end) {
        if (last(end)) return false;
        int32_t n = skip(end);
        return n < len && text[n] != 0 && CarryDies(s, text[end - 1], Fold ? kFold.t[text[n]] : text[n]);
    };
    int32_t i = from, span = from;
    for (;;) {
        int32_t end = next(i);
        if (s.k > 0) {
            if (end > i && !ScanLine(s, e, text, i, end)) return;
            span = -1;
        } else if (end > i && MayCarry<Fold>(s, text, i, end) && !dies(end)) {
            if (span >= 0 && !Span<Fold>(s, e, text, span, i, len)) return;
            if (!FreshLine<Fold>(s, e, text, i, i, end)) return;
            span = -1;
        } else if (span < 0) {
            span = i;
        }
        if (s.refused) return;
        bool done = last(end);
        if (!done) {
            i = skip(end);
            done = i >= len || text[i] == 0;
        }
        if (done) {
            if (span >= 0) Span<Fold>(s, e, text, span, end, len);
            return;
        }
        if (span < 0 && s.k == 0) span = i;
    }
}

int32_t SearchStep(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx);

// A formatted text: its plain text as one line, or else its standard elements, placed where
// the formatted text stands for the time of the walk.
template <class F> void EachFormatted(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx,
                                      uint32_t code, F&& line, EEL_ENUMPROC step) {
    void* obj = e->u.ftext.textObject;
    if (!obj) return;
    int32_t len = 0, set = 0;
    auto* text = static_cast<const uint8_t*>(ETX_ObjQueryText(obj, &len, &set));
    if (text) {
        if (len > 0 && SearchableSet(uint32_t(set), code)) line(text, std::min(len, kMaxIndex));
        return;
    }
    auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(obj, 1, first));
    if (!std) return;
    auto* object = static_cast<OBJ_Object*>(first);
    VXLPARAM view = object ? ISL_GetProperty(object, DOC_PROP_VIEWDESC_VIEW) : 0, layer = object ? ISL_GetProperty(object, DOC_PROP_VIEWDESC_OBJECT) : 0;
    ETX_SubObjParmsSet(view, layer, e, std);
    EEL_EnumerateObject(first, std, kWalkFilter, step, user);
    ETX_SubObjParmsReset(view, layer, e, std);
    (void)ctx;
}

// The next element's text is asked for while this one is searched. Records lie mostly in the
// order they were made, which the processor follows by itself; cursors chasing the list ahead
// of the walk waited for each record they stepped onto and cost more than they saved.
void AskNextText(const EEL_OBJECT* e) {
    const EEL_OBJECT* n = e->next;
    if (!n) return;
    // The record after it too, both its lines (the second holds the text's address, read at
    // the next step): the walk steps from record to record, each waiting for the last.
    if (const EEL_OBJECT* after = n->next) {
        eel::Ask(after);
        eel::Ask(reinterpret_cast<const char*>(after) + 64);
    }
    if (n->type == EEL_CLASS_TEXT && n->u.text.text) {
        eel::Ask(n->u.text.text);
        eel::Ask(n->u.text.text + 64);
    }
}

int32_t SearchStep(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    Search& s = *reinterpret_cast<Search*>(user);
    AskNextText(e);
    eel::AskAhead(e);
    if (e->type == EEL_CLASS_TEXT) {
        const char* t = e->u.text.text;
        // State carried in goes on only through a searched element.
        if (t && *t && (s.k == 0 || SearchableSet(e->u.text.parms.charset, s.code))) {
            s.unchecked = s.k == 0 ? e : nullptr;
            s.refused = false;
            s.fold ? ScanText<true>(s, e, reinterpret_cast<const uint8_t*>(t))
                   : ScanText<false>(s, e, reinterpret_cast<const uint8_t*>(t));
            s.unchecked = nullptr;
        }
    } else if (e->type == EEL_CLASS_FTEXT) {
        EachFormatted(first, e, user, ctx, s.code,
                      [&](const uint8_t* t, int32_t len) { ScanLine(s, e, t, 0, len); }, SearchStep);
    }
    return 0;
}

// ---- rectangle selection ----

struct Select {
    const MPL_Map* map = nullptr;
    EEL_MER rect{};   // xmin, xmax, ymin, ymax
    EEL_MATCH* runs = nullptr;   // selection
    char* buffer = nullptr;      // extraction
    int32_t capacity = 0;
    int32_t written = 0;
};

bool RunCorners(EEL_OBJECT* e, int32_t first, int32_t count, EEL_POINT c[4], const MPL_Map* map) {
    memset(c, 0, sizeof(EEL_POINT) * 4);
    if (e->type == EEL_CLASS_TEXT) return EGF_CalcTextRect(e, int16_t(first), int16_t(count), c, map) == 0;
    if (e->type == EEL_CLASS_FTEXT && e->u.ftext.textObject) {
        ETX_ObjGetRect(e->u.ftext.textObject, first, count, &e->u.ftext.position, c, map);
        return true;
    }
    return false;
}

// Where the four corners lie: 0 all inside, 1 all on one outer side, 2 straddling.
int Classify(const Select& s, const EEL_POINT c[4]) {
    int left = 0, right = 0, above = 0, below = 0, inside = 0;
    for (int i = 0; i < 4; ++i) {
        int xs = c[i].x <= s.rect.x1 ? -1 : c[i].x > s.rect.x2 ? 1 : 0;
        int ys = c[i].y <= s.rect.y1 ? -1 : c[i].y > s.rect.y2 ? 1 : 0;
        left += xs < 0, right += xs > 0, above += ys < 0, below += ys > 0;
        inside += xs == 0 && ys == 0;
    }
    if (inside == 4) return 0;
    if (left == 4 || right == 4 || above == 4 || below == 4) return 1;
    return 2;
}

void Take(Select& s, EEL_OBJECT* e, const uint8_t* text, int32_t textLen, int32_t first, int32_t count,
          const EEL_POINT c[4]) {
    if (s.buffer) {
        for (int32_t k = 0; k < count && s.written < s.capacity; ++k) s.buffer[s.written++] = char(text[first + k]);
        if (e->type == EEL_CLASS_TEXT && first + count == textLen && s.capacity - s.written >= 2) {
            s.buffer[s.written++] = '\r';
            s.buffer[s.written++] = '\n';
        }
        return;
    }
    if (!Reserve(s.runs, uint32_t(s.runs->count) + 1)) return;   // no room: the run is dropped
    EEL_MATCHRUN& r = s.runs->runs[s.runs->count++];
    memcpy(r.corners, c, sizeof r.corners);
    r.element = e;
    r.first = int16_t(first);
    r.count = int16_t(count);
}

void SelectRun(Select& s, EEL_OBJECT* e, const uint8_t* text, int32_t textLen, int32_t first, int32_t count) {
    if (count <= 0) return;
    EEL_POINT c[4];
    if (!RunCorners(e, first, count, c, s.map)) return;
    int where = Classify(s, c);
    if (where == 1) return;
    if (where == 0 || count == 1) return Take(s, e, text, textLen, first, count, c);
    int32_t half = count / 2;
    SelectRun(s, e, text, textLen, first, half);
    SelectRun(s, e, text, textLen, first + half, count - half);
}

int32_t SelectStep(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    Select& s = *reinterpret_cast<Select*>(user);
    if (e->type == EEL_CLASS_TEXT) {
        const char* t = e->u.text.text;
        if (!t || !*t) return 0;
        auto* text = reinterpret_cast<const uint8_t*>(t);
        int32_t len = CappedLength(t), i = 0;
        while (i < len) {
            int32_t end = i;
            while (end < len && text[end] != '\r' && text[end] != '\n') ++end;
            SelectRun(s, e, text, len, i, end - i);
            i = end;
            while (i < len && (text[i] == '\r' || text[i] == '\n')) ++i;
        }
    } else if (e->type == EEL_CLASS_FTEXT) {
        EachFormatted(first, e, user, ctx, ~0u,
                      [&](const uint8_t* t, int32_t len) { SelectRun(s, e, t, len, 0, len); }, SelectStep);
    }
    return 0;
}

// ---- watermark overlap ----

struct Watermark {
    const MPL_Map* map = nullptr;
    MPL_Rect visible{};   // page coordinates
    bool hit = false;
    int depth = 0;        // standard objects walked inside one another
};

// Standard objects come from another library; one that holds itself must not recurse for ever.
constexpr int kMaxStandardDepth = 16;

// A formatted text whose standard object is a text is a watermark text; any other standard
// object is walked for more.
int32_t WatermarkStep(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e || e->type != EEL_CLASS_FTEXT || !e->u.ftext.textObject) return 0;
    Watermark& w = *reinterpret_cast<Watermark*>(user);
    auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 1, first));
    if (!std) return 0;
    if (std->type == EEL_CLASS_TEXT) {
        EEL_MER mer{};
        if (EEL_GetObjectMer(e, &mer, w.map) != 0) return 0;
        MPL_Rect xw{mer.x1, mer.x2, mer.y1, mer.y2}, work{}, page{};
        MPL_XWORKtoWORK(&xw, &work);
        MPL_WORKtoPAGE(&work, &page, w.map);
        w.hit = MPL_RectsIntersect(&page, &w.visible) != 0;
    } else if (w.depth < kMaxStandardDepth) {
        ++w.depth;
        EEL_EnumerateObject(first, std, kWalkFilter, WatermarkStep, user);
        --w.depth;
    }
    if (w.hit && ctx) ctx->stop = 1;
    return 0;
}

bool MakeRect(Select& s, OBJ_Object* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    s.map = eel::LayerMap(object, eel::LayerOf(object));
    s.rect = EEL_MER{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
    return true;
}

} // namespace

int32_t EEL_SearchText(OBJ_Object* object, EEL_OBJECT* list, const char* pattern, uint32_t options,
                       EEL_SEARCHPROC cb, VXLPARAM user) try {
    if (!pattern || !*pattern) return -1;
    size_t len = strnlen(pattern, size_t(kMaxIndex) + 1);
    if (len > size_t(kMaxIndex)) return -1;   // longer than a run can count
    Search s;
    s.layer = object;
    s.code = EEL_SEARCH_CHARSET(options);
    switch (s.code) {
    case 128: case 129: case 130: case 134: case 136: options &= ~uint32_t(EEL_SEARCH_WHOLE_WORDS); break;
    default: break;
    }
    if (s.code != 0 && !SearchableSet(s.code, ~0u)) options &= ~uint32_t(EEL_SEARCH_IGNORE_CASE);
    if (s.code == 37) options &= ~uint32_t(EEL_SEARCH_IGNORE_CASE);
    s.options = options;
    s.fold = options & EEL_SEARCH_IGNORE_CASE;
    s.whole = options & EEL_SEARCH_WHOLE_WORDS;
    s.map = eel::LayerMap(object, eel::LayerOf(object));
    s.cb = cb;
    s.user = user;
    s.m = int32_t(len);
    s.pat.assign(reinterpret_cast<const uint8_t*>(pattern), reinterpret_cast<const uint8_t*>(pattern) + len);
    if (s.fold)
        for (auto& c : s.pat) c = kFold.t[c];
    s.prefix.assign(len, 0);
    for (int32_t i = 1, k = 0; i < s.m; ++i) {
        while (k > 0 && s.pat[size_t(i)] != s.pat[size_t(k)]) k = s.prefix[size_t(k - 1)];
        if (s.pat[size_t(i)] == s.pat[size_t(k)]) ++k;
        s.prefix[size_t(i)] = uint16_t(k);
    }
    int32_t folded[256];
    for (int c = 0; c < 256; ++c) folded[c] = s.m;
    for (int32_t j = 0; j + 1 < s.m; ++j) folded[s.pat[size_t(j)]] = s.m - 1 - j;
    for (int c = 0; c < 256; ++c) {
        uint8_t f = s.fold ? kFold.t[c] : uint8_t(c);
        s.shift[c] = folded[f];
        for (int32_t n = s.m - 1; n >= 1; --n)
            if (s.pat[size_t(n - 1)] == f) s.tailLengths[c].push_back(n);
        for (size_t k = 0; k < 4 && k < s.tailLengths[c].size(); ++k) s.firstTails[c][k] = s.tailLengths[c][k];
        s.moreTails[c] = s.tailLengths[c].size() > 4;
        for (int32_t n : s.tailLengths[c])
            if (n <= 16) s.tailMask[c] |= 1u << (16 - n);
        if (f == s.pat[0] && s.firstCount < 3) s.firstBytes[s.firstCount++] = uint8_t(c);
    }
    s.shortTails = s.m <= 17 && s.firstCount <= 3;
    s.pairsKnown = true;
    for (int32_t j = 0, classes = 0; j < s.m && s.pairsKnown; ++j) {
        uint8_t c = s.pat[size_t(j)];
        if (s.pairClass[c]) continue;
        if (++classes >= 64) s.pairsKnown = false;
        else s.pairClass[c] = uint8_t(classes);
    }
    if (s.pairsKnown) {
        for (int32_t j = 0; j + 1 < s.m; ++j) s.pairs[s.pairClass[s.pat[size_t(j)]]] |= uint64_t(1) << s.pairClass[s.pat[size_t(j + 1)]];
        // Bytes are looked up folded when case is ignored; the pattern's are folded already.
        s.pairs[0] = 0;
    }
#if EEL_SRCH_AVX2
    static const bool wide = os::cpu::HasAvx2();
    s.wide = wide;
#endif
    s.match = NewMatch(kFirstRuns);
    if (!s.match) return -1;
    // Line ends are never scanned, so a pattern holding one is found nowhere.
    bool lineEnd = memchr(pattern, '\r', len) || memchr(pattern, '\n', len);
    if (list && !lineEnd) {
        // The library's own walk, with the step inlined into it.
        auto step = [&s](void* first, EEL_OBJECT* e, EEL_ENUMCTX* ctx) { return SearchStep(first, e, VXLPARAM(&s), ctx); };
        eel::WalkTree(object, list, kWalkFilter, step);
    }
    RMM_Free(s.match);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

void EEL_CalcMatchArea(EEL_MATCH* m, const MPL_Map* map) {
    if (!m) return;
    for (int32_t i = 0; i < m->count; ++i) {
        EEL_MATCHRUN& r = m->runs[i];
        if (r.element) RunCorners(r.element, r.first, r.count, r.corners, map);
    }
}

void EEL_ReplaceText(EEL_MATCH* m, const char* text, int32_t length, const MPL_Map* map) try {
    if (!m || m->count <= 0) return;
    if (!text) length = 0;
    length = std::max(length, 0);
    ++g_srch.edits;
    // Runs after a shortened one in the same element move with it.
    std::vector<std::pair<EEL_OBJECT*, int32_t>> shifts;
    int32_t at = 0;
    for (int32_t i = 0; i < m->count; ++i) {
        EEL_MATCHRUN& r = m->runs[i];
        if (!r.element) continue;
        int32_t shift = 0;
        for (auto& s : shifts)
            if (s.first == r.element) shift = s.second;
        int32_t rest = length - at;
        int32_t take = i + 1 == m->count ? rest : std::min<int32_t>(r.count, std::max(rest, 0));
        take = std::clamp<int32_t>(take, 0, INT16_MAX);
        int32_t first = r.first + shift;
        if (first < 0 || first > INT16_MAX) continue;
        const char* bytes = text ? text + at : "";
        EEL_OBJECT* e = r.element;
        eel::Touch(e);
        if (e->type == EEL_CLASS_TEXT) {
            char* before = e->u.text.text;
            size_t oldLen = before ? strlen(before) : 0;
            EGF_TextReplace(e, int16_t(first), r.count, bytes, int16_t(take));
            size_t newLen = e->u.text.text ? strlen(e->u.text.text) : 0;
            if (newLen != oldLen || e->u.text.text != before) {
                int32_t delta = int32_t(newLen) - int32_t(oldLen);
                bool found = false;
                for (auto& s : shifts)
                    if (s.first == e) s.second += delta, found = true;
                if (!found) shifts.emplace_back(e, delta);
            }
            EGF_CalcTextMer(e, map);
        } else if (e->type == EEL_CLASS_FTEXT && e->u.ftext.textObject) {
            ETX_ObjReplaceText(e->u.ftext.textObject, first, int32_t(r.count), bytes, take);
            ETX_ObjGetMer(e->u.ftext.textObject, &e->u.ftext.position, &e->u.ftext.mer, map);
            int32_t delta = take - r.count;
            bool found = false;
            for (auto& s : shifts)
                if (s.first == e) s.second += delta, found = true;
            if (!found) shifts.emplace_back(e, delta);
        }
        at += take;
    }
} catch (...) {
}

EEL_MATCH* EEL_SelectText(OBJ_Object* object, EEL_OBJECT* list, uint32_t, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) try {
    Select s;
    MakeRect(s, object, x1, y1, x2, y2);
    s.runs = NewMatch(kFirstRuns);
    if (!s.runs) return nullptr;
    if (list) EEL_EnumerateObject(object, list, kWalkFilter, SelectStep, VXLPARAM(&s));
    if (s.runs->count > 0) return s.runs;
    RMM_Free(s.runs);
    return nullptr;
} VX_ON_ALLOC_FAILURE(nullptr)

int16_t EEL_ExtractText(char* buffer, int16_t capacity, OBJ_Object* object, EEL_OBJECT* list, uint32_t, int32_t x1,
                        int32_t y1, int32_t x2, int32_t y2) try {
    if (!buffer || capacity <= 0) return 0;
    Select s;
    MakeRect(s, object, x1, y1, x2, y2);
    s.buffer = buffer;
    s.capacity = capacity;
    if (list) EEL_EnumerateObject(object, list, kWalkFilter, SelectStep, VXLPARAM(&s));
    return int16_t(s.written);
} VX_ON_ALLOC_FAILURE(0)

int32_t EEL_WatermarkIntersect(OBJ_Object* window, OBJ_Object* pageView, OBJ_Object* page) {
    if (!window || !pageView || !page) return -1;
    auto* desc = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0));
    EEL_EDTDESC* d = desc ? EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(desc, DOC_PROP_EDIT_DATA))) : nullptr;
    if (!d) return -1;
    Watermark w;
    w.map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(window, page, DOC_VIEW_MAP));
    const auto* record = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(window, pageView, DOC_VIEW_DISPLAY_PARAMS));
    if (!w.map || !record) return -1;
    switch (OBJ_GetTypeTrace(window, VX_HERE)) {
    case OBJ_TYPE_DOCWIN: case OBJ_TYPE_REFWIN: case OBJ_TYPE_UTILINFO: case OBJ_TYPE_DETAILWIN:
        // The part of the page shown, already in page coordinates.
        w.visible = MPL_Rect{record->pageRect[0], record->pageRect[1], record->pageRect[2], record->pageRect[3]};
        break;
    case OBJ_TYPE_PRINTSTATE: {
        const MPL_Rect shown{record->displayRect[0], record->displayRect[2], record->displayRect[1],
                             record->displayRect[3]};
        MPL_DISPtoPAGE(&shown, &w.visible, w.map);
        break;
    }
    default: return 0;
    }
    if (d->root) EEL_EnumerateObject(desc, d->root, kWalkFilter, WatermarkStep, VXLPARAM(&w));
    return w.hit ? 1 : 0;
}
