// Text search with arbitrary patterns, options and texts (bytes after the first 0 are the
// texts, one element per 0x01): every reported run lies inside its element's string, the
// occurrences are those of a plain scan of the same characters, and the match's text,
// replacement and extraction stay inside their buffers.
#include "vx/eel.h"
#include "vx/eel_search.h"
#include "vx/rmm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stretch of bytes within one element's text. Equality compares the element pointer, so runs of
// two elements with the same text stay different.
struct Run {
    EEL_OBJECT* e;
    int32_t first, count;
    bool operator==(const Run& o) const { return e == o.e && first == o.first && count == o.count; }
};
using Occurrences = std::vector<std::vector<Run>>;
// Filled by Check while EEL_SearchText runs, one entry per reported match, and then compared with
// the result of Plain. Being global, it has to be cleared for each input.
Occurrences g_found;

// Maps 'a' to 'z' and the bytes 0xE0 to 0xFF onto the values 0x20 lower, except 0xF7, which stays
// as it is. So 0xE9 becomes 0xC9.
uint8_t Fold(uint8_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 0x20);
    if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return uint8_t(c - 0x20);
    return c == 0xFF ? 0xDF : c;
}
// strchr also finds the terminating 0 of its string, hence the extra test that keeps a 0 byte from
// counting as a delimiter.
bool Delim(uint8_t c) { return strchr(",: ;.()'\"\t\n\r", c) ? c != 0 : (c >= 0x91 && c <= 0x94); }

// Every occurrence by a scan of the characters in order, as the search defines them.
Occurrences Plain(EEL_OBJECT* root, const std::string& pattern, bool fold, bool whole) {
    // Keeps the place each character came from, so that a match in the flat list can be turned
    // back into runs inside the elements.
    struct Ch {
        EEL_OBJECT* e;
        int32_t at;
        uint8_t c;
        bool starts, ends;
        uint8_t before, after;   // the neighbours in the line, 0 at its ends
    };
    std::vector<Ch> chars;
    for (EEL_OBJECT* e = root->u.group.first; e; e = e->next) {
        const auto* t = reinterpret_cast<const uint8_t*>(e->u.text.text);
        int32_t n = int32_t(strlen(e->u.text.text));
        // Line breaks are left out of the list, so a pattern can match across lines and elements.
        // The text "ab\ncd" gives a, b, c, d, and the pattern "bc" matches with runs at offsets 1
        // and 3.
        for (int32_t i = 0; i < n;) {
            int32_t end = i;
            while (end < n && t[end] != '\r' && t[end] != '\n') ++end;
            for (int32_t k = i; k < end; ++k)
                chars.push_back({e, k, t[k], k == i, k + 1 == end, uint8_t(k > i ? t[k - 1] : 0),
                                 uint8_t(k + 1 < end ? t[k + 1] : 0)});
            i = end;
            while (i < n && (t[i] == '\r' || t[i] == '\n')) ++i;
        }
    }
    Occurrences out;
    size_t m = pattern.size(), resume = 0;
    // For an empty pattern m - 1 wraps round, but the test on m stops the loop before end is used.
    for (size_t end = m - 1; m && end < chars.size(); ++end) {
        size_t start = end + 1 - m;
        // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, not at 1.
        if (start < resume) continue;
        bool same = true;
        for (size_t j = 0; j < m && same; ++j) {
            uint8_t a = chars[start + j].c, b = uint8_t(pattern[j]);
            same = fold ? Fold(a) == Fold(b) : a == b;
        }
        if (!same) continue;
        // A whole word needs a line boundary or a delimiter on both sides. The inside of the match
        // is not examined, so it may itself contain delimiters or cross a line.
        if (whole && !((chars[start].starts || Delim(chars[start].before)) && (chars[end].ends || Delim(chars[end].after))))
            continue;
        std::vector<Run> runs;
        for (size_t j = start; j <= end; ++j) {
            // Extends the last run while the characters are adjacent in the same element; a
            // skipped line break or a new element starts another run.
            if (!runs.empty() && runs.back().e == chars[j].e && runs.back().first + runs.back().count == chars[j].at)
                ++runs.back().count;
            else
                runs.push_back({chars[j].e, chars[j].at, 1});
        }
        out.push_back(runs);
        resume = end + 1;
    }
    return out;
}

// Called by the search for each match. A broken promise ends in abort, which the fuzzer reports as
// a crash.
void Check(VXLPARAM user, EEL_MATCH* m) {
    if (!m || m->count <= 0 || uint32_t(m->count) > m->capacity) abort();
    int32_t total = 0;
    for (int32_t i = 0; i < m->count; ++i) {
        const EEL_MATCHRUN& r = m->runs[i];
        if (!r.element || r.element->type != EEL_TYPE_TEXT || r.first < 0 || r.count <= 0) abort();
        // Both values were found non-negative just above, so the casts keep them and the sum
        // cannot overflow.
        if (size_t(r.first) + size_t(r.count) > strlen(r.element->u.text.text)) abort();
        total += r.count;
    }
    g_found.emplace_back();
    for (int32_t i = 0; i < m->count; ++i) g_found.back().push_back({m->runs[i].element, m->runs[i].first, m->runs[i].count});
    // One byte beyond the run total, for a terminator.
    std::vector<char> buf(size_t(total) + 1);
    if (EGF_MatchGetText(m, buf.data()) != total) abort();
    // Replaces matches of odd length only, so that changed and unchanged ones mix within a search.
    // It comes last because the runs and the text were checked against the string before the
    // change.
    if (user && (total & 1)) EEL_ReplaceText(m, "xyz", 3, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Options: folding and whole words, and a character-set code from the bits above them
    // (the elements' own set, 1, is searched whatever the code).
    static const uint8_t codes[] = {0, 1, 37, 128, 2, 38, 77, 136};
    // Bits 0 and 1 are the options and bits 2 to 4 choose the code for the top byte. A first byte
    // of 0x0B gives options 3 and code 37, or 0x25000003.
    uint32_t options = (data[0] & 3) | (uint32_t(codes[(data[0] >> 2) & 7]) << 24);
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(p, 0, size_t(end - p)));
    std::string pattern(reinterpret_cast<const char*>(p), zero ? size_t(zero - p) : size_t(end - p));
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    // Without a 0 byte there are no texts, and the search runs on an empty group.
    for (const uint8_t* t = zero ? zero + 1 : end; t < end;) {
        const uint8_t* stop = static_cast<const uint8_t*>(memchr(t, 1, size_t(end - t)));
        if (!stop) stop = end;
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        e->u.text.parms.charset = 1;
        size_t n = size_t(stop - t);
        e->u.text.text = static_cast<char*>(RMM_CallocName(n + 1, 1, __FILE__, __LINE__));
        // The bytes may contain further zeros; the text then ends at the first of them, while the
        // block stays n + 1 bytes long.
        memcpy(e->u.text.text, t, n);
        EEL_AppendObject(root, e);
        t = stop + 1;
    }
    g_found.clear();
    const bool replacing = data[0] & 0x80;
    int32_t r = EEL_SearchText(nullptr, root, pattern.c_str(), options, Check, VXLPARAM(replacing));
    if (r != 0 && r != -1) abort();
    if (pattern.empty() && r != -1) abort();
    // Replacing alters the very strings that Plain would scan, so the comparison is made just for
    // searches that leave them alone.
    if (!replacing && !pattern.empty()) {
        uint32_t code = options >> 24;
        // Plain knows nothing of character sets, so the options are reduced here first: codes 128,
        // 129, 130, 134 and 136 drop the whole-word test, and folding needs code 0 or a listed one
        // other than 37.
        bool whole = (options & 2) && !(code == 128 || code == 129 || code == 130 || code == 134 || code == 136);
        bool listed = code == 1 || (code >= 30 && code <= 33) || (code >= 36 && code <= 40) || code == 77;
        bool fold = (options & 1) && (code == 0 || listed) && code != 37;
        if (Plain(root, pattern, fold, whole) != g_found) abort();
    }
    char out[64];
    // Ranges from 1 to 63, always below the size of out.
    int16_t cap = int16_t(1 + (size % 63));
    if (EEL_ExtractText(out, cap, nullptr, root, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX) > cap) abort();
    EEL_DestroyObject(root);
    return 0;
}
