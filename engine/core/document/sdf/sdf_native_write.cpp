// The native document file's writer: the file header, the entities of documents, pages and
// layers with their content inline, and the file-level save that compresses the result.
#include "doc_internal.h"
#include "sdf_internal.h"
#include "vx/alloc_guard.h"

#include "vx/cfg.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/pil.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/tfl.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vx::doc {
namespace {

constexpr int32_t kTypePlain = 6;  // 'x'
constexpr int32_t kType74 = 36;    // 'X'
constexpr int32_t kNameField = 80;
// The length field that closeEntity patches is four bytes wide, so this is the largest entity
// length it can store.
constexpr int64_t kMaxOffset = 0xFFFFFFFFll;
constexpr int32_t kBadKind = 33989;

// A low half of -1 alone is a legal position, such as 0xFFFFFFFF, so the seek counts as failed
// only when both halves are -1. The content writers may leave the position anywhere, and what
// follows them must be appended at the end.
bool seekEnd(OBJ_Object* h) {
    int32_t high = 0;
    int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_END);
    return !(low == -1 && high == -1);
}


const CFG_SystemSettings* systemSettings() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}
// Only the exact value 1 turns the preference tags on, and absent settings count as off.
bool saveDocPrefs() {
    const CFG_SystemSettings* s = systemSettings();
    return s && s->saveDocPrefs == 1;
}

// Layers whose storages are bound to the new file once it is in place.
struct Binding {
    // The layer is borrowed: no reference is taken between writing it and binding it.
    OBJ_Object* layer;
    int64_t start, length;
};

// State gathered while the entities are written. Nothing in the two lists is applied to the
// objects until bindWritten runs, so a failed save leaves their sources and modified marks as they
// were.
struct WriteContext {
    OBJ_Object* h;
    FLR_FileSpec spec;  // the final target
    std::vector<Binding> layers;
    std::vector<OBJ_Object*> saved;
};

// Starts every kind of entity with the same five tags. closeEntity later overwrites the four bytes
// at offset 4 from the entity's start, so the order and sizes of the first two tags must not
// change. The caller adds its own tags and ends them with tag 0.
VXSTATUS entityHeader(OBJ_Object* h, int32_t tag, const char* name, int32_t count) {
    char field[kNameField] = {};
    // A name of 80 bytes or more fills the field and leaves no terminating zero; shorter names are
    // padded with zeros.
    if (name) memcpy(field, name, strnlen(name, sizeof field));
    VXSTATUS r = writeTag0(h, tag);
    if (!r) r = writeTag32(h, 66, 0);
    if (!r) r = TFL_WriteTag(h, 1, TFL_TEXT, kNameField, field);
    if (!r) r = writeTag16(h, 64, 0);
    if (!r) r = writeTag16(h, 7, count);
    return r;
}

// Closes an entity begun at `start` whose body began at `body`: tag 62 and the patched
// length.
VXSTATUS closeEntity(OBJ_Object* h, int64_t start, int64_t body) {
    int64_t end = fileTell(h);
    // Lengths are unsigned, so a body may reach 4 GB less one byte. The patch position is held to
    // the same limit.
    if (end < 0 || end - body > kMaxOffset || start + 4 > kMaxOffset) return -1;
    uint8_t len[4];
    uint32_t n = uint32_t(end - body);
    // Low byte first: a length of 0x1234 is stored as 34 12 00 00.
    for (int i = 0; i < 4; ++i) len[i] = uint8_t(n >> (8 * i));
    // The position must return to the end after the patch, or tag 62 would overwrite the entity's
    // header. The length was taken before that tag is written, so it does not include it.
    if (!fileSeekTo(h, start + 4) || FLR_Write(h, len, 4) != 4 || !fileSeekTo(h, end)) return -1;
    return writeTag0(h, 62);
}

// An empty save name counts as none and falls back to the object's name. The result can be null,
// which entityHeader and SDF_WriteSmurf both check for.
const char* titleOf(OBJ_Object* o) {
    auto* t = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_SAVE_NAME));
    if (t && t[0]) return t;
    return reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME));
}

bool deletedObj(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) != 0; }

// This number goes into the entity headers, so it has to skip the same children as the loops that
// write them.
int32_t undeletedChildren(OBJ_Object* o) {
    int32_t n = 0;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) n += !deletedObj(c);
    return n;
}

// The TIFF format of a raster layer: G4 for one bit, 8-bit and 24-bit otherwise.
int32_t rasterFormat(OBJ_Object* layer, Header* h) {
    // The layer's own palette wins over the colours in the raster header, and with neither the
    // layer is taken as one bit deep.
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    if (!map && h) map = h->colours;
    int32_t bits = map ? SEL_CLOR_GetNumBits(map) : 1;
    // One bit gives 0x304, 8 bits give 0x30C and 24 bits give 0x30B.
    return 0x300 | (bits <= 1 ? 4 : bits <= 8 ? 0x0C : 0x0B);
}

// Hands the content to the raster or the vector writer according to the kind. On success the
// position is at the end of the file, where writeLayerEntity goes on with its trailing bytes.
VXSTATUS writeLayerContent(WriteContext& c, OBJ_Object* layer, int32_t kind) {
    OBJ_Object* h = c.h;
    if (kind == DOC_LAYER_RASTER) {
        auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER));
        Header* hd = HEL_Data(header);
        if (!hd) return -1;
        // The text must be in the header before the raster writer receives it; setHeaderText
        // replaces the old text only when it differs.
        setHeaderText(hd, reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_TARGET_INFO)));
        if (PIL_SaveRastLayer(layer, h, header, nullptr, rasterFormat(layer, hd), 0, nullptr, nullptr, nullptr, -1,
                              nullptr) != 0) {
            MSG_WriteLogLine("Failed trying to save to SMF 2 file.");
            return -1;
        }
        return seekEnd(h) ? 0 : -1;
    }
    if (kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 11) {
        // Without the vector hub nothing would be written: that is a failure, not a save.
        if (!entryBound(0, "iEFL_WriteVXFile")) return -1;
        // The styles are read from the topmost ancestor, not from the layer or its page, so climb
        // until there is no parent.
        OBJ_Object* root = layer;
        while (parentOf(root)) root = parentOf(root);
        int32_t bits = EFL_WriteVXFile(layer, h, reinterpret_cast<void*>(ISL_GetProperty(root, DOC_PROP_STYLES)));
        // Only the low twelve bits mean failure: 0x1000 passes, 0x1001 does not.
        if (bits & 0xFFF) return -1;
        return seekEnd(h) ? 0 : -1;
    }
    // A kind that neither writer takes fails the whole save instead of leaving a layer without
    // content.
    MSG_LogMsg(0, kBadKind, 0, 0);
    return -1;
}

// Writes a layer as two nested entities: 60 outside, holding nothing but 61, which carries the
// tags, the kind and the content. The layer is recorded for binding but not changed here.
VXSTATUS writeLayerEntity(WriteContext& c, OBJ_Object* layer) {
    OBJ_Object* h = c.h;
    const bool prefs = saveDocPrefs();
    const char* name = titleOf(layer);
    int64_t start = fileTell(h);
    VXSTATUS r = entityHeader(h, 60, name, 1);
    if (!r) r = writeTag0(h, 0);
    // The outer body begins exactly where the inner entity starts, so this one position serves
    // both for measuring entity 60 and for patching the length of entity 61.
    int64_t entityBody = fileTell(h);
    int64_t bodyStart = entityBody;
    if (!r) r = entityHeader(h, 61, name, 1);
    uint32_t colour = uint32_t(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_COLOUR));
    // The colour goes out twice, as an identifier cut to 16 bits and, in tag 78, as the full
    // 32-bit value.
    if (!r && prefs) r = writeTag16(h, 28, int32_t(SDF_RGBToColourID(colour) & 0xFFFF));
    if (!r && prefs) r = writeTag32(h, 78, int32_t(colour));
    if (!r) r = writeTag16(h, 6, flagsToFile(uint32_t(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS)), true));
    // Unlike the colours, this tag is always present; without the setting the layer is written as
    // visible, with 1.
    if (!r) r = writeTag16(h, 29, systemSettings() && systemSettings()->saveDocPrefs ? int32_t(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_VISIBLE)) : 1);
    if (!r) r = writeTag0(h, 0);
    if (r) return r;
    int64_t body = fileTell(h);
    // A layer reads its content through a storage of 32-bit offsets.
    if (body < 0 || body + 2 > INT32_MAX) return -1;
    int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
    // Kind 11 is stored as 3, so a reader cannot tell the two apart. The content writer below
    // still receives the real kind.
    int32_t stored = kind == 11 ? 3 : kind;
    uint8_t k[2] = {uint8_t(stored), uint8_t(stored >> 8)};
    if (body < 0 || FLR_Write(h, k, 2) != 2) return -1;
    auto* sys = const_cast<CFG_SystemSettings*>(systemSettings());
    int32_t opt = sys ? sys->optMode : 0;
    // The settings are shared by the whole program, so bit 0x10 is cleared just for the content
    // writer. The old value goes back before the result is tested, so a failed layer does not
    // leave the option changed.
    if (sys) sys->optMode &= ~0x10;
    r = writeLayerContent(c, layer, kind);
    if (sys) sys->optMode = opt;
    if (r) return r;
    static const uint8_t zeros[10] = {};
    // These ten bytes come after the content and count towards both the entity's length and the
    // recorded layer length.
    if (FLR_Write(h, zeros, 10) != 10) return -1;
    int64_t end = fileTell(h);
    if (end < 0 || end > kMaxOffset || end - body - 2 > INT32_MAX) return -1;
    // The two kind bytes are left out: with body at 1000 and end at 1500 the layer starts at 1002
    // and is 498 bytes long.
    c.layers.push_back({layer, body + 2, end - body - 2});
    // The inner entity is closed first, because the outer length has to include the inner one's
    // closing tag.
    if ((r = closeEntity(h, bodyStart, body))) return r;
    return closeEntity(h, start, entityBody);
}

// Writes the page's tags, then its undeleted layers. Fields that depend on the preference setting
// are left out entirely when it is off.
VXSTATUS writePage(WriteContext& c, OBJ_Object* page) {
    OBJ_Object* h = c.h;
    // A load failure matters only if the page has children; an empty page is written all the same.
    if (VXSTATUS r = DOC_LoadAllData(page); r != 0 && firstChild(page)) return r;
    const bool prefs = saveDocPrefs();
    int64_t start = fileTell(h);
    VXSTATUS r = entityHeader(h, 59, titleOf(page), undeletedChildren(page));
    auto view = [&](int32_t id) { return int32_t(ISL_GetViewProperty(nullptr, page, id)); };
    if (!r && prefs) {
        r = writeTag16(h, 20, view(1));
        if (!r) r = writeTag16(h, 21, view(2));
        if (!r) r = writeTag16(h, 13, view(3));
        if (!r) r = writeTag16(h, 22, view(4));
        if (!r) r = writeTag16(h, 27, view(7) == 1 ? 0 : 100);
        if (!r) r = writeTag16(h, 77, view(10));
    }
    if (!r) r = writeTag16(h, 28, int32_t(SDF_RGBToColourID(uint32_t(view(8))) & 0xFFFF));
    if (!r) r = writeTag16(h, 6, flagsToFile(uint32_t(ISL_GetProperty(page, DOC_PROP_PERMISSIONS)), true));
    // Each child gets a pair of tags ahead of the layer entities. Anything but a raster layer with
    // a known extent gets two zeros, which keeps the pairs in step with the children.
    for (OBJ_Object* l = firstChild(page); l && !r; l = nextSibling(l)) {
        bool raster = ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER;
        auto* ext = reinterpret_cast<const int32_t*>(ISL_GetProperty(l, DOC_PROP_EXTENT));
        r = writeTag32(h, 18, raster && ext ? ext[0] : 0);
        if (!r) r = writeTag32(h, 19, raster && ext ? ext[2] : 0);
    }
    if (!r && prefs) {
        const double* scale = reinterpret_cast<const double*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_SCALE));
        // Without a scale the pair written is 0 and 1, so the denominator is never zero.
        int32_t num = 0, den = 1;
        if (scale) SEL_MATH_DoubleToRational(*scale, &num, &den, 0x7FFF);
        r = writeTag0(h, 12);
        if (!r) r = writeTag32(h, 10, num);
        if (!r) r = writeTag32(h, 10, den);
        if (!r) r = writeTag16(h, 26, view(6));
        const int32_t* rect = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_PAGE_RECT));
        if (!r) r = writeTag0(h, 68);
        // All four values are written even when there is no rectangle, as zeros, so the number of
        // tags stays fixed.
        for (int i = 0; i < 4 && !r; ++i) r = writeTag32(h, 10, rect ? rect[i] : 0);
    }
    if (!r) r = writeTag16(h, 15, int32_t(ISL_GetProperty(page, DOC_PROP_INITIAL_LOAD_STATE)));
    // Tag 0 ends the page's own fields. The body, and so the stored length, starts right after it.
    if (!r) r = writeTag0(h, 0);
    int64_t body = fileTell(h);
    for (OBJ_Object* l = firstChild(page); l && !r; l = nextSibling(l))
        if (!deletedObj(l)) r = writeLayerEntity(c, l);
    if (!r) r = closeEntity(h, start, body);
    // A page is listed only once its entity is closed, so an unfinished one is not marked as
    // unmodified.
    if (!r) c.saved.push_back(page);
    return r;
}

// Recurses through nested documents and passes pages to writePage. The first failure stops the
// loops at every level and is returned unchanged.
VXSTATUS writeEntity(WriteContext& c, OBJ_Object* o) {
    if (isPage(o)) return writePage(c, o);
    OBJ_Object* h = c.h;
    int32_t children = undeletedChildren(o);
    bool nested = false;
    for (OBJ_Object* ch = firstChild(o); ch; ch = nextSibling(ch))
        if (!deletedObj(ch) && !isPage(ch) && isDoc(ch)) nested = true;
    int64_t start = fileTell(h);
    // The child count goes into one of two tags. A document holding 3 pages writes 0 in tag 7 and
    // 3 in tag 65; one holding two documents and a page writes 3 and 0.
    VXSTATUS r = entityHeader(h, 58, titleOf(o), nested ? children : 0);
    if (!r) r = writeTag16(h, 65, nested ? 0 : children);
    if (!r) r = writeTag16(h, 69, 0);
    if (!r) r = writeTag0(h, 0);
    int64_t body = fileTell(h);
    for (OBJ_Object* ch = firstChild(o); ch && !r; ch = nextSibling(ch)) {
        if (deletedObj(ch)) continue;
        r = writeEntity(c, ch);
    }
    if (!r) r = closeEntity(h, start, body);
    if (!r) c.saved.push_back(o);
    return r;
}

// After the file is in place: every written layer reads from its bytes in it, and the
// objects are clean.
void bindWritten(WriteContext& c) {
    // An export leaves the open document alone: its layers keep their sources, and its modified
    // marks stay.
    if (native().exporting) return;
    for (const Binding& b : c.layers) {
        // The cast loses nothing, because writeLayerEntity refuses a layer that starts beyond
        // INT32_MAX. If no storage can be made, the layer keeps its old source and its modified
        // mark.
        OBJ_Object* s = FLR_CreateFileStorage(&c.spec, int32_t(b.start), 0);
        if (!s) continue;
        ISL_SetProperty(b.layer, DOC_PROP_SOURCE, VXLPARAM(s));
        // Two properties hold the storage: the first takes the reference from its creation, the
        // second needs this one.
        OBJ_AddReferenceTrace(s, VX_HERE);
        ISL_SetProperty(b.layer, DOC_PROP_TARGET, VXLPARAM(s));
        DOC_Set(b.layer, DOC_SET_CLEAR_MODIFIED, 0, 0);
    }
    for (OBJ_Object* o : c.saved) DOC_Set(o, DOC_SET_CLEAR_MODIFIED, 0, 0);
}

} // namespace

// For callers that manage the file themselves. Binding happens as soon as the entity is written,
// so spec must name the file the layers will be read from later. The handle stays open and belongs
// to the caller.
VXSTATUS writeDocumentEntity(OBJ_Object* object, OBJ_Object* handle, const FLR_FileSpec& spec) {
    WriteContext c{handle, spec, {}, {}};
    VXSTATUS r = writeEntity(c, object);
    if (r == 0) bindWritten(c);
    return r;
}

} // namespace vx::doc

using namespace vx::doc;

VXSTATUS SDF_Create(STG_Descriptor* descriptor, OBJ_Object** handle, int32_t version) {
    if (!handle) return -1;
    *handle = STG_Open(descriptor, FLR_WRITE | FLR_RANDOM);
    if (!*handle) return SDF_ERR_CREATE;
    int32_t type = kTypePlain, byte = 0x30;
    // Versions 1 to 47 get the 'X' header: 0x21 (33) falls in the range, while 0x30 (48) does not
    // and keeps the plain one. The compatibility setting changes the byte to 0x20 for version 0x21
    // only.
    if (version >= 1 && version <= 47) {
        type = kType74;
        byte = 0x21;
        auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        if (file && file->smf20Compatibility && version == 0x21) byte = 0x20;
    }
    VXSTATUS r = TFL_WriteFileType(*handle, type, byte);
    // If the header cannot be written the caller gets a null handle and has nothing to close. The
    // file itself stays on disk for the caller to remove.
    if (r != 0) {
        FLR_Close(*handle);
        *handle = nullptr;
    }
    return r;
}

VXSTATUS SDF_EndOfFile(OBJ_Object* handle) { return writeTag0(handle, 63); }

namespace {

// The format a mode-1 save writes: the 7.4 forms stay only while unchanged.
int32_t chooseFormat(OBJ_Object* doc, int32_t target, int32_t mode) {
    // In other modes, such as the 3 used by SDF_ExportSmurf, the document's save format is taken
    // as it is.
    if (mode != 1) return target;
    auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    int32_t out = file ? file->outputDocumentFormat : 0;
    // An output setting other than the two 7.4 forms counts as a wish for the current format.
    int32_t wanted = out == kFmtNative74 || out == kFmtNative74Z ? out : kFmtNative;
    int32_t source = int32_t(ISL_GetProperty(doc, DOC_PROP_FORMAT));
    int32_t size = 0;
    // This attribute on the document marks a 7.4 source as the compressed form, so an unchanged
    // document is saved compressed again.
    if (source == kFmtNative74 && ISL_GetUserAttribute(doc, "*** Temporary File ***", &size)) source = kFmtNative74Z;
    if (source == kFmtNative74 || source == kFmtNative74Z) {
        bool changed = DOC_Validate(doc, 7, 1, 0) != 0;
        // The target passed in plays no part here: an unchanged 7.4 document keeps its form, and a
        // changed one takes the format from the settings.
        int32_t chosen = changed ? wanted : source;
        if (chosen == kFmtNative) {
            native().noteOnce = false;
            MSG_WriteLogLine("SMF 2.1 file was changed and will be saved to SMF 3.0. To save to SMF 2.1 set SMF 2.1 as a "
                             "default output format in Preference/Options or use File/SaveAs.");
        }
        return chosen;
    }
    if (source == kFmtNative && wanted != kFmtNative) {
        MSG_WriteLogLine("Unable to change version from SMF 3.0 to SMF 2.1 through Preference/Options. Use File/SaveAs "
                         "instead.");
        return target ? target : kFmtNative;
    }
    // For other sources the document's own save format wins, and the settings decide only when it
    // is zero.
    return target ? target : wanted;
}

void fullName(const FLR_FileSpec& spec, char* out) { FLR_FullFileName(out, spec.folder, spec.name); }

} // namespace

// Writes the document uncompressed to a temporary beside the target, compresses that into a second
// temporary if the format asks for it, and renames the result over the target. Only then are the
// objects changed to match the file. An earlier return leaves the old file in place, and the
// SaveTarget destructors delete the temporaries.
VXSTATUS SDF_WriteSmurf(OBJ_Object* doc, int32_t mode) try {
    if (!doc) return -1;
    int32_t format = chooseFormat(doc, int32_t(ISL_GetProperty(doc, DOC_PROP_SAVE_FORMAT)), mode);
    ISL_SetProperty(doc, DOC_PROP_SAVE_FORMAT, format);
    for (OBJ_Object* p = firstPageBelow(doc); p; p = pageNext(p, false)) ISL_SetProperty(p, DOC_PROP_SAVE_FORMAT, format);
    int32_t version = format == kFmtNative74 || format == kFmtNative74Z ? 0x21 : 0x30;
    bool compressed = format == kFmtNative || format == kFmtNative74Z;
    // Loads the objects and counts their layers. With no undeleted layer the save stops here,
    // before the target is touched.
    if (SDF_PrepareDasForSave(doc) <= 0) return -1;
    // The compressor must be there before anything is written.
    if (compressed && !entryBound(75, "iGZX_Filezip")) return -1;

    NativeBlocks blocks;
    if (!blocks.begin(version)) return -1;

    SaveTarget out;
    if (int32_t r = out.begin(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(doc, DOC_PROP_TARGET)))) return r;
    STG_Descriptor* d = STG_CreateDescriptor(STG_KIND_FILE, int32_t(sizeof(FLR_FileSpec)), &out.temp());
    if (!d) return -1;
    OBJ_Object* h = nullptr;
    VXSTATUS r = SDF_Create(d, &h, version);
    // The descriptor was needed only for opening, so it is freed before the result is looked at.
    STG_FreeDescriptor(d);
    if (r) return r == SDF_ERR_CREATE ? r : -1;
    const char* title = titleOf(doc);
    char copy[kNameSize] = {};
    if (title) strncpy(copy, title, kNameMax);
    // An empty title writes no name tag at all.
    if (copy[0]) r = TFL_WriteTag(h, 1, TFL_TEXT, int32_t(strlen(copy)), copy);
    if (!r) r = blocks.writeRefs(h);
    if (!r) r = writeTag0(h, 0);
    // Layers are bound to the new file only once it has taken the target's place.
    WriteContext c{h, out.target(), {}, {}};
    if (!r) r = writeEntity(c, doc);
    // The order is fixed: references, document entity, blocks, end tag. Each step runs only if
    // those before it succeeded.
    if (!r) r = blocks.writeBlocks(h, OBJ_GetRootTrace(doc, VX_HERE));
    if (!r) r = SDF_EndOfFile(h);
    // The handle is closed even after an error. A failed close fails the save, since buffered
    // bytes may not have reached the file, but it does not hide an earlier error.
    if (FLR_Close(h) != 0 && !r) r = -1;
    if (r) return r;
    if (compressed) {
        // Both targets name the same final file, each with its own temporary. Only the compressed
        // one is committed; the plain one is deleted when out goes out of scope.
        SaveTarget zipped;
        if (int32_t z = zipped.begin(out.target())) return z;
        char from[FLR_FULLNAME_SIZE], to[FLR_FULLNAME_SIZE];
        fullName(out.temp(), from);
        fullName(zipped.temp(), to);
        if (GZX_Filezip(from, to) != 0) return -1;
        if (zipped.commit() != 0) return -1;
    } else if (out.commit() != 0) {
        return -1;
    }
    if (copy[0] && !native().exporting) ISL_SetProperty(doc, DOC_PROP_NAME, VXLPARAM(copy));
    // The parameter tables of a later load go into these two lists.
    if (format == kFmtNative) ensureTableLists(OBJ_GetRootTrace(doc, VX_HERE));
    // Offsets into a compressed file mean nothing: its layers keep what they hold.
    if (compressed) c.layers.clear();
    // For a compressed file just the pages and documents are marked unmodified here, as the layer
    // list is empty by now.
    bindWritten(c);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

VXSTATUS SDF_ExportSmurf(OBJ_Object* doc) {
    // The old value is put back rather than false, so an export started inside another one does
    // not end the outer one's state.
    bool was = native().exporting;
    native().exporting = true;
    VXSTATUS r = SDF_WriteSmurf(doc, 3);
    native().exporting = was;
    return r;
}
