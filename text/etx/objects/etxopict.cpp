// Pictures: the property record, creation from the reader state, lazy decoding through the
// raster, metafile and PICT readers, placement with scaling, crops and clipping, borders and
// the placeholder outline.
#include "etxopict.h"

#include "etxegf.h"
#include "etxlayp.h"
#include "etxoctbl.h"
#include "etxopgh.h"
#include "etxsub.h"
#include "rtfctlwd.h"

#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/pil_load.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace etx {

namespace {

// This is 4096 / 1440: a twip is 1/1440 inch and a device dot counts 4096 work units. The raster
// path uses the same 4096 directly, so the two must stay in step.
constexpr double kTwipsToWork = 2.8444444444444446;
constexpr uint32_t kPlaceholderGrey = 0xC0C0C0;
constexpr int32_t kProgressiveJpeg = 0x2448;
constexpr uint32_t kRtfFormat = FMT_RTF;

// Process-wide folder for temporaries. While it is empty, ConvertProgressive asks FLR_GetTempPath,
// and falls back to /tmp when that yields nothing.
std::string g_tempRoot;

// A property counts as given only when it is neither of the two sentinels, so both have to be
// tested before its 16 bits are read as a number.
bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }
int32_t Signed(uint16_t v) { return int16_t(v); }

// Ids of the control words used here, looked up by name once. The formats array holds word tokens,
// which are stored in a picture's format field; formatProps holds the property ids of the same
// words, which index the reader state. The two arrays are parallel, and their order decides which
// format wins when several are set.
struct Words {
    // In the order the format is chosen.
    int32_t formats[8];
    int32_t formatProps[8];
    int32_t macpict, pmmetafile, dibitmap, wbitmap, wmetafile, emfblip, pngblip, jpegblip;
    int32_t picwgoal, pichgoal, picw, pich, cropl, cropr, cropt, cropb, scalex, scaley;
    int32_t anchors[6];
    int32_t revised, deleted;
    int32_t owners[5], box;
};

// The function-local static is filled on first use and constant afterwards, so the word tables
// must be ready before the first call. The array order of f is mirrored by the named fields below
// it: moving an entry means changing the indices there and the 1 to 4 test in
// etxopict_FillFromState.
const Words& W() {
    static const Words w = [] {
        Words x{};
        const char* f[8] = {"macpict", "pmmetafile", "dibitmap", "wbitmap", "wmetafile", "emfblip", "pngblip", "jpegblip"};
        for (int i = 0; i < 8; ++i) x.formats[i] = EtxWordToken(f[i]), x.formatProps[i] = EtxWordProperty(f[i]);
        x.macpict = x.formats[0], x.pmmetafile = x.formats[1], x.dibitmap = x.formats[2], x.wbitmap = x.formats[3];
        x.wmetafile = x.formats[4], x.emfblip = x.formats[5], x.pngblip = x.formats[6], x.jpegblip = x.formats[7];
        x.picwgoal = EtxWordProperty("picwgoal"), x.pichgoal = EtxWordProperty("pichgoal"), x.picw = EtxWordProperty("picw"), x.pich = EtxWordProperty("pich");
        x.cropl = EtxWordProperty("piccropl"), x.cropr = EtxWordProperty("piccropr"), x.cropt = EtxWordProperty("piccropt"), x.cropb = EtxWordProperty("piccropb");
        x.scalex = EtxWordProperty("picscalex"), x.scaley = EtxWordProperty("picscaley");
        const char* a[6] = {"shpbxpage", "shpbxmargin", "shpbxcolumn", "shpbypage", "shpbymargin", "shpbypara"};
        for (int i = 0; i < 6; ++i) x.anchors[i] = EtxWordProperty(a[i]);
        x.revised = EtxWordProperty("revised"), x.deleted = EtxWordProperty("deleted");
        const char* o[5] = {"brdrt", "brdrl", "brdrb", "brdrr", "brdrbtw"};
        for (int i = 0; i < 5; ++i) x.owners[i] = EtxWordToken(o[i]);
        x.box = EtxWordToken("box");
        return x;
    }();
    return w;
}

// Twips to work units at res dots per inch, truncated toward zero. For example 1440 twips at 96
// give 96 * 4096 = 393216.
int32_t El(double twips, int32_t res) { return int32_t(twips * res * kTwipsToWork); }

// ---- kind routines ----

int32_t Release(EtxObject* o) {
    // Colour table, document and drawing are shared and only lose this picture's reference;
    // element, data and loadHeader belong to the picture alone and are destroyed. trackedSettings
    // is borrowed and is left alone. The final memset leaves no stale pointer in the body.
    EtxPicture* p = PictureOf(o);
    if (p->colourTable) etxobj_Release(p->colourTable);
    if (p->element) EEL_DestroyObject(p->element);
    if (p->data) RMM_Free(p->data);
    if (p->loadHeader) RMM_Free(p->loadHeader);
    if (p->document) OBJ_DestroyObjectTrace(p->document, VX_HERE);
    if (p->drawing) etxobj_Release(p->drawing);
    std::memset(p, 0, sizeof *p);
    return 0;
}

EtxObject* Copy(const EtxObject* from) {
    EtxObject* o = etxobj_Create(kPicture, int32_t(sizeof(EtxPicture)));
    if (!o) return nullptr;
    EtxPicture* p = PictureOf(o);
    const auto* s = static_cast<const EtxPicture*>(Body(from));
    *p = *s;
    // The struct assignment above has just copied the source's owned pointers. They are cleared
    // before anything can fail, because the error path releases the new object and would otherwise
    // free memory that still belongs to the source.
    p->data = nullptr, p->dataLength = 0, p->element = nullptr, p->loadHeader = nullptr, p->document = nullptr;
    // Shared objects keep the copied pointer and gain a reference, which balances the one Release
    // gives up.
    if (p->colourTable) etxobj_Clone(p->colourTable);
    if (p->drawing) etxobj_Clone(p->drawing);
    bool ok = true;
    if (s->data && s->dataLength) {
        p->data = static_cast<uint8_t*>(RMM_AllocName(s->dataLength, 1, "etxopict.c", __LINE__));
        if (p->data) std::memcpy(p->data, s->data, s->dataLength), p->dataLength = s->dataLength;
        else ok = false;
    }
    // Each later step runs only while ok holds, so after the first failure the remaining fields
    // stay null and the release below handles a partly built copy.
    if (ok && s->element && !(p->element = EEL_CopyObject(s->element))) ok = false;
    if (ok && s->loadHeader) {
        p->loadHeader = static_cast<FLR_FileSpec*>(RMM_AllocName(1, sizeof(FLR_FileSpec), "etxopict.c", __LINE__));
        if (p->loadHeader) *p->loadHeader = *s->loadHeader;
        else ok = false;
    }
    if (ok && s->document) {
        OBJ_AddReferenceTrace(s->document, VX_HERE);
        p->document = s->document;
    }
    if (!ok) {
        etxobj_Release(o);
        return nullptr;
    }
    return o;
}

const EtxBox* Box(EtxObject* o) { return &PictureOf(o)->extent; }

void* StdObj(EtxObject* o, int32_t, void*) {
    EtxPicture* p = PictureOf(o);
    // Decoding on demand, without a layout state: the resolution is then the one stored by an
    // earlier etxopict_Place, or 1, and neither the column limit nor the clip to a frame applies.
    // Calling etxopict_Place first gives the properly laid out element.
    if (!p->element) etxopict_Decode(o, nullptr);
    return p->element;
}

int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* pl) {
    EtxPicture* p = PictureOf(o);
    if (!p->element) etxopict_Decode(o, nullptr);
    if (p->element)
        etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                           static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), p->element, pl);
    // A text-effect shape held with the picture draws itself over it.
    if (p->drawing && p->drawing->kind == kShape) etxobj_Render(p->drawing, view, layer, target, context, pl);
    return 0;
}

int32_t ChangeQuery(EtxObject* o, int32_t* position, int32_t* colour) { return etxopict_ChangeBar(o, position, colour); }

// ---- decoding ----

EEL_MER MerOf(EEL_OBJECT* e) {
    EEL_MER m{};
    // A failed query yields an empty box, which etxopict_Decode treats as nothing drawn and
    // replaces with the outline.
    if (EEL_GetObjectMer(e, &m, nullptr) != 0) m = EEL_MER{0, 0, 0, 0};
    return m;
}

// A clip group showing only (0, 0)-(w, h) of `inner`, in twips; `inner` when the rectangle
// cannot be made.
EEL_OBJECT* Clip(EEL_OBJECT* inner, int64_t w, int64_t h, int32_t res) {
    EEL_OBJECT* g = etxegf_NewGroup(0x40);
    // Sizes go to the mask box as twips times res, so both are kept between 0 and 0x7FFFFFFF / 64
    // = 33554431. A negative width or height becomes an empty clip, not an inverted one.
    const auto lim = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 0x7FFFFFFF / 64)); };
    EEL_OBJECT* rect = g ? etxegf_NewMaskBox(lim(w * res), lim(h * res), 0, nullptr) : nullptr;
    if (!rect) {
        if (g) EEL_DestroyObject(g);
        return inner;
    }
    // The mask rectangle has to be appended ahead of the content it clips. The group then owns
    // both, so the caller goes on with the returned group and must not destroy inner separately.
    rect->u.polygon.clipMode = 1;
    EEL_AppendObject(g, rect);
    EEL_AppendObject(g, inner);
    EEL_InitMer(&g->u.group.mer);
    const EEL_MER rm = MerOf(rect), im = MerOf(inner);
    EEL_ExpandMer(&g->u.group.mer, &rm);
    EEL_ExpandMer(&g->u.group.mer, &im);
    return g;
}

// The converted copy of a progressive JPEG: a private folder, the data written exclusively
// under a unique "jpg" name, the converter's baseline file. Every temporary is gone when
// this returns; the baseline file's bytes come back in `out`.
bool ConvertProgressive(const uint8_t* data, uint32_t length, const FLR_FileSpec* linked, std::string* out) {
    std::string source;
    std::string privateDir;
    if (!linked) {
        const char* sys = g_tempRoot.empty() ? FLR_GetTempPath() : g_tempRoot.c_str();
        std::string base = sys && *sys ? sys : "/tmp";
        std::string pattern = base + "/vx_etxpic_XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        privateDir = pattern;
        // The folder is private (mode 0700): a fixed name cannot be taken by anyone else.
        source = privateDir + "/picture.jpg";
        // O_EXCL makes the open fail if the name already exists, and O_NOFOLLOW refuses a symbolic
        // link as the last component.
        const int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        bool written = fd >= 0;
        // write may accept fewer bytes than asked for, so the loop continues from at until all of
        // length is out; a return of zero or less ends it as a failure.
        for (uint32_t at = 0; written && at < length;) {
            const ssize_t n = write(fd, data + at, length - at);
            if (n <= 0) written = false;
            else at += uint32_t(n);
        }
        if (fd >= 0 && (fsync(fd) != 0 || close(fd) != 0)) written = false;
        if (!written) {
            unlink(source.c_str());
            rmdir(privateDir.c_str());
            return false;
        }
    } else {
        // A linked file is converted where it lies. No private folder exists then, and the unlink
        // and rmdir after the conversion are skipped so that the user's own file stays.
        source = std::string(linked->folder) + "/" + linked->name;
    }
    FLR_FileSpec in{}, converted{};
    const size_t slash = source.rfind('/');
    std::snprintf(in.folder, sizeof in.folder, "%s", source.substr(0, slash).c_str());
    std::snprintf(in.name, sizeof in.name, "%s", source.substr(slash + 1).c_str());
    // A zero return alone is not enough: the converter must also have named its output file, since
    // the path below is built from that name.
    const bool ok = hel_ConvertPJPEGFile(&in, &converted) == 0 && converted.name[0];
    if (!linked) {
        unlink(source.c_str());
        rmdir(privateDir.c_str());
    }
    if (!ok) return false;
    const std::string result = std::string(converted.folder) + "/" + converted.name;
    bool read = false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the result fails the
    // regular-file test. Empty files and those of 1 GiB or more are refused before the buffer is
    // sized from st_size.
    if (lstat(result.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1LL << 30)) {
        if (FILE* f = std::fopen(result.c_str(), "rb")) {
            out->resize(size_t(st.st_size));
            read = std::fread(out->data(), 1, out->size(), f) == out->size();
            std::fclose(f);
        }
    }
    unlink(result.c_str());
    // The converter's own folder goes with its file.
    rmdir(converted.folder);
    return read;
}

// A raster read from the open handle into a paste element in G; false when it does not read.
bool RasterFromHandle(EtxPicture* p, OBJ_Object* h, EEL_OBJECT* G, int32_t res) {
    OBJ_Object* header = HEL_AllocateHeader();
    Header* hd = header ? HEL_Data(header) : nullptr;
    // Rewind first, because the format check in RasterDecode may have moved the position of the
    // same handle; the second rewind below does the same for PIL_LoadRaster after the header has
    // been read.
    bool ok = hd && FLR_Seek(h, 0, nullptr, FLR_SEEK_SET) == 0 && HEL_ReadHeader(header, h) == 0;
    if (ok) {
        HEL_QueryUsefulInfo(header);
        // The strip count comes from the file, so it is capped at the number of rows: a header
        // claiming 5000 strips for 100 rows goes on with 100.
        if (hd->stripCount > uint32_t(std::max(hd->length, 0))) hd->stripCount = uint32_t(std::max(hd->length, 0));
        ok = hd->width > 0 && hd->length > 0 && FLR_Seek(h, 0, nullptr, FLR_SEEK_SET) == 0;
    }
    OBJ_Object* store = ok ? PIL_LoadRaster(h, header) : nullptr;
    if (store) {
        // The handle closes here: a store that would read it later is no use.
        Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
        if (!r || r->kind == RSL_KIND_FILE) {
            OBJ_DestroyObjectTrace(store, VX_HERE);
            store = nullptr;
        }
    }
    EEL_OBJECT* e = store ? EEL_AllocObject(EEL_TYPE_PASTE) : nullptr;
    if (!e) {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
        return false;
    }
    // A resolution below 1 counts as missing: 96 dpi horizontally, and vertically whatever the
    // horizontal one turned out to be, which keeps the pixels square.
    const double xdpi = hd->xres >= 1.0 ? hd->xres : 96.0, ydpi = hd->yres >= 1.0 ? hd->yres : xdpi;
    const bool turned = hd->rotation == 90 || hd->rotation == 270;
    // A quarter turn swaps the sides, so pw and ph are the width and height as displayed. An image
    // stored 300 by 200 with rotation 90 is laid out 200 by 300.
    const int32_t pw = turned ? hd->length : hd->width, ph = turned ? hd->width : hd->length;
    EEL_PASTE& paste = e->u.paste;
    paste.colour = 0xFFFFFF;
    paste.rotation = 0;
    // A bottom-up file keeps its rows as stored: the paste turns them as the header says.
    paste.orientation = uint8_t(MPL_RotAdd((hd->rotation / 90) & 3, hd->mirror ? 4 : 0));
    paste.open3 = uint32_t(std::lround(xdpi));
    paste.open4 = uint32_t(std::lround(ydpi));
    paste.raster = store;
    paste.colourTable = hd->colours ? SEL_CLOR_Copy(hd->colours) : nullptr;
    // Pixels to work units, computed in double and capped at 2.0e9 so that the cast to int32
    // cannot overflow. With res 96, 300 pixels at 96 dpi give 300 * 4096 = 1228800.
    const int32_t wu = int32_t(std::min(double(res) * pw * 4096.0 / xdpi, 2.0e9));
    const int32_t hu = int32_t(std::min(double(res) * ph * 4096.0 / ydpi, 2.0e9));
    // The rectangle's bounds are inclusive, hence the minus 1; the max keeps at least one unit
    // when the size rounds down to zero.
    paste.rect = EEL_MER{0, std::max(1, wu) - 1, 0, std::max(1, hu) - 1};
    e->flags |= EEL_FLAGS_VIS;
    e->attribute = 0xFFFF;
    const bool put = EEL_PutPaste(G, e, nullptr) != nullptr;
    EEL_FreeObject(e);  // the put took copies of the raster and colours
    if (put) {
        // A goal size from the document wins over the file's own. Without both halves of it, the
        // natural size becomes the goal, for instance 300 pixels at 96 dpi make 4500 twips. This
        // must happen before Place, which scales the element to the goal.
        if (p->goalWidth > 0 && p->goalHeight > 0) {
            p->extent.width = p->extent.width2 = etxopict_DisplayedWidth(p);
            p->extent.ascent = etxopict_DisplayedHeight(p);
        } else {
            // The natural size in twips.
            p->goalWidth = int32_t(std::lround(pw * 1440.0 / xdpi));
            p->goalHeight = int32_t(std::lround(ph * 1440.0 / ydpi));
            p->extent.width = p->extent.width2 = etxopict_DisplayedWidth(p);
            p->extent.ascent = etxopict_DisplayedHeight(p);
        }
    }
    // The header is released last because hd points into it and was read right up to the sizes
    // above.
    OBJ_DestroyObjectTrace(header, VX_HERE);
    return put;
}

// The linked file, or the picture's bytes in memory, open for reading; NULL when neither opens.
OBJ_Object* Open(const EtxPicture* p, const FLR_FileSpec* file) {
    OBJ_Object* h = nullptr;
    if (file) {
        FLR_FileSpec spec = *file;
        return FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) == 0 ? h : nullptr;
    }
    // A file takes precedence over the bytes in memory. The length check matters because
    // FLR_OpenMemory takes a signed 32-bit length.
    if (!p->data || p->dataLength == 0 || p->dataLength > uint32_t(INT32_MAX)) return nullptr;
    return FLR_OpenMemory(p->data, FLR_READ | FLR_RANDOM, int32_t(p->dataLength), &h) == 0 ? h : nullptr;
}

bool RasterDecode(EtxPicture* p, EEL_OBJECT* G, int32_t res, const FLR_FileSpec* file) {
    OBJ_Object* h = Open(p, file);
    if (!h) return false;
    // Only a picture marked jpegblip is tested for the progressive form. LinkedDecode relies on
    // this and sets the format field for the duration of the call to steer it into or past this
    // branch.
    if (p->format == uint32_t(W().jpegblip) &&
        FMT_DetermineFormatFromFileHandle(h, 3) == FMT_FormatId(kProgressiveJpeg)) {
        FLR_Close(h);
        h = nullptr;
        std::string baseline;
        const bool converted = ConvertProgressive(p->data, p->dataLength, file, &baseline);
        // The embedded bytes are no longer needed once converted, so they go before the decoded
        // raster is built and the two are not held together.
        if (p->data) RMM_Free(p->data), p->data = nullptr, p->dataLength = 0;
        if (!converted || baseline.empty() || baseline.size() > size_t(INT32_MAX)) return false;
        if (FLR_OpenMemory(baseline.data(), FLR_READ | FLR_RANDOM, int32_t(baseline.size()), &h) != 0 || !h)
            return false;
        const bool ok = RasterFromHandle(p, h, G, res);
        // The handle reads from the local string baseline, so it has to be closed before the
        // string goes out of scope.
        FLR_Close(h);
        return ok;
    }
    const bool ok = RasterFromHandle(p, h, G, res);
    FLR_Close(h);
    return ok;
}

bool MetafileDecode(EtxPicture* p, EEL_OBJECT* G, const FLR_FileSpec* file) {
    OBJ_Object* h = Open(p, file);
    if (!h) return false;
    VXLPARAM colours = 0;
    // EFL_ReadWMFFileData reports success as zero, and it must also have put at least one object
    // into the group. The colour table it may hand back is freed here whether or not the read
    // succeeded.
    const bool ok = EFL_ReadWMFFileData(G, nullptr, h, &colours, nullptr) == 0 && G->u.group.first;
    if (colours) SEL_CLOR_Free(reinterpret_cast<SEL_CLOR*>(colours));
    FLR_Close(h);
    return ok;
}

bool PictDecode(EtxPicture* p, EEL_OBJECT* G) {
    if (!p->data || p->dataLength == 0 || p->dataLength > uint32_t(INT32_MAX)) return false;
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(p->data, FLR_READ | FLR_RANDOM, int32_t(p->dataLength), &h) != 0 || !h) return false;
    VXLPARAM reserved = 0;
    // Unlike the metafile reader, this one signals success with a positive value, so the two tests
    // cannot be exchanged.
    const bool ok = EFL_ReadPictFileData(G, nullptr, h, &reserved) > 0 && G->u.group.first;
    FLR_Close(h);
    return ok;
}

// A linked file: the name against its folder, then the cross-reference paths; only a regular
// file is read (a device or a pipe would never end).
bool LinkedDecode(EtxPicture* p, EEL_OBJECT* G, int32_t res) {
    const FLR_FileSpec& lh = *p->loadHeader;
    // An absolute name, or one without a folder, stands as it is; otherwise the folder is put in
    // front. The string is built before loadHeader is overwritten further down, because lh refers
    // to that same record.
    std::string full = lh.name[0] == '/' || !lh.folder[0] ? std::string(lh.name) : std::string(lh.folder) + "/" + lh.name;
    if (full.empty() || full.size() >= 260) return false;
    // The buffer is larger than the 259 characters allowed in, since CFG_LocateXRef writes the
    // path it found back into it.
    char found[512] = {};
    std::memcpy(found, full.c_str(), full.size() + 1);
    if (CFG_LocateXRef(int32_t(kRtfFormat), nullptr, found) != 0) return false;
    found[sizeof found - 1] = 0;
    struct stat st {};
    if (stat(found, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FLR_FileSpec spec{};
    if (FLR_SplitPath(found, spec.folder, spec.name) != 0 || !spec.name[0]) return false;
    *p->loadHeader = spec;
    const FMT_FormatId fmt = FMT_DetermineFormat(&spec, 3);
    if (FMT_IsRasterFormat(fmt)) {
        const uint32_t keep = p->format;
        // Read as a raster; a progressive JPEG is converted as embedded ones are.
        p->format = fmt == FMT_FormatId(kProgressiveJpeg) ? uint32_t(W().jpegblip) : uint32_t(W().wmetafile);
        const bool ok = RasterDecode(p, G, res, &spec);
        p->format = keep;
        return ok;
    }
    if ((fmt & 0x08000000u) || (fmt & 0x02000000u) == 0x02000000u) return MetafileDecode(p, G, &spec);
    return false;
}

// Step 5 and 6: the decoded element moved to the origin, scaled to the goal size, cropped,
// clipped to a column, framed with its borders and clipped to a frame being laid out.
EEL_OBJECT* Place(EtxPicture* p, EEL_OBJECT* E, EtxLayoutState* st, int32_t res) {
    EEL_MER m = MerOf(E);
    etxegf_Shift(E, -m.x1, -int32_t(double(m.y1) * 1.01));
    m = MerOf(E);
    const double mw = double(m.x2) - m.x1, mh = double(m.y2) - m.y1;
    int32_t columnLimit = 0;
    bool columnClip = false;
    if (st && st->context && st->context->page && st->context->page->columns > 1) {
        // Find the column holding currentX by adding up widths and gaps from the left margin. With
        // margin 1440, columns of 4320 and gaps of 720, the first ends at 6480, so currentX 5000
        // lies in it and the limit is 4320. The last column sets no limit. Only an inline picture
        // is clipped, but the limit also shortens the borders of one that is not.
        const EtxFramePage* pg = st->context->page;
        int64_t x = st->leftMargin;
        for (int32_t c = 0; c < pg->columns; ++c) {
            x += pg->columnWidth + (c + 1 < pg->columns ? pg->columnGap : 0);
            if (x > st->currentX) {
                if (c + 1 < pg->columns) {
                    columnLimit = pg->columnWidth;
                    columnClip = p->inlineFlag != 0;
                }
                break;
            }
        }
    }
    // The factor is the wanted size in work units over the measured one. A zero extent or zero
    // goal gives 0, which the next lines turn into 1 so that the picture keeps its size on that
    // axis and does not collapse.
    double sx = mw > 0 ? std::trunc(res * p->goalWidth * kTwipsToWork) * p->scaleX / mw : 0.0;
    double sy = mh > 0 ? std::trunc(res * p->goalHeight * kTwipsToWork) * p->scaleY / mh : 0.0;
    if (sx == 0.0) sx = 1.0;
    if (sy == 0.0) sy = 1.0;
    const EEL_POINT origin{0, 0};
    if (sx != 1.0 || sy != 1.0) EEL_ScaleObject(nullptr, E, &origin, sx, sy);
    // The crop offset is scaled like the picture, so that the first visible point lands on the
    // origin. A negative crop moves the picture inward, leaving a margin, and by itself causes no
    // clipping.
    const int32_t dx = int32_t(std::trunc(std::trunc(-p->cropLeft * res * kTwipsToWork) * p->scaleX));
    const int32_t dy = int32_t(std::trunc(std::trunc(-p->cropTop * res * kTwipsToWork) * p->scaleY));
    etxegf_Shift(E, dx, dy);
    const int64_t Wd = etxopict_DisplayedWidth(p), Hd = etxopict_DisplayedHeight(p);
    const bool crop = p->cropLeft > 0 || p->cropRight > 0 || p->cropTop > 0 || p->cropBottom > 0;
    if (crop || columnClip) {
        int64_t w = columnLimit;
        if (crop) {
            // When the horizontal crops together exceed the goal width nothing is left to show,
            // and the clip gets width 0. A column limit can only narrow the result.
            w = int64_t(p->cropLeft) + p->cropRight > p->goalWidth ? 0 : Wd;
            if (columnClip) w = std::min<int64_t>(w, columnLimit);
        }
        E = Clip(E, w, Hd, res);
    }
    // Borders.
    if (Hd < 0) return E;
    // One border ready for drawing: w is the line width, s the space to the picture and t the full
    // thickness. Bit 1 of the flags means a double line, which takes three widths (line, gap,
    // line), so w 15 gives t 45. The index follows the borders array: top, left, bottom, right.
    struct Side {
        bool present;
        int32_t w, s, t;
        const EtxBorder* b;
    } side[4];
    for (int i = 0; i < 4; ++i) {
        const EtxBorder& b = p->borders[i];
        const bool present = !(b.flags & 1);
        const int32_t w = present ? std::max(0, b.width) : 0, s = present ? std::max(0, b.space) : 0;
        side[i] = Side{present, w, s, (b.flags & 2) ? 3 * w : w, &b};
    }
    enum { T = 0, L = 1, B = 2, R = 3 };
    int64_t Wb = Wd;
    // A picture without height keeps only its bottom border, since the sides would have no length
    // and the top would lie upon the bottom.
    if (Hd == 0) side[T].present = side[L].present = side[R].present = false;
    // A picture wider than its column is cut at the column edge, so the horizontal borders end
    // there and the right one, which would fall outside, is dropped.
    if (columnLimit != 0 && columnLimit < Wb) {
        Wb = columnLimit;
        side[R].present = false;
    }
    // Absent sides must count as zero in every sum below, including those just switched off, so
    // this runs after both cases above.
    for (Side& s : side)
        if (!s.present) s.w = s.s = s.t = 0;
    const bool any = side[0].present || side[1].present || side[2].present || side[3].present;
    const bool widths = side[0].w || side[1].w || side[2].w || side[3].w;
    if (any && widths) {
        EEL_OBJECT* bg = etxegf_NewGroup(0);
        if (bg) {
            EEL_InitMer(&bg->u.group.mer);
            const int32_t wT = side[T].w, wL = side[L].w, wB = side[B].w, wR = side[R].w;
            const int32_t sT = side[T].s, sL = side[L].s, sB = side[B].s, sR = side[R].s;
            const int32_t tT = side[T].t, tL = side[L].t, tB = side[B].t, tR = side[R].t;
            const auto fl = [](double v) { return int64_t(std::floor(v)); };
            // Draws one line of border i and adds it to the group; positions and lengths are in
            // twips. The second line is drawn only for a double border. The line maker takes twips
            // times res while the move takes work units, which is why one uses res and the other
            // El.
            auto line = [&](int i, bool second, int64_t length, bool horizontal, int64_t x, int64_t y, int32_t extraUp) {
                const Side& s = side[i];
                if (!s.present || s.w <= 0 || (second && !(s.b->flags & 2))) return;
                const int32_t len = int32_t(std::clamp<int64_t>(length, 0, 0x7FFFFFFF / 64));
                EEL_OBJECT* e = etxegf_NewLine(len * res, s.w, s.b->colour, s.b->colour, horizontal ? 1 : 0, nullptr);
                if (!e) return;
                if (s.b->styleClass != 0) e->u.line.line.lineStyle = uint32_t(s.b->styleClass);
                EEL_MoveObject(nullptr, e, El(double(x), res), El(double(y), res) - extraUp);
                EEL_AppendObject(bg, e);
                const EEL_MER lm = MerOf(e);
                EEL_ExpandMer(&bg->u.group.mer, &lm);
                // The picture's extent grows by the lines actually drawn: w for the first and 2 *
                // w for the second, together the 3 * w held in t. The space s is not added. Since
                // this changes p->extent, Place must run only once for a picture, which the
                // element check in etxopict_Decode ensures.
                const int32_t grow = second ? 2 * s.w : s.w;
                if (i == L || i == R) p->extent.width += grow, p->extent.width2 += grow;
                else p->extent.ascent += grow;
            };
            // The side lines overlap the top and bottom ones and are centred on the picture. With
            // Hd 1000, no spaces and wT = wB = 20, vlen is 1000 + 40 - 10 = 1030 and vy is 5 - 20
            // = -15, so the line runs from -15 to 1015.
            const int64_t vlen = Hd + sT + sB + wT + wB - fl((wT + wB) / 4.0 + 0.5);
            const int64_t vy = fl((wT + wB) / 8.0 + 0.5) - sT - wT;
            const int64_t hlen = Wb + sL + sR + wL + wR - 4;
            line(L, false, vlen, false, -5 - sL - fl((wL + 1) / 2.0), vy, 0);
            line(R, false, vlen, false, Wb + 5 + sR + fl((wR + 1) / 2.0), vy, 0);
            line(T, false, hlen, true, 2 - sL - wL, -(fl((wT + 1) / 2.0) + sT), 5);
            line(B, false, hlen, true, 2 - sL - wL, Hd + 5 + sB + fl((wB + 1) / 2.0), 0);
            // The outer lines of double borders span the full thickness on both ends. With Hd
            // 1000, no spaces and double top and bottom lines of 20, vlen2 is 1000 + 60 + 60 - 2 =
            // 1118, starting at -60.
            const int64_t vlen2 = Hd + sT + sB + tT + tB - 2, hlen2 = Wb + sL + sR + tL + tR;
            line(L, true, vlen2, false, -1 - sL - fl(2.5 * wL + 0.5), -(tT + sT), 0);
            line(R, true, vlen2, false, Wb + sR + fl(2.5 * wR + 0.5), -(tT + sT), 0);
            line(T, true, hlen2, true, -(tL + sL), -(fl(2.5 * wT + 0.5) + sT), 0);
            line(B, true, hlen2, true, -(tL + sL), Hd + sB + fl(2.5 * wB + 0.5), 0);
            EEL_AppendObject(bg, E);
            const EEL_MER em = MerOf(E);
            EEL_ExpandMer(&bg->u.group.mer, &em);
            // The left and top borders were drawn at negative coordinates. The whole group moves
            // right and down by their thickness, so borders and picture start near the origin
            // again.
            etxegf_Shift(bg, El(tL, res), El(tT, res));
            E = bg;
        }
    }
    // The content of a frame, text box or shape being laid out shows only inside it.
    EtxLayoutContext* c = st ? st->context : nullptr;
    // The first two words of the mode object's body are read as its width and height, so the body
    // size is checked to hold both. The clip is 200 twips wider than the object.
    if (c && EtxCtxMode(c) == 1 && c->modeObject) {
        const int32_t kind = c->modeObject->kind;
        if (kind >= 0 && kind < kKindCount && kBodySize[kind] >= 8) {
            const auto* body = static_cast<const int32_t*>(Body(c->modeObject));
            E = Clip(E, int64_t(body[0]) + 200, body[1], res);
        } else {
            // No usable size: the clip is made as large as the limit in Clip allows. Dividing by
            // res here undoes the multiplication there; at res 96 the side is 349525 twips.
            E = Clip(E, 0x7FFFFFFF / 64 / std::max(1, res), 0x7FFFFFFF / 64 / std::max(1, res), res);
        }
    }
    return E;
}

}  // namespace

// The visible part of the goal size, then scaled: goal 2880 with 360 cropped on either side at
// scale 0.5 gives 1080. Crops beyond the goal give a negative result, which callers have to
// handle.
int32_t etxopict_DisplayedWidth(const EtxPicture* p) {
    return int32_t(std::trunc((double(p->goalWidth) - p->cropLeft - p->cropRight) * p->scaleX));
}
int32_t etxopict_DisplayedHeight(const EtxPicture* p) {
    return int32_t(std::trunc((double(p->goalHeight) - p->cropTop - p->cropBottom) * p->scaleY));
}

void etxopict_SetTempRoot(const char* folder) { g_tempRoot = folder ? folder : ""; }

// Reads the picture's properties out of the state. The format property that wins is reset, so it
// does not carry over to the next picture; sizes, crops and scales are only read and stay set.
void etxopict_FillFromState(EtxPicture* p, EtxReaderState* st) {
    const Words& w = W();
    p->format = uint32_t(w.wbitmap);
    p->formatParam = 0;
    for (int i = 0; i < 8; ++i) {
        const uint16_t v = EtxGetProperty(st, w.formatProps[i]);
        if (!Given(v)) continue;
        p->format = uint32_t(w.formats[i]);
        if (i >= 1 && i <= 4) p->formatParam = v;
        EtxSetProperty(st, w.formatProps[i], kPropUnset);
        break;
    }
    auto size = [&](int32_t id) {
        const uint16_t v = EtxGetProperty(st, id);
        return Given(v) ? int32_t(v) : 0;  // sizes are never negative: the full 16 bits
    };
    auto signedOr0 = [&](int32_t id) {
        const uint16_t v = EtxGetProperty(st, id);
        return Given(v) ? Signed(v) : 0;
    };
    p->goalWidth = size(w.picwgoal), p->goalHeight = size(w.pichgoal);
    p->width = size(w.picw), p->height = size(w.pich);
    p->cropLeft = signedOr0(w.cropl), p->cropRight = signedOr0(w.cropr);
    p->cropTop = signedOr0(w.cropt), p->cropBottom = signedOr0(w.cropb);
    const uint16_t sx = EtxGetProperty(st, w.scalex), sy = EtxGetProperty(st, w.scaley);
    // Percent to factor: 50 gives 0.5. A missing, zero or negative scale means 100 %, so scaleX
    // and scaleY are always positive when they come from here.
    p->scaleX = Given(sx) && Signed(sx) > 0 ? float(Signed(sx) * 0.01) : 1.0f;
    p->scaleY = Given(sy) && Signed(sy) > 0 ? float(Signed(sy) * 0.01) : 1.0f;
    p->inlineFlag = 1;
    // One given anchor property is enough to make the picture positioned rather than inline, and
    // Place then does not clip it to its column.
    for (int32_t a : w.anchors)
        if (Given(EtxGetProperty(st, a))) p->inlineFlag = 0;
    for (int k = 0; k < 5; ++k) EtxFillBorderFromOwner(st, EtxBorderOwnerProperties(w.owners[k]), &p->borders[k]);
    const uint16_t* box = EtxBorderOwnerProperties(w.box);
    // A box border replaces all four sides, even those read individually just before, so it has to
    // come second. The fifth record, between, keeps its own value.
    if (box && Given(EtxGetProperty(st, box[1]))) {
        EtxBorder b;
        EtxFillBorderFromOwner(st, box, &b);
        for (int k = 0; k < 4; ++k) p->borders[k] = b;
    }
}

EtxObject* EtxPictureCreate(EtxReaderState* st, const void* data, uint32_t size, EtxObject* container) {
    EtxObject* o = etxobj_Create(kPicture, int32_t(sizeof(EtxPicture)));
    if (!o) return nullptr;
    EtxPicture* p = PictureOf(o);
    std::memset(p, 0, sizeof *p);
    p->scaleX = p->scaleY = 1.0f;
    p->format = uint32_t(W().wbitmap);
    // All borders start switched off (bit 0), which is what a picture made without a reader state
    // keeps.
    for (EtxBorder& b : p->borders) b.flags = 1, b.colour = 0xFFFFFF;
    if (st) etxopict_FillFromState(p, st);
    if (st) p->colourTable = etxobj_Clone(EtxGetSlot(st, 3));
    p->extent.width = p->extent.width2 = etxopict_DisplayedWidth(p);
    p->extent.ascent = etxopict_DisplayedHeight(p);
    if (data && size > 0) {
        p->data = static_cast<uint8_t*>(RMM_AllocName(size, 1, "etxopict.c", __LINE__));
        if (!p->data) {
            etxobj_Release(o);
            return nullptr;
        }
        std::memcpy(p->data, data, size);
        p->dataLength = size;
    } else if (container && container->kind == kGroup) {
        // The container is looked at only when there are no picture bytes. The sibling chain ends
        // at its parent, so a next link equal to the container proves that the shape is the only
        // child.
        EtxObject* only = etxobj_FirstChild(container);
        if (only && only->kind == kShape && etxobj_Next(only) == container) {
            // A text-effect shape (types 136 to 175) is refitted by the shape module when it
            // reads the picture's size; it is kept here for it.
            p->drawing = etxobj_Clone(only);
        }
    }
    if (st && st->trackedChanges && st->trackedChanges[0] &&
        (EtxGetProperty(st, W().revised) == 1 || EtxGetProperty(st, W().deleted) == 1)) {
        // The settings are borrowed from the reader state: no reference is taken and Release frees
        // nothing, so they must live as long as the picture and its copies.
        p->tracked = 1;
        p->trackedSettings = st->trackedChanges;
    }
    return o;
}

int32_t etxopict_AttachLoadHeader(EtxObject* o, const FLR_FileSpec* file) {
    EtxPicture* p = PictureOf(o);
    if (!p || !file) return -1;
    // The new record is allocated before the old one is freed, so a failed allocation leaves the
    // existing link in place.
    auto* h = static_cast<FLR_FileSpec*>(RMM_AllocName(1, sizeof(FLR_FileSpec), "etxopict.c", __LINE__));
    if (!h) return -1;
    *h = *file;
    h->name[sizeof h->name - 1] = 0;
    h->folder[sizeof h->folder - 1] = 0;
    if (p->loadHeader) RMM_Free(p->loadHeader);
    p->loadHeader = h;
    return 0;
}

// Builds the element once; later calls return at once. Failure to read the picture still returns
// 0, with a grey outline as the element, so a bad picture is not tried again. Only a bad object or
// a missing group gives -1.
int32_t etxopict_Decode(EtxObject* o, EtxLayoutState* st) {
    EtxPicture* p = PictureOf(o);
    if (!p) return -1;
    if (p->element) return 0;
    // A resolution stored in the picture wins, then the layout state's; 1 is the last resort and
    // also keeps the divisions by res below from dividing by zero.
    int32_t res = p->resolution > 0 ? p->resolution : st && st->resolution > 0 ? st->resolution : 1;
    EEL_OBJECT* G = etxegf_NewGroup(0);
    if (!G) return -1;
    EEL_InitMer(&G->u.group.mer);
    const Words& w = W();
    bool ok = false;
    if (!p->data && !p->loadHeader) {
        if (p->drawing && etxobj_GetStdObj(p->drawing, 0, nullptr)) {
            // The drawing draws itself; the picture's group stays empty.
            p->element = G;
            p->decodeFlags |= 1;
            return 0;
        }
    } else if (p->format == uint32_t(w.pngblip) || p->format == uint32_t(w.jpegblip)) {
        ok = RasterDecode(p, G, res, p->loadHeader);
    } else if (p->format == uint32_t(w.macpict)) {
        ok = !p->loadHeader && PictDecode(p, G);
    } else if (p->loadHeader) {
        ok = LinkedDecode(p, G, res);
    } else if (p->format == uint32_t(w.wmetafile) || p->format == uint32_t(w.emfblip)) {
        ok = MetafileDecode(p, G, nullptr);
    }
    // The source bytes are dropped after the attempt, whatever its outcome. From here on the
    // element is the only form of the picture, and Copy duplicates that.
    if (p->data) RMM_Free(p->data);
    p->data = nullptr;
    p->dataLength = 0;
    EEL_OBJECT* E = G;
    if (ok) {
        const EEL_MER m = MerOf(G);
        ok = m.x2 > m.x1 && m.y2 > m.y1;
    }
    if (ok) {
        E = Place(p, G, st, res);
    } else {
        // Whatever a failed reader left goes; the outline takes its place.
        while (EEL_OBJECT* m = G->u.group.first) {
            EEL_RemoveObject(G, m);
            EEL_DestroyObject(m);
        }
        const int32_t wd = std::max(0, etxopict_DisplayedWidth(p)), hd = std::max(0, etxopict_DisplayedHeight(p));
        if (EEL_OBJECT* box = etxegf_NewBox(std::min(wd, 0x7FFFFFFF / 64 / res) * res,
                                            std::min(hd, 0x7FFFFFFF / 64 / res) * res, 15, kPlaceholderGrey,
                                            kPlaceholderGrey, 0, nullptr)) {
            EEL_AppendObject(G, box);
            const EEL_MER bm = MerOf(box);
            EEL_ExpandMer(&G->u.group.mer, &bm);
        }
    }
    p->element = E;
    p->decodeFlags |= 1;
    return 0;
}

int32_t etxopict_Place(EtxObject* o, intptr_t callerValue, EtxLayoutState* st, OBJ_Object* document, EtxObject*) {
    EtxPicture* p = PictureOf(o);
    if (!p) return -1;
    p->callerValue = callerValue;
    // The resolution must be stored before decoding, which prefers it over any other. An element
    // that already exists is kept as it is, so a later call with another resolution does not
    // rescale it.
    if (st && st->resolution > 0) p->resolution = st->resolution;
    // Decoding needs no engine document here: the raster path reads no import settings.
    if (!p->element) etxopict_Decode(o, st);
    if (document != p->document) {
        // The new document gains its reference before the old one loses its own, and an unchanged
        // document is left alone, so repeated calls do not pile up references.
        if (document) OBJ_AddReferenceTrace(document, VX_HERE);
        if (p->document) OBJ_DestroyObjectTrace(p->document, VX_HERE);
        p->document = document;
    }
    return 0;
}

// Turns crops given as fractions of the full picture (65536 is the whole) into twips. The current
// goal is taken as the visible size and enlarged to the uncropped one: goal 1000 with left 16384
// and right 0 becomes goal 1333 and cropLeft 333, so 1000 stay visible. A picture that already has
// crops is left unchanged and reports 0.
int32_t etxopict_CropFromFractions(EtxObject* o, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   int32_t fit, int32_t targetWidth, int32_t targetHeight) {
    EtxPicture* p = PictureOf(o);
    if (!p) return -1;
    if (p->cropLeft || p->cropRight || p->cropTop || p->cropBottom) return 0;
    const int64_t dx = 65536 - int64_t(left) - right, dy = 65536 - int64_t(top) - bottom;
    // Fractions that take the whole axis would divide by zero: the picture stays uncropped.
    if (dx <= 0 || dy <= 0) return -1;
    const double gw = double(p->goalWidth) * 65536.0 / double(dx), gh = double(p->goalHeight) * 65536.0 / double(dy);
    auto clamp = [](double v) { return int32_t(std::clamp(v, -2.0e9, 2.0e9)); };
    p->goalWidth = clamp(gw), p->goalHeight = clamp(gh);
    p->cropLeft = clamp(gw * left / 65536.0), p->cropRight = clamp(gw * right / 65536.0);
    p->cropTop = clamp(gh * top / 65536.0), p->cropBottom = clamp(gh * bottom / 65536.0);
    // Fitting scales goal and crops alike until the visible part has the target size. In the
    // example above a target width of 2000 gives factor 2, goal 2666 and cropLeft 666, again
    // leaving 2000 visible.
    if (fit) {
        const double vw = double(p->goalWidth) - p->cropLeft - p->cropRight;
        const double vh = double(p->goalHeight) - p->cropTop - p->cropBottom;
        const double fx = vw > 0 ? targetWidth / vw : 1.0, fy = vh > 0 ? targetHeight / vh : 1.0;
        p->goalWidth = clamp(p->goalWidth * fx), p->cropLeft = clamp(p->cropLeft * fx);
        p->cropRight = clamp(p->cropRight * fx);
        p->goalHeight = clamp(p->goalHeight * fy), p->cropTop = clamp(p->cropTop * fy);
        p->cropBottom = clamp(p->cropBottom * fy);
    }
    p->extent.width = p->extent.width2 = etxopict_DisplayedWidth(p);
    p->extent.ascent = etxopict_DisplayedHeight(p);
    return 0;
}

int32_t etxopict_GetBorder(EtxObject* o, int32_t i, EtxBorder* out) {
    EtxPicture* p = PictureOf(o);
    if (!p || i < 0 || i > 3 || !out) return -1;
    *out = p->borders[i];
    return 0;
}

int32_t etxopict_SetBorderNone(EtxObject* o, int32_t i, int32_t none) {
    EtxPicture* p = PictureOf(o);
    if (!p || i < 0 || i > 3) return -1;
    // Only the off bit changes; width, colour and style survive, so the border can be switched on
    // again. It has to be set before decoding, since the lines are built into the element there.
    p->borders[i].flags = none ? (p->borders[i].flags | 1u) : (p->borders[i].flags & ~1u);
    return 0;
}

// Returns 1 and fills the outputs only for a tracked picture; otherwise it returns 0 and leaves
// them untouched. Either output may be null.
int32_t etxopict_ChangeBar(EtxObject* o, int32_t* position, int32_t* colour) {
    EtxPicture* p = PictureOf(o);
    if (!p || !p->tracked) return 0;
    if (position) *position = p->trackedSettings ? p->trackedSettings[7] : 8;
    if (colour) *colour = p->trackedSettings ? p->trackedSettings[8] : 0xFFFFFF;
    return 1;
}

uint32_t etxobj_FirstBodyWord(EtxObject* o) {
    // The body size is checked before the read, so an object too small for one word gives 0. A
    // caller cannot tell that from a stored 0.
    if (!o || o->kind < 0 || o->kind >= kKindCount || kBodySize[o->kind] < 4) return 0;
    return *static_cast<const uint32_t*>(Body(o));
}

// INCLUDEPICTURE: the stored picture copied, or a new one of the goal size 1 at 100 % and
// uncropped, linked to the field's file.
EtxObject* etxopict_LinkForField(EtxObject* stored, const char* folder, const char* name, EtxReaderState* st) {
    EtxObject* o = stored && stored->kind == kPicture ? etxobj_Copy(stored) : nullptr;
    if (!o) {
        if (st) {
            // The state is given these values because EtxPictureCreate reads its sizes, scales and
            // crops from there. They remain set in the state afterwards.
            for (const char* w : {"picwgoal", "pichgoal", "picw", "pich"}) EtxSetProperty(st, EtxWordProperty(w), 1);
            for (const char* w : {"picscalex", "picscaley"}) EtxSetProperty(st, EtxWordProperty(w), 100);
            for (const char* w : {"piccropl", "piccropr", "piccropt", "piccropb"}) EtxSetProperty(st, EtxWordProperty(w), 0);
        }
        o = EtxPictureCreate(st, nullptr, 0, nullptr);
    }
    // The new object is released on every failure path, so the caller receives either a picture
    // with its link attached or null, and then owns nothing.
    if (!o || !folder || !name) {
        etxobj_Release(o);
        return nullptr;
    }
    FLR_FileSpec spec{};
    std::snprintf(spec.folder, sizeof spec.folder, "%s", folder);
    std::snprintf(spec.name, sizeof spec.name, "%s", name);
    if (etxopict_AttachLoadHeader(o, &spec) != 0) {
        etxobj_Release(o);
        return nullptr;
    }
    return o;
}

// EMBED Equation and Excel: the picture takes the object class as its mode.
void etxopict_SetFieldMode(EtxObject* picture, int32_t mode) {
    if (EtxPicture* p = PictureOf(picture)) p->objectClass = mode;
}

void FillPictureRoutines(KindRoutines* t) {
    KindRoutines& k = t[kPicture];
    k.release = Release;
    k.copy = Copy;
    k.getBox = Box;
    k.getStdObj = StdObj;
    k.render = Render;
    // The change bar query has no slot in the kind table, so it is handed to the line code
    // separately; leaving this out would leave that code without the picture's tracked-change
    // answer.
    EtxLineSetPictureChangeQuery(ChangeQuery);
}

}  // namespace etx
