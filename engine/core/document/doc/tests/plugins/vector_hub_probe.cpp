// Stands in for the vector file hub (library id 0) in the save tests: each writer puts a
// short record of the layer on the handle it is given. VX_HUB_FAIL makes a writer stop
// halfway with an error bit; VX_HUB_BLOCK names a file that a writer creates halfway
// before it waits forever, for tests that kill the saving process there. The parameter
// tables and the embedded font list are short records too (VX_HUB_TABLES_FAIL fails the
// tables halfway); their readers note what they were given in the file VX_HUB_READ_LOG
// names. As a reader it knows files that begin "VXVEC x1 y1 x2 y2" (one line in extended
// work units, drawn into the layer, which it renames and whose import settings it
// replaces), "VXFAIL" (refused with -6401) and "VXTHROW" (the reader throws); "VXUNR" is
// unreadable, anything else unknown. Every file it is asked to read lazily has two pages,
// each a counted object of its own, except PDF and Illustrator files: those it converts,
// into a copy of the file VX_HUB_CONVERTED names (none: the conversion fails). A DS2 file
// is a tagged file of type 35 followed by "<pages>;<title>"; its parameter tables are
// noted in the read log, and each of its pages has three layers: bytes 7 to 11, 12 to 15
// and a range far past the end of any test file. A job ticket's segments are the bytes after each "*ZELJOBDATA"
// line up to the next line of a job keyword, cut into files "Segment <n>.bin" beside it.
// Its import settings records are the layout of vx/efl_import.h, made with the defaults.
#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/efl_import.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/rmm.h"
#include "vx/isl.h"
#include "vx/style.h"
#include "vx/tfl.h"

#include <string>
#include <sys/stat.h>
#include <vector>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int32_t Write(OBJ_Object* layer, OBJ_Object* handle) {
    const char* name = reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_NAME));
    char record[128];
    int n = snprintf(record, sizeof record, "VXHUB:%s;", name ? name : "");
    if (n < 0 || n >= int(sizeof record)) return 0x1;
    if (FLR_Write(handle, record, n / 2) != n / 2) return 0x1;
    if (getenv("VX_HUB_FAIL")) return 0x1;
    if (const char* block = getenv("VX_HUB_BLOCK")) {
        if (FILE* f = fopen(block, "w")) fclose(f);
        for (;;) pause();
    }
    return FLR_Write(handle, record + n / 2, n - n / 2) == n - n / 2 ? 0 : 0x1;
}

int32_t Block(OBJ_Object* handle, const char* record) {
    int32_t n = int32_t(strlen(record));
    return FLR_Write(handle, record, n) == n ? n : -1;
}

// "<what> <start> <end> <the bytes from start to end>".
int32_t Note(const char* what, OBJ_Object* handle, int32_t start, int32_t end) {
    const char* log = getenv("VX_HUB_READ_LOG");
    if (!log) return 0;
    char bytes[65] = {};
    int32_t n = end - start;
    if (n < 0) n = 0;
    if (n > 64) n = 64;
    int32_t high = 0;
    if (n > 0 && FLR_Seek(handle, start, &high, FLR_SEEK_SET) != -1 && FLR_Read(handle, bytes, n) != n) bytes[0] = 0;
    if (FILE* f = fopen(log, "a")) {
        fprintf(f, "%s %d %d %s\n", what, int(start), int(end), bytes);
        fclose(f);
    }
    return 0;
}

} // namespace

PROBE_EXPORT int32_t iEFL_WriteParameterTables(OBJ_Object* handle, void*, void*) {
    if (getenv("VX_HUB_TABLES_FAIL")) {
        Block(handle, "VXHUB-TA");
        return -1;
    }
    return Block(handle, "VXHUB-TABLES");
}

PROBE_EXPORT int32_t iEFL_WriteEmbeddedFontList(OBJ_Object* handle, STYLE_List* fonts) {
    char record[64];
    snprintf(record, sizeof record, "VXHUB-FONTS:%d", int(STYLE_QueryTotalStyleCount(fonts)));
    return Block(handle, record);
}

PROBE_EXPORT int32_t iEFL_ReadParameterTables(OBJ_Object* handle, void*, int32_t start, int32_t end) {
    return Note("tables", handle, start, end);
}

PROBE_EXPORT int32_t iEFL_ReadEmbeddedFontList(OBJ_Object* handle, int32_t start, int32_t end) {
    return Note("fonts", handle, start, end);
}

PROBE_EXPORT int32_t iEFL_WriteVXFile(OBJ_Object* layer, OBJ_Object* handle, void*) { return Write(layer, handle); }

PROBE_EXPORT int32_t iEFL_WriteEditFile(OBJ_Object* layer, OBJ_Object* handle, void*) { return Write(layer, handle); }

PROBE_EXPORT int32_t iEFL_WriteSDF(OBJ_Object* object, int32_t) {
    auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_TARGET));
    OBJ_Object* h = nullptr;
    if (!target || FLR_Open(target, FLR_WRITE, &h) != 0 || !h) return -1;
    bool ok = FLR_Write(h, "DS2", 3) == 3;
    if (getenv("VX_HUB_FAIL")) ok = false;
    return FLR_Close(h) == 0 && ok ? 0 : -1;
}

PROBE_EXPORT int32_t iEFL_DetermineEditFile(OBJ_Object* handle, const char*, int32_t) {
    char head[6] = {};
    if (FLR_Read(handle, head, 5) != 5) return 0x10101;
    if (!strcmp(head, "VXVEC") || !strcmp(head, "VXFAI") || !strcmp(head, "VXTHR")) return 0x20020000;
    return strcmp(head, "VXUNR") == 0 ? 0x40000000 : 0x10101;
}

PROBE_EXPORT int32_t iEFL_ReadFile(OBJ_Object* layer, OBJ_Object* handle, FLR_FileSpec*, int32_t, void** info) {
    char text[96] = {};
    FLR_Read(handle, text, sizeof text - 1);
    if (!strncmp(text, "VXTHROW", 7)) throw std::runtime_error("reader fault");
    if (strncmp(text, "VXVEC", 5) != 0) return -6401;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (sscanf(text + 5, "%d %d %d %d", &x1, &y1, &x2, &y2) != 4) return -6401;
    OBJ_Object* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    auto* d = data ? static_cast<EEL_EDTDESC*>(OBJ_PrivateDataTrace(data, __FILE__, __LINE__)) : nullptr;
    if (!d || !d->root) return -6401;
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    if (!line) return -6401;
    line->u.line.start = {x1, y1};
    line->u.line.end = {x2, y2};
    line->u.line.penNumber = 0xFFFF;
    EEL_AppendObject(d->root, line);
    EEL_CalcObjectMer(map, line);
    EEL_CalcObjectMer(map, d->root);
    ISL_SetProperty(layer, DOC_PROP_NAME, VXLPARAM("hub renamed"));
    if (info) {
        if (*info) RMM_Free(*info);
        *info = RMM_Alloc(16, 1);
        if (*info) memcpy(*info, "VXHUB-INFO", 11);
    }
    return 0;
}

PROBE_EXPORT int32_t iEFL_ReadTiffAnnot(OBJ_Object* layer, void*, const uint8_t* data, uint32_t count, uint32_t offset) {
    (void)data;
    (void)offset;
    const char* name = reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_NAME));
    if (const char* log = getenv("VX_HUB_READ_LOG"))
        if (FILE* f = fopen(log, "a")) {
            fprintf(f, "annotations %s %u\n", name ? name : "", unsigned(count));
            fclose(f);
        }
    return 0;
}

namespace {

struct LazyFile {
    int next = 0;
    OBJ_Object* content[2] = {};
};

int32_t LazyCall(int32_t op, void* context, intptr_t arg) {
    auto* f = static_cast<LazyFile*>(context);
    auto* block = reinterpret_cast<intptr_t*>(arg);
    switch (op) {
    case DOC_DYNA_RELEASE:
        for (OBJ_Object* c : f->content)
            if (c) OBJ_DestroyObjectTrace(c, __FILE__, __LINE__);
        delete f;
        return 0;
    case DOC_DYNA_NEXT_PAGE:
        if (f->next >= 2) return -1;
        block[0] = f->next++;
        return 0;
    case DOC_DYNA_CONTENT: {
        int i = int(block[0]);
        if (i < 0 || i > 1) return -1;
        if (!f->content[i])
            f->content[i] = OBJ_CreateObjectTrace(OBJ_TYPE_VECTDATA, OBJ_CREATE_COUNTED, 8, nullptr, __FILE__, __LINE__);
        block[2] = reinterpret_cast<intptr_t>(f->content[i]);
        return 0;
    }
    case DOC_DYNA_AFTER_CONTENT: return 0;
    default: return -1;
    }
}

} // namespace

PROBE_EXPORT void* iEFL_CreateDynaLoadResource(OBJ_Object*, int32_t format, OBJ_Object*) {
    if (format == 0x32060000 || format == 0x321C0000) return nullptr;
    return DOC_CreateDynaResource(LazyCall, new LazyFile);
}

namespace {

std::string FullOf(const FLR_FileSpec* spec) { return std::string(spec->folder) + "/" + spec->name; }

bool Slurp(const std::string& path, std::string& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return true;
}

bool Spill(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

char* Named(const std::string& text) {
    auto* p = static_cast<char*>(RMM_Alloc(int32_t(text.size() + 1), 1));
    if (p) memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

} // namespace

PROBE_EXPORT int32_t iEFL_ConvertPSFile(FLR_FileSpec* in, FLR_FileSpec* out, int32_t) {
    const char* from = getenv("VX_HUB_CONVERTED");
    std::string bytes;
    if (!in || !out || !from || !Slurp(from, bytes)) return -1;
    FLR_FileSpec made{};
    snprintf(made.folder, sizeof made.folder, "%s", in->folder);
    // As Ghostscript's road does: the output in a folder of its own.
    if (getenv("VX_HUB_CONVERTED_FOLDER")) {
        snprintf(made.folder, sizeof made.folder, "%s/vxgs-probe", in->folder);
        mkdir(made.folder, 0700);
    }
    snprintf(made.name, sizeof made.name, "%s.converted.tmp", in->name);
    if (!Spill(FullOf(&made), bytes)) return -1;
    *out = made;
    return 0;
}

PROBE_EXPORT int32_t iEFL_QueryDS2DocInfo(OBJ_Object* handle, uint16_t* pages, char** title) {
    int32_t type = 0;
    if (TFL_ReadFileType(handle, &type) < 0 || type != 35) return -1;
    char text[128] = {};
    FLR_Read(handle, text, sizeof text - 1);
    int n = 0;
    char name[81] = {};
    if (sscanf(text, "%d;%80[^\n]", &n, name) < 1) return -6401;
    *pages = uint16_t(n);
    if (title) *title = Named(name);
    return n == 1 ? 1 : 0;
}

PROBE_EXPORT int32_t iEFL_QueryDS2LayerInfo(OBJ_Object* handle, OBJ_Object*, uint16_t* count, uint32_t** offsets,
                                            uint32_t** sizes) {
    int32_t type = 0;
    if (TFL_ReadFileType(handle, &type) < 0 || type != 35) return -1;
    static const uint32_t kAt[3] = {7, 12, 1000000}, kSize[3] = {5, 4, 10};
    *offsets = static_cast<uint32_t*>(RMM_Alloc(3, int32_t(sizeof(uint32_t))));
    *sizes = static_cast<uint32_t*>(RMM_Alloc(3, int32_t(sizeof(uint32_t))));
    if (!*offsets || !*sizes) return -1;
    memcpy(*offsets, kAt, sizeof kAt);
    memcpy(*sizes, kSize, sizeof kSize);
    *count = 3;
    return 0;
}

PROBE_EXPORT int32_t iEFL_ReadDS2ParameterTables(OBJ_Object*, DOC_StyleRecord* styles, int32_t pages) {
    if (const char* log = getenv("VX_HUB_READ_LOG"))
        if (FILE* f = fopen(log, "a")) {
            fprintf(f, "ds2tables %d %d\n", int(pages), styles && styles->lists[6] && styles->lists[7] ? 1 : 0);
            fclose(f);
        }
    return 0;
}

PROBE_EXPORT int32_t iEFL_GetZJTFnameList(FLR_FileSpec* ticket, char*** list) {
    if (!list) return -1;
    *list = nullptr;
    std::string bytes;
    if (!ticket || !Slurp(FullOf(ticket), bytes)) return -1;
    const std::string mark = "*ZELJOBDATA\n";
    std::vector<std::string> names;
    for (size_t at = bytes.find(mark); at != std::string::npos;) {
        size_t start = at + mark.size();
        size_t end = bytes.find("\n*ZELJOB", start);
        std::string name = std::string(ticket->folder) + "/Segment " + std::to_string(names.size() + 1) + ".bin";
        if (!Spill(name, bytes.substr(start, end == std::string::npos ? std::string::npos : end - start))) return -1;
        names.push_back(name);
        at = end == std::string::npos ? end : bytes.find(mark, end + 1);
    }
    if (names.empty()) return -1;
    auto** out = static_cast<char**>(RMM_Calloc(int32_t(names.size() + 1), int32_t(sizeof(char*))));
    if (!out) return -1;
    for (size_t i = 0; i < names.size(); ++i) out[i] = Named(names[i]);
    *list = out;
    return 0;
}

PROBE_EXPORT void* iEFL_CreateInfo(OBJ_Object*, int32_t format) {
    auto* info = static_cast<EFL_ImportInfo*>(RMM_Calloc(1, int32_t(sizeof(EFL_ImportInfo))));
    if (!info) return nullptr;
    info->format = format;
    info->xMax = info->yMax = 1.0;
    info->readerFlag = 1;
    info->xResolution = info->yResolution = 1200;
    return info;
}
