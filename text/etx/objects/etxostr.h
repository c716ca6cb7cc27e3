// String objects (the string kinds 1, 2, 39, 53, 56 and the others that share them).
#pragma once

#include "etxobj.h"

#include <cstdint>

namespace etx {

inline EtxString* StringOf(EtxObject* o) {
    return o && IsStringKind(o->kind) ? static_cast<EtxString*>(Body(o)) : nullptr;
}
// -1 and the string unchanged when memory fails or the text would pass the 16-bit limit.
int32_t EtxStringAppend(EtxObject* string, const char* text, int32_t length);
int32_t EtxStringLength(EtxObject* string);
const char* EtxStringText(EtxObject* string);
EtxObject* EtxStringCreateText(const char* text, int32_t length);        // 53
EtxObject* EtxStringCreateTitle(const char* text, int32_t length);       // 39
EtxObject* EtxStringCreateAnnotationId(const char* text, int32_t length);  // 1
EtxObject* EtxStringCreateAuthor(const char* text, int32_t length);      // 2
EtxObject* EtxStringCreateListEntry(const char* text, int32_t length);   // 56

}  // namespace etx
