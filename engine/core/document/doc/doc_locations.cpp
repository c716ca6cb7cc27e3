// Locations: a part whose load state is a location id (10 to 99) keeps a symbolic folder in
// its storage; before it is read, the location turns that into a file, through an entry of
// a registered library (found by ordinal) or by asking the client that owns the location.
#include "doc_internal.h"
#include "vx/later.h"

#include "os/module.h"
#include "os/path.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vx::doc {
namespace {

constexpr int32_t kFirstLocation = 10;
constexpr int32_t kLastLocation = 99;
constexpr int32_t kResultSize = 516;
constexpr int32_t kInUseCode = 7;

struct Location {
    Location* next;
    int32_t id;
    const char* library;  // the text below
    int32_t entry;
    char text[1];
};

struct LocationState {
    Location* head = nullptr;
} g_acl;

Location* find(int32_t id) {
    for (Location* l = g_acl.head; l; l = l->next)
        if (l->id == id) return l;
    return nullptr;
}

void freeAll() {
    while (Location* l = g_acl.head) {
        g_acl.head = l->next;
        RMM_Free(l);
    }
}

int32_t add(const char* library, int32_t entry) {
    int32_t id = kFirstLocation;
    while (id <= kLastLocation && find(id)) ++id;
    if (id > kLastLocation) return 0;
    size_t n = library ? strnlen(library, 4096) : 0;
    auto* l = static_cast<Location*>(RMM_CallocName(1, sizeof(Location) + n, VX_HERE));
    if (!l) return 0;
    if (n) memcpy(l->text, library, n);
    l->library = l->text;
    l->id = id;
    l->entry = entry;
    l->next = g_acl.head;
    g_acl.head = l;
    return id;
}

void remove(int32_t id) {
    for (Location** p = &g_acl.head; *p; p = &(*p)->next)
        if ((*p)->id == id) {
            Location* l = *p;
            *p = l->next;
            RMM_Free(l);
            return;
        }
}

// The resolver of the library; its answer, or -1 when it cannot be called.
int32_t callLibrary(const Location* l, const char* symbolic, char* result, OBJ_Object* attributes, int32_t flag) {
    VXHANDLE lib = SEL_LoadLibrary(l->library);
    if (!lib) return -1;
    auto entry = reinterpret_cast<ACL_ResolverEntry>(
        os::module::GetProcAddressByOrdinal(os::Handle(lib), uint16_t(l->entry & 0xFFFF)));
    int32_t r = -1;
    if (entry) {
        r = entry(l->id, symbolic, result, attributes, flag);
        if (r != 0) {
            char text[32];
            snprintf(text, sizeof text, "(ERROR:%d)", r);
            vx::later::Get().api.notifyAPIInUse(kInUseCode, text);
        }
    }
    os::module::FreeLibrary(os::Handle(lib));
    return r;
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

int32_t ACL_ResolveLocation(OBJ_Object* o, OBJ_Object* attributes, int32_t flag) {
    auto* old = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE));
    if (!old) return -1;
    char symbolic[FLR_FOLDER_SIZE] = {};
    FLR_GetPath(old, symbolic);
    const Location* l = find(int32_t(ISL_GetProperty(o, DOC_PROP_LOAD_STATE)));
    if (!l) return -1;
    char result[kResultSize] = {};
    int32_t r = !l->library[0] && l->entry == 0
                    ? vx::later::Get().api.queryResolveName(l->id, attributes, symbolic, result)
                    : callLibrary(l, symbolic, result, attributes, flag);
    if (r != 0) return r;
    result[kResultSize - 1] = 0;
    if (attributes)
        ISL_SetUserAttribute(attributes, "**Symbolic Name**", int32_t(strlen(symbolic) + 1), symbolic);
    // The answer is a Windows-style name: folder and file part at its last backslash.
    std::string text = result;
    size_t cut = text.rfind('\\');
    std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut);
    std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
    std::string path = os::path::ResolveCase(os::path::Join(os::path::FromWindows(folder), name));
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", os::path::Dirname(path).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", os::path::Basename(path).c_str());
    OBJ_Object* fresh = FLR_CreateFileStorage(&spec, FLR_GetOffset(old), FLR_GetLength(old));
    if (!fresh) return -1;
    ISL_SetProperty(o, DOC_PROP_LOAD_STATE, DOC_ON_FILE);
    OBJ_AddReferenceTrace(fresh, VX_HERE);
    ISL_SetProperty(o, DOC_PROP_SOURCE, VXLPARAM(fresh));
    ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(fresh));
    return 0;
}

VXLPARAM ACL_Func(VXLPARAM first, int32_t selector, VXLPARAM third, VXLPARAM fourth) {
    switch (selector) {
    case 0: freeAll(); return 0;
    case 1: freeAll(); return 0;
    case 2: return add(reinterpret_cast<const char*>(first), int32_t(third));
    case 3: remove(int32_t(first)); return 0;
    case 4: return first > 9 && find(int32_t(first)) ? 1 : 0;
    case 5: return ACL_ResolveLocation(reinterpret_cast<OBJ_Object*>(first), reinterpret_cast<OBJ_Object*>(third),
                                       int32_t(fourth));
    default: return -1;
    }
}
