// Resource files: thin calls over the core's resource container, reads that leave zeros where
// a resource ends early.
#include "dgn8a.h"

#include <cstring>

namespace dgn8a {

int32_t OpenResourceFile(const FLR_FileSpec* spec, DgnResourceFile** out) {
    if (!out) return 0;
    *out = nullptr;
    DGNRSC_Reader* reader = nullptr;
    if (!spec || dgnrsc_OpenFile(spec, &reader) != 1 || !reader) return 0;
    auto* f = static_cast<DgnResourceFile*>(Alloc(1, sizeof(DgnResourceFile), "dgnrsc"));
    if (!f) {
        // The reader is already open at this point, so a failed allocation has to close it before
        // returning. On success the new object takes the reader over and CloseResourceFile closes
        // it.
        dgnrsc_CloseFile(reader);
        return 0;
    }
    f->reader = reader;
    *out = f;
    return 1;
}

int32_t ReadDirectory(DgnResourceFile* f) { return f && dgnrsc_ReadIndex(f->reader) == 1 ? 1 : 0; }

uint32_t FindResource(DgnResourceFile* f, const char* type, uint32_t id) {
    if (!f || !type || strlen(type) != 4) return 0;
    return dgnrsc_FindResource(f->reader, type, id);
}

uint32_t ReadResource(DgnResourceFile* f, void* out, uint32_t n) {
    // The buffer is zeroed before f is looked at, so a null file still leaves n zero bytes and
    // gives 0; out must have room for n bytes in either case.
    memset(out, 0, n);
    return f ? dgnrsc_Read(f->reader, out, n) : 0;
}

void CloseResourceFile(DgnResourceFile* f) {
    if (!f) return;
    dgnrsc_CloseFile(f->reader);
    Free(f);
}

}  // namespace dgn8a
