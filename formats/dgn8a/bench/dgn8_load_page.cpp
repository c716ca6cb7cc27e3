// The page bench's raster row as a process of its own: page 0 of a design loaded into an edit
// layer, set up as the bench is (its own settings file, messages quiet, the engine folder for
// the paste builder) and with the heap the application's start reserves. Exits 0 when the page
// holds a paste with its raster; with OUT, that raster's rows (a bilevel raster of the size
// given) are written there as a P4 file for comparing with the source picture.
// dgn8_load_page DESIGN [OUT.pbm WIDTH HEIGHT].
#include "dgn8_bench_page.h"
#include "os/folders.h"
#include "os/process.h"

#include "vx/eel.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/sel.h"
#include "vx/trl.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Out {
    FILE* f;
    size_t bytes;
    bool ok = true;
};

int32_t WriteRow(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    auto* out = static_cast<Out*>(context);
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        if (!in->data || size_t(in->length) < out->bytes || fwrite(in->data, 1, out->bytes, out->f) != out->bytes)
            out->ok = false;
    }
    return 0;
}

// The raster's rows packed again from its run tables, as a P4 file.
bool WritePbm(OBJ_Object* store, int32_t width, int32_t height, const char* path) {
    Out out{fopen(path, "wb"), (size_t(width) + 7) / 8};
    if (!out.f) return false;
    fprintf(out.f, "P4\n%d %d\n", width, height);
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, width - 1, 0, height - 1};
    int32_t form = -1, n = 0, w = 0;
    int32_t rc = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
    if (rc == 0 && form != TRL_TBL) rc = -1;
    if (rc == 0) rc = TRL_OpenTBLtoMSB(p, width);
    if (rc == 0) rc = ICL_AddTransToPipe(p, WriteRow, &out, 0, ICL_KIND_SINK, TRL_MSB);
    if (rc == 0) rc = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return fclose(out.f) == 0 && rc == 0 && out.ok;
}

} // namespace

int main(int argc, char** argv) {
    os::process::ReserveHeap();
    if (argc != 2 && argc != 5) return 2;
    const char* path = argv[1];
    char tmpl[] = "/tmp/dgn8-load-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    SEL_SetINIFilename((std::string(tmpl) + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    os::folders::SetEngine(VX_ENGINE_DIR);
    const dgn8bench::Page p = dgn8bench::NewPage(path);
    void* c = nullptr;
    EEL_OBJECT* pasted = nullptr;
    if (OBJ_Object* data = dgn8bench::LoadPage0(p, &c))
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(data))
            for (EEL_OBJECT* e = d->root ? d->root->u.group.first : nullptr; e && !pasted; e = e->next)
                if (e->type == EEL_TYPE_PASTE && e->u.paste.raster) pasted = e;
    bool written = true;
    if (pasted && argc == 5)
        written = WritePbm(static_cast<OBJ_Object*>(pasted->u.paste.raster), atoi(argv[3]), atoi(argv[4]), argv[2]);
    std::filesystem::remove_all(tmpl);
    return pasted && written ? 0 : 1;
}
