// Object ids come from controls and client processes: any number, including ids of objects
// long gone, must find a live object or nothing. The input drives creations, tree changes,
// releases and lookups; AddressSanitizer catches any lookup that reaches freed memory.
#include "vx/obj.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (n--, *p++) : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | byte();
        return v;
    }
};

// Ids near the ones in use hit live, freed and never-made slots alike.
uint32_t someId(Reader& r) {
    static const uint32_t kBases[] = {0, 1, 1024, 8192, 65536, 65536 + 8192};
    uint8_t how = r.byte();
    if (how & 0x80) return r.word();
    return kBases[how % 6] + (r.byte() | (uint32_t(how & 0x70) << 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kTypes[] = {65, 66, 67, 68, 69, 384, 390, 449, 453, 461, 464};
    Reader r{data, size};
    std::vector<OBJ_Object*> held; // objects this harness holds one reference to
    OBJ_ResetRegistry();
    while (r.n) {
        switch (r.byte() % 7) {
        case 0: { // create
            int type = kTypes[r.byte() % 11];
            uint32_t flags = r.byte() & 7;
            if (held.size() < 256)
                if (OBJ_Object* o = OBJ_CreateObjectTrace(type, flags, r.byte(), nullptr, VX_HERE))
                    held.push_back(o);
            break;
        }
        case 1: { // release one we hold
            if (held.empty()) break;
            size_t i = r.byte() % held.size();
            OBJ_Object* o = held[i];
            held.erase(held.begin() + i);
            // A refused release leaves our reference in place: try until it goes.
            if (OBJ_DestroyObjectTrace(o, VX_HERE) != 0) held.push_back(o);
            break;
        }
        case 2: { // look up: whatever is found must be alive and carry that id
            uint32_t id = someId(r);
            if (OBJ_Object* o = OBJ_GetObjectFromIDTrace(id, VX_HERE)) {
                if (OBJ_GetObjectIDTrace(o, VX_HERE) != id) __builtin_trap();
                OBJ_GetParentTrace(o, VX_HERE);
                OBJ_CountLoadedChildrenTrace(o, VX_HERE);
            }
            break;
        }
        case 3: { // hand one we hold to a tree
            if (held.size() < 2) break;
            size_t c = r.byte() % held.size();
            OBJ_Object* parent = held[r.byte() % held.size()];
            OBJ_Object* position = OBJ_GetObjectFromIDTrace(someId(r), VX_HERE);
            OBJ_Object* o = held[c];
            if (OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_OBJLIST) break;
            if (OBJ_InsertObjectTrace(parent, position, o, VX_HERE) == 0)
                held.erase(held.begin() + c);
            break;
        }
        case 4: { // take an object out of its tree: its reference becomes ours
            OBJ_Object* o = OBJ_GetObjectFromIDTrace(someId(r), VX_HERE);
            if (OBJ_GetParentTrace(o, VX_HERE) && OBJ_RemoveObjectTrace(o, VX_HERE) == o)
                held.push_back(o);
            break;
        }
        case 5: { // move within the trees
            OBJ_Object* o = OBJ_GetObjectFromIDTrace(someId(r), VX_HERE);
            OBJ_Object* to = OBJ_GetObjectFromIDTrace(someId(r), VX_HERE);
            if (OBJ_GetParentTrace(o, VX_HERE) && OBJ_GetParentTrace(to, VX_HERE))
                OBJ_MoveObjectTrace(OBJ_GetParentTrace(to, VX_HERE), to, o, VX_HERE);
            break;
        }
        case 6: { // a list of what we hold, walked and dropped
            OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
            for (size_t i = 0, n = r.byte() % 8; i < n && !held.empty(); i++)
                OBJ_ListInsertObjectTrace(list, 0, held[r.byte() % held.size()], VX_HERE);
            OBJ_ForEvery(list, r.byte() % 2 ? OBJ_TYPE_PAGE : 0,
                         [](OBJ_Object* o, VXLPARAM) { return OBJ_GetTypeTrace(o, VX_HERE) == 1 ? 1 : 0; },
                         0);
            OBJ_DestroyObjectTrace(list, VX_HERE);
            break;
        }
        }
    }
    // Refusals cannot happen without hooks, so everything we hold goes.
    for (OBJ_Object* o : held) OBJ_DestroyObjectTrace(o, VX_HERE);
    OBJ_FreeRegistry();
    return 0;
}
