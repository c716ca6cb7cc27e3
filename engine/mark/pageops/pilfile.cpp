// A bilevel raster file read whole, changed, and written again as a whole new file.
#include "pil_pageops.h"
#include "vx/flr.h"
#include "vx/pil.h"
#include "vx/pil_load.h"

namespace vx::mark {

namespace {
void Release(OBJ_Object*& o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    o = nullptr;
}
} // namespace

// The callback returns a new raster, which this function then owns. It must not hand back the
// loaded one, since both are destroyed at the end.
int32_t pil_RewriteBilevelFile(FLR_FileSpec* input, FLR_FileSpec* output, int32_t format,
                               const std::function<OBJ_Object*(OBJ_Object* loaded, Header* header)>& change) {
    if (!input || !output) return -1;
    OBJ_Object *in = nullptr, *out = nullptr, *header = nullptr, *loaded = nullptr, *changed = nullptr;
    PilOutput target;
    int32_t rc = -1;
    do {
        if (FLR_OpenFile(input, 1, &in) < 0 || !in) break;
        header = HEL_AllocateHeader();
        Header* h = header ? HEL_Data(header) : nullptr;
        if (!h || HEL_ReadHeader(header, in) != 0) break;
        HEL_SetPreviewType(h, 0);
        // The header's offsets count from the start of the file.
        if (FLR_Seek(in, 0, nullptr, FLR_SEEK_SET) < 0) break;
        // Only a colour map deeper than one bit is refused; a file without a map goes on.
        if (h->colours && h->colours->bits > 1) break;
        loaded = PIL_RasterLoad(in, header, nullptr, nullptr);
        // Closed before the output begins, so this function holds no handle on the input if both
        // specs name one file.
        FLR_Close(in);
        in = nullptr;
        if (!loaded) break;
        changed = change(loaded, h);
        if (!changed) break;
        if (!pil_BeginOutput(output, &target)) break;
        if (FLR_OpenFile(&target.temp, 2, &out) < 0 || !out) break;
        if (PIL_SaveRast(changed, out, header, nullptr, format, 0, nullptr, nullptr, nullptr, 0, 0) != 0) break;
        const int32_t closed = FLR_Close(out);
        out = nullptr;
        // A failed close blocks the commit, as the last bytes may not have reached the file.
        if (closed != 0 || !pil_CommitOutput(&target)) break;
        rc = 0;
    } while (false);
    if (in) FLR_Close(in);
    if (out) FLR_Close(out);
    // Reached after a commit too, and when no output was begun, so it has to accept both states.
    pil_DiscardOutput(&target);
    Release(header);
    Release(loaded);
    Release(changed);
    return rc;
}

} // namespace vx::mark
