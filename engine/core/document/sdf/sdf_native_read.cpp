// The native document file's reader: builds the tree of documents, pages and layers below a
// placeholder. Layer content is not decoded: each layer gets a storage over its bytes.
// Every count, length and nesting is checked against the file before it is used.
#include "doc_internal.h"
#include "sdf_internal.h"
#include "vx/alloc_guard.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/stubs.h"
#include "vx/tfl.h"

#include <climits>
#include <cstring>
#include <vector>

namespace vx::doc {
namespace {

constexpr int32_t kMaxDepth = 32;

// `size` is taken once from FLR_Stat before reading starts, and every tag's data is checked
// against it.
struct Reader {
    OBJ_Object* h;
    int64_t size;
    int depth;
};

// One tag: its number and type, a 32-bit value for the number types (16-bit signed), the
// text of a text tag; any other data is skipped after a check that it lies in the file.
struct Tag {
    int32_t tag, type, length;
    // Stays 0 for text and skipped data, so a caller that expects a number from such a tag sees 0.
    int32_t value;
    // Room for 129 characters and the closing zero.
    char text[130];
};

// On success the handle stands right behind the tag's data, at the next tag, whatever the type
// was. The callers' loops depend on this.
int32_t readTag(Reader& r, Tag& t) {
    t.value = 0;
    t.text[0] = 0;
    if (TFL_ReadTagType(r.h, &t.tag, &t.type, &t.length) != 0) return -1;
    if (t.length < 0) return -1;
    int64_t here = fileTell(r.h);
    // The sum is formed in 64 bits, so a huge length cannot wrap round and pass.
    if (here < 0 || here + t.length > r.size) return -1;
    if (t.type >= TFL_BYTE && t.type <= TFL_LONG2) {
        // The buffer starts zeroed so that a number shorter than four bytes still assembles
        // correctly; of a longer one only the low four bytes count.
        uint8_t b[8] = {};
        if (t.length > 8 || FLR_Read(r.h, b, t.length) != t.length) return -1;
        uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        // A short is sign-extended and a byte is not: the bytes FF FF give -1 as a short, while a
        // single FF gives 255.
        t.value = t.type == TFL_SHORT ? int32_t(int16_t(v)) : t.type == TFL_BYTE ? int32_t(b[0]) : int32_t(v);
        return 0;
    }
    if (t.type == TFL_TEXT) {
        // A text of 130 bytes is refused because the closing zero would not fit.
        if (t.length >= int32_t(sizeof t.text) || FLR_Read(r.h, t.text, t.length) != t.length) return -1;
        t.text[t.length] = 0;
        return 0;
    }
    if (t.length > 0 && !fileSeekTo(r.h, here + t.length)) return -1;
    return 0;
}

// A nested tag that must carry the given number.
int32_t readNested(Reader& r, int32_t number, int32_t& value) {
    Tag t;
    if (readTag(r, t) != 0) return -1;
    // Only the number is compared; the tag's type is left to the caller's trust in the value.
    if (t.tag != number) return SDF_ERR_NESTED;
    value = t.value;
    return 0;
}

// A name longer than kNameMax is cut, and the zeroed buffer supplies its end.
void setName80(OBJ_Object* o, const char* text) {
    char name[kNameSize] = {};
    memcpy(name, text, strnlen(text, kNameMax));
    ISL_SetProperty(o, DOC_PROP_NAME, VXLPARAM(name));
}

// Tag 62 ends layer bodies, layers, pages and documents alike, so each reader consumes exactly one
// for its own level.
int32_t expectClose(Reader& r) {
    Tag t;
    if (readTag(r, t) != 0) return -1;
    return t.tag == 62 ? 0 : SDF_ERR_NOT_CLOSED;
}

// Returns the object itself when it has no parent. The style tables are looked up on the root,
// whichever level is being read.
OBJ_Object* rootOf(OBJ_Object* o) {
    while (parentOf(o)) o = parentOf(o);
    return o;
}

// Expects tag 61, the attribute tags up to a zero tag, the two-byte kind, the content and the
// closing tag. The new layer is put into the page before the content is stepped over.
int32_t readLayerBody(Reader& r, OBJ_Object* page) {
    Tag t;
    if (readTag(r, t) != 0) return -1;
    if (t.tag != 61) return SDF_ERR_BODY_TAG;
    char name[kNameSize] = {};
    // 0x08100000 doubles as "no colour given": a layer that ends up with it gets no colour
    // property.
    uint32_t colour = 0x08100000, rgb = 0x08100000;
    bool haveRgb = false, haveFlags = false;
    // A count of -1 means the tag was absent, which is reported as SDF_ERR_COUNT, while a stored 0
    // gives SDF_ERR_COUNT_ZERO.
    int32_t visible = 1, count = -1;
    uint32_t flags = 0x4;
    int64_t bodyLength = -1;
    for (;;) {
        if (readTag(r, t) != 0) return -1;
        if (t.tag == 0) break;
        switch (t.tag) {
        case 1: memcpy(name, t.text, strnlen(t.text, kNameMax)); break;
        case 6: flags = 0x4 | flagsFromFile(uint16_t(t.value), true); haveFlags = true; break;
        case 7: count = t.value; break;
        case 28: colour = SDF_ColourIDToRGB(int16_t(t.value)); break;
        case 29: visible = t.value; break;
        // Read as unsigned so that a length with the top bit set becomes large, not negative; the
        // range check below then refuses it.
        case 66: bodyLength = int64_t(uint32_t(t.value)); break;
        case 78: rgb = uint32_t(t.value); haveRgb = true; break;
        default: break;
        }
    }
    if (count == 0) return SDF_ERR_COUNT_ZERO;
    if (count != 1) return SDF_ERR_COUNT;
    uint8_t k[2];
    if (FLR_Read(r.h, k, 2) != 2) return -1;
    // Low byte first: the bytes 0A 00 give kind 10.
    int32_t kind = k[0] | k[1] << 8;
    int64_t start = fileTell(r.h);
    // The body holds the kind, the content and ten zero bytes, all inside the file.
    if (bodyLength < 12 || start < 0 || start - 2 + bodyLength > r.size || start > INT32_MAX ||
        bodyLength - 2 > INT32_MAX)
        return -1;
    // The RGB tag wins over the colour ID in whatever order they came. Without it, version 32
    // layers of kinds 2 to 4 and 6 to 8 take 0x08000000 even if a colour ID was read.
    if (haveRgb) colour = rgb;
    else if (native().version == 32 && kind >= 2 && kind <= 8 && kind != 5)
        colour = 0x08000000;
    // The page's source supplies only the file's name and folder; without a source the spec stays
    // blank. The page therefore needs its source set before its layers are read.
    auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE));
    FLR_FileSpec spec{};
    if (source) {
        FLR_GetBaseFilename(source, spec.name);
        FLR_GetPath(source, spec.folder);
    }
    // Starts behind the kind and takes in the ten closing zeros: a body length of 112 gives a
    // storage of 110 bytes.
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, int32_t(start), int32_t(bodyLength - 2));
    if (!storage) return -1;
    OBJ_Object* layer = DOC_CreateLayer(name, storage, DOC_ON_FILE, int16_t(ISL_GetProperty(page, DOC_PROP_PAGE_INDEX)),
                                        kind, 0);
    // Dropped before the check, so the local reference goes whether or not the layer was created.
    release(storage);
    if (!layer) return -1;
    if (haveFlags) ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, VXLPARAM(flags));
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_VISIBLE, visible & 1);
    if (colour != 0x08100000) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_COLOUR, colour);
    // New layers go in front of the deleted ones. When nothing stands before those, the page
    // itself is passed as the position.
    auto* last = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
    if (OBJ_InsertObjectTrace(page, last ? last : page, layer, VX_HERE) != 0) {
        // The layer belongs to this function until the insertion succeeds.
        release(layer);
        return SDF_ERR_INSERT;
    }
    // A style-referencing body finds the document's tables through word 2 of the layer's
    // record: without it a document saved after an open could not be read again.
    if (auto* record = reinterpret_cast<uint8_t*>(ISL_GetProperty(layer, DOC_PROP_BLOCK))) {
        const VXLPARAM tables = ISL_GetProperty(rootOf(page), DOC_PROP_STYLES);
        memcpy(record + 2 * sizeof(VXLPARAM), &tables, sizeof tables);
    }
    ISL_SetProperty(layer, DOC_PROP_INITIAL_LOAD_STATE, DOC_ON_FILE);
    ISL_SetProperty(layer, DOC_PROP_LOAD_STATE, DOC_ON_FILE);
    DOC_Set(layer, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    // The content was never read, so the handle has to jump over it to reach the closing tag.
    if (!fileSeekTo(r.h, start + bodyLength - 2)) return -1;
    return expectClose(r);
}

// A layer entity is a wrapper, tag 60, around exactly one body; any other count is refused.
int32_t readLayerEntity(Reader& r, OBJ_Object* page) {
    Tag t;
    if (readTag(r, t) != 0) return -1;
    if (t.tag != 60) return SDF_ERR_LAYER_TAG;
    int32_t count = -1;
    for (;;) {
        if (readTag(r, t) != 0) return -1;
        if (t.tag == 0) break;
        if (t.tag == 7) count = t.value;
    }
    if (count == 0) return SDF_ERR_COUNT_ZERO;
    if (count != 1) return SDF_ERR_COUNT;
    if (int32_t e = readLayerBody(r, page)) return e;
    return expectClose(r);
}

// The view values start from the user's defaults and are replaced by the tags present. They are
// applied before the layers are read, and the extents after, since those need the layer objects.
int32_t readPageEntity(Reader& r, OBJ_Object* page) {
    ViewDefaults v = ViewSettings();
    auto* view = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    bool ignoreScaleMode = view && view->ignoreScaleMode;
    // Indexed by view property number, as the loop that applies it shows; slots 0, 5 and 9 are
    // placeholders and never applied.
    int32_t vp[11] = {0, v.invert, v.negative, v.rotation, v.mirror == 1 ? 4 : 0, 0, v.scaleMode,
                      v.sample == 1 ? 1 : 0, int32_t(v.rastColour), 0, v.scaleToGrey};
    // Slot 3 must hold the converted rotation, not degrees; a value from tag 13 replaces it
    // without conversion.
    MPL_DegToMPLRot(v.rotation, 0, &vp[3]);
    int32_t num = 0, den = 1;
    MPL_Rect rect{};
    bool haveRect = false, haveFlags = false;
    uint32_t flags = 0;
    int32_t layers = 0, index = 0;
    std::vector<int32_t> first, second;
    Tag t;
    if (readTag(r, t) != 0) return -1;
    if (t.tag != 59) return SDF_ERR_PAGE_TAG;
    for (;;) {
        if (readTag(r, t) != 0) return -1;
        if (t.tag == 0) break;
        switch (t.tag) {
        case 20: vp[1] = t.value; break;
        case 21: vp[2] = t.value; break;
        case 13: vp[3] = t.value; break;
        case 22: vp[4] = t.value; break;
        case 77: vp[10] = t.value; break;
        // With ignoreScaleMode set, the user's own mode stands, and the scale stored in the file
        // is dropped further down as well.
        case 26: if (!ignoreScaleMode) vp[6] = t.value; break;
        // The stored sense is reversed: 0 in the file becomes 1 in the view.
        case 27: vp[7] = t.value == 0 ? 1 : 0; break;
        case 28: vp[8] = int32_t(SDF_ColourIDToRGB(int16_t(t.value))); break;
        case 12:
            // Numerator first, then denominator, both under tag 10.
            if (int32_t e = readNested(r, 10, num)) return e;
            if (int32_t e = readNested(r, 10, den)) return e;
            break;
        case 68: {
            int32_t q[4];
            for (int32_t& x : q)
                if (int32_t e = readNested(r, 10, x)) return e;
            rect = {q[0], q[1], q[2], q[3]};
            haveRect = true;
            break;
        }
        case 6: flags = flagsFromFile(uint16_t(t.value), true); haveFlags = true; break;
        case 7:
            // Each layer's two values take bytes of the file: a count beyond its size is damage.
            if (t.value < 0 || t.value > r.size) return SDF_ERR_COUNT;
            // Sizing both vectors here makes the index tests below sufficient; values that come
            // before the count are ignored because `layers` is still 0.
            layers = t.value;
            first.assign(size_t(layers), 0);
            second.assign(size_t(layers), 0);
            index = 0;
            break;
        // Surplus values beyond the count are ignored.
        case 18:
            // The division drops the remainder, so 481199 (400) is kept and 481200 (401) becomes
            // 0. The index moves on only at tag 19, so a layer's tag 18 has to come before its tag
            // 19.
            if (index < layers) first[size_t(index)] = t.value / 1200 > 400 || t.value / 1200 < -400 ? 0 : t.value;
            break;
        case 19:
            if (index < layers) second[size_t(index)] = t.value / 1200 > 400 || t.value / 1200 < -400 ? 0 : t.value;
            ++index;
            break;
        case 1: setName80(page, t.text); break;
        default: break;
        }
    }
    // The view has to exist before properties can be set on it.
    if (!DOC_NewView(nullptr, page)) return -1;
    for (int id : {1, 2, 3, 4, 6, 7, 8, 10}) ISL_SetViewProperty(nullptr, page, id, vp[id]);
    // A numerator of 0 also stands for a missing scale. 3 over 2 is stored as 1.5; without a
    // usable pair, modes 2, 7 and 8 fall back to mode 1.
    if (!ignoreScaleMode && num != 0 && den != 0) {
        double scale = double(num) / double(den);
        ISL_SetViewProperty(nullptr, page, DOC_VIEW_SCALE, VXLPARAM(&scale));
    } else if (vp[6] == 8 || vp[6] == 2 || vp[6] == 7) {
        ISL_SetViewProperty(nullptr, page, DOC_VIEW_SCALE_MODE, 1);
    }
    if (haveRect) {
        // A stored rectangle fixes the visible part of the page, so centring is switched off with
        // it.
        ISL_SetViewProperty(nullptr, page, DOC_VIEW_PAGE_RECT, VXLPARAM(&rect));
        ISL_SetViewProperty(nullptr, page, DOC_VIEW_CENTRE_MODE, 0);
    }
    if (haveFlags) ISL_SetProperty(page, DOC_PROP_PERMISSIONS, VXLPARAM(flags));
    for (int32_t i = 0; i < layers; ++i)
        if (int32_t e = readLayerEntity(r, page)) return e;
    int32_t i = 0;
    // Pairs values with layers by position, which works because the layers were inserted in file
    // order.
    for (OBJ_Object* l = firstChild(page); l && i < layers; l = nextSibling(l), ++i) {
        int32_t ext[4] = {first[size_t(i)], -1, second[size_t(i)], -1};
        ISL_SetProperty(l, DOC_PROP_EXTENT, VXLPARAM(ext));
    }
    // A page without a format of its own takes its parent's.
    if (ISL_GetProperty(page, DOC_PROP_FORMAT) == 0 && parentOf(page))
        ISL_SetProperty(page, DOC_PROP_FORMAT, ISL_GetProperty(parentOf(page), DOC_PROP_FORMAT));
    if (int32_t e = expectClose(r)) return e;
    // The page itself is complete at this point, although its layers are still marked as on file.
    ISL_SetProperty(page, DOC_PROP_LOAD_STATE, DOC_LOADED);
    ISL_SetProperty(page, DOC_PROP_INITIAL_LOAD_STATE, DOC_ON_FILE);
    DOC_Set(page, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    return 0;
}

// The child gets its own reference to the parent's storage; a parent without a source passes on
// null.
void shareSource(OBJ_Object* child, OBJ_Object* parent) {
    auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(parent, DOC_PROP_SOURCE));
    if (s) OBJ_AddReferenceTrace(s, VX_HERE);
    ISL_SetProperty(child, DOC_PROP_SOURCE, VXLPARAM(s));
}

// Tag 59 turns the placeholder into a page and tag 58 into a document, or into a page if it holds
// just one. Children that are documents come back through this function.
int32_t readEntity(Reader& r, OBJ_Object* o) {
    if (++r.depth > kMaxDepth) return SDF_ERR_ENTITY;
    int64_t at = fileTell(r.h);
    Tag t;
    if (at < 0 || readTag(r, t) != 0) return -1;
    if (t.tag == 59) {
        // readPageEntity expects to read tag 59 itself, so the handle goes back in front of it.
        if (!fileSeekTo(r.h, at) || DOC_ChangeDocumentType(o, OBJ_TYPE_PAGE) != 0) return -1;
        return readPageEntity(r, o);
    }
    if (t.tag != 58) return SDF_ERR_ENTITY;
    int32_t docs = 0, pages = 0;
    for (;;) {
        if (readTag(r, t) != 0) return -1;
        if (t.tag == 0) break;
        switch (t.tag) {
        case 1: setName80(o, t.text); break;
        case 7: docs = t.value; break;
        case 65: pages = t.value; break;
        // Nested documents write the same field, so the last tag 69 read decides the active page.
        case 69: native().activePage = int16_t(t.value); break;
        default: break;
        }
    }
    // No upper limit is needed: each child must read tags of its own, so an inflated count fails
    // at the end of the file.
    if (docs < 0 || pages < 0) return SDF_ERR_COUNT;
    if (docs == 0 && pages == 0) return SDF_ERR_EMPTY;
    // A document of one page gets no child: the placeholder itself becomes the page, and the
    // document's closing tag is still read below.
    if (docs == 0 && pages == 1) {
        if (DOC_ChangeDocumentType(o, OBJ_TYPE_PAGE) != 0) return -1;
        if (int32_t e = readPageEntity(r, o)) return e;
    } else {
        if (DOC_ChangeDocumentType(o, OBJ_TYPE_DOCUMENT) != 0) return -1;
        const char* name = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME));
        OBJ_Object* after = o;
        // Summed in 64 bits, as two large counts would overflow. With 2 documents and 3 pages all
        // five children are read as entities; with 0 and 3 they are read directly as pages.
        for (int64_t i = 0; i < int64_t(docs) + pages; ++i) {
            OBJ_Object* child = docs ? DOC_CreateNewDocument(name) : DOC_CreateNewPage();
            if (!child) return -1;
            if (!docs) setName80(child, name ? name : "");
            // Must come before the child is read, because its layers take the file name from this
            // source.
            shareSource(child, o);
            if (OBJ_InsertObjectTrace(o, after, child, VX_HERE) != 0) {
                // Before insertion the child must be released here; afterwards it belongs to the
                // tree, even if reading it fails.
                release(child);
                return -1;
            }
            after = child;
            int32_t e = docs ? readEntity(r, child) : readPageEntity(r, child);
            if (e) return e;
        }
    }
    --r.depth;
    return expectClose(r);
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

// On failure the caller's handle is set to null as well.
VXSTATUS SDF_Open(STG_Descriptor* descriptor, int32_t mode, OBJ_Object** handle) {
    if (!handle) return -1;
    *handle = STG_Open(descriptor, mode);
    return *handle ? 0 : SDF_ERR_OPEN;
}

// Looks for the first text under tag 1 from the handle's present position and leaves the handle
// moved. A title too long for the buffer is cut: with size 5, "Drawing" becomes "Draw".
VXSTATUS SDF_GetId(OBJ_Object* handle, char* buffer, int32_t size) {
    if (!handle || !buffer || size <= 0) return -1;
    FLR_StatusRecord st{};
    if (FLR_Stat(handle, &st) != 0) return -1;
    Reader r{handle, int64_t(st.size), 0};
    int zeros = 0;
    Tag t;
    for (;;) {
        if (readTag(r, t) != 0) return -1;
        if (t.tag == 1 && t.type == TFL_TEXT) {
            strncpy(buffer, t.text, size_t(size - 1));
            buffer[size - 1] = 0;
            return 0;
        }
        // One zero tag may be passed, as it ends the first tag list; the second ends the search.
        if (t.tag == 0 && ++zeros == 2) return SDF_ERR_NO_TITLE;
    }
}

// Call this before a load. Loading only ever sets dispFound, so without the reset an earlier
// file's rectangle would seem to belong to the new one.
void SDF_PrepareToLoadDas(void) {
    native().dispFound = false;
    native().activePage = 0;
}

int32_t SDF_DispRectFound(void) { return native().dispFound ? 1 : 0; }

// Copies whatever was stored last, so ask SDF_DispRectFound first. A null pointer is ignored.
void SDF_GetDispRect(int32_t* rect) {
    if (rect) memcpy(rect, native().dispRect, sizeof native().dispRect);
}

int32_t SDF_ActivePageNumber(void) { return native().activePage; }

// The handle must stand at the file-level tag list, and the root must already have its style
// tables. Those tags are read up to the zero tag, then the entity is built below `object`.
VXSTATUS SDF_LoadDasEntity(OBJ_Object* object, OBJ_Object* handle, int32_t version) try {
    if (version < 32 || !object || !handle) return -1;
    OBJ_Object* root = rootOf(object);
    if (!ISL_GetProperty(root, DOC_PROP_STYLES)) return -1;
    // Kept for readLayerBody, which picks a default colour by it.
    native().version = version;
    // The lists have to exist before the parameter tables are read into them.
    if (version >= 48 && !ensureTableLists(root)) return -1;
    FLR_StatusRecord st{};
    if (FLR_Stat(handle, &st) != 0) return -1;
    Reader r{handle, int64_t(st.size), 0};
    Tag t;
    for (;;) {
        if (readTag(r, t) != 0) return -1;
        if (t.tag == 0) break;
        if (t.tag == 67) {
            int32_t q[4];
            for (int32_t& x : q)
                if (int32_t e = readNested(r, 10, x)) return e;
            memcpy(native().dispRect, q, sizeof q);
            native().dispFound = true;
        } else if (t.tag == 70 || t.tag == 74) {
            int32_t start = 0, end = 0;
            // The offsets follow under the next two numbers: 71 and 72 for the fonts, 75 and 76
            // for the parameter tables.
            if (int32_t e = readNested(r, t.tag + 1, start)) return e;
            if (int32_t e = readNested(r, t.tag + 2, end)) return e;
            // The blocks must lie in the file before their readers see them; offsets are
            // unsigned, up to 4 GiB.
            if (int64_t(uint32_t(end)) < int64_t(uint32_t(start)) || int64_t(uint32_t(end)) > r.size) return -1;
            auto* styles = reinterpret_cast<void*>(ISL_GetProperty(root, DOC_PROP_STYLES));
            // The block readers work elsewhere in the file, so the place in the tag list is kept
            // and restored afterwards.
            int64_t back = fileTell(handle);
            // The values 0 and 8 are those the native writer puts in these tags; with any other
            // value the block is passed over.
            if (t.tag == 70 && t.value == 0) EFL_ReadEmbeddedFontList(handle, start, end);
            if (t.tag == 74 && t.value == 8) EFL_ReadParameterTables(handle, styles, start, end);
            if (back < 0 || !fileSeekTo(handle, back)) return -1;
        }
    }
    return readEntity(r, object);
} VX_ON_ALLOC_FAILURE(-1)
