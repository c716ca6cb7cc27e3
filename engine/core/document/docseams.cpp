// Built-in defaults of what the document model reads from modules built later.
#include "docseams.h"

#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace vxdoc {
namespace {


// Keeps one table of replaceable functions that the document model calls through, filled at start
// with the fallbacks defined here. Some fallbacks forward to real palette, bitmap, transform,
// symbol and print code, while the rest give a fixed answer such as 0, -1 or null. DocSetSeams
// replaces the table entry by entry, putting the fallback wherever the caller gives null, so
// callers of DocSeams can call an entry without a null test.
int32_t DefaultCheckCommand(OBJ_Object*, OBJ_Object*, int32_t, int32_t) { return 1; }
int32_t DefaultOverride(int32_t, int32_t, int32_t) { return -1; }

void* DefaultPalette() { return SEL_CLOR_GetDefaultPalette(); }
void* DefaultCopyPalette(void* p) { return SEL_CLOR_Copy(static_cast<SEL_CLOR*>(p)); }
void DefaultFreePalette(void* p) { SEL_CLOR_Free(static_cast<SEL_CLOR*>(p)); }
void DefaultFreeBitmap(void* b) { SEL_BMAP_Free(static_cast<SEL_BMAP*>(b)); }
void DefaultDestroyTransform(void* t) { PIL_DestroyColorTransform(t); }

// Makes a counted vector data object and hands it to the layer as property 115. If the layer
// refuses it, the object is destroyed here, so a null result leaves nothing behind for the caller
// to release.
OBJ_Object* DefaultCreateEditData(OBJ_Object* layer) {
    OBJ_Object* data =
        OBJ_CreateObjectTrace(OBJ_TYPE_VECTDATA, OBJ_CREATE_COUNTED, 0, nullptr, VX_HERE);
    if (!data) return nullptr;
    if (ISL_SetProperty(layer, 115, VXLPARAM(data)) != 0) {
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    return data;
}

VXLPARAM DefaultGet(OBJ_Object*, int32_t) { return 0; }
VXSTATUS DefaultSet(OBJ_Object*, int32_t, VXLPARAM) { return -1; }
VXLPARAM DefaultLight(OBJ_Object*, int32_t selector, VXLPARAM, VXLPARAM) {
    // Selector 4 is the one that answers -1 instead of 0.
    return selector == 4 ? -1 : 0;
}
VXSTATUS DefaultLoadAll(OBJ_Object*) { return 0; }
OBJ_Object* DefaultDynaLoad(OBJ_Object*, OBJ_Object*) { return nullptr; }
OBJ_Object* DefaultAllocateHeader() { return nullptr; }
VXSTATUS DefaultCopyHeader(OBJ_Object*, OBJ_Object*, int32_t) { return -1; }
int32_t DefaultQueryLayers(OBJ_Object*, char*, int32_t, int32_t) { return 1; }
OBJ_Object* DefaultCadLayers(OBJ_Object*) { return nullptr; }
void DefaultEnumerate(OBJ_Object*, void (*)(void*, void*), void*) {}
int32_t DefaultHasBookmark(OBJ_Object*, VXLPARAM) { return 0; }
VXSTATUS DefaultReadSymbol(const void* spec) { return EFL_ReadSymbol(spec, 0); }
// Only print windows answer here until the views own the window properties.
VXLPARAM DefaultWindowGet(OBJ_Object* window, int32_t id) {
    if (OBJ_GetTypeTrace(window, VX_HERE) != OBJ_TYPE_PRINTSTATE) return 0;
    return VXLPARAM(PRN_GetPrintDocwinProperty(window, id));
}
void DefaultUpdateReference(OBJ_Object*) {}

// Initialised by position, so the order must match the members of Seams. Some neighbours, such as
// the palette and bitmap release functions, share a signature, and swapping them would still
// compile. DefaultSet appears twice, for cadLayerSet and for windowSet.
const Seams kDefaults = {
    DefaultCheckCommand, DefaultOverride, DefaultPalette,      DefaultCopyPalette, DefaultFreePalette,
    DefaultFreeBitmap,   DefaultDestroyTransform,
    DefaultCreateEditData, DefaultGet,        DefaultSet,         DefaultWindowGet,
    DefaultSet,          DefaultLight,        DefaultLoadAll,     DefaultDynaLoad,
    DefaultAllocateHeader, DefaultCopyHeader, DefaultQueryLayers, DefaultCadLayers,
    DefaultEnumerate,    DefaultHasBookmark,  DefaultReadSymbol,  DefaultUpdateReference,
};

struct DocSeamsState {
    Seams seams = kDefaults;
};
DocSeamsState g_docseams;

} // namespace

// Sets the whole table rather than merging into it: an entry left null returns to its default even
// if an earlier call had installed something there. Passing an empty Seams therefore restores all
// the defaults.
void DocSetSeams(const Seams& s) {
    Seams& d = g_docseams.seams;
// A member added to Seams needs its own line below, or a value given for it is never installed.
#define VX_SEAM(m) d.m = s.m ? s.m : kDefaults.m
    VX_SEAM(checkCommand);
    VX_SEAM(overrideCommand);
    VX_SEAM(defaultPalette);
    VX_SEAM(copyPalette);
    VX_SEAM(freePalette);
    VX_SEAM(freeBitmap);
    VX_SEAM(destroyColourTransform);
    VX_SEAM(createEditData);
    VX_SEAM(cadLayerGet);
    VX_SEAM(cadLayerSet);
    VX_SEAM(windowGet);
    VX_SEAM(windowSet);
    VX_SEAM(lightFunc);
    VX_SEAM(loadAllData);
    VX_SEAM(dynaLoad);
    VX_SEAM(allocateHeader);
    VX_SEAM(copyHeader);
    VX_SEAM(queryLayers);
    VX_SEAM(cadLayers);
    VX_SEAM(enumerateElements);
    VX_SEAM(hasBookmark);
    VX_SEAM(readSymbol);
    VX_SEAM(updateReferenceWindow);
#undef VX_SEAM
}

// Refers to the live table, so a reference kept by a caller sees later DocSetSeams calls.
const Seams& DocSeams() { return g_docseams.seams; }

} // namespace vxdoc
