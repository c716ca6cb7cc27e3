// Text search in elements: occurrences of a string in text and formatted-text elements
// (prefix-table scan whose state runs on across lines and elements), their areas, their
// replacement, and the characters selected or extracted by a rectangle.
#include "eelint.h"

#include "vx/eel_search.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "platform/alloc_guard.h"

namespace {

constexpr uint32_t kWalkFilter = 0x793C;
// Reserve doubles from here, so the capacity runs 16, 32 and so on up to 16384; the next doubling
// would pass INT16_MAX and is refused.
constexpr uint32_t kFirstRuns = 16;
// Run indexes and counts are 16-bit: characters past this are not searched or selected.
constexpr int32_t kMaxIndex = 32767;

// Maps small letters to capitals, accented ones included: 0xE0 to 0xF6 and 0xF8 to 0xFE drop by
// 0x20. 0xF7 lies in the gap and maps to itself.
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

// Bytes that bound a word. Those not listed belong to the word, so a whole-word search for "part"
// does not find it in "sub-part".
struct DelimTable {
    bool t[256];
    constexpr DelimTable() : t{} {
        for (unsigned char c : {',', ':', ' ', ';', '.', '(', ')', '\'', '"', '\t', '\n', '\r'}) t[c] = true;
        for (int c = 0x91; c <= 0x94; ++c) t[c] = true;
    }
};
constexpr DelimTable kDelim;

// The listed sets are accepted for whatever code was asked; another set must equal the code.
// Passing ~0u as the code therefore asks whether a set is on the list.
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

// The runs lie directly behind the header in one zeroed block, so a new match starts with count 0.
// Returns null when the allocation fails.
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
    // The block may move, which is why m is a reference: the holder's pointer follows. On failure
    // the old block and its capacity stay as they were.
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

// State of one search, kept through the whole walk so that an occurrence can begin in one element
// and end in another. While a candidate is open, the counts of its runs add up to k, and `bases`
// has one entry per run in the same order.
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
    bool first[256] = {};
    int32_t shift[256] = {};
    std::vector<int32_t> tailLengths[256];   // per byte: the proper prefixes ending in it, longest first
    uint8_t firstBytes[3] = {};
    int firstCount = 0;
    bool failed = false;
    OBJ_Object* layer = nullptr;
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
    // With runs of 2 and 3 characters and n = 3, the first run is used up and the second keeps 2,
    // starting one character later. Used-up runs are then removed together with their bases.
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
        // A character directly behind the last run lengthens it. One in another element, or beyond
        // a line end, opens a new run.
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

// The next index from i whose character can start the pattern.
int32_t SkipToFirst(const Search& s, const uint8_t* t, int32_t i, int32_t end) {
    if (s.firstCount == 1) {
        const void* p = memchr(t + i, s.firstBytes[0], size_t(end - i));
        return p ? int32_t(static_cast<const uint8_t*>(p) - t) : end;
    }
#if defined(__SSE2__)
    if (s.firstCount == 2) {
        const __m128i a = _mm_set1_epi8(char(s.firstBytes[0])), b = _mm_set1_epi8(char(s.firstBytes[1]));
        for (; i + 16 <= end; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)));
            if (bits) return i + __builtin_ctz(unsigned(bits));
        }
    }
#endif
    while (i < end && !s.first[t[i]]) ++i;
    return i;
}

// Hands a complete occurrence to the caller; false when the scan of this text must stop.
bool Report(Search& s) {
    EEL_CalcMatchArea(s.match, s.map);
    uint32_t edits = g_srch.edits;
    if (s.cb) s.cb(s.user, s.match);
    ClearMatch(s);
    return edits == g_srch.edits;
}

// The first window from pos that holds the pattern (Horspool's skip over the window's last
// character), or one that no longer fits before end.
template <bool Fold> int32_t Window(const Search& s, const uint8_t* text, int32_t pos, int32_t end) {
    // Callers tell a miss by pos + m > end. For "ABC" in "XXAABC" the window at 0 ends in A and
    // moves 2, the one at 2 ends in B and moves 1, and the one at 3 matches.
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
        // Indexed by the unfolded byte, because the table has the folding built in.
        pos += shift[last];
    }
    return pos;
}

void CarryTail(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t start, int32_t from, int32_t end);

// One line of an element's text: indexes [start, end) of `text`.
bool ScanLine(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t start, int32_t end) {
    const uint8_t* pat = s.pat.data();
    const uint16_t* pi = s.prefix.data();
    const int32_t m = s.m;
    for (int32_t i = start; i < end; ++i) {
        // A candidate carried in from an earlier line is followed character by character further
        // down. Once it has dropped to nothing, this branch takes the rest of the line in one go.
        if (s.k == 0) {
            // Candidates wholly inside the line: Horspool's skip over the last character of
            // each window. Only a candidate that runs past the line's end needs the state
            // that is carried to the next line.
            int32_t pos = i;
            for (;;) {
                pos = s.fold ? Window<true>(s, text, pos, end) : Window<false>(s, text, pos, end);
                if (pos + m > end) break;
                // Both ends of the line count as word boundaries, like a delimiter. A rejected
                // window moves on by one character, since a later occurrence may overlap it.
                if (s.whole && !((pos == start || kDelim.t[text[pos - 1]]) && (pos + m >= end || kDelim.t[text[pos + m]]))) {
                    ++pos;
                    continue;
                }
                EEL_MATCHRUN& r = s.match->runs[0];
                r = EEL_MATCHRUN{};
                r.element = e;
                r.first = int16_t(pos);
                r.count = int16_t(m);
                s.match->count = 1;
                s.bases.assign(1, RunBase{text, start});
                if (!Report(s)) return false;
                // Occurrences do not overlap: "aa" is reported at 0 and 2 in "aaaa".
                pos += m;
            }
            CarryTail(s, e, text, start, pos, end);
            return true;
        }
        uint8_t c = s.fold ? kFold.t[text[i]] : text[i];
        // On a mismatch the longest prefix that still fits is kept. With "ABABC" and "ABAB"
        // matched, an A keeps 2 characters, drops the first 2 from the runs, and then matches as
        // the third.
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
            // The first character may lie in an earlier line or element, so the byte before it is
            // looked up through the base stored with that run, not through the current text.
            const EEL_MATCHRUN& r0 = s.match->runs[0];
            const RunBase& b = s.bases[0];
            bool before = r0.first == b.lineStart || kDelim.t[b.text[r0.first - 1]];
            bool after = i + 1 >= end || kDelim.t[text[i + 1]];
            word = before && after;
        }
        if (word) {
            if (!Report(s)) return false;
        } else {
            // A complete pattern that is not a whole word keeps its longest prefix that is also
            // its end, so an overlapping candidate is not lost.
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
    // Blocks are loaded while 16 bytes remain before end, so nothing past it is read; the loop
    // below takes the rest. The lowest set bit is the earliest line end in the block.
    for (; i + 16 <= end; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (bits) return i + __builtin_ctz(unsigned(bits));
    }
#endif
    while (i < end && t[i] != '\r' && t[i] != '\n') ++i;
    return i;
}

// The line's longest end that begins the pattern, from `from` on, becomes the state that runs
// on to the next line; most lines end in a character that no such end has.
void CarryTail(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t start, int32_t from, int32_t end) {
    // Called with k at 0, which stays 0 when no end of the line fits. For "AAB" and the line "XAA"
    // the lengths 2 and 1 are candidates; 2 fits, so k becomes 2 and a B opening the next line
    // completes the pattern.
    if (end <= start) return;
    const uint8_t* pat = s.pat.data();
    // Only the prefixes that end in the line's last character can be the line's end.
    for (int32_t n : s.tailLengths[text[end - 1]]) {
        int32_t p = end - n;
        // An end reaching back before `from` would reuse characters that were already reported or
        // ruled out.
        if (p < from || p < start) continue;
        // The last of the n characters needs no comparison, because the table was chosen by it.
        int32_t j = 0;
        if (s.fold)
            while (j < n - 1 && kFold.t[text[p + j]] == pat[j]) ++j;
        else
            while (j < n - 1 && text[p + j] == pat[j]) ++j;
        if (j < n - 1) continue;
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

// A text element's string line by line; a line ends at a carriage return or line feed. One
// Horspool pass over the string finds the occurrences inside lines (a window holding a line
// end never matches, the pattern having none); the lines' ends carry the rest.
void ScanText(Search& s, EEL_OBJECT* e, const uint8_t* text, int32_t len) {
    const int32_t m = s.m;
    // `next` holds the window found in the whole string, which may lie several lines ahead. It is
    // kept until the scan passes it, so the lines between are not searched again.
    int32_t i = 0, next = -1;
    while (i < len) {
        int32_t end = LineEnd(text, i, len);
        if (s.k > 0) {
            if (!ScanLine(s, e, text, i, end)) return;
            // The line was scanned through the carried state, so the following line starts a new
            // window search from its own beginning.
            next = -1;
        } else {
            int32_t pos = i;
            for (;;) {
                if (next < pos) next = s.fold ? Window<true>(s, text, pos, len) : Window<false>(s, text, pos, len);
                // The window found does not fit in this line. It may still be an occurrence in a
                // later one, so it is left in `next`.
                if (next + m > end) break;
                if (s.whole && !((next == i || kDelim.t[text[next - 1]]) && (next + m >= end || kDelim.t[text[next + m]]))) {
                    pos = next + 1;
                    continue;
                }
                EEL_MATCHRUN& r = s.match->runs[0];
                r = EEL_MATCHRUN{};
                r.element = e;
                r.first = int16_t(next);
                r.count = int16_t(m);
                s.match->count = 1;
                s.bases.assign(1, RunBase{text, i});
                // The text may have been replaced by the callback, so the rest of this string is
                // given up; the walk goes on with the next element.
                if (!Report(s)) return;
                pos = next + m;
            }
            CarryTail(s, e, text, i, pos, end);
        }
        // A run of line ends, blank lines included, is skipped without touching k. "abcd" is
        // therefore found in "ab", an empty line and "cd".
        i = end;
        while (i < len && (text[i] == '\r' || text[i] == '\n')) ++i;
    }
}

int32_t CappedLength(const char* t) {
    return t ? int32_t(strnlen(t, size_t(kMaxIndex))) : 0;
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
        // Plain text in a set that does not qualify is passed over; its standard elements are not
        // tried instead.
        if (len > 0 && SearchableSet(uint32_t(set), code)) line(text, std::min(len, kMaxIndex));
        return;
    }
    auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(obj, 1, first));
    if (!std) return;
    auto* object = static_cast<OBJ_Object*>(first);
    VXLPARAM view = object ? ISL_GetProperty(object, 105) : 0, layer = object ? ISL_GetProperty(object, 104) : 0;
    ETX_SubObjParmsSet(view, layer, e, std);
    EEL_EnumerateObject(first, std, kWalkFilter, step, user);
    ETX_SubObjParmsReset(view, layer, e, std);
    (void)ctx;
}

int32_t SearchStep(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    Search& s = *reinterpret_cast<Search*>(user);
    if (e->type == EEL_CLASS_TEXT) {
        const char* t = e->u.text.text;
        // k is not reset between elements, so the end of one string can continue at the start of
        // the next that the walk delivers.
        if (t && *t && SearchableSet(e->u.text.parms.charset, s.code))
            ScanText(s, e, reinterpret_cast<const uint8_t*>(t), CappedLength(t));
    } else if (e->type == EEL_CLASS_FTEXT) {
        EachFormatted(first, e, user, ctx, s.code,
                      [&](const uint8_t* t, int32_t len) { ScanLine(s, e, t, 0, len); }, SearchStep);
    }
    return 0;
}

// ---- rectangle selection ----

struct Select {
    // Serves both rectangle functions: Take writes characters when `buffer` is set and collects
    // runs otherwise, so exactly one of `buffer` and `runs` must be set before the walk.
    const MPL_Map* map = nullptr;
    EEL_MER rect{};   // xmin, xmax, ymin, ymax
    EEL_MATCH* runs = nullptr;   // selection
    char* buffer = nullptr;      // extraction
    int32_t capacity = 0;
    int32_t written = 0;
};

bool RunCorners(EEL_OBJECT* e, int32_t first, int32_t count, EEL_POINT c[4], const MPL_Map* map) {
    // Cleared first, so a run whose area cannot be had reports zero corners and not leftovers.
    memset(c, 0, sizeof(EEL_POINT) * 4);
    if (e->type == EEL_CLASS_TEXT) return EGF_CalcTextRect(e, int16_t(first), int16_t(count), c, map) == 0;
    if (e->type == EEL_CLASS_FTEXT && e->u.ftext.textObject) {
        ETX_ObjGetRect(e->u.ftext.textObject, &e->u.ftext.position, first, count, c, map);
        return true;
    }
    return false;
}

// Where the four corners lie: 0 all inside, 1 all on one outer side, 2 straddling.
int Classify(const Select& s, const EEL_POINT c[4]) {
    int left = 0, right = 0, above = 0, below = 0, inside = 0;
    for (int i = 0; i < 4; ++i) {
        // The low edge is outside and the high edge inside: with x from 0 to 10, a corner at 0
        // counts as left and one at 10 as inside.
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
        // Copying stops silently at the capacity. The line end is added only behind a run that
        // reaches the end of a text element, and only when both of its bytes fit.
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
    // A single character that straddles the edge is taken, which also ends the halving.
    if (where == 0 || count == 1) return Take(s, e, text, textLen, first, count, c);
    // A straddling run is split until each part is inside, outside or one character: 10 characters
    // become 5 and 5, then 2 and 3. Parts are visited from left to right, so text comes out in
    // reading order, but neighbouring parts stay separate runs.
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
            // Each line is measured on its own, and the characters that end a line are not part of
            // any run.
            int32_t end = i;
            while (end < len && text[end] != '\r' && text[end] != '\n') ++end;
            SelectRun(s, e, text, len, i, end - i);
            i = end;
            while (i < len && (text[i] == '\r' || text[i] == '\n')) ++i;
        }
    } else if (e->type == EEL_CLASS_FTEXT) {
        // No particular set is asked for here, so ~0u admits formatted text in the listed sets.
        EachFormatted(first, e, user, ctx, ~0u,
                      [&](const uint8_t* t, int32_t len) { SelectRun(s, e, t, len, 0, len); }, SelectStep);
    }
    return 0;
}

bool MakeRect(Select& s, OBJ_Object* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    s.map = eel::LayerMap(object, eel::LayerOf(object));
    // Any two opposite corners will do; Classify needs them sorted.
    s.rect = EEL_MER{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
    return true;
}

} // namespace

// Returns 0 when the search ran, whether or not anything was found, and -1 for an empty or
// overlong pattern or lack of memory. Occurrences reach the caller through the callback alone.
int32_t EEL_SearchText(OBJ_Object* object, EEL_OBJECT* list, const char* pattern, uint32_t options,
                       EEL_SEARCHPROC cb, VXLPARAM user) try {
    if (!pattern || !*pattern) return -1;
    // Reads at most one character beyond the limit, which is enough to tell an overlong pattern
    // without walking all of it.
    size_t len = strnlen(pattern, size_t(kMaxIndex) + 1);
    if (len > size_t(kMaxIndex)) return -1;   // longer than a run can count
    Search s;
    s.layer = object;
    s.code = EEL_SEARCH_CHARSET(options);
    switch (s.code) {
    case 128: case 129: case 130: case 134: case 136: options &= ~uint32_t(EEL_SEARCH_WHOLE_WORDS); break;
    default: break;
    }
    // Case is ignored for code 0 and for the listed sets, except 37, which the next statement
    // takes out again.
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
    // The pattern is folded once here, so the scans need to fold the text alone.
    if (s.fold)
        for (auto& c : s.pat) c = kFold.t[c];
    s.prefix.assign(len, 0);
    // Each entry is the length of the longest proper prefix that also ends at that position:
    // "ABAB" gives 0, 0, 1, 2.
    for (int32_t i = 1, k = 0; i < s.m; ++i) {
        while (k > 0 && s.pat[size_t(i)] != s.pat[size_t(k)]) k = s.prefix[size_t(k - 1)];
        if (s.pat[size_t(i)] == s.pat[size_t(k)]) ++k;
        s.prefix[size_t(i)] = uint16_t(k);
    }
    for (int c = 0; c < 256; ++c) {
        bool hit = (s.fold ? kFold.t[c] : uint8_t(c)) == s.pat[0];
        s.first[c] = hit;
        if (hit && s.firstCount < 3) s.firstBytes[s.firstCount] = uint8_t(c);
        if (hit) ++s.firstCount;
    }
    int32_t folded[256];
    for (int c = 0; c < 256; ++c) folded[c] = s.m;
    // The pattern's last character is left out, otherwise its shift would be 0 and Window would
    // stand still. "ABCA" gives A 3, B 2, C 1 and all other bytes 4.
    for (int32_t j = 0; j + 1 < s.m; ++j) folded[s.pat[size_t(j)]] = s.m - 1 - j;
    for (int c = 0; c < 256; ++c) {
        uint8_t f = s.fold ? kFold.t[c] : uint8_t(c);
        s.shift[c] = folded[f];
        // Starts at m - 1, as the full length would be a complete occurrence. For "ABAC" the byte
        // A gets 3 and 1, in that order, so that CarryTail meets the longest first.
        for (int32_t n = s.m - 1; n >= 1; --n)
            if (s.pat[size_t(n - 1)] == f) s.tailLengths[c].push_back(n);
    }
    s.match = NewMatch(kFirstRuns);
    if (!s.match) return -1;
    // Line ends are never scanned, so a pattern holding one is found nowhere.
    bool lineEnd = memchr(pattern, '\r', len) || memchr(pattern, '\n', len);
    if (list && !lineEnd) EEL_EnumerateObject(object, list, kWalkFilter, SearchStep, VXLPARAM(&s));
    // The block is reused for each occurrence and released here, so a callback must copy what it
    // wants to keep.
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
    // Counted before any text changes, so that Report sees the edit and stops the scan of the
    // replaced string.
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
        // Each run but the last takes as many new characters as it had, and the last takes the
        // remainder. Six characters over runs of 2 and 3 split into 2 and 4; a single one goes to
        // the first run and the second is emptied.
        int32_t take = i + 1 == m->count ? rest : std::min<int32_t>(r.count, std::max(rest, 0));
        take = std::clamp<int32_t>(take, 0, INT16_MAX);
        // Run positions date from before the replacement. If an earlier run of this element shrank
        // from 5 characters to 2, a run at 10 is now found at 7.
        int32_t first = r.first + shift;
        if (first < 0 || first > INT16_MAX) continue;
        const char* bytes = text ? text + at : "";
        EEL_OBJECT* e = r.element;
        eel::Touch(e);
        if (e->type == EEL_CLASS_TEXT) {
            char* before = e->u.text.text;
            size_t oldLen = before ? strlen(before) : 0;
            EGF_TextReplace(e, int16_t(first), r.count, bytes, int16_t(take));
            // The change is measured from the string itself and not derived from `take`, so the
            // shift matches what the replacement really did.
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
            // For formatted text the change is calculated from the two counts, since no string is
            // measured here.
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

// The caller owns the returned block. Null means that nothing lay in the rectangle or that memory
// ran out.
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
    // The result is the number of bytes written. No terminating zero is added, so the caller has
    // to go by that count.
    if (!buffer || capacity <= 0) return 0;
    Select s;
    MakeRect(s, object, x1, y1, x2, y2);
    s.buffer = buffer;
    s.capacity = capacity;
    if (list) EEL_EnumerateObject(object, list, kWalkFilter, SelectStep, VXLPARAM(&s));
    return int16_t(s.written);
} VX_ON_ALLOC_FAILURE(0)
