// The raster process over a store or a layer, the skew measurement, the content range,
// despeckle, the pixel counts and dithering: each a pipeline built, run and closed in one call.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "autocrop.h"
#include "deskew.h"
#include "despeck.h"
#include "pil_pageops.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/trl.h"

namespace {

// Builds chains of line stages that clip, turn, despeckle, measure, count or dither an image, then
// runs each chain and closes it. The raster entry points check their object through pil_Store, or
// pil_LayerRaster when given a layer, and start with OpenRead, whose reported line form decides
// which stages may follow. Results of the opening calls are ORed into err, and a non-zero err
// means the chain is closed without being run. Separately, pil_BeginOutput, pil_CommitOutput and
// pil_DiscardOutput create an output file under a temporary name, then rename it into place or
// remove it.
constexpr MSGID kNoPipeline = 34149;
constexpr MSGID kPipelineFailed = 34151;
constexpr int32_t kTimerMask = 32;
constexpr int32_t kMaxTurnedWidth = 500000;
constexpr uint32_t kWhite = 0xFFFFFF;

void LogFailure(MSGID id) { MSG_LogMsg_Named(-1, id, 0, 0, "pilutil", 0); }

void Release(OBJ_Object*& o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    o = nullptr;
}

// The aspect ratio of the map's resolutions and the angle with the mirror bit applied.
double TurnOf(const MPL_Map* map, double angle, double* aspect) {
    *aspect = 1.0;
    // Without a map the angle is used as given and the aspect stays 1.0, so turning needs no map
    // although clipping does.
    if (!map) return angle;
    const int32_t xr = MPL_GetXres(map), yr = MPL_GetYres(map);
    // Resolutions of 200 across and 100 down give 2.0. If either is zero or negative the ratio
    // stays 1.0, which also avoids a division by zero.
    if (xr > 0 && yr > 0) *aspect = double(xr) / double(yr);
    if (MPL_GetCOMPRotation(map) & 4) angle = -angle;
    return angle;
}

bool IsWhite(const SEL_CLOR_Entry& e) { return e.red == 255 && e.green == 255 && e.blue == 255; }

// A palette whose nearest entry to white is not white gets the 16 standard colours merged
// in, and the lines are re-indexed into the merged map.
int32_t PaletteCheck(PipeLine* p, int32_t width, SEL_CLOR** colours) {
    // No map, a grey map or one without entries is left alone and counts as success.
    if (!colours || !*colours) return 0;
    SEL_CLOR* old = *colours;
    if (old->greyKind != 0 || !old->entries) return 0;
    const int32_t i = SEL_CLOR_GetNearestIndex(old, kWhite, 0);
    // An index outside 0 to 255 is treated like a missing white, so it leads to the merge and is
    // never used to read the entries.
    if (i >= 0 && i < 256 && IsWhite(old->entries[i])) return 0;
    SEL_CLOR* standard = SEL_CLOR_Alloc(256);
    if (!standard) return -1;
    SEL_CLOR_SetDefault(standard, SEL_CLOR_DEFAULT_STANDARD16);
    SEL_CLOR* merged = SEL_CLOR_Combine(standard, old, 256);
    SEL_CLOR_Free(standard);
    if (!merged) return -1;
    *colours = merged;
    // The caller's pointer already names the merged map here, while the stage needs both maps: old
    // to read the incoming indices and merged to write the new ones. Code that needs the map of
    // the output lines must read *colours after this call.
    return TRL_OpenPalToPal(p, width, old, merged);
}

// The caller owns the ramp and must free it with SEL_CLOR_Free, after the pipeline that uses it
// has run.
SEL_CLOR* GreyRamp() {
    SEL_CLOR* ramp = SEL_CLOR_Alloc(256);
    if (!ramp) return nullptr;
    ramp->coloursUsed = 256;
    ramp->greyKind = 1;
    SEL_CLOR_SetDefault(ramp, SEL_CLOR_DEFAULT_GREY);
    return ramp;
}

// A pipeline reading the rectangle of the raster: the lines' form, and the read's result in
// err; null, the failure logged, when no pipeline can be had.
PipeLine* OpenRead(OBJ_Object* raster, RSL_Rect* rect, int32_t* form, int32_t* err) {
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        LogFailure(kNoPipeline);
        return nullptr;
    }
    // The rectangle's ends are inclusive, so the counts from the origin are one more: a last line
    // of 99 gives 100 lines.
    int32_t lines = rect->lastLine + 1, pixels = rect->lastPixel + 1;
    *err = TRL_OpenRSLRead(p, form, rect, &lines, &pixels, 0, raster, nullptr);
    return p;
}

// False, the pipeline closed, when lines that were read are not bilevel.
bool BilevelOnly(PipeLine* p, int32_t err, int32_t form) {
    // A failed read returns true on purpose: the caller goes on to Run, which closes the pipeline
    // and logs the failure. After false the pipeline is already closed and must not be touched
    // again.
    if (err != 0 || form == TRL_TBL) return true;
    ICL_ClosePipeLine(p);
    return false;
}

// The pipeline run unless building it failed, then closed: 0, or the failure (logged).
int32_t Run(PipeLine* p, int32_t err) {
    // The pipeline is closed on both paths, so p is dead after this call. Since err is built with
    // OR, its value may mix several failures; only zero or non-zero is meaningful.
    if (err == 0) err = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (err != 0) LogFailure(kPipelineFailed);
    return err;
}

// The clip, given in WORK coordinates, as the rectangle of the raster to read: 0, or -1. With
// fromOrigin the map's component is moved to the origin first, as bilevel lines are read.
int32_t ClipRect(MPL_Map* map, const MPL_Rect* clip, bool fromOrigin, RSL_Rect* work) {
    // This changes the caller's map, not a copy. A component of x 100 to 499 becomes 0 to 399; a
    // second call finds it at the origin and changes nothing.
    if (fromOrigin) {
        map->compRect.x2 -= map->compRect.x1;
        map->compRect.y2 -= map->compRect.y1;
        map->compRect.x1 = map->compRect.y1 = 0;
    }
    MPL_Rect c{};
    // The rectangle is filled in even when the conversion fails, so callers must keep the -1 in
    // err, which stops the pipeline from being run.
    const int32_t err = MPL_WORKtoCOMPneg(clip, &c, map) < 0 ? -1 : 0;
    *work = RSL_Rect{c.x1, c.x2, c.y1, c.y2};
    return err;
}

// Without a map, or when the nearest index falls outside 0 to 255, the fill is 255.
int32_t FillOf(SEL_CLOR** colours) {
    if (!colours || !*colours) return 255;
    const int32_t i = SEL_CLOR_GetNearestIndex(*colours, kWhite, 0);
    return i >= 0 && i < 256 ? i : 255;
}

} // namespace

namespace vx::mark {

// Doubles as the argument check of the entry points: null and objects of another type both give
// null.
Rast* pil_Store(OBJ_Object* raster) {
    if (!raster || OBJ_GetTypeTrace(raster, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(raster, VX_HERE));
}

// Returns the base raster beneath the layer's raster, or null if the layer is not a raster layer
// or has no usable store.
OBJ_Object* pil_LayerRaster(OBJ_Object* layer) {
    if (!layer || ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return nullptr;
    auto* raster = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
    if (!raster) return nullptr;
    OBJ_Object* base = RSL_GetBaseRast(raster);
    // A base of non-zero class has the full raster loaded first. The load can replace the layer's
    // raster, so the property and its base are fetched again instead of reusing the old pointers.
    if (base && pil_Store(base) && RSL_GetClass(pil_Store(base)) != 0) {
        ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0);
        raster = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
        base = raster ? RSL_GetBaseRast(raster) : nullptr;
    }
    return pil_Store(base) ? base : nullptr;
}

bool pil_BeginOutput(const FLR_FileSpec* target, PilOutput* out) {
    if (!target || !out || !target->name[0]) return false;
    const std::string folder(target->folder);
    // An empty folder leaves the bare name, so the path is relative to the current directory and
    // does not become "/name".
    out->finalPath = folder.empty() ? std::string(target->name) : folder + "/" + target->name;
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[FLR_NAME_SIZE];
        // For the target "scan.tif" in process 1234 the first name is ".scan.tif.~1234.1". The
        // serial grows on each attempt, so a retry never tries the same name again.
        const int n = snprintf(name, sizeof name, ".%s.~%d.%u", target->name, int(getpid()), ++serial);
        // snprintf returns the length it wanted to write, so a value of at least the buffer size
        // means the name was cut off.
        if (n <= 0 || n >= int(sizeof name)) return false;
        const std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
        // O_EXCL makes creation fail if the name exists, so another file is never overwritten.
        // Only that case is retried; other errors, such as a missing folder, end the call.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::close(fd);
        // The temporary file keeps the target's folder, so the later rename stays in one directory
        // and can replace the final name in a single step.
        out->temp = *target;
        memcpy(out->temp.name, name, size_t(n) + 1);
        out->tempPath = path;
        out->made = true;
        return true;
    }
    return false;
}

bool pil_CommitOutput(PilOutput* out) {
    if (!out->made) return false;
    const int fd = ::open(out->tempPath.c_str(), O_RDONLY | O_CLOEXEC);
    // The data is flushed before the rename; otherwise a crash could leave the final name pointing
    // at a file whose contents never reached the disk.
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced || rename(out->tempPath.c_str(), out->finalPath.c_str()) != 0) {
        pil_DiscardOutput(out);
        return false;
    }
    // Clearing the flag turns a later pil_DiscardOutput into a no-op, so it can be called on every
    // exit path.
    out->made = false;
    return true;
}

void pil_DiscardOutput(PilOutput* out) {
    if (out->made) unlink(out->tempPath.c_str());
    out->made = false;
}

} // namespace vx::mark

using namespace vx::mark;

// Stages are opened in the order the lines pass them: palette, clip, turn, size cut, progress,
// write. curLength and curWidth carry the current size from one stage to the next. The caller owns
// the returned raster; null means failure or cancellation.
OBJ_Object* iPIL_RastProcess(void* progress, OBJ_Object* raster, MPL_Map* map, double angle, int32_t keepSize,
                             MPL_Rect* clip, int32_t* lengthOut, int32_t* widthOut, SEL_CLOR** colours,
                             int32_t* cancel) {
    Rast* store = pil_Store(raster);
    // A clip is given in WORK coordinates: without a map there is nothing to convert it by.
    if (!store || (clip && !map)) return nullptr;
    int32_t ownCancel = 0;
    // The later test of *cancel and the progress stage both need a valid address, so a local flag
    // stands in when the caller passes none.
    if (!cancel) cancel = &ownCancel;
    SEL_TIME_Start(kTimerMask, "RastProcess");
    const int32_t length = RSL_GetLength(store), width = RSL_GetWidth(store);
    RSL_Rect work{0, width - 1, 0, length - 1};
    int32_t form = TRL_NONE, err = 0;
    PipeLine* p = OpenRead(raster, &work, &form, &err);
    if (!p) return nullptr;
    if (err == 0 && form != TRL_TBL && form != TRL_8BIT && form != TRL_PLANES) {
        ICL_ClosePipeLine(p);
        return nullptr;
    }
    int32_t curLength = length, curWidth = width, text = 0;
    const bool bilevel = form == TRL_TBL;
    // This must come before FillOf, because the merge can change which index is nearest to white.
    if (err == 0 && form == TRL_8BIT) err |= PaletteCheck(p, width, colours);
    // Where no image lies: white of the lines' map (the merged one after the check).
    const int32_t fill = form == TRL_8BIT ? FillOf(colours) : 255;
    if (err == 0 && clip) {
        // From here work holds the clipped rectangle, and the keepSize cut below takes its size
        // from it.
        err |= ClipRect(map, clip, bilevel, &work);
        err |= bilevel ? TRL_OpenClip(p, &work, length, width, &curLength, &curWidth)
                       : TRL_OpenClip8Bit(p, &work, length, width, &curLength, &curWidth, fill);
        text = 296;
    }
    if (err == 0 && angle != 0.0) {
        double aspect = 1.0;
        const double turn = TurnOf(map, angle, &aspect);
        err |= bilevel ? deskew2_OpenSigned(p, &curLength, &curWidth, turn, 0, aspect)
                       : deskewc_OpenSigned(p, &curLength, &curWidth, turn, 0, aspect, fill);
        text = 298;
        if (err == 0 && keepSize) {
            // The rectangle that was read, centred in the turned image.
            const int32_t w = work.lastPixel - work.firstPixel + 1, h = work.lastLine - work.firstLine + 1;
            const int32_t dx = (curWidth - w) / 2, dy = (curLength - h) / 2;
            RSL_Rect cut{dx, dx + w - 1, dy, dy + h - 1};
            err |= bilevel ? TRL_OpenClip(p, &cut, curLength, curWidth, &curLength, &curWidth)
                           : TRL_OpenClip8Bit(p, &cut, curLength, curWidth, &curLength, &curWidth, fill);
        } else if (err == 0 && curWidth > kMaxTurnedWidth) {
            // Applies only without keepSize: columns from 500000 on are dropped and the height is
            // unchanged.
            RSL_Rect cut{0, kMaxTurnedWidth - 1, 0, curLength - 1};
            err |= bilevel ? TRL_OpenClip(p, &cut, curLength, curWidth, &curLength, &curWidth)
                           : TRL_OpenClip8Bit(p, &cut, curLength, curWidth, &curLength, &curWidth, fill);
        }
    }
    if (progress) err |= TRL_OpenUpdateBox(p, text, curLength, 1, cancel, nullptr, nullptr, 0);
    OBJ_Object* result = nullptr;
    err |= TRL_OpenRSLWrite(p, curLength, curWidth, curLength, curWidth, &result);
    // Cancellation is tested apart from err, so a raster already written when the user cancels is
    // released and not returned.
    if (Run(p, err) != 0 || *cancel == 1 || !result) {
        Release(result);
        return nullptr;
    }
    // The sizes are written only on success and describe the result after clipping and turning.
    if (lengthOut) *lengthOut = curLength;
    if (widthOut) *widthOut = curWidth;
    SEL_TIME_Stop(kTimerMask);
    SEL_TIME_Write(kTimerMask);
    return result;
}

OBJ_Object* iPIL_LayerProcess(void* progress, OBJ_Object* layer, MPL_Map* map, double angle, int32_t keepSize,
                              MPL_Rect* clip, int32_t* lengthOut, int32_t* widthOut, SEL_CLOR** colours,
                              int32_t* cancel) {
    OBJ_Object* base = pil_LayerRaster(layer);
    if (!base) return nullptr;
    // The base raster remains the layer's; only the new raster returned here passes to the caller.
    return static_cast<OBJ_Object*>(
        PIL_RastProcess(progress, base, map, angle, keepSize, clip, lengthOut, widthOut, colours, cancel));
}

int32_t iPIL_GetDeskewAngle(void* progress, OBJ_Object* raster, double* angle, int32_t* cancel, int32_t negate) {
    Rast* store = pil_Store(raster);
    if (!store || !angle) return -1;
    int32_t ownCancel = 0;
    if (!cancel) cancel = &ownCancel;
    const int32_t length = RSL_GetLength(store), width = RSL_GetWidth(store);
    RSL_Rect whole{0, width - 1, 0, length - 1};
    int32_t form = TRL_NONE, err = 0;
    PipeLine* p = OpenRead(raster, &whole, &form, &err);
    if (!p) return -1;
    SEL_CLOR* standard = nullptr;
    if (err == 0) {
        // Each accepted form is brought down to bilevel lines, which the stages after the switch
        // work on: 8-bit lines in two steps, planes by way of 8-bit indices into the standard map.
        switch (form) {
        case TRL_TBL: break;
        case TRL_8BIT:
            // Grey files load without a map: their values are the grey levels themselves.
            if (!store->colours) {
                standard = GreyRamp();
                if (!standard) {
                    // The break leaves only the switch. Later stages are still opened, but Run
                    // sees the error, closes the pipeline without running it and logs the failure.
                    err = -1;
                    break;
                }
            }
            err |= TRL_Open8Bit2MSB(p, width, 254, store->colours ? store->colours : standard);
            err |= TRL_OpenMSBtoTBL(p, width);
            break;
        case TRL_PLANES:
            standard = SEL_CLOR_Alloc(256);
            if (!standard) {
                err = -1;
                break;
            }
            SEL_CLOR_SetDefault(standard, SEL_CLOR_DEFAULT_STANDARD16);
            err |= TRL_Open24BitTo8Bit(p, width, standard, 0);
            err |= TRL_Open8Bit2MSB(p, width, 254, standard);
            err |= TRL_OpenMSBtoTBL(p, width);
            break;
        default:
            ICL_ClosePipeLine(p);
            return -1;
        }
    }
    // Specks are removed before the angle is measured, so that they do not disturb it. The final 0
    // is the value iPIL_LayerDespeckle pairs with its black limits.
    err |= despeck_Open(p, 30, 30, width, 0);
    if (progress) err |= TRL_OpenUpdateBox(p, 304, length, 1, cancel, nullptr, nullptr, 0);
    if (negate) err |= TRL_OpenNegate(p);
    err |= deskang_OpenAngle(p, length, width, angle);
    err = Run(p, err);
    // The map is freed only after Run, because the conversion stages were opened with it and work
    // while the pipeline runs.
    if (standard) SEL_CLOR_Free(standard);
    if (err != 0) return -1;
    // A cancelled run gives -1 even if the pipeline itself succeeded, so *angle counts only when 0
    // is returned.
    return *cancel == 1 ? -1 : 0;
}

int32_t iPIL_GetLayerDeskewAngle(void* progress, OBJ_Object* layer, double* angle, int32_t* cancel) {
    OBJ_Object* base = pil_LayerRaster(layer);
    return base ? PIL_GetDeskewAngle(progress, base, angle, cancel, 0) : -1;
}

// The progress argument is ignored, and cancel is looked at only after the run, so setting it
// discards the answer but does not shorten the work.
int32_t iPIL_GetAutoCropRange(void*, OBJ_Object* raster, int32_t* range, int32_t* cancel) {
    Rast* store = pil_Store(raster);
    if (!store || !range) return -1;
    const int32_t length = RSL_GetLength(store), width = RSL_GetWidth(store);
    RSL_Rect whole{0, width - 1, 0, length - 1};
    int32_t form = TRL_NONE, err = 0;
    PipeLine* p = OpenRead(raster, &whole, &form, &err);
    if (!p) return -1;
    if (!BilevelOnly(p, err, form)) return -1;
    err |= autocrop_OpenRange(p, length, width, range);
    err = Run(p, err);
    if (err != 0) return -1;
    return cancel && *cancel == 1 ? -1 : 0;
}

int32_t iPIL_GetAutoCropLayerRange(void* progress, OBJ_Object* layer, int32_t* range, int32_t* cancel) {
    OBJ_Object* base = pil_LayerRaster(layer);
    return base ? PIL_GetAutoCropRange(progress, base, range, cancel) : -1;
}

OBJ_Object* iPIL_LayerDespeckle(void* progress, OBJ_Object* layer, int32_t blackArea, int32_t blackSize,
                                int32_t whiteArea, int32_t whiteSize, int32_t mode, MPL_Rect* clip, MPL_Map* map,
                                int32_t* cancel) {
    OBJ_Object* raster = pil_LayerRaster(layer);
    Rast* store = pil_Store(raster);
    if (!store || (clip && !map)) return nullptr;
    int32_t ownCancel = 0;
    if (!cancel) cancel = &ownCancel;
    SEL_TIME_Start(kTimerMask, "DespeckleProcess");
    const int32_t length = RSL_GetLength(store), width = RSL_GetWidth(store);
    RSL_Rect work{0, width - 1, 0, length - 1};
    int32_t form = TRL_NONE, err = 0;
    PipeLine* p = OpenRead(raster, &work, &form, &err);
    if (!p) return nullptr;
    if (!BilevelOnly(p, err, form)) return nullptr;
    int32_t curLength = length, curWidth = width;
    if (err == 0 && clip) {
        err |= ClipRect(map, clip, true, &work);
        // The clip comes before despeckling, so the stages below must be given curWidth, not the
        // width of the whole raster.
        err |= TRL_OpenClip(p, &work, length, width, &curLength, &curWidth);
    }
    // Modes 2 and 3 differ only in order, which matters because the second stage sees the first
    // one's output: filling a white hole first can make a black speck too large to be removed.
    switch (mode) {
    case 1: err |= despeck_Open(p, whiteArea, whiteSize, curWidth, 1); break;
    case 2:
        err |= despeck_Open(p, blackArea, blackSize, curWidth, 0);
        err |= despeck_Open(p, whiteArea, whiteSize, curWidth, 1);
        break;
    case 3:
        err |= despeck_Open(p, whiteArea, whiteSize, curWidth, 1);
        err |= despeck_Open(p, blackArea, blackSize, curWidth, 0);
        break;
    default: err |= despeck_Open(p, blackArea, blackSize, curWidth, 0); break;
    }
    if (progress) err |= TRL_OpenUpdateBox(p, 299, curLength, 1, cancel, nullptr, nullptr, 0);
    OBJ_Object* result = nullptr;
    err |= TRL_OpenRSLWrite(p, curLength, curWidth, curLength, curWidth, &result);
    if (Run(p, err) != 0 || *cancel == 1 || !result) {
        Release(result);
        return nullptr;
    }
    SEL_TIME_Stop(kTimerMask);
    SEL_TIME_Write(kTimerMask);
    return result;
}

int32_t iPIL_RastCount(OBJ_Object* layer, int32_t* black, int32_t* white) {
    OBJ_Object* raster = pil_LayerRaster(layer);
    Rast* store = pil_Store(raster);
    if (!store || !black || !white) return -1;
    const int32_t length = RSL_GetLength(store), width = RSL_GetWidth(store);
    RSL_Rect whole{0, width - 1, 0, length - 1};
    int32_t form = TRL_NONE, err = 0;
    PipeLine* p = OpenRead(raster, &whole, &form, &err);
    if (!p) return -1;
    if (!BilevelOnly(p, err, form)) return -1;
    int64_t blacks = 0, whites = 0;
    // The chain writes no raster: it counts the lines as they pass and then ends in a dead end.
    err |= rastct_Open(p, &blacks, &whites);
    err |= TRL_OpenDeadEnd(p);
    if (err == 0) err = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (err != 0) return err;
    // Counted in 64 bits: a page above 2^31 pixels has counts a 32-bit answer cannot hold.
    const int64_t all = int64_t(width) * int64_t(length);
    // White is derived from the page area and replaces the stage's own count: 1000 by 2000 pixels
    // with 150000 black give 1850000 white.
    whites = all - blacks;
    // A page of 50000 by 50000 with 100 million black pixels has 2.4 billion white ones, above
    // 2147483647, so the call fails and leaves both outputs untouched.
    if (blacks < 0 || blacks > INT32_MAX || whites < 0 || whites > INT32_MAX) return -1;
    *black = int32_t(blacks);
    *white = int32_t(whites);
    return 0;
}

int32_t iPIL_DitherBmap(SEL_BMAP* source, SEL_BMAP* target, int32_t level) {
    if (!source || !target) return -1;
    // The painted area comes from the target's size, with inclusive ends, while the dithering
    // stage below gets its width from the source.
    const MPL_Rect paint{0, int32_t(SEL_BMAP_GetAttrib(target, 2)) - 1, 0, int32_t(SEL_BMAP_GetAttrib(target, 1)) - 1};
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        LogFailure(kNoPipeline);
        return -1;
    }
    int32_t err = TRL_OpenBMAPtoLine(p, source);
    err |= TRL_OpenDiffuse(p, int32_t(SEL_BMAP_GetAttrib(source, 2)),
                           reinterpret_cast<SEL_CLOR*>(SEL_BMAP_GetAttrib(source, 10)), nullptr, level);
    err |= TRL_OpenPaintTT(p, &paint, 0, target);
    // Run is not used here, so a failure while building or running is returned without being
    // logged; only a missing pipeline is.
    if (err == 0) err = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return err;
}
