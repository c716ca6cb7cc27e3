// Text search with arbitrary patterns, options and texts (bytes after the first 0 are the
// texts, one element per 0x01): every reported run lies inside its element's string, and
// the match's text, replacement and extraction stay inside their buffers.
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

// Called once per match during the search. A non-zero user also turns on replacement, which
// changes the texts while the search is still running.
void Check(VXLPARAM user, EEL_MATCH* m) {
    if (!m || m->count <= 0 || uint32_t(m->count) > m->capacity) abort();
    int32_t total = 0;
    for (int32_t i = 0; i < m->count; ++i) {
        const EEL_MATCHRUN& r = m->runs[i];
        if (!r.element || r.element->type != EEL_TYPE_TEXT || r.first < 0 || r.count <= 0) abort();
        // first and count are known to be non-negative here, so adding them as size_t cannot wrap
        // as a 32-bit sum could.
        if (size_t(r.first) + size_t(r.count) > strlen(r.element->u.text.text)) abort();
        total += r.count;
    }
    // One byte more than the runs add up to, for the terminator. The returned length must equal
    // that sum.
    std::vector<char> buf(size_t(total) + 1);
    if (EGF_MatchGetText(m, buf.data()) != total) abort();
    // Only matches of odd length are replaced, so one search can mix changed and untouched
    // matches.
    if (user && (total & 1)) EEL_ReplaceText(m, "xyz", 3, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The low two bits become options 0 and 1, the other six options 24 to 29: 0x85 gives
    // 0x21000001. The top bit also switches replacement on, through user below.
    uint32_t options = (data[0] & 3) | (uint32_t(data[0] >> 2) << 24);
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(p, 0, size_t(end - p)));
    std::string pattern(reinterpret_cast<const char*>(p), zero ? size_t(zero - p) : size_t(end - p));
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    // Without a zero byte there are no texts and the group stays empty. Two 0x01 bytes in a row
    // produce an element with an empty string.
    for (const uint8_t* t = zero ? zero + 1 : end; t < end;) {
        const uint8_t* stop = static_cast<const uint8_t*>(memchr(t, 1, size_t(end - t)));
        if (!stop) stop = end;
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        e->u.text.parms.charset = 1;
        size_t n = size_t(stop - t);
        // The extra zeroed byte terminates the copy. A further 0 inside the text ends the string
        // early, which is why Check measures it with strlen.
        e->u.text.text = static_cast<char*>(RMM_CallocName(n + 1, 1, __FILE__, __LINE__));
        memcpy(e->u.text.text, t, n);
        EEL_AppendObject(root, e);
        t = stop + 1;
    }
    int32_t r = EEL_SearchText(nullptr, root, pattern.c_str(), options, Check, VXLPARAM(data[0] & 0x80));
    if (r != 0 && r != -1) abort();
    // An empty pattern must be refused, not matched everywhere.
    if (pattern.empty() && r != -1) abort();
    char out[64];
    // Ranges from 1 to 63, so it stays below the size of out and also tries very small buffers.
    int16_t cap = int16_t(1 + (size % 63));
    if (EEL_ExtractText(out, cap, nullptr, root, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX) > cap) abort();
    EEL_DestroyObject(root);
    return 0;
}
