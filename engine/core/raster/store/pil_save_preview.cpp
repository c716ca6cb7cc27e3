// The reduced copy of a saved page appended to its file: one preview directory for TIFF and
// TG4, a chain of halved copies for the pyramid variant.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "pil_save_internal.h"
#include "platform/imh_internal.h"
#include "raster/render/pil_internal.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::pilsave;

namespace {

using vx::pil::WholeMap;

constexpr const char* kModule = "pilsprev";

Rast* RastOf(OBJ_Object* o) { return o ? static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE)) : nullptr; }

// Rounds up, but forgives floating-point dust: 772.73 gives 773, while 1000.000001 stays 1000
// instead of becoming 1001. Results above INT32_MAX are held at it.
int32_t Truncated(double v) { return int32_t(std::min<double>(INT32_MAX, std::floor(v + 0.99999))); }

// Folds several low-byte codes onto ones the encoder switch in WriteOne has a case for. Codes it
// does not list pass through unchanged, and those without a case there end as code 11.
int32_t MappedSub(int32_t sub) {
    switch (sub) {
    case 21: case 23: return 3;
    case 22: case 24: return 4;
    case 26: return 12;
    case 27: case 28: return 11;
    default: return sub;
    }
}

// Lays the page out in 512 by 512 tiles, rounding up both ways: 1275 by 1650 gives 3 across, 4
// down, so 12 tiles and arrays of 13 entries. The old arrays are freed once both new ones exist,
// so a failed allocation leaves the header with arrays it can still free.
bool Tiles512(Header* h, int32_t w, int32_t l) {
    h->tileWidth = h->tileLength = 512;
    const uint32_t across = uint32_t(w + 511) / 512, down = uint32_t(l + 511) / 512;
    const uint32_t n = across * down;
    auto* offsets = static_cast<uint32_t*>(RMM_CallocName(n + 1, 4, VX_HERE));
    auto* counts = static_cast<uint32_t*>(RMM_CallocName(n + 1, 4, VX_HERE));
    if (!offsets || !counts) {
        RMM_Free(offsets);
        RMM_Free(counts);
        return false;
    }
    RMM_Free(h->stripOffsets);
    RMM_Free(h->stripByteCounts);
    h->stripOffsets = offsets;
    h->stripByteCounts = counts;
    h->stripCount = n;
    return true;
}

// Appends one reduced copy in three steps: a provisional header at the file's end, the encoded
// data behind it, then the same header again at the same place with the real offsets and counts.
// The header object is changed in place and describes the copy afterwards. Returns 0 when written
// or when the family takes no preview, -1 on failure or cancel.
int32_t WriteOne(OBJ_Object* headerObject, OBJ_Object* file, OBJ_Object* stores, int32_t progress) {
    Header* h = HEL_Data(headerObject);
    if (!h || !file) return -1;
    const int32_t family = h->format & 0xFF00;
    int32_t size = 0;
    int64_t remembered = -1;
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    switch (family) {
    case 768: case 5120: case 12032: case 13056:
        remembered = EndOf(file);
        // A configured size counts when it is above 100; otherwise the screen's largest dimension
        // sets the longer side.
        size = s && s->previewImageSize > 100 ? s->previewImageSize : SEL_SCRN_GetMaxDimen();
        break;
    case 12544:
        remembered = EndOf(file);
        // Half the longer side as the header has it now. The sizes are overwritten below, so
        // another call on the same header halves again, and the resolution is halved along with
        // them.
        size = int32_t(std::max(h->imageLength, h->imageWidth) / 2);
        h->xres /= 2;
        h->yres /= 2;
        break;
    default: return 0;
    }
    if (remembered < 0 || size <= 0) return -1;

    // A store of exactly that size is used as it is; else the full store is reduced.
    OBJ_Object* source = nullptr;
    for (OBJ_Object* o = stores; o; o = RSL_GetNext(o)) {
        Rast* r = RastOf(o);
        if (!r || r->rastClass == RSL_CLASS_UNUSABLE) continue;
        // One matching side is enough, and the first match in the chain wins.
        if (r->length == size || r->width == size) {
            source = o;
            break;
        }
    }
    OBJ_Object* full = stores ? RSL_GetBaseRast(stores) : nullptr;
    // Must be taken before the fallback below fills in source, or the full store would go out
    // unreduced.
    const bool scaling = !source;
    if (!source) source = full;
    Rast* r = RastOf(source);
    if (!r || r->length <= 0 || r->width <= 0) return -1;
    int32_t W = r->width, L = r->length;
    std::unique_ptr<WholeMap> wm;
    if (scaling) {
        // The longer side sets the scale: a 2550 by 3300 store with size 1000 gives 773 by 1000.
        // The scaling stages are handed addresses inside wm, which is why it is declared outside
        // this block and outlives the pipe line.
        const double scale = double(size) / double(std::max(r->length, r->width));
        wm = std::make_unique<WholeMap>(r->width, r->length, scale, 0x7FFF);
        if (!wm->map) return -1;
        W = Truncated(r->width * scale);
        L = Truncated(r->length * scale);
        // The scaler writes the map's display rectangle, cut or padded to the size wanted.
        wm->disp.x2 = wm->disp.x1 + W - 1;
        wm->disp.y2 = wm->disp.y1 + L - 1;
    }

    h->width = W;
    h->imageWidth = uint32_t(W);
    h->length = L;
    h->imageLength = uint32_t(L);
    // Taken before the format is rewritten further down, since the choice of encoder depends on
    // the code the page came with.
    const int32_t sub = MappedSub(h->format & 0xFF);
    int64_t base = 0;
    HEL_TiffArea a;
    // The area is raw bytes in the header, so it is copied out, changed and copied back. For the
    // TIFF families a.base is subtracted from file positions to get the stored offsets; the other
    // two families work with a base of 0.
    memcpy(&a, h->formatArea, sizeof a);
    switch (family) {
    case 768: case 5120:
        h->tileWidth = uint32_t(W);
        h->tileLength = uint32_t(L);
        // One strip holds the whole picture. The arrays the header already has are kept, and their
        // first element is filled in after the data is written.
        h->stripCount = 1;
        h->format = family | sub;
        base = a.base;
        break;
    case 12544:
        if (!Tiles512(h, W, L)) return -1;
        base = a.base;
        break;
    default:
        if (!Tiles512(h, W, L)) return -1;
        break;
    }
    if (family == 768 || family == 5120 || family == 12544) {
        a.dirOffset = remembered - base;
        memcpy(h->formatArea, &a, sizeof a);
    }
    h->previewType = family == 13056 ? 2 : 0;
    // The factor of 16 applies just while the header is written. It is taken off again at once, so
    // that the next level halves the plain value.
    if (family == 12544) h->xres *= 16, h->yres *= 16;
    int32_t written = HEL_WriteHeader(h, file);
    if (family == 12544) h->xres /= 16, h->yres /= 16;
    if (written != 0) return -1;
    const int64_t dataStart = Tell(file) - base;

    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -1;
    int32_t rc = 0, form = 0, lines = 0, pixels = 0, cancel = 0;
    // Collects results and tells whether everything so far succeeded, so a chain joined with &&
    // stops at the first stage that fails to open.
    auto add = [&](int32_t x) {
        rc |= x;
        return rc == 0;
    };
    // Both ends are inclusive, hence the minus one.
    RSL_Rect rect{0, r->width - 1, 0, r->length - 1};
    add(TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, source, nullptr));
    std::vector<int32_t> offsets(size_t(h->stripCount) + 1), counts(size_t(h->stripCount) + 1);
    bool indexed = false;
    if (rc == 0 && form == TRL_TBL) {
        if (scaling) add(TRL_OpenScaleTT(p, &wm->comp, &wm->disp, wm->map, 0, r->negative));
        if (rc == 0 && progress && h->pageNumber < 0) add(TRL_OpenUpdateBox(p, 307, L, 1, &cancel, nullptr, nullptr, 0));
        const bool tiled = family == 12544 || family == 12032 || family == 13056;
        if (rc == 0 && tiled) {
            // Tiled families take this one encoding whatever sub says. The index stage comes last
            // before the disk, so it sees the tiles in the form they are written.
            add(TRL_OpenTBLtoGR4(p, L, W, 512, 512, 32)) && add(TRL_OpenFlipBits(p, 0)) &&
                add(TRL_OpenRecordIndex(p, int32_t(h->stripCount), offsets.data(), counts.data(), 1));
            indexed = true;
        } else if (rc == 0) {
            switch (sub) {
            case 3: add(TRL_OpenTBLtoGR4(p, L, W, L, W, 16)); break;
            case 4: add(TRL_OpenTBLtoGR4(p, L, W, L, W, 16)) && add(TRL_OpenFlipBits(p, 0)); break;
            case 12: add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenMSBtoPBIT(p, W, 1)); break;
            case 15: add(TRL_OpenTBLtoGR3(p, L, W, 1, 1, 1)); break;
            case 16: add(TRL_OpenTBLtoGR3(p, L, W, 0, 1, 0)); break;
            case 17: add(TRL_OpenNegate(p)) && add(TRL_OpenTBLtoGR4(p, L, W, L, W, 16)) && add(TRL_OpenFlipBits(p, 0)); break;
            case 51: add(TRL_OpenTBLtoGR3(p, L, W, 0, 1, 0)) && add(TRL_OpenFlipBits(p, 0)); break;
            case 52: add(TRL_OpenTBLtoNTBL(p)); break;
            case 53: add(TRL_OpenTBLtoVAD(p, L, W)); break;
            default:
                add(TRL_OpenTBLtoMSB(p, W));
                // The provisional header went out with the old code; the rewrite at the end
                // records the one that matches these rows.
                h->format = (h->format & 0xFF00) | 11;
                break;
            }
        }
    } else if (rc == 0 && form == TRL_8BIT) {
        if (scaling) {
            const int32_t white = WhiteIndex(h->colours);
            add(TRL_OpenScale8Bit(p, &wm->comp, &wm->disp, wm->map, h->colours, white, 0));
        }
        if (rc == 0 && progress && h->pageNumber < 0) add(TRL_OpenUpdateBox(p, 307, L, 1, &cancel, nullptr, nullptr, 0));
        if (rc == 0 && sub == 12) add(TRL_OpenMSBtoPBIT(p, W, 8));
        else h->format = (h->format & 0xFF00) | 11;
    } else {
        rc = -1;
    }
    if (rc == 0) add(TRL_OpenWriteDisk(p, file));
    // Nothing flows until here: the stages were merely opened. The copy is skipped if one failed,
    // but the pipe line is closed either way.
    if (rc == 0 && ICL_PoolCopy(p) != 0) rc = -1;
    ICL_ClosePipeLine(p);
    if (cancel) {
        MSG_LogMsg_Named(-1, 34153, 0, 0, kModule, __LINE__);
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return -1;
    }
    if (rc != 0) return -1;

    const int64_t end = Tell(file);
    if (indexed) {
        for (uint32_t i = 0; i < h->stripCount; ++i) {
            // The recorded offsets count from the start of the data. With the data at 50200, a
            // tile at 3000 is stored as 53200; family 13056 stores the 3000 itself. The header's
            // entries are 32 bits wide, so larger positions fail.
            const int64_t at = int64_t(offsets[i]) + (family == 13056 ? 0 : dataStart);
            if (at < 0 || at > 0xFFFFFFFFll) return -1;
            h->stripOffsets[i] = uint32_t(at);
            h->stripByteCounts[i] = uint32_t(counts[i]);
        }
    } else {
        const int64_t count = end - base - dataStart;
        if (dataStart < 0 || dataStart > 0xFFFFFFFFll || count < 0 || count > 0xFFFFFFFFll) return -1;
        h->stripOffsets[0] = uint32_t(dataStart);
        h->stripByteCounts[0] = uint32_t(count);
    }
    if (family == 768 || family == 5120 || family == 12544) {
        // The area is read afresh to keep whatever the first header write left in it; dirOffset
        // alone is set again.
        memcpy(&a, h->formatArea, sizeof a);
        a.dirOffset = remembered - base;
        memcpy(h->formatArea, &a, sizeof a);
    }
    // The data begins right after the provisional header, so the rewrite must not take more room
    // than the first write did.
    if (!SeekTo(file, remembered)) return -1;
    h->previewType = 2;
    if (family == 12544) h->xres *= 16, h->yres *= 16;
    written = HEL_WriteHeader(h, file);
    if (family == 12544) h->xres /= 16, h->yres /= 16;
    // Puts the file back at its end before the result is looked at, so further data is appended
    // instead of landing on the copy.
    EndOf(file);
    if (written != 0) return -1;
    return 0;
}

} // namespace

int32_t pil_WritePreviewImage(OBJ_Object* header, OBJ_Object* file, OBJ_Object* stores, int32_t progress) {
    for (;;) {
        Header* h = HEL_Data(header);
        if (!h) return -1;
        const bool pyramid = (h->format & 0xFF00) == 12544;
        // Worked out before WriteOne, which overwrites these sizes. A pyramid page 3300 long gets
        // copies of 1650, 825 and 412, and the last, being no more than 512, ends the loop.
        const int32_t size = int32_t(std::max(h->imageLength, h->imageWidth) / 2);
        if (int32_t r = WriteOne(header, file, stores, progress)) return r;
        // The pyramid goes on halving while the copy just written is above 512.
        if (!pyramid || size <= 512) return 0;
        h->previewType = 1;
    }
}
