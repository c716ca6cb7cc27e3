// Translating a raster file into another format in one call: the file is read as a lone
// layer, turned and mirrored as asked, and saved under the target name.
#include "doc_internal.h"

#include "os/path.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32_t kUnrecognised = 0x10101;
constexpr int32_t kMirrored = 4;

// The folder and file record of a name as callers give it (either kind of separator).
bool specOf(const char* name, FLR_FileSpec& spec) {
    if (!name || !name[0]) return false;
    std::string path = os::path::ResolveCase(os::path::FromWindows(name));
    std::string folder = os::path::Dirname(path), file = os::path::Basename(path);
    if (file.empty() || file.size() >= sizeof spec.name || folder.size() >= sizeof spec.folder) return false;
    spec = FLR_FileSpec{};
    snprintf(spec.name, sizeof spec.name, "%s", file.c_str());
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    return true;
}

int32_t rotationCode(int32_t degrees) {
    switch (((degrees % 360) + 360) % 360) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
    }
}

} // namespace

int32_t ISL_TranslateDoc(const char* source, const char* target, int32_t format, int32_t rotation,
                         int32_t mirror, int32_t value, const char* layerName) {
    FLR_FileSpec from{};
    if (!specOf(source, from)) return -1;
    int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(0);
    int32_t found = int32_t(FMT_DetermineFormat(&from, 3));
    MSG_ChangeMode(mode);
    if (found == -1 || found == kUnrecognised) return -1;
    OBJ_Object* storage = FLR_CreateFileStorage(&from, 0, 0);
    if (!storage) return 0;
    OBJ_Object* layer = DOC_CreateLayer(layerName ? layerName : from.name, storage, DOC_ON_FILE, 0, DOC_LAYER_RASTER, 3);
    vx::doc::release(storage);
    if (!layer) return 0;
    int32_t result = 0;
    if (DOC_LoadAllData(layer) == 0 && ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) {
        if (auto* e = reinterpret_cast<EEL_OBJECT*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_DISPLAY_PARAMS))) {
            e->u.paste.orientation = uint8_t(rotationCode(rotation));
            e->flags = mirror == kMirrored ? kMirrored : 0;
            // The sixth word of the raster record.
            e->u.paste.rop = uint32_t(value);
        }
        FLR_FileSpec to{};
        OBJ_Object* out = specOf(target, to) ? FLR_CreateFileStorage(&to, 0, 0) : nullptr;
        if (out) {
            ISL_SetProperty(layer, DOC_PROP_TARGET, VXLPARAM(out));
            ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, format & 0xFFFF);
            // A save that was refused or failed has written nothing: that is no success.
            const std::string written = os::path::Join(to.folder, to.name);
            result = CSL_SaveDocument(nullptr, layer, 1, 0) == 0 && os::path::Exists(written) ? 1 : 0;
        }
    }
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    return result;
}
