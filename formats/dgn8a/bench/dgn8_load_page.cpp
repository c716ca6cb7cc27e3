// The page bench's raster row as a process of its own: page 0 of a design loaded into an edit
// layer, set up as the bench is (its own settings file, messages quiet, the engine folder for
// the paste builder). Exits 0 when the page holds a paste with its raster.
// dgn8_load_page DESIGN.
#include "dgn8_bench_page.h"
#include "os/folders.h"

#include "vx/eel.h"
#include "vx/msg.h"
#include "vx/sel.h"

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
    const dgn8bench::Page p = dgn8bench::NewPage(path);
    void* c = nullptr;
    bool pasted = false;
    if (OBJ_Object* data = dgn8bench::LoadPage0(p, &c))
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(data))
            for (EEL_OBJECT* e = d->root ? d->root->u.group.first : nullptr; e; e = e->next)
                pasted |= e->type == EEL_TYPE_PASTE && e->u.paste.raster;
    std::filesystem::remove_all(tmpl);
    return pasted ? 0 : 1;
}
