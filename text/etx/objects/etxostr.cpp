// String objects: appending, and the creators of each kind.
#include "etxostr.h"

#include "vx/rmm.h"

#include <cstring>

namespace etx {

// Appends to and reads the counted text of string objects, and creates them by kind. Each accessor
// goes through StringOf, so a null or an object of another kind gives -1, 0 or null. The creators
// share etxstr_Create and differ only in the kind they pass.
int32_t EtxStringAppend(EtxObject* o, const char* text, int32_t length) {
    EtxString* s = StringOf(o);
    if (!s || length < 0 || (length > 0 && !text)) return -1;
    if (length == 0) return 0;
    // The length is 16-bit: an append past the limit is refused instead of wrapping.
    const int32_t now = s->length > 0 ? s->length : 0;
    // Summed in 64 bits, so a huge length cannot overflow before it is compared.
    if (int64_t(now) + length > kStringMax) return -1;
    char* grown = static_cast<char*>(s->text ? RMM_ReAllocName(s->text, size_t(now + length) + 1, 1, "etxostr.c", __LINE__)
                                             : RMM_AllocName(size_t(length) + 1, 1, "etxostr.c", __LINE__));
    // The object is written only after this check, which keeps its old length when memory fails.
    // Both allocations include one byte for the ending zero.
    if (!grown) return -1;
    std::memcpy(grown + now, text, size_t(length));
    grown[now + length] = 0;
    s->text = grown;
    s->length = int16_t(now + length);
    return 0;
}

int32_t EtxStringLength(EtxObject* o) {
    EtxString* s = StringOf(o);
    return s ? s->length : 0;
}

const char* EtxStringText(EtxObject* o) {
    EtxString* s = StringOf(o);
    return s ? s->text : nullptr;
}

// A negative length counts as 0 in each creator.
EtxObject* EtxStringCreateText(const char* t, int32_t n) { return etxstr_Create(kString, t, n < 1 ? 0 : n); }
EtxObject* EtxStringCreateTitle(const char* t, int32_t n) { return etxstr_Create(kTitleText, t, n < 1 ? 0 : n); }
EtxObject* EtxStringCreateAnnotationId(const char* t, int32_t n) {
    return etxstr_Create(kAnnotationIdText, t, n < 1 ? 0 : n);
}
EtxObject* EtxStringCreateAuthor(const char* t, int32_t n) {
    return etxstr_Create(kAnnotationAuthorText, t, n < 1 ? 0 : n);
}
EtxObject* EtxStringCreateListEntry(const char* t, int32_t n) {
    return etxstr_Create(kFormFieldListText, t, n < 1 ? 0 : n);
}

}  // namespace etx
