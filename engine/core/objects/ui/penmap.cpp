// Pen maps: per pen and mapping type, whether lines and fills keep their colour or take a
// mapped colour or two-level pattern, and whether the line weight is replaced. Tables come
// from ini-style pen map files and are attached to documents.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/ui/penmap.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_bmap.h"
#include "vx/alloc_guard.h"

using vx::penmap::Pen;

namespace {

constexpr double kInchPerCm = 0.39370078740157477;

struct PenPrivate {
    char title[128];
    int16_t count;
    Pen* pens;
};

struct PenState {
    std::vector<OBJ_Object*>* tables = nullptr;   // made on the first load
    bool hookSet = false;
} g_pen;

PenPrivate* Priv(OBJ_Object* t) {
    if (!t || OBJ_GetTypeTrace(t, VX_HERE) != CFG_PEN_MAP_TYPE) return nullptr;
    return static_cast<PenPrivate*>(OBJ_PrivateDataTrace(t, VX_HERE));
}

const Pen* FindPen(OBJ_Object* t, int32_t pen) {
    PenPrivate* p = Priv(t);
    if (!p) return nullptr;
    for (int16_t i = 0; i < p->count; ++i)
        if (p->pens[i].pen == pen) return &p->pens[i];
    return nullptr;
}

// Flag bits of type 1, 2, 3 for each mapped thing.
constexpr uint32_t kLineColour[3] = {0x04, 0x02, 0x01};
constexpr uint32_t kLinePattern[3] = {0x20, 0x10, 0x08};
constexpr uint32_t kWeight[3] = {0x100, 0x80, 0x40};
constexpr uint32_t kFillColour[3] = {0x800, 0x400, 0x200};
constexpr uint32_t kFillPattern[3] = {0x4000, 0x2000, 0x1000};

VXSTATUS DestroyHook(OBJ_Object* t) { return CFG_DestroyPenMapPrivateData(t); }

int32_t TypeIndex(int32_t type) { return type >= 1 && type <= 3 ? type - 1 : -1; }

VXHANDLE PatternBitmap(const uint8_t rows[8], VXHANDLE dc, int32_t mode) {
    bool invert = mode == 8193 || (mode & 0x4001) == 0x4001;
    SEL_BMAP* b = SEL_BMAP_Alloc(32, 8, 32, 0, 0, 2);
    if (!b) return 0;
    SEL_CLOR* map = SEL_CLOR_Alloc(2);
    if (map) {
        SEL_CLOR_AddColour(map, 0x000000);
        SEL_CLOR_AddColour(map, 0xFFFFFF);
        SEL_BMAP_SetColours(map, b);
    }
    for (int32_t y = 0; y < 8; ++y) {
        uint8_t v = invert ? uint8_t(~rows[y]) : rows[y];
        memset(b->pixels + size_t(y) * b->rowBytes, v, 4);
    }
    VXHANDLE h = SEL_BMAPtoWIN(dc, b);
    if (map) SEL_CLOR_Free(map);
    SEL_BMAP_Free(b);
    return h;
}

} // namespace

namespace vx::penmap {

uint32_t ParseMapping(const char* text, int32_t maxDigit, const uint32_t colourBits[3], const uint32_t patternBits[3]) {
    uint32_t flags = 0;
    const char* p = text;
    for (int32_t t = 0; t < 3; ++t) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p < '0' || *p > char('0' + maxDigit)) break;
        if (*p == '1') flags |= colourBits[t];
        if (*p == '2' && patternBits) flags |= patternBits[t];
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != ',') break;
        ++p;
    }
    return flags;
}

bool ParseColour(const char* text, uint32_t* colour) {
    long v[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p < '0' || *p > '9') return false;
        char* end;
        errno = 0;
        v[i] = strtol(p, &end, 10);
        if (errno || v[i] < 0 || v[i] > 255) return false;
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (i < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    if (*p) return false;
    *colour = uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | uint32_t(v[2]);
    return true;
}

bool ParsePattern(const char* text, uint8_t rows[8]) {
    std::string s(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t start = s.find_first_not_of(" \t");
    s = start == std::string::npos ? std::string() : s.substr(start);
    if (s.size() != 16) return false;
    for (int i = 0; i < 8; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = s[size_t(i * 2 + k)];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + unsigned(d);
        }
        rows[i] = uint8_t(~v);
    }
    return true;
}

bool ParseWeight(const char* text, double* weight) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    char* end;
    double v = strtod(p, &end);
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || !std::isfinite(v) || v < 0) return false;
    *weight = v;
    return true;
}

void ClosePenMaps() {
    if (!g_pen.tables) return;
    std::vector<OBJ_Object*> tables;
    tables.swap(*g_pen.tables);
    delete g_pen.tables;
    g_pen.tables = nullptr;
    for (OBJ_Object* t : tables) OBJ_DestroyObjectTrace(t, VX_HERE);
}

} // namespace vx::penmap

int32_t CFG_LoadPenMapFile(const char* path, OBJ_Object** table) try {
    if (!path || !*path) return -1;
    FLR_FileSpec spec{};
    std::string full(path);
    size_t slash = full.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash);
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    if (folder.size() >= sizeof spec.folder || name.size() >= sizeof spec.name) return -1;
    memcpy(spec.folder, folder.data(), folder.size());
    memcpy(spec.name, name.data(), name.size());
    if (!g_pen.tables) g_pen.tables = new std::vector<OBJ_Object*>();
    if (!g_pen.hookSet) {
        OBJ_SetDestroyHook(CFG_PEN_MAP_TYPE, DestroyHook);
        g_pen.hookSet = true;
    }
    CFG_FreeIniCache();
    void* data = nullptr;
    // Counted: a document holding the table (its property 169) keeps a reference of its own.
    // With an id: the engine API hands tables out by it.
    OBJ_Object* t = OBJ_CreateObjectTrace(CFG_PEN_MAP_TYPE, OBJ_CREATE_LINKED | OBJ_CREATE_ID, int32_t(sizeof(PenPrivate)),
                                          &data, VX_HERE);
    if (!t || !data) return -1;
    auto* p = static_cast<PenPrivate*>(data);
    memset(p, 0, sizeof *p);
    char buf[512];
    CFG_IniGetString("Table Information", "table title", "Untitled", buf, sizeof buf, &spec);
    // The title keeps its first 127 characters.
    size_t titleLen = strnlen(buf, sizeof p->title - 1);
    memcpy(p->title, buf, titleLen);
    p->title[titleLen] = 0;
    CFG_IniGetInt("Table Information", "number of pens", 0, &spec);
    auto* pens = static_cast<Pen*>(RMM_AllocName(256, sizeof(Pen), VX_HERE));
    if (!pens) {
        OBJ_DestroyObjectTrace(t, VX_HERE);
        return -1;
    }
    int16_t n = 0;
    for (int32_t number = 0; number < 256; ++number) {
        char section[16];
        snprintf(section, sizeof section, "Pen %d", number);
        char keys[4096];
        if (CFG_IniGetString(section, nullptr, "", keys, sizeof keys, &spec) <= 0) continue;
        Pen pen{};
        pen.pen = uint8_t(number);
        auto get = [&](const char* key) {
            CFG_IniGetString(section, key, "", buf, sizeof buf, &spec);
            return buf;
        };
        using namespace vx::penmap;
        pen.flags |= ParseMapping(get("line color mapped on"), 2, kLineColour, kLinePattern);
        if (!ParseColour(get("line color"), &pen.lineColour))
            pen.flags &= ~(kLineColour[0] | kLineColour[1] | kLineColour[2]);
        if (!ParsePattern(get("bilevel line pattern"), pen.linePattern))
            pen.flags &= ~(kLinePattern[0] | kLinePattern[1] | kLinePattern[2]);
        pen.flags |= ParseMapping(get("weight mapped on"), 1, kWeight, nullptr);
        int32_t unit = atoi(get("map weight units"));
        pen.flags |= uint32_t(unit == 1 || unit == 2 ? unit : 3) << 15;
        if (!ParseWeight(get("weight"), &pen.weight)) pen.flags &= ~(kWeight[0] | kWeight[1] | kWeight[2]);
        pen.flags |= ParseMapping(get("fill color mapped on"), 2, kFillColour, kFillPattern);
        if (!ParseColour(get("fill color"), &pen.fillColour))
            pen.flags &= ~(kFillColour[0] | kFillColour[1] | kFillColour[2]);
        if (!ParsePattern(get("bilevel fill pattern"), pen.fillPattern))
            pen.flags &= ~(kFillPattern[0] | kFillPattern[1] | kFillPattern[2]);
        pens[n++] = pen;
    }
    if (n == 0) {
        RMM_Free(pens);
        pens = nullptr;
    } else if (n < 256) {
        auto* shrunk = static_cast<Pen*>(RMM_AllocName(size_t(n), sizeof(Pen), VX_HERE));
        if (shrunk) {
            memcpy(shrunk, pens, size_t(n) * sizeof(Pen));
            RMM_Free(pens);
            pens = shrunk;
        }
    }
    p->pens = pens;
    p->count = n;
    g_pen.tables->push_back(t);
    if (table) *table = t;
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_DestroyPenMapPrivateData(OBJ_Object* table) {
    PenPrivate* p = Priv(table);
    if (!p) return 0;
    if (p->pens) RMM_Free(p->pens);
    p->pens = nullptr;
    p->count = 0;
    return 0;
}

int32_t CFG_UnloadPenMapTable(OBJ_Object* table, int32_t force) {
    if (!g_pen.tables) return -1;
    int32_t docs = CFG_GetNumInWorkspace();
    for (int32_t i = 0; i < docs; ++i) {
        OBJ_Object* doc = nullptr;
        int32_t windows = 0;
        if (CFG_GetDocument(uint16_t(i), &doc, &windows) != 0 || !doc) continue;
        if (reinterpret_cast<OBJ_Object*>(ISL_GetProperty(doc, DOC_PROP_PEN_MAP)) != table) continue;
        if (!force) return CFG_ERR_PENMAP_IN_USE;
        ISL_SetProperty(doc, DOC_PROP_PEN_MAP, 0);
    }
    auto& list = *g_pen.tables;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == table) {
            list.erase(list.begin() + long(i));
            return OBJ_DestroyObjectTrace(table, VX_HERE);
        }
    return -1;
}

int32_t CFG_UnloadAllPenMapTables(int32_t force) {
    if (!g_pen.tables) return 0;
    size_t n = g_pen.tables->size();
    int32_t result = 0;
    for (size_t i = 0; i < n; ++i) {
        if (g_pen.tables->empty()) break;
        int32_t r = CFG_UnloadPenMapTable(g_pen.tables->front(), force);
        if (r != 0 && result != -1) result = r;
    }
    return result;
}

int32_t CFG_GetAvailablePenMapTables(OBJ_Object*** tables, int32_t* count) {
    if (!tables || !count) return -1;
    size_t n = g_pen.tables ? g_pen.tables->size() : 0;
    auto** out = static_cast<OBJ_Object**>(RMM_AllocName(n ? n : 1, sizeof(OBJ_Object*), VX_HERE));
    if (!out) return -1;
    for (size_t i = 0; i < n; ++i) out[i] = (*g_pen.tables)[i];
    *tables = out;
    *count = int32_t(n);
    return 0;
}

int32_t CFG_GetPenMapTableLabel(char* title, OBJ_Object* table) {
    PenPrivate* p = Priv(table);
    if (!title || !p) return -1;
    memcpy(title, p->title, sizeof p->title);
    return 0;
}

namespace {
int32_t ToType(OBJ_Object* table, int32_t pen, int32_t type, const uint32_t colour[3], const uint32_t pattern[3]) {
    int32_t t = TypeIndex(type);
    if (!Priv(table) || t < 0) return -1;
    const Pen* p = FindPen(table, pen);
    if (!p) return 0;
    if (p->flags & colour[t]) return 1;
    if (p->flags & pattern[t]) return 2;
    return 0;
}

// The pen when it maps the attribute for the object type (one flag a type), else NULL.
const Pen* PenWith(OBJ_Object* table, int32_t pen, int32_t type, const uint32_t flag[3]) {
    int32_t t = TypeIndex(type);
    const Pen* p = t < 0 ? nullptr : FindPen(table, pen);
    return p && (p->flags & flag[t]) ? p : nullptr;
}
} // namespace

int32_t CFG_GetPenMapLineColourToType(OBJ_Object* table, int32_t pen, int32_t type) {
    return ToType(table, pen, type, kLineColour, kLinePattern);
}

int32_t CFG_GetPenMapFillColourToType(OBJ_Object* table, int32_t pen, int32_t type) {
    return ToType(table, pen, type, kFillColour, kFillPattern);
}

int32_t CFG_GetPenMapLineColour(OBJ_Object* table, int32_t pen, int32_t type, uint32_t* colour) {
    const Pen* p = PenWith(table, pen, type, kLineColour);
    if (!p || !colour) return -1;
    *colour = p->lineColour;
    return 0;
}

int32_t CFG_GetPenMapFillColour(OBJ_Object* table, int32_t pen, int32_t type, uint32_t* colour) {
    const Pen* p = PenWith(table, pen, type, kFillColour);
    if (!p || !colour) return -1;
    *colour = p->fillColour;
    return 0;
}

VXHANDLE CFG_GetPenMapLinePattern(OBJ_Object* table, int32_t pen, int32_t type, VXHANDLE dc, int32_t mode) {
    const Pen* p = PenWith(table, pen, type, kLinePattern);
    if (!p) return 0;
    return PatternBitmap(p->linePattern, dc, mode);
}

VXHANDLE CFG_GetPenMapFillPattern(OBJ_Object* table, int32_t pen, int32_t type, VXHANDLE dc, int32_t mode) {
    const Pen* p = PenWith(table, pen, type, kFillPattern);
    if (!p) return 0;
    return PatternBitmap(p->fillPattern, dc, mode);
}

double CFG_GetPenMapLineWeight(OBJ_Object* table, int32_t pen, int32_t type, double resolution) {
    const Pen* p = PenWith(table, pen, type, kWeight);
    if (!p) return -1.0;
    if (p->weight <= -1.0) return p->weight;
    switch ((p->flags >> 15) & 3) {
    case 1: return p->weight * resolution;
    case 2: return p->weight * kInchPerCm * resolution;
    default: return p->weight;
    }
}
