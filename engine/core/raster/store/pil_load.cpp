// Raster layer load: a file-backed store, the full load through the load pipeline or a
// preview load; the retry from the preview's position, the question and the two tolerant
// repair loads; and the save check over a layer's store.
#include "pil_load_internal.h"
#include "pil_load_shared.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "os/bitmap.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/jpeg_tables.h"
#include "vx/msg.h"
#include "vx/pil_load.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include "rsl_internal.h"
#include "raster/headers/tif_internal.h"
#include "vx/fmt.h"

namespace {

constexpr const char* kModule = "pillrast";
enum : int32_t {
    kMsgLowMemory = 1271, kQuestionLowMemory = 1262, kMsgEmptyImage = 2347, kQuestionRepair = 2354,
    kMsgInvalidFormat = 32845, kMsgTranslator = 34145, kMsgLoadFailed = 34146,
    kMsgPreviewFailed = 34147, kMsgPipeline = 34149, kMsgPipelineRun = 34151,
};
constexpr int32_t kFrameCommandClose = 64;
constexpr int32_t kPdfDocument = FMT_PDF;

struct LoadState {
    int64_t memAvailable = -1; // set by tests; -1 reads the system's
} g_load;

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

void Log(int32_t id) { MSG_LogMsg_Named(0, id, 0, 0, kModule, 0); }

void FrameCommand(int32_t command) {
    VXHANDLE frame = COM_GetFrameWnd();
    if (frame && os::window::IsWindow(frame)) os::window::SendMessage(frame, COM_WM_FRAME, command, 0);
}

void ClearShowBit() { MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW); }

int64_t Tell(OBJ_Object* file) {
    int32_t high = 0;
    int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_CUR);
    if (low == -1 && high == -1) return -1;
    return (int64_t(high) << 32) | uint32_t(low);
}

bool SeekTo(OBJ_Object* file, int64_t at) {
    if (at < 0) return false;
    int32_t high = int32_t(at >> 32);
    int32_t low = FLR_Seek(file, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    return !(low == -1 && high == -1) && ((int64_t(high) << 32) | uint32_t(low)) == at;
}

bool SeekForward(OBJ_Object* file, int64_t by) {
    if (by == 0) return true;
    int64_t at = Tell(file);
    return at >= 0 && SeekTo(file, at + by);
}

int32_t ScreenBits() {
    os::bitmap::HDC dc = os::bitmap::GetDC(0);
    int bits = os::bitmap::GetDeviceCaps(dc, os::bitmap::BITSPIXEL);
    int planes = os::bitmap::GetDeviceCaps(dc, os::bitmap::PLANES);
    os::bitmap::ReleaseDC(0, dc);
    return (planes > 0 ? planes : 1) * bits;
}

int64_t Estimate(const Header* h) {
    return int64_t(h->colours->bits) * int64_t(h->width) * int64_t(h->length) / 8;
}

int64_t FirstStrip(const Header* h) {
    return int64_t(h->dataOffset) + (h->stripOffsets && h->stripCount ? int64_t(h->stripOffsets[0]) : 0);
}

bool DemandCompression(int32_t c) {
    switch (c) {
    case 3: case 4: case 9: case 11: case 12: case 15: case 16: case 20: case 22: case 24: case 27:
    case 28: case 33: case 35: case 36: case 46: case 51: case 66: case 76:
        return true;
    default:
        return false;
    }
}

// The fewest bytes the claimed page could be coded in at its coding's best: a fax line takes
// a bit, uncompressed lines their bytes, run-length and dictionary codes a bounded ratio of
// theirs. 0 when the coding gives no such bound.
int64_t LeastCodedBytes(const Header* h) {
    const int64_t lines = h->length, width = h->width;
    const int64_t bits = h->colours && h->colours->bits > 0 ? h->colours->bits : 1;
    const int64_t lineBytes = (width * bits + 7) / 8;
    const int64_t across = h->tileWidth > 0 ? (width + h->tileWidth - 1) / h->tileWidth : 1;
    switch (h->format & 0xFF) {
    case 3: case 4: case 15: case 16: case 20: case 21: case 22: case 23: case 24: case 36: case 37: case 51:
        return lines * across / 8;
    case 9: case 11: case 13: case 27: case 28: case 64: case 67: case 68: case 69: case 70:
        return lines * lineBytes;
    case 12: case 38: return lines * 2 * ((lineBytes + 127) / 128); // PackBits: 128 bytes in 2
    case 41: return lines * lineBytes / 256 * 3;                      // Sun RLE: 256 bytes in 3
    case 46: case 47: return lines * lineBytes / 1032;                // deflate's longest match
    case 33: case 55: case 66: case 76: return lines * lineBytes / 2048;
    case 35: case 54: return lines * width / 1024;                    // two bits a block at best
    default: return 0;
    }
}

// A repair keeps the lines the data hold and makes up the rest. A header claiming a page
// more than 64 times what its data could code at best is no cut file but a false claim: it
// is refused before anything is allocated or filled for it.
bool DataCanHoldTheClaim(OBJ_Object* file, const Header* h, int64_t start) {
    FLR_StatusRecord st{};
    if (FLR_Stat(file, &st) != 0) return true;
    const int64_t data = int64_t(st.size) - std::max<int64_t>(start + FirstStrip(h), 0);
    const int64_t least = LeastCodedBytes(h);
    return least == 0 || std::max<int64_t>(data, 0) * 64 >= least;
}

// The repair loads' common frame: from the first strip, in a pipeline of their own.
template <typename Body> OBJ_Object* RepairLoad(OBJ_Object* file, OBJ_Object* header, int64_t start, Body body) {
    Header* h = HEL_Data(header);
    if (!h || !h->colours || !DataCanHoldTheClaim(file, h, start) || !SeekTo(file, start)) return nullptr;
    // A repair fills every line the header claims: the memory rule of the load holds for it too.
    const int64_t available = vx::pil::MemAvailable();
    if (available >= 0 && Estimate(h) > available) return nullptr;
    if (!SeekForward(file, FirstStrip(h))) return nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        Log(kMsgPipeline);
        return nullptr;
    }
    OBJ_Object* store = nullptr;
    int32_t cancel = 0;
    // A build that negates clears the flag; one that fails leaves it for the next try.
    const int32_t negative = h->negative;
    body(p, h, &store, &cancel);
    ICL_ClosePipeLine(p);
    if (cancel && store) {
        OBJ_DestroyObjectTrace(store, VX_HERE);
        store = nullptr;
    }
    if (!store) h->negative = negative;
    if (Rast* r = vx::rsl::AsRast(store)) {
        r->tileLength = int32_t(h->tileLength);
        r->tileWidth = int32_t(h->tileWidth);
    }
    return store;
}

bool FaxCoded(int32_t form) {
    switch (form) {
    case TRL_G3: case TRL_MH: case TRL_G32D: case TRL_G4: case TRL_G4STRIP: case TRL_MHLSB: case TRL_G32DLSB:
    case TRL_G4LSB: case TRL_G3LSB:
        return true;
    default:
        return false;
    }
}

// Counts the lines the store's branch is given (every message of a line form is a line).
int32_t CountLinesProc(PipeLine*, void* context, int32_t message) {
    if (message == ICL_MSG_DATA) ++*static_cast<int32_t*>(context);
    return 0;
}

bool LineForm(int32_t form) {
    return form == TRL_TBL || form == TRL_8BIT || form == TRL_4BIT || form == TRL_PLANES;
}

// The first bad line decides the check: the lines after it need no decoding.
int32_t DropUntilBadProc(PipeLine* p, void*, int32_t message) {
    return message == ICL_MSG_DATA && p->dataError ? ICL_END : 0;
}

// `unread`: what a store no decoder can be opened for gives (JPEG's decoder is the mark
// library's, which may be absent).
bool CodedDataDecodes(OBJ_Object* store, bool unread = false) {
    Rast* r = vx::rsl::AsRast(store);
    if (!r || r->width <= 0 || r->length <= 0) return false;
    RSL_Rect rect{0, r->width - 1, 0, r->length - 1};
    int32_t form = 0, lines = 0, pixels = 0;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return false;
    // Only the run's end and its data errors answer: the lines' values are not looked at.
    ICL_SetMode(p, ICL_MODE_UNREAD);
    if (TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, store, nullptr) != 0) {
        ICL_ClosePipeLine(p);
        return unread;
    }
    bool ok = ICL_AddTransToPipe(p, DropUntilBadProc, nullptr, 0, ICL_KIND_SINK, TRL_MSB) == 0 &&
              ICL_PoolCopy(p) == 0 && !p->dataError;
    ICL_ClosePipeLine(p);
    return ok;
}

// A PDF page's JPEG stream whose coded bytes reach the end-of-image marker within the
// stream, past restart markers in their order and no other, and can hold the frame's blocks
// at two bits each (a code for the mean and one ending the block): whole data, not cut. Its
// one decoding is the first read's; a stream cut short has no such end and is decoded here
// as before. `own`: the stream's bytes from the coded data on (what the store holds past
// them is the file's next objects, whose bytes may end another image).
bool JpegStreamEndsWhole(OBJ_Object* store, const Header* h) {
    Rast* r = vx::rsl::AsRast(store);
    if (!r || r->dataType != TRL_JPEG || !h->stripByteCounts || h->stripCount != 1) return false;
    const auto* t = static_cast<const JPEG_TABLES*>(r->jpegTables);
    if (!t || r->jpegTablesSize < int32_t(sizeof(JPEG_TABLES)) || t->width == 0 || t->height == 0) return false;
    const int64_t own = int64_t(h->stripByteCounts[0]) - FirstStrip(h);
    if (own < 2) return false;
    const int64_t h1 = t->components == 3 ? std::max<int64_t>(t->sampling[0], 1) : 1;
    const int64_t v1 = t->components == 3 ? std::max<int64_t>(t->sampling[1], 1) : 1;
    const int64_t mcus = (int64_t(t->width) + 8 * h1 - 1) / (8 * h1) * ((int64_t(t->height) + 8 * v1 - 1) / (8 * v1));
    const int64_t blocks = mcus * (t->components == 3 ? h1 * v1 + 2 : 1);
    const int64_t restarts = t->restartInterval ? (mcus + t->restartInterval - 1) / t->restartInterval - 1 : 0;
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    RSL_Con* c = RSL_OpenRast(store, &whole, RSL_OPEN_READ);
    if (!c) return false;
    int64_t at = 0, seen = 0, end = -1;
    bool marker = false, other = false;
    int32_t length = 0;
    while (end < 0 && !other && at < own) {
        const uint8_t* b = RSL_GetBlock(c, 0, &length);
        if (!b || length <= 0) break;
        const int64_t n = std::min<int64_t>(length, own - at);
        for (int64_t i = 0; i < n; ++i) {
            if (!marker) {
                // Coded bytes up to the next 0xFF are passed over at once.
                const auto* ff = static_cast<const uint8_t*>(memchr(b + i, 0xFF, size_t(n - i)));
                if (!ff) break;
                i = ff - b;
                marker = true;
                continue;
            }
            const uint8_t v = b[i];
            if (v == 0xFF) continue;  // fill before a marker
            marker = false;
            if (v == 0x00) continue;  // a coded 0xFF
            if (v == 0xD9) {
                end = at + i - 1;
                break;
            }
            if (v != 0xD0 + (seen & 7)) {
                other = true;
                break;
            }
            ++seen;
        }
        at += n;
    }
    RSL_CloseRast(c);
    return end >= 0 && !other && seen == restarts && end * 8 >= 2 * blocks;
}

// Every fax-coded line takes at least one bit: a strip's bytes that cannot hold its lines are
// a damaged header or cut data, found without decoding. Tiles small enough for the tile
// source to stand a blank one in are not looked at.
bool CodedStripsHoldTheirLines(const Header* h) {
    if (!h->stripByteCounts || h->stripCount == 0 || h->tileLength == 0 || h->tileWidth == 0) return true;
    const int64_t across = (int64_t(h->width) + h->tileWidth - 1) / h->tileWidth;
    const bool several = h->stripCount > 1;
    for (uint32_t t = 0; t < h->stripCount; ++t) {
        const int64_t first = int64_t(t / uint64_t(across)) * h->tileLength;
        const int64_t lines = std::min<int64_t>(several ? h->tileLength : h->length, h->length - first);
        const int64_t bytes = h->stripByteCounts[t];
        if (several && bytes <= int64_t(h->tileLength / 8 + 3)) continue;
        if (lines > 0 && bytes * 8 < lines) return false;
    }
    return true;
}

// The TIFF reader cuts a byte count that runs past the file's end to what the file holds;
// its copy of the directory keeps the count the file named. A strip that lost bytes so is
// the short read of a cut file, seen without decoding.
bool TiffStripsCut(const Header* h) {
    const int32_t family = h->format & 0xFF00;
    if ((family != 768 && family != 5120 && family != 12544 && family != 14336) || !h->secondRaw ||
        !h->stripByteCounts)
        return false;
    const size_t size = RMM_Size(h->secondRaw);
    vx::tif::Entry e{};
    if (!vx::tif::FindTag(h->secondRaw, size, 279, &e) && !vx::tif::FindTag(h->secondRaw, size, 325, &e))
        return false;
    for (uint32_t i = 0; i < e.count && i < h->stripCount; ++i)
        if (vx::tif::Value(h->secondRaw, size, e, i) > h->stripByteCounts[i]) return true;
    return false;
}

// A store left in its file is read where the page is drawn: the checks that need no decoding
// are made now, as the whole load makes them, so a cut file is repaired or refused here
// instead of drawing what it lacks.
bool DemandStoreHoldsItsPage(OBJ_Object* store, const Header* h, OBJ_Object* file) {
    const Rast* r = vx::rsl::AsRast(store);
    if (!r || !r->offsets || !r->byteCounts) return false;
    FLR_StatusRecord st{};
    if (FLR_Stat(file, &st) != 0) return false;
    for (int32_t i = 0; i < r->fileStrips; ++i)
        if (r->offsets[i] + int64_t(r->byteCounts[i]) > int64_t(st.size)) return false;
    return !TiffStripsCut(h) && (!FaxCoded(r->dataType) || CodedStripsHoldTheirLines(h));
}

} // namespace

namespace vx::pil {

void SetMemAvailable(int64_t bytes) { g_load.memAvailable = bytes; }

int64_t MemAvailable() {
    if (g_load.memAvailable >= 0) return g_load.memAvailable;
    FILE* f = fopen("/proc/meminfo", "re");
    if (!f) return -1;
    char line[256];
    int64_t kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "MemAvailable: %lld kB", reinterpret_cast<long long*>(&kb)) == 1) break;
    fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

} // namespace vx::pil

extern "C" int32_t PIL_QueryDemandLoadRaster(OBJ_Object* file, int32_t format, int64_t size) {
    const CFG_SystemSettings* s = System();
    if (!s) return 0;
    bool candidate = ((s->optMode & 0x2) && size > 1000000) ||
                     size > int64_t(s->demandLoadingFileSize) * 1048576 ||
                     (file && FLR_GetShareWriteFlag(file));
    return candidate && DemandCompression(format & 0xFF) ? 1 : 0;
}

extern "C" OBJ_Object* pil_LoadRasterTolerant(OBJ_Object* file, OBJ_Object* header, int64_t start) {
    return RepairLoad(file, header, start, [&](PipeLine* p, Header* h, OBJ_Object** store, int32_t* cancel) {
        ICL_SetMode(p, ICL_MODE_TOLERANT);
        int32_t length = h->length, width = h->width;
        RSL_Rect rect{0, width - 1, 0, length - 1};
        int32_t form = pil_BuildLoadPipeline(file, header, p, &rect, &length, &width, 0x8002, nullptr, cancel);
        int32_t opened = 0, outLength = 0, outWidth = 0;
        if (form == TRL_TBL) {
            opened |= TRL_OpenTBLtoMSB(p, width);
            opened |= TRL_OpenMSBtoTBL(p, width);
            opened |= TRL_OpenClip(p, &rect, length, width, &outLength, &outWidth);
        } else if (form == TRL_8BIT || form == TRL_PLANES) {
            // The lines the data did not reach come out white.
            const int32_t white = form == TRL_PLANES ? 255 : SEL_CLOR_GetNearestIndex(h->colours, 0xFFFFFF, 0);
            opened |= TRL_OpenClip8Bit(p, &rect, length, width, &outLength, &outWidth, white);
        } else if (form == TRL_JPEG || form == TRL_JPEGSTRIP) {
            // Coded data are kept as they are: their decoder makes up what is missing.
            opened |= TRL_OpenRSLWrite(p, length, width, length, width, store);
            if (opened == 0 && *store && h->extraData && h->extraSize > 0)
                RSL_SetJpegTables(vx::rsl::AsRast(*store), h->extraData, int32_t(h->extraSize));
            if (opened == 0 && ICL_PoolCopy(p) != 0 && *store) {
                OBJ_DestroyObjectTrace(*store, VX_HERE);
                *store = nullptr;
            }
            return;
        } else {
            return;
        }
        opened |= TRL_OpenRSLWrite(p, length, width, length, width, store);
        if (opened == 0 && ICL_PoolCopy(p) != 0 && *store) {
            // A run that failed even in tolerant mode keeps nothing.
            OBJ_DestroyObjectTrace(*store, VX_HERE);
            *store = nullptr;
        }
    });
}

extern "C" OBJ_Object* pil_LoadG4StripsDecoded(OBJ_Object* file, OBJ_Object* header, int64_t start) {
    return RepairLoad(file, header, start, [&](PipeLine* p, Header* h, OBJ_Object** store, int32_t* cancel) {
        int32_t length = h->length, width = h->width;
        RSL_Rect rect{0, width - 1, 0, length - 1};
        pil_BuildLoadPipeline(file, header, p, &rect, &length, &width, 0xC002, nullptr, cancel);
        if (TRL_OpenRSLWrite(p, length, width, length, width, store) != 0) return;
        // The strips decoded as far as the data goes: what could not be read stays white.
        if (ICL_PoolCopy(p) != 0 && *store) {
            OBJ_DestroyObjectTrace(*store, VX_HERE);
            *store = nullptr;
        }
    });
}

extern "C" OBJ_Object* pil_RetryRasterLoad(OBJ_Object* file, OBJ_Object* header, int64_t start) {
    Header* h = HEL_Data(header);
    if (!h) return nullptr;
    // Nothing to ask about when no repair could be made of the file: the user is told why
    // it does not open instead.
    if (!DataCanHoldTheClaim(file, h, start)) {
        MSG_DispError_Named(0, kMsgLoadFailed, kMsgLoadFailed, 0, 0, kModule, 0);
        ClearShowBit();
        return nullptr;
    }
    int32_t comp = h->format & 0xFF;
    if (comp >= 21 && comp <= 24) {
        if (OBJ_Object* s = pil_LoadG4StripsDecoded(file, header, start)) return s;
    }
    int32_t answer = MSG_DispInfo(kQuestionRepair, MSG_BOX_YESNO, VXLPARAM(CFG_GetWindowName(1)), 0);
    if (answer == MSG_RESULT_NO) {
        ClearShowBit();
        return nullptr;
    }
    return pil_LoadRasterTolerant(file, header, start);
}

extern "C" OBJ_Object* PIL_RasterLoad(OBJ_Object* file, OBJ_Object* header, const int32_t* documentFormat,
                                      int16_t* loadCode) {
    Header* h = HEL_Data(header);
    if (!file || !h || !h->colours) return nullptr;
    double scale = 1.0;
    bool classFlag = false;
    const CFG_SystemSettings* sys = System();
    const bool palette = h->colours->bits > 8 && h->colours->coloursUsed == 0 && ScreenBits() == 8;
    FLR_StatusRecord st{};
    if (FLR_Stat(file, &st) == 0 && PIL_QueryDemandLoadRaster(file, h->format, int64_t(st.size))) {
        if (OBJ_Object* s = RSL_AllocFileRast(int32_t(h->imageWidth), int32_t(h->imageLength), file, h)) {
            if (!DemandStoreHoldsItsPage(s, h, file)) {
                OBJ_DestroyObjectTrace(s, VX_HERE);
                Log(kMsgPipelineRun);
                if (loadCode) *loadCode = PIL_LOAD_RUN_FAILED;
                return nullptr;
            }
            if (documentFormat && *documentFormat == kPdfDocument && sys && (sys->optMode & 0x10) &&
                FLR_GetShareWriteFlag(file))
                PIL_BuildPrevRast(s, h->negative, 0, h->colours->bits);
            return s;
        }
    }
    Header* use = h;
    OBJ_Object* useObj = header;
    if (h->previewType == 2 && HEL_Data(h->preview) && HEL_Data(h->preview)->colours) {
        Header* pv = HEL_Data(h->preview);
        if (pv->length > 0) scale = double(h->length) / double(pv->length);
        classFlag = true;
        use = pv;
        useObj = h->preview;
    }
    if (use->length <= 0 || use->width <= 0) return nullptr;
    // Whatever length a header claims, the decoded image must fit in what the system has.
    int64_t available = vx::pil::MemAvailable();
    if (available >= 0 && Estimate(use) > available) {
        MSG_LogMsg_Named(0, kMsgLowMemory, VXLPARAM(available / 1024), 0, kModule, 0);
        return nullptr;
    }
    int32_t length = use->length, width = use->width;
    RSL_Rect rect{0, width - 1, 0, length - 1};
    if (!SeekForward(file, FirstStrip(use))) return nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        Log(kMsgPipeline);
        return nullptr;
    }
    OBJ_Object* store = nullptr;
    int32_t cancel = 0;
    const int32_t negative = use->negative;
    int32_t built = pil_BuildLoadPipeline(file, useObj, p, &rect, &length, &width, 4, &store, &cancel);
    Trans* fork = ICL_GetCurTrans(p);
    if (built != -1) built = TRL_OpenDeadEnd(p) == 0 ? built : -1;
    // The lines that came: a file that ends early gives fewer than the page has.
    int32_t counted = 0;
    bool counting = false;
    if (built != -1 && LineForm(built) && fork && fork->outputCount < 3) {
        ICL_SetCurTrans(p, fork);
        counting = ICL_AddTransToPipe(p, CountLinesProc, &counted, 0, ICL_KIND_SINK, TRL_MSB) == 0;
    }
    bool failed = false;
    if (built == -1) {
        Log(kMsgTranslator);
        if (loadCode) *loadCode = PIL_LOAD_UNSUPPORTED;
        failed = true;
    } else if (ICL_PoolCopy(p) != 0 || p->dataError ||
               (counting && !cancel && counted < std::min(length, int32_t(use->imageLength)))) {
        if (!cancel) {
            Log(kMsgPipelineRun);
            if (loadCode) *loadCode = PIL_LOAD_RUN_FAILED;
        }
        failed = true;
    }
    ICL_ClosePipeLine(p);
    // Fax-coded strips go into the store as they are: the run above read every byte the
    // header names (a cut file fails there and is repaired), and their one decoding is the
    // first read's, which keeps the lines that decode. Other coded data, JPEG's among them,
    // are decoded once here, so a damaged file fails where it can still be repaired.
    const bool jpeg = built == TRL_JPEG || built == TRL_JPEGSTRIP;
    const bool fax = built == 0 && store && FaxCoded(vx::rsl::AsRast(store)->dataType);
    // A PDF page's image that is not taken falls back to the page's own decoding: a JPEG
    // stream that ends whole is taken without one here.
    const bool whole = jpeg && !failed && store && documentFormat && *documentFormat == kPdfDocument &&
                       JpegStreamEndsWhole(store, use);
    if (!failed && !cancel && store &&
        (fax ? (TiffStripsCut(use) || !CodedStripsHoldTheirLines(use))
             : (built == 0 || jpeg) && !whole && !CodedDataDecodes(store, jpeg))) {
        Log(kMsgPipelineRun);
        if (loadCode) *loadCode = PIL_LOAD_RUN_FAILED;
        failed = true;
    }
    // The progress box's Cancel ends the data like its end: what was read is no image.
    if (cancel) failed = true;
    if (!failed && !store) failed = true;
    if (!failed && palette) {
        SEL_CLOR* map = SEL_CLOR_Alloc(256);
        PipeLine* q = map ? ICL_OpenPipeLine() : nullptr;
        if (!q) {
            Log(kMsgPipeline);
            SEL_CLOR_Free(map);
            OBJ_DestroyObjectTrace(store, VX_HERE);
            return nullptr;
        }
        SEL_CLOR_SetDefault(map, SEL_CLOR_DEFAULT_STOCK_CUBE);
        int32_t form = 0, lines = length, pixels = width;
        RSL_Rect whole{0, width - 1, 0, length - 1};
        int32_t opened = TRL_OpenRSLRead(q, &form, &whole, &lines, &pixels, 0, store, nullptr);
        if (opened == 0) opened |= TRL_Open24BitToPal(q, map);
        if (opened == 0) opened |= TRL_OpenDeadEnd(q);
        if (opened == 0) ICL_PoolCopy(q);
        ICL_ClosePipeLine(q);
        RMM_Free(map->lookup);
        map->lookup = nullptr;
        map->lookupKind = 0;
        SEL_CLOR_Free(use->colours);
        use->colours = SEL_CLOR_Copy(map);
        SEL_CLOR_Free(map);
    }
    if (failed) {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        // A retry builds from the file's own flag.
        use->negative = negative;
        return nullptr;
    }
    Rast* r = vx::rsl::AsRast(store);
    r->imageLength = int32_t(use->imageLength);
    r->imageWidth = int32_t(use->imageWidth);
    // Nibbles are grey levels or palette indices: the store's reads widen them by its map.
    if (r->dataType == TRL_4BIT && !r->colours && use->colours && !(r->colours = SEL_CLOR_Copy(use->colours))) {
        OBJ_DestroyObjectTrace(store, VX_HERE);
        return nullptr;
    }
    r->scale = scale;
    if (classFlag) r->rastClass = RSL_CLASS_PREVIEW;
    return store;
}

extern "C" OBJ_Object* PIL_LoadRaster(OBJ_Object* file, OBJ_Object* header) {
    Header* h = HEL_Data(header);
    if (!file || !h || !h->colours) return nullptr;
    const int64_t estimate = Estimate(h);
    if (h->length == 0 || h->width == 0) {
        MSG_DispError_Named(0, kMsgEmptyImage, kMsgEmptyImage, 0, 0, kModule, 0);
        int32_t mode = MSG_GetCurMode();
        MSG_ChangeMode(mode & ~MSG_MODE_SHOW);
        FrameCommand(kFrameCommandClose);
        MSG_ChangeMode(mode);
        return nullptr;
    }
    if (COM_MemoryCheckKB(kMsgLowMemory, kQuestionLowMemory, 0) != 0) {
        ClearShowBit();
        FrameCommand(kFrameCommandClose);
        return nullptr;
    }
    const CFG_SystemSettings* sys = System();
    int32_t previewSize = sys && sys->previewImageSize > 100 ? sys->previewImageSize : SEL_SCRN_GetMaxDimen();
    float t = float(previewSize) / float(std::max(h->length, h->width));
    int64_t start = Tell(file);
    if (start == -1) return nullptr;
    if (sys && (sys->optMode & 0x10) && !(sys->optMode & 0x4) && t <= sys->previewBuild &&
        sys->fastLoadSizeThr >= 0 && h->previewType != 2 && h->width * t >= 5.0f && h->length * t >= 5.0f &&
        PIL_QueryDemandLoadRaster(file, h->format, estimate) == 0) {
        if (OBJ_Object* s = pil_LoadWithPreview(file, header)) return s;
        SeekTo(file, start);
        if (OBJ_Object* s = pil_RetryRasterLoad(file, header, start)) return s;
        Log(kMsgPreviewFailed);
        return nullptr;
    }
    int16_t code = 0;
    OBJ_Object* store = PIL_RasterLoad(file, header, nullptr, &code);
    if (!store && h->previewType != 0) {
        Header* pv = HEL_Data(h->preview);
        if (pv && h->stripOffsets && h->stripCount && pv->stripOffsets && pv->stripCount) {
            int64_t at = start + (int64_t(h->stripOffsets[0]) - int64_t(pv->stripOffsets[0]));
            if (at > 0) {
                if (SeekTo(file, at)) {
                    HEL_SetPreviewType(h, 0);
                    store = PIL_RasterLoad(file, header, nullptr, nullptr);
                    if (store) HEL_FreePreview(h);
                }
                start = at;
            }
        }
    }
    if (code == PIL_LOAD_UNSUPPORTED) {
        MSG_DispInfo(kMsgInvalidFormat, 20, 0, 0);
    } else if (!store) {
        SeekTo(file, start);
        store = pil_RetryRasterLoad(file, header, start);
    }
    if (!store) Log(kMsgLoadFailed);
    return store;
}

extern "C" int32_t PIL_DemandLoadSaveCheck(OBJ_Object* layer, OBJ_Object* file) {
    if (!layer || !file) return 0;
    Rast* r = vx::rsl::AsRast(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)));
    if (!r || !r->fileBacked) return 0;
    struct stat target{};
    bool known = false;
    if (int fd = FLR_GetFileHandle(file); fd > 0) known = fstat(fd, &target) == 0;
    if (!known) {
        char name[FLR_FULLNAME_SIZE];
        if (!FLR_GetFullFilename(file, name) || !name[0] || stat(name, &target) != 0) return 0;
    }
    uint64_t device = r->fileDevice, inode = r->fileInode;
    if (r->heldFile == 0) {
        struct stat own{};
        if (stat(r->fileName, &own) != 0) return 0;
        device = uint64_t(own.st_dev);
        inode = uint64_t(own.st_ino);
    }
    return uint64_t(target.st_dev) == device && uint64_t(target.st_ino) == inode ? -1 : 0;
}
