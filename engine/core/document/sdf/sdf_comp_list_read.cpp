// Readers of a page's component list of versions 1 to 3: the page's view settings and one
// layer per entry on its own file, read on first access. Every text lands terminated in its
// field whatever length the file states; data longer than the field is skipped, and no
// length may reach beyond the file.
#include "doc_internal.h"
#include "sdf_internal.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/tfl.h"

#include <climits>
#include <cstring>
#include <string>

namespace vx::doc {
namespace {

constexpr MSGID kMsgWrongTag = 75;
constexpr MSGID kMsgNotAType = 33897;
constexpr MSGID kMsgNoInfo = 33902;
constexpr MSGID kMsgNoTag = 33903;
constexpr uint32_t kNoColour = 0x08100000;
constexpr uint32_t kEditColour = 0x08000000;
constexpr int kNameField = 81;
constexpr int kFileField = 257;
constexpr int kInfoField = 1024;
constexpr int32_t kPermissionChoice = 1;

struct In {
    OBJ_Object* h;
    int64_t size;
};

struct Tag {
    int32_t tag, type, length;
    int32_t value;
};

void logLine(MSGID id) { MSG_LogMsg(0, id, 0, 0); }

// The tag's head; its data stays unread.
bool head(In& in, Tag& t) {
    t.value = 0;
    if (TFL_ReadTagType(in.h, &t.tag, &t.type, &t.length) != 0 || t.length < 0) {
        logLine(kMsgNoTag);
        return false;
    }
    int64_t at = fileTell(in.h);
    if (at < 0 || t.length > in.size - at) {
        logLine(kMsgNoTag);
        return false;
    }
    return true;
}

// The data of a tag: a number, or bytes into `field` (cut to fit, always terminated).
bool data(In& in, Tag& t, char* field = nullptr, int fieldSize = 0) {
    int64_t at = fileTell(in.h);
    if (t.type >= TFL_BYTE && t.type <= TFL_LONG2 && !field) {
        uint8_t b[4] = {};
        int32_t n = t.length > 4 ? 4 : t.length;
        if (FLR_Read(in.h, b, n) != n) return logLine(kMsgNoInfo), false;
        uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        t.value = t.type == TFL_SHORT ? int32_t(int16_t(v)) : t.type == TFL_BYTE ? int32_t(b[0]) : int32_t(v);
    } else if (field && fieldSize > 0) {
        int32_t n = t.length < fieldSize - 1 ? t.length : fieldSize - 1;
        memset(field, 0, size_t(fieldSize));
        if (n > 0 && FLR_Read(in.h, field, n) != n) return logLine(kMsgNoInfo), false;
    }
    if (!fileSeekTo(in.h, at + t.length)) return logLine(kMsgNoInfo), false;
    return true;
}

bool tag(In& in, Tag& t) { return head(in, t) && data(in, t); }

bool inFile(OBJ_Object* h, In& in) {
    FLR_StatusRecord st{};
    if (!h || FLR_Stat(h, &st) != 0 || st.size > uint64_t(INT64_MAX)) return false;
    in = In{h, int64_t(st.size)};
    return true;
}

void viewSet(OBJ_Object* o, int32_t id, VXLPARAM v) { ISL_SetViewProperty(nullptr, o, id, v); }

FLR_FileSpec pageFolder(OBJ_Object* page) {
    FLR_FileSpec spec{};
    if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE))) {
        FLR_GetPath(s, spec.folder);
        spec.vRefNum = 0;
    }
    return spec;
}

// A layer on its file, inserted after the page's last live layer; NULL on failure.
OBJ_Object* addLayer(OBJ_Object* page, FLR_FileSpec spec, const char* file, const char* name, int32_t load,
                     int32_t kind) {
    snprintf(spec.name, sizeof spec.name, "%s", file);
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return nullptr;
    OBJ_Object* layer = DOC_CreateLayer(name, storage, load, int16_t(ISL_GetProperty(page, DOC_PROP_PAGE_INDEX)), kind,
                                        kPermissionChoice);
    release(storage);
    if (!layer) return nullptr;
    auto* last = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
    if (OBJ_InsertObjectTrace(page, last ? last : page, layer, VX_HERE) != 0) {
        release(layer);
        return nullptr;
    }
    return layer;
}

// ---- version 1 ----

uint32_t ver1Flags(uint32_t bits) {
    static const uint32_t kMap[][2] = {{0x4000, 0x4},    {0x8000, 0x80},    {0x10000, 0x1},  {0x20000, 0x10},
                                       {0x40000, 0x8},   {0x80000, 0x20},   {0x100000, 0x2}, {0x200000, 0x40},
                                       {0x400000, 0x100}, {0x800000, 0x200}};
    uint32_t out = 0;
    for (const auto& m : kMap)
        if (bits & m[0]) out |= m[1];
    return out;
}

// One tag that must carry the given number.
int32_t expected(In& in, int32_t number, Tag& t, char* field = nullptr, int fieldSize = 0) {
    if (!head(in, t)) return -1;
    if (t.tag != number) {
        MSG_DispError(0, -1, kMsgWrongTag, 0, 0);
        return -1;
    }
    return data(in, t, field, fieldSize) ? 0 : -1;
}

int32_t ver1Header(In& in, OBJ_Object* page) {
    Tag t;
    char name[kNameField];
    if (expected(in, 1, t, name, kNameField)) return -1;
    char field[kNameSize] = {};
    setName(field, name);
    ISL_SetProperty(page, DOC_PROP_NAME, VXLPARAM(field));
    if (expected(in, 6, t)) return -1;
    ISL_SetProperty(page, DOC_PROP_PERMISSIONS, VXLPARAM(ver1Flags(uint32_t(t.value))));
    if (expected(in, 7, t)) return -1;
    char unused[kNameField];
    if (expected(in, 11, t, unused, kNameField)) return -1;
    for (int i = 0; i < 4; ++i)
        if (expected(in, 10, t)) return -1;
    int32_t rect[4];
    for (int32_t& v : rect) {
        if (expected(in, 10, t)) return -1;
        v = t.value;
    }
    viewSet(page, 9, VXLPARAM(rect));
    for (int i = 0; i < 6; ++i)
        if (expected(in, 10, t)) return -1;
    if (expected(in, 12, t)) return -1;
    viewSet(page, 6, t.value);
    if (expected(in, 13, t)) return -1;
    viewSet(page, 3, t.value);
    if (expected(in, 14, t)) return -1;
    viewSet(page, 1, t.value & 1);
    viewSet(page, 2, (t.value >> 1) & 1);
    viewSet(page, 4, t.value & 4);
    if (expected(in, 15, t)) return -1;
    ISL_SetProperty(page, DOC_PROP_INITIAL_LOAD_STATE, t.value);
    return 0;
}

int32_t ver1Entries(In& in, OBJ_Object* page) {
    FLR_FileSpec folder = pageFolder(page);
    char name[kNameField] = {}, file[kFileField] = {};
    int32_t load = 0;
    unsigned have = 0;
    for (;;) {
        Tag t;
        if (!head(in, t)) return -1;
        switch (t.tag) {
        case 4: return tag(in, t) && t.tag == 0 ? 0 : -1;
        case 1:
            if (!data(in, t, name, kNameField)) return -1;
            have |= 1;
            break;
        case 5:
            if (!data(in, t, file, kFileField)) return -1;
            have |= 2;
            break;
        case 15:
            if (!data(in, t)) return -1;
            load = t.value;
            have |= 4;
            break;
        case 8:
            if (!data(in, t) || have != 7) return -1;
            if (!addLayer(page, folder, file, name, load, t.value)) return -1;
            have = 0;
            memset(name, 0, sizeof name);
            memset(file, 0, sizeof file);
            break;
        default: logLine(kMsgNotAType); return -1;
        }
    }
}

// ---- versions 2 and 3 ----

enum : unsigned {
    kName = 1, kFile = 2, kFolder = 4, kFlags = 8, kKind = 16, kLoad = 32, kVisible = 64, kInfo = 128,
};

struct Entry {
    unsigned have;
    char name[kNameField];
    char file[kFileField];
    char folder[kFileField];
    char info[kInfoField];
    uint32_t flags;
    int32_t kind, load, visible;
};

uint32_t mappedFlags(uint32_t flags, int32_t stored) {
    uint16_t bits = stored == 0 ? 0x3F : uint16_t(stored);
    uint32_t mask = flagsFromFile(0x3F, false);
    return (flags & ~mask) | (flagsFromFile(bits, false) & mask);
}

int32_t ver2Header(In& in, OBJ_Object* page) {
    ViewDefaults v = ViewSettings();
    auto* view = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    bool ignoreScaleMode = view && view->ignoreScaleMode;
    DOC_NewView(nullptr, page);
    uint32_t flags = 0x7F;
    viewSet(page, 1, v.invert);
    viewSet(page, 2, v.negative);
    viewSet(page, 3, v.rotation / 90);
    viewSet(page, 4, v.mirror ? 4 : 0);
    viewSet(page, 6, v.scaleMode);
    double scale = v.scale;
    viewSet(page, 5, VXLPARAM(&scale));
    viewSet(page, 7, v.sample ? 1 : 0);
    viewSet(page, 10, v.scaleToGrey);
    int32_t rect[4] = {};
    viewSet(page, 9, VXLPARAM(rect));
    ISL_SetProperty(page, DOC_PROP_INITIAL_LOAD_STATE, DOC_ON_FILE);
    static const int kSlots[4] = {0, 2, 1, 3};
    int slot = 0;
    for (;;) {
        int64_t at = fileTell(in.h);
        Tag t;
        if (at < 0 || !head(in, t)) return -1;
        if (t.tag == 3 || t.tag == 0) {
            if (!fileSeekTo(in.h, at)) return -1;
            break;
        }
        if (t.tag == 1) {
            char name[kNameField];
            if (!data(in, t, name, kNameField)) return -1;
            char field[kNameSize] = {};
            setName(field, name);
            ISL_SetProperty(page, DOC_PROP_NAME, VXLPARAM(field));
            continue;
        }
        if (!data(in, t)) return -1;
        switch (t.tag) {
        case 6: flags = mappedFlags(flags, t.value); break;
        case 10:
            if (slot < 4) {
                rect[kSlots[slot++]] = t.value;
                viewSet(page, 9, VXLPARAM(rect));
                viewSet(page, 36, 0);
            }
            break;
        case 13: viewSet(page, 3, t.value); break;
        case 15: ISL_SetProperty(page, DOC_PROP_INITIAL_LOAD_STATE, t.value); break;
        case 16: ISL_SetProperty(page, DOC_PROP_PAGE_INDEX, t.value); break;
        case 20: viewSet(page, 1, t.value); break;
        case 21: viewSet(page, 2, t.value); break;
        case 22: viewSet(page, 4, t.value); break;
        case 26:
            if (!ignoreScaleMode) viewSet(page, 6, t.value);
            break;
        case 27: viewSet(page, 7, t.value == 0 ? 1 : 0); break;
        case 77: viewSet(page, 10, t.value); break;
        default: break;
        }
    }
    ISL_SetProperty(page, DOC_PROP_PERMISSIONS, VXLPARAM(flags));
    return 0;
}

// Version 2 files knew colours only for raster layers: an edit layer is drawn in the edit
// colour, and a layer of unknown kind keeps its colour only when its file is no edit file.
uint32_t ver2Colour(const Entry& e, const FLR_FileSpec& spec, uint32_t stored) {
    switch (e.kind) {
    case 2: case 3: case 4: case 6: case 7: case 8: return kEditColour;
    case 0: {
        FLR_FileSpec s = spec;
        OBJ_Object* h = nullptr;
        int32_t answer = 0;
        if (FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &h) == 0 && h) {
            answer = int32_t(FMT_DetermineEditFile(h, 3));
            FLR_Close(h);
        }
        if (answer != 0x10101 && answer != 0x40000000 && answer != -0x200) return kEditColour;
        if (stored == kNoColour) return ViewSettings().rastColour;
        return stored;
    }
    default: return stored;
    }
}

int32_t ver2Layer(OBJ_Object* page, const Entry& e, uint32_t colour, int32_t version) {
    unsigned need = kName | kFile | kLoad | kKind | kVisible;
    if ((e.have & need) != need) return -1;
    FLR_FileSpec spec = pageFolder(page);
    if (e.have & kFolder) {
        spec = FLR_FileSpec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", e.folder);
    }
    snprintf(spec.name, sizeof spec.name, "%s", e.file);
    if (version == 2) colour = ver2Colour(e, spec, colour);
    OBJ_Object* layer = addLayer(page, spec, e.file, e.name, e.load, e.kind);
    if (!layer) return -1;
    viewSet(layer, 11, e.visible);
    if (colour != kNoColour) viewSet(layer, 8, colour);
    if (e.have & kFlags) ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, VXLPARAM(e.flags));
    if (e.have & kInfo) ISL_SetUserAttribute(layer, "**User Info**", int32_t(strlen(e.info) + 1), e.info);
    return 0;
}

// Tags 18 and 19 place the page's layers in list order; those beyond the last layer are
// ignored.
struct Placement {
    OBJ_Object* layer = nullptr;
    bool started = false;
    void set(int index, int32_t value) {
        if (!layer) return;
        int32_t ext[4] = {0, -1, 0, -1};
        if (auto* old = reinterpret_cast<const int32_t*>(ISL_GetProperty(layer, DOC_PROP_EXTENT))) memcpy(ext, old, sizeof ext);
        ext[index] = value;
        ext[1] = ext[3] = -1;
        ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(ext));
    }
};

bool field(In& in, Tag& t, Entry& e, unsigned bit, char* text = nullptr, int size = 0) {
    if (e.have & bit) return false;
    e.have |= bit;
    return data(in, t, text, size);
}

int32_t ver2Entries(In& in, OBJ_Object* page, int32_t version) {
    Entry e{};
    Placement place;
    for (;;) {
        Tag t;
        if (!head(in, t)) return -1;
        switch (t.tag) {
        case 4: return tag(in, t) && t.tag == 0 ? 0 : -1;
        case 1: if (!field(in, t, e, kName, e.name, kNameField)) return -1; break;
        case 5: if (!field(in, t, e, kFile, e.file, kFileField)) return -1; break;
        case 17: if (!field(in, t, e, kFolder, e.folder, kFileField)) return -1; break;
        case 76: if (!field(in, t, e, kInfo, e.info, kInfoField)) return -1; break;
        case 6:
            if (!field(in, t, e, kFlags)) return -1;
            e.flags = mappedFlags(0, t.value) | 0x4;
            break;
        case 8: if (!field(in, t, e, kKind)) return -1; e.kind = t.value; break;
        case 15: if (!field(in, t, e, kLoad)) return -1; e.load = t.value == 1 ? DOC_ON_FILE : t.value; break;
        case 29: if (!field(in, t, e, kVisible)) return -1; e.visible = t.value; break;
        case 28:
            if (!data(in, t)) return -1;
            if (ver2Layer(page, e, SDF_ColourIDToRGB(int16_t(t.value)), version) != 0) return -1;
            e = Entry{};
            break;
        case 16: if (!data(in, t)) return -1; ISL_SetProperty(page, DOC_PROP_PAGE_INDEX, t.value); break;
        case 77: if (!data(in, t)) return -1; viewSet(page, 10, t.value); break;
        case 18:
            if (!data(in, t)) return -1;
            place.layer = place.started ? (place.layer ? nextSibling(place.layer) : nullptr) : firstChild(page);
            place.started = true;
            place.set(0, t.value);
            break;
        case 19: if (!data(in, t)) return -1; place.set(2, t.value); break;
        default: if (!data(in, t)) return -1; break;
        }
    }
}

int32_t listBody(In& in, OBJ_Object* page, int32_t version) {
    Tag t;
    if (!tag(in, t)) return -1;
    if (t.tag == 0) return 0;
    if (t.tag != 3) return -1;
    return version == 1 ? ver1Entries(in, page) : ver2Entries(in, page, version);
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

extern "C" VXSTATUS SDF_ReadVer1(OBJ_Object* page, OBJ_Object* handle) {
    In in{};
    if (!isPage(page) || !inFile(handle, in)) return -1;
    DOC_NewView(nullptr, page);
    if (ver1Header(in, page) != 0) return -1;
    viewSet(page, 7, ViewSettings().sample == 1 ? 1 : 0);
    double zero = 0.0;
    viewSet(page, 5, VXLPARAM(&zero));
    return listBody(in, page, 1);
}

extern "C" VXSTATUS SDF_ReadVer2(OBJ_Object* page, OBJ_Object* handle, int32_t version) {
    In in{};
    if (!isPage(page) || !inFile(handle, in) || (version != 2 && version != 3)) return -1;
    if (ver2Header(in, page) != 0) return -1;
    return listBody(in, page, version);
}
