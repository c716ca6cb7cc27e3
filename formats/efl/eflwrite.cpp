// The write hub: a vector layer goes to the writer of its target format; a format no writer
// serves is written as the engine's own vector file, and the status says so.
#include "efl_internal.h"
#include "vxwrite.h"
#include "wmfread.h"
#include "vxread.h"
#include "ds2read.h"
#include "ds2write.h"
#include "drwread.h"
#include "pictread.h"

#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "vx/fmt.h"


namespace {

constexpr int32_t kAcis = FMT_ACIS_S3D;

// The hub's context is the page's import record, not style tables: an export writes the
// file's own tables.
int32_t vx(OBJ_Object* layer, OBJ_Object* file, void*) { return efl::Later().writeVX(layer, file, nullptr); }

// The VX, DS2, picture and drawing readers and writers of this library join the hubs when the library is loaded.
__attribute__((constructor)) void joinVxWriter() {
    efl::FormatServices f{};
    f.readVX = vxread_ReadVXFile;
    f.readDS2 = ds2read_ReadLayer;
    f.writeDS2 = ds2write_WriteLayerFile;
    f.writeVX = vxwrite_WriteLayerFile;
    f.readPict = pictread::ReadLayer;
    f.readDRW = drwread_ReadFile;
    efl::SetFormatServices(f);
}

int32_t asVx(OBJ_Object* layer, OBJ_Object* file, void* context) { return vx(layer, file, context) | EFL_WRITE_AS_VX; }

} // namespace

EFL_EXPORT int32_t iEFL_WriteEditFile(OBJ_Object* layer, OBJ_Object* file, void* context) {
    const auto format = uint32_t(layer ? ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT) : 0);
    switch (format) {
    case FMT_EDT: return vx(layer, file, context);
    case FMT_DS2: return efl::Later().writeDS2(layer, file, context);
    case FMT_DXFASCII: return ACD_WriteDXFFile(layer, file, 4);
    case FMT_DSIDWG: return DSI_WriteDWGFile(layer, file, context);
    case FMT_DGN: return DGN_WriteDGNFile(layer, file);
    case FMT_CGM:
    case FMT_CGM_CALS:
    case FMT_CGM_ATA_1:
    case FMT_CGM_PIP_I: return CGM_WriteFile(layer, file, context);
    case FMT_HPGL: return HPGL_WriteFile(layer, file);
    case FMT_SVG: return SVG_WriteFile(layer, file);
    case FMT_XMS: return XMS_WriteFile(layer, file, context, 1);
    case FMT_PS: return PdfExH_WritePSFile(nullptr, layer, file, 1);
    case uint32_t(kAcis): {
        // The 3D library writes the file by name: the caller's handle is closed here.
        FLR_Close(file);
        char name[FLR_NAME_SIZE * 2 + 2] = {};
        auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_TARGET));
        if (target) FLR_GetFullFilename(target, name);
        OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
        const uint32_t id = page ? OBJ_GetObjectIDTrace(page, __FILE__, __LINE__) : 0;
        return ACIS_PreProcess(32, int32_t(id), name);
    }
    case FMT_WMF: return wmf_WriteMetafile(layer, file, context);
    default: return asVx(layer, file, context);
    }
}
