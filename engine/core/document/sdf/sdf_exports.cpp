// Exports of a shown document: the native file the OLE server hands on, and the vector PDF
// written by the PDF library.
#include "doc_internal.h"
#include "sdf_internal.h"
#include "platform/imh_internal.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/stubs.h"
#include "vx/tfl.h"

#include "os/window.h"

#include <cstdio>
#include <cstring>

using namespace vx::doc;

VXSTATUS SDF_OleWriteFile(VXHANDLE window, char* outName) {
    if (!outName) return -1;
    outName[0] = 0;
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", FLR_GetTempPath());
    if (FLR_GetUniqueFname(&spec, "OLE") != 0) return -1;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = window;
    OBJ_Object* docwin = COM_GetDocWinObject(&gui);
    auto* page = docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE)) : nullptr;
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    int32_t prefs = sys ? sys->saveDocPrefs : 0;
    if (sys) sys->saveDocPrefs = 1;
    VXSTATUS r = -1;
    OBJ_Object* h = nullptr;
    STG_Descriptor* d = nullptr;
    NativeBlocks blocks;
    if (root && blocks.begin(0x30)) {
        DOC_CopyViews(root, docwin, nullptr);
        if (SDF_PrepareDasForSave(root) > 0 && (d = STG_CreateDescriptor(STG_KIND_FILE, sizeof spec, &spec)))
            r = SDF_Create(d, &h, 0x30);
    }
    if (r == 0 && docwin && (!sys || sys->viewMode != 2)) {
        os::window::Rect rect{};
        MPL_Rect disp{};
        if (os::window::GetClientRect(window, &rect)) {
            MPL_WinRect w{rect.left, rect.top, rect.right, rect.bottom};
            MPL_WINtoDISP(&w, &disp);
        }
        r = TFL_WriteTag(h, 67, TFL_NONE, 0, nullptr);
        for (int32_t v : {disp.x1, disp.x2, disp.y1, disp.y2})
            if (!r) r = writeTag32(h, 10, v);
    }
    if (r == 0) r = blocks.writeRefs(h);
    if (r == 0) r = TFL_WriteTag(h, 0, TFL_NONE, 0, nullptr);
    bool was = native().exporting;
    native().exporting = true;
    if (r == 0) r = writeDocumentEntity(root, h, spec);
    native().exporting = was;
    if (r == 0) r = blocks.writeBlocks(h, root);
    if (r == 0) r = SDF_EndOfFile(h);
    if (h && FLR_Close(h) != 0 && r == 0) r = -1;
    STG_FreeDescriptor(d);
    if (sys) sys->saveDocPrefs = prefs;
    // A failed export leaves no file behind.
    if (r != 0) {
        FLR_DeleteFile(&spec);
        return r;
    }
    FLR_FullFileName(outName, spec.folder, spec.name);
    return 0;
}

namespace {

// The PDF library's PostScript writer over the first page's first layer, through a
// temporary that takes the target's place only when the writer succeeded.
VXSTATUS writeThroughPdfLibrary(OBJ_Object* document) {
    FLR_FileSpec spec{};
    if (!document || !targetSpec(document, spec)) return -1;
    OBJ_Object* page = firstPageBelow(document);
    OBJ_Object* layer = page ? firstChild(page) : nullptr;
    while (layer && DOC_Validate(layer, 8, 0, 0)) layer = nextSibling(layer);
    if (!layer) return -1;
    // An absent PDF library would answer 0 for a file never written.
    if (!entryBound(77, "iPdfExH_WritePSFile")) return -1;
    SaveTarget out;
    if (out.begin(spec) != 0) return -1;
    OBJ_Object* h = out.open();
    if (!h) return -1;
    int32_t r = PdfExH_WritePSFile(document, layer, h, 0);
    if (FLR_Close(h) != 0 && r == 0) r = -1;
    if (r != 0) return r;
    return out.commit();
}

} // namespace

VXSTATUS SDF_WritePDFVector(OBJ_Object* document) { return writeThroughPdfLibrary(document); }

VXSTATUS SDF_WritePostScript(OBJ_Object* object, int32_t) { return writeThroughPdfLibrary(object); }
