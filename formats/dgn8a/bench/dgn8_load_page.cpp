// The page bench's raster row as a process of its own: page 0 of a design loaded into an edit
// layer, set up as the bench is (its own settings file, messages quiet, the engine folder for
// the paste builder). Exits 0 when the page holds a paste with its raster.
// dgn8_load_page DESIGN.
#include "dgn8a.h"
#include "os/folders.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* path = argv[1];
    char tmpl[] = "/tmp/dgn8-load-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    SEL_SetINIFilename((std::string(tmpl) + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    os::folders::SetEngine(VX_ENGINE_DIR);
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    FLR_FileSpec spec{};
    const std::filesystem::path p(path);
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    void* c = dgn8a::CreateContext(storage, dgn8a::kFormatV8);
    intptr_t block[3] = {0, reinterpret_cast<intptr_t>(layer), 0};
    bool pasted = false;
    if (c && dgn8a::DynaCallback(3, c, reinterpret_cast<intptr_t>(block)) == 0)
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(block[2])))
            for (EEL_OBJECT* e = d->root ? d->root->u.group.first : nullptr; e; e = e->next)
                pasted |= e->type == EEL_TYPE_PASTE && e->u.paste.raster;
    std::filesystem::remove_all(tmpl);
    return pasted ? 0 : 1;
}
