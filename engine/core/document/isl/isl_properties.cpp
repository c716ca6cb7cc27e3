// The engine-wide property calls: routing by object class, the properties of a NULL
// object, and the engine API's command-enabling extensions.
#include "doc_internal.h"
#include "vx/later.h"

#include "vx/com.h"
#include "vx/stubs.h"
#include "vx/sel_clor.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/isl.h"

#include <cstring>

using namespace vx::doc;

namespace {

// Routes property reads and writes by the class of the object, and answers those made on a null
// object from the shared settings records. The record helpers fetch the live system, file, tool
// and text settings, which getSystem reads and setSystem edits in place, so a change is seen by
// the next read. View calls weigh the view as well as the object before choosing a handler. The X
// calls test and override command enabling, and one of their ids sets an xref path.
CFG_SystemSettings* systemSettings() {
    return static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}
CFG_FileSettings* fileSettings() {
    return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
}
CFG_ToolSettings* toolSettings() {
    return static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
}
CFG_FormattedTextSettings* textSettings() {
    return static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
}

// The hotspot data prompt is the low two bits of the tool settings' prompt word, read as a
// signed field.
int32_t hotspotDataPrompt(const CFG_ToolSettings* t) { return int32_t(t->hotspotPrompt << 30) >> 30; }

// Copies a folder name into a settings field when it names an existing folder.
bool copyFolder(char* field, size_t size, VXLPARAM value) {
    const char* path = reinterpret_cast<const char*>(value);
    // A path that would not fit with its terminator is refused rather than cut, since a shortened
    // path could name another folder. This bound also guarantees that the strlen below finds an
    // end.
    if (!path || strnlen(path, size) >= size || !FLR_IsDir(path)) return false;
    memcpy(field, path, strlen(path) + 1);
    return true;
}

// Text properties come back as pointers into the live record, not copies, so a later set changes
// what the caller sees. A missing record and an unknown id both read as 0, which cannot be told
// from a stored zero.
VXLPARAM getSystem(int32_t id) {
    CFG_SystemSettings* sys = systemSettings();
    CFG_FileSettings* file = fileSettings();
    switch (id) {
    case 10: return sys ? VXLPARAM(sys->highlightBoxColour) : 0;
    case 11: {
        const CFG_ToolSettings* t = toolSettings();
        // As a signed two-bit field, the bits 01 read as 1, 10 as -2 and 11 as -1.
        return t ? hotspotDataPrompt(t) : 0;
    }
    case 12: return file ? file->disableReadOnlyMods : 0;
    case 22: {
        CFG_FormattedTextSettings* t = textSettings();
        return t ? VXLPARAM(t->asciiTemplate) : 0;
    }
    case 23: return file ? VXLPARAM(file->symbolDir) : 0;
    case 24: return file ? VXLPARAM(file->documentDir) : 0;
    default: return 0;
    }
}

// Changes the records directly; among these ids only 24 also passes its record to CFG_SetDefaults.
// Ids 33, 34 and 117 can be set but have no case in getSystem, so reading them gives 0.
VXSTATUS setSystem(int32_t id, VXLPARAM value) {
    CFG_SystemSettings* sys = systemSettings();
    CFG_FileSettings* file = fileSettings();
    switch (id) {
    case 10:
        if (!sys) return -1;
        sys->highlightBoxColour = uint32_t(value);
        COM_UpdateReferenceWindow(nullptr);
        return 0;
    case 11: {
        CFG_ToolSettings* t = toolSettings();
        if (!t) return -1;
        // Both low bits are cleared before one is set, and the rest of the word survives: a word
        // of 7 becomes 5 for a nonzero value and 4 for zero.
        t->hotspotPrompt = (t->hotspotPrompt & ~3u) | (value ? 1u : 0u);
        return 0;
    }
    case 12:
        if (!file) return -1;
        file->disableReadOnlyMods = value ? 1 : 0;
        return 0;
    case 22: {
        CFG_FormattedTextSettings* t = textSettings();
        const char* text = reinterpret_cast<const char*>(value);
        if (!t || !text) return -1;
        // Unlike the folder ids, a template that is too long is cut to the field and still
        // accepted.
        size_t n = strnlen(text, sizeof t->asciiTemplate - 1);
        memcpy(t->asciiTemplate, text, n);
        t->asciiTemplate[n] = 0;
        return 0;
    }
    case 23: return file && copyFolder(file->symbolDir, sizeof file->symbolDir, value) ? 0 : -1;
    case 24:
        if (!file || !copyFolder(file->documentDir, sizeof file->documentDir, value)) return -1;
        CFG_SetDefaults(CFG_FILE, file, 1);
        return 0;
    case 33:
    case 34: {
        // The value is the address of a measure whose contents are copied, so the caller's
        // structure need not outlive the call.
        auto* m = reinterpret_cast<const CFG_Measure*>(value);
        if (!sys || !m) return -1;
        (id == 33 ? sys->minimumOutputLineWidth : sys->minimumOutputTextWidth) = *m;
        return 0;
    }
    case 117: {
        auto* given = reinterpret_cast<const FLR_FileSpec*>(value);
        if (!given) return -1;
        char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2];
        FLR_FileSpec spec{};
        spec.vRefNum = given->vRefNum;
        // Folder and name are joined and split again, so the symbol reader gets the division that
        // FLR_SplitPath makes and not the caller's own. Only vRefNum is carried over directly.
        if (FLR_FullFileName(full, given->folder, given->name) != 0 ||
            FLR_SplitPath(full, spec.folder, spec.name) != 0)
            return -1;
        return EFL_ReadSymbol(&spec, 0);
    }
    default: return -1;
    }
}

bool allViews(OBJ_Object* view) { return view == ISL_ALL_VIEWS; }

} // namespace

// View descriptors can be read here, but ISL_SetProperty has no case for them and answers -1.
VXLPARAM ISL_GetProperty(OBJ_Object* o, int32_t id) {
    if (!o) return getSystem(id);
    switch (classOf(o)) {
    case OBJ_CLASS_CADLAYER: return vx::later::Get().elements.cadLayerGet(o, id);
    case OBJ_CLASS_DOCUMENT:
    case OBJ_CLASS_VIEWDESC:
    case OBJ_CLASS_WINDOW:
    case OBJ_CLASS_PRIVATE: return getProperty(o, id);
    // Lights share one entry point for both directions: 5 reads and 4, in the setter, writes.
    case OBJ_CLASS_LIGHT: return DOCLT_Func(o, 5, id, 0);
    default: return 0;
    }
}

VXSTATUS ISL_SetProperty(OBJ_Object* o, int32_t id, VXLPARAM value) {
    if (!o) return setSystem(id, value);
    switch (classOf(o)) {
    case OBJ_CLASS_CADLAYER: return vx::later::Get().elements.cadLayerSet(o, id, value);
    case OBJ_CLASS_DOCUMENT:
    case OBJ_CLASS_WINDOW:
    case OBJ_CLASS_PRIVATE: return setProperty(o, id, value);
    case OBJ_CLASS_LIGHT: return VXSTATUS(DOCLT_Func(o, 4, id, value));
    default: return -1;
    }
}

// The order of tests matters. A real view descriptor is served first and may come with a null
// object; ISL_ALL_VIEWS is a marker, so it is ruled out before classOf looks at the view.
VXLPARAM ISL_GetViewProperty(OBJ_Object* view, OBJ_Object* o, int32_t id) {
    if (view && !allViews(view) && classOf(view) == OBJ_CLASS_VIEWDESC)
        return getViewProperty(view, o, id);
    if (!o) return 0;
    // The value v is read only after knownViewProperty has returned true; otherwise the object's
    // class decides.
    if (VXLPARAM v; !allViews(view) && knownViewProperty(view, o, id, &v)) return v;
    switch (classOf(o)) {
    case OBJ_CLASS_CADLAYER: return vx::later::Get().elements.cadLayerGet(o, id);
    case OBJ_CLASS_DOCUMENT: return getViewProperty(view, o, id);
    default: return 0;
    }
}

VXSTATUS ISL_SetViewProperty(OBJ_Object* view, OBJ_Object* o, int32_t id, VXLPARAM value) {
    if (!o) return -1;
    switch (classOf(o)) {
    // A CAD layer takes the value for itself; the view plays no part.
    case OBJ_CLASS_CADLAYER: return vx::later::Get().elements.cadLayerSet(o, id, value);
    case OBJ_CLASS_DOCUMENT: return setViewProperty(view, o, id, value);
    default: return -1;
    }
}

// Id 20 tests the command in mode 2 and id 21 in mode 1, and the low 16 bits of the state are
// returned.
int32_t ISL_GetPropertyX(int32_t reserved, int32_t id, int32_t command) {
    if (reserved) return 0;
    if (id == 20) return ISL_TestCommand(nullptr, command, 2) & 0xFFFF;
    if (id == 21) return ISL_TestCommand(nullptr, command, 1) & 0xFFFF;
    return 0;
}

// For ids 20 and 21 the result tells whether the override changed anything: 1 if bit 0x04 of the
// command state flipped, 0 if not, -1 for bad input. States 0x04 then 0x00 give 1, while 0x05 then
// 0x04 give 0, as only another bit moved.
int32_t ISL_SetPropertyX(int32_t reserved, int32_t id, VXLPARAM command, VXLPARAM value) {
    if (reserved || command == 0) return -1;
    if (id == 20 || id == 21) {
        int32_t mode = id == 20 ? 2 : 1;
        int32_t before = ISL_TestCommand(nullptr, int32_t(command), mode);
        ISL_APIOverrideCommandEnabling(int32_t(command), mode, int32_t(value));
        int32_t after = ISL_TestCommand(nullptr, int32_t(command), mode);
        return ((before ^ after) & 0x04) ? 1 : 0;
    }
    // Here the command argument is the number handed to CFG_SetXRefPath and value is the path
    // text. Zero was already refused above.
    if (id == 25)
        return CFG_SetXRefPath(int32_t(command), reinterpret_cast<const char*>(value)) == 0 ? 0 : -1;
    return -1;
}
