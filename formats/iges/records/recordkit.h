// What every parameter-record reader shares: the zeroed record hung on the entity, the
// release of what was hung, and the rule that an entity whose fields were refused (or ran
// out of memory) hangs nothing.
#pragma once

#include "iges_entity.h"
#include "utillib.h"
#include "vx/rmm.h"

#include <cstdint>

namespace igesrec {

template <class T>
T* NewRecord(IgesEntity* e) {
    T* r = static_cast<T*>(RMM_CallocName(1, sizeof(T), "getlib", __LINE__));
    e->Params = r;
    return r;
}

inline void Free(void* p) {
    if (p) RMM_Free(p);
}

inline int32_t ReleasePlain(IgesEntity* e) {
    Free(e->Params);
    e->Params = nullptr;
    return 1;
}

inline int32_t Finish(IgesEntity* e, int32_t (*release)(IgesEntity*)) {
    if (utl_FieldStatus() == 0) return 1;
    release(e);
    return 0;
}

inline int32_t ReadNothing(IgesEntity*) { return 1; }

inline void FreeStrings(char** s, int32_t n) {
    for (int32_t i = 0; s && i < n; i++) Free(s[i]);
    Free(s);
}

inline void FreeValues(IgesValue* v, int32_t n) {
    for (int32_t i = 0; v && i < n; i++)
        if (v[i].Kind == IGES_KIND_STRING) Free(v[i].Value.S);
    Free(v);
}

// A count read from the file, with an int array of that many elements after it.
inline void ReadCountedInts(int32_t* count, int32_t** items) {
    utl_ReadInt(count);
    if (utl_ReadIntArray(items, *count) != 0) *count = 0;
}

}  // namespace igesrec
