// The string kinds: a 16-bit length and a terminated copy of the text.
#include "etxobj.h"

#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {

EtxString* S(EtxObject* o) { return static_cast<EtxString*>(Body(o)); }

int32_t Release(EtxObject* o) {
    if (S(o)->text) RMM_Free(S(o)->text);
    S(o)->text = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    const auto* s = static_cast<const EtxString*>(Body(o));
    return etxstr_Create(o->kind, s->text, s->length);
}

}  // namespace

EtxObject* etxstr_Create(int32_t kind, const char* text, int32_t length) {
    // The length is 16-bit signed: a longer text would be stored negative.
    if (!IsStringKind(kind) || length > kStringMax) return nullptr;
    EtxObject* o = etxobj_Create(kind, int32_t(sizeof(EtxString)));
    if (!o) return nullptr;
    if (length > 0) {
        char* copy = static_cast<char*>(RMM_AllocName(size_t(length) + 1, 1, "etxstr.c", __LINE__));
        if (!copy) {
            etxobj_Release(o);
            return nullptr;
        }
        if (text)
            std::memcpy(copy, text, size_t(length));
        else
            std::memset(copy, 0, size_t(length));
        copy[length] = 0;
        S(o)->text = copy;
    }
    S(o)->length = int16_t(length);
    return o;
}

void FillStringRoutines(KindRoutines* t) {
    for (int32_t k = 0; k < kKindCount; ++k) {
        if (!IsStringKind(k)) continue;
        t[k].release = Release;
        t[k].copy = Copy;
    }
}

}  // namespace etx
