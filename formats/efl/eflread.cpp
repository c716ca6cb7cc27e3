// The read hub: a vector layer's file goes to the reader of its format, inside one error
// log per load; the map factor the reader chose is kept on the layer.
#include "efl_internal.h"
#include "plotread.h"
#include "wmfread.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/sel_clor.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"
#include "vx/sel.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Until a later module fills its member, its row has no reader (-6407) rather than the
// stub's empty success, which a save would then keep; a write fails the same way (1).
int32_t NoReader(OBJ_Object*, OBJ_Object*) { return EFL_READ_NOT_EDITABLE; }
int32_t NoReaderInfo(OBJ_Object*, OBJ_Object*, void*) { return EFL_READ_NOT_EDITABLE; }
int32_t NoPictReader(void*, void*, OBJ_Object*, VXLPARAM*) { return EFL_READ_NOT_EDITABLE; }
int32_t NoWriter(OBJ_Object*, OBJ_Object*, void*) { return EFL_WRITE_SHORT; }
int32_t NoDrwReader(OBJ_Object*, VXLPARAM, OBJ_Object*) { return EFL_READ_NOT_EDITABLE; }
// The values are matched to the members by position, so this list must follow the order of the
// declaration in FormatServices.
constexpr efl::FormatServices kAbsent = {NoReader, NoReaderInfo, NoPictReader, NoWriter, NoWriter, NoDrwReader};
efl::FormatServices g_later = kAbsent;

} // namespace

// The reference is to the live record, so a later SetFormatServices shows through a reference
// already held.
const efl::FormatServices& efl::Later() { return g_later; }

void efl::SetFormatServices(const FormatServices& f, FormatServices* previous) {
    if (previous) *previous = g_later;
    g_later.readVX = f.readVX ? f.readVX : kAbsent.readVX;
    g_later.readDS2 = f.readDS2 ? f.readDS2 : kAbsent.readDS2;
    g_later.readPict = f.readPict ? f.readPict : kAbsent.readPict;
    g_later.writeVX = f.writeVX ? f.writeVX : kAbsent.writeVX;
    g_later.writeDS2 = f.writeDS2 ? f.writeDS2 : kAbsent.writeDS2;
    g_later.readDRW = f.readDRW ? f.readDRW : kAbsent.readDRW;
}

namespace {

constexpr MSGID kMsgRawLine = 34051;

// Answers null for a null layer and for a layer without edit data, so callers test this one
// result.
EEL_EDTDESC* editData(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

// Chooses between the text and the binary reader by looking for "#~1" or "#~2" in the first 100
// bytes. A file shorter than 100 bytes answers -1 and reaches neither.
int32_t readMi(OBJ_Object* layer, void** info, OBJ_Object* file) {
    char head[100];
    FLR_Seek(file, 0, nullptr, FLR_SEEK_SET);
    if (FLR_Read(file, head, sizeof head) != int32_t(sizeof head)) return -1;
    bool text = false;
    // The last start tried is 97, which reads bytes 97 to 99, the end of the buffer. The loop
    // stops at the first match, so a later position cannot overwrite it.
    for (size_t i = 0; i + 3 <= sizeof head && !text; ++i)
        text = head[i] == '#' && head[i + 1] == '~' && (head[i + 2] == '1' || head[i + 2] == '2');
    return text ? MI_ReadFile(layer, info, file) : MI_ReadBinaryFile(layer, info, file);
}

// The codes are those dispatch sends to readCadpp; a format added there needs its row here, or the
// converter is handed 0.
int32_t cadppCode(int32_t format) {
    switch (uint32_t(format)) {
    case 0x24090000: return 2;
    case 0x240A0000: return 3;
    case 0x240B0000: return 4;
    case 0x240C0000: return 6;
    case 0x240D0000: return 16;
    case 0x240E0000: return 52;
    default: return 0;
    }
}

int32_t readCadpp(OBJ_Object* layer, const char* name, int32_t format) {
    static const char* const kLines[6] = {
        "[eflread] CAD++ File conversion failed.",
        "[eflread] CAD++ File conversion failed: Error reading environment file.",
        "[eflread] CAD++ File conversion failed: NULL pointer where none was expected.",
        "[eflread] CAD++ File conversion failed: Memory allocation failed in CAD++",
        "[eflread] CAD++ File conversion failed: Unexpected variable argument.",
        "[eflread] CAD++ File conversion failed: Unrecognized file format.",
    };
    // The converter gets the value EEL3D_GetView gave for 7, and the same value goes back with 8.
    // That second call stands before the test of the result, so it also runs after a failed
    // conversion.
    VXLPARAM target = 0;
    EEL3D_GetView(layer, 7, &target);
    const int32_t r = CADPP_ConvertFileToVexilorByName(name, cadppCode(format), target, 0, 109, 0);
    EEL3D_GetView(layer, 8, target);
    if (r == 0) return 0;
    // Answers 1 to 6 select a line, so 4 logs kLines[3], the memory allocation text. Other
    // failures add no line here, and a negative logErrors silences all six. Each failure leaves as
    // EFL_READ_UNKNOWN.
    if (r >= 1 && r <= 6) {
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if (!sys || sys->logErrors >= 0) MSG_LogMsgLine(kMsgRawLine, VXLPARAM(kLines[r - 1]), 0);
    }
    return EFL_READ_UNKNOWN;
}

// The mark on the edit data is set in both cases. Unless native rendering is switched on in the
// settings, the file is not read here and the answer is 1, which iEFL_ReadSymbol counts as a
// success because it is not negative.
int32_t readAcis(OBJ_Object* layer, int32_t format) {
    if (EEL_EDTDESC* d = editData(layer)) d->property113 = 1;
    if (CFG_IniGetInt("3D", "Use Native Render for ACIS", 0, nullptr) != 0) return SAT_ReadFile(layer, format, 1, 0);
    return 1;
}

// A compressed file is expanded into a file created exclusively in a private folder, which
// is removed whatever the reader answers.
int32_t readVrml(OBJ_Object* layer, const char* name, int32_t version) {
    // At most 24 characters of the first line are kept. A file that cannot be opened leaves the
    // text empty and so goes the way of a compressed one.
    char first[25] = {};
    if (FILE* f = fopen(name, "rb")) {
        if (!fgets(first, sizeof first, f)) first[0] = 0;
        fclose(f);
    }
    if (strstr(first, "#VRML")) return VRML_ReadFile(layer, name, version);
    const std::string folder = efl::PrivateFolder("vxwrl");
    if (folder.empty()) return -1;
    char base[32];
    // The name is just the time in seconds; it need not be unique, as the folder was made new for
    // this call.
    snprintf(base, sizeof base, "%ld.wrl", long(time(nullptr)));
    const std::string temp = folder + "/" + base;
    // Stays -1 when the file cannot be created. The clean-up below runs in that case too, and
    // removes the file before the folder because rmdir takes only an empty folder.
    int32_t r = -1;
    // This open only creates the file, with mode 0600, and fails if the name already exists. The
    // descriptor is closed at once because GZX_Unzip and VRML_ReadFile work by name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        GZX_Unzip(name, temp.c_str(), 0);
        r = VRML_ReadFile(layer, temp.c_str(), version);
    }
    ::unlink(temp.c_str());
    ::rmdir(folder.c_str());
    return r;
}

// The palette is taken off the layer before the reader runs, and afterwards either the old one or
// the reader's colours go on. The edit data is checked first, so a layer without it is refused
// before its palette is touched.
int32_t readPict(OBJ_Object* layer, OBJ_Object* file) {
    EEL_EDTDESC* d = editData(layer);
    if (!d) return EFL_READ_NOT_EDITABLE;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    // Clearing the palette frees it: what is put back is a copy taken first.
    auto* palette = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    SEL_CLOR* kept = palette ? SEL_CLOR_Copy(palette) : nullptr;
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, 0);
    VXLPARAM colours = 0;
    const int32_t r = efl::Later().readPict(d->root, map, file, &colours);
    if (r == EFL_READ_NOT_EDITABLE) {
        // No reader: the layer is left as it was.
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(kept));
        return r;
    }
    // From here the reader's colours replace the old palette, whatever else it answered, and the
    // copy is no longer needed. If colours is still 0, the layer ends with no palette.
    if (kept) SEL_CLOR_Free(kept);
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, colours);
    d->formatId = uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT));
    MPL_Rect extent{};
    // The extent is changed only when the bounds could be computed; otherwise the layer keeps the
    // one it had.
    if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    return r;
}

// JT_Process is handed only the address of this record, so the order and types of the members are
// part of that call.
struct JtParams {
    int32_t nativeRender;
    OBJ_Object* layer;
    OBJ_Object* file;
};

// Makes a positive code negative, so 6402 becomes -6402 and a caller testing for a negative answer
// sees the failure. Zero and negative answers pass unchanged.
int32_t dsiResult(int32_t r) { return r > 0 ? -r : r; }

// Sends the file to one reader and returns that reader's answer. compact is set before the reader
// is called, so it tells which format was chosen and not whether the read succeeded.
int32_t dispatch(OBJ_Object* layer, OBJ_Object* file, FLR_FileSpec* spec, int32_t format, void** info,
                 const char* name, bool* compact) {
    *compact = false;
    switch (uint32_t(format)) {
    case FMT_EDT: return efl::Later().readVX(layer, file);
    case FMT_DS2: return efl::Later().readDS2(layer, file, info);
    case FMT_DXFBINARY:
    case FMT_DXFASCII:
    case FMT_DXF: *compact = true; return ACD_ReadDXFFile(layer, spec, file);
    case FMT_DWG: *compact = true; return ACD_ReadDWGFile(layer, spec, file);
    case FMT_DWG13:
    case FMT_DWG14: *compact = true; return ACD_ReadDWG13File(layer, spec, file);
    case FMT_DWG15:
    case FMT_DWG15_2002: *compact = true; return ACD_ReadDWG15File(layer, spec, file);
    case FMT_DWG_2004: *compact = true; return ACD_ReadDWG2004File(layer, spec, file);
    case FMT_DWF: return DWF_ReadFile(name, file, layer);
    // The DSI reader answers 6402 for a file of fewer than two records: no load.
    case FMT_DSIDWG: return dsiResult(DSI_ReadDWGFile(layer, info, file));
    case 0x00001900:
    case FMT_DSI_VECTOR: return dsiResult(DSI_ReadFile(layer, info, file));
    case FMT_MI: *compact = true; return readMi(layer, info, file);
    case FMT_DGN_2D:
    case FMT_DGN_3D: return DGN_ReadDGNFile(layer, file);
    case FMT_CADRA: return CDR_ReadFile(layer, info, file);
    case FMT_CGM:
    case FMT_CGM_CALS:
    case FMT_CGM_ATA_1:
    case FMT_CGM_PIP_I: *compact = true; return CGM_ReadFile(layer, info, file);
    case FMT_IGS: *compact = true; return IGES_ReadFile(layer, info, file);
    case FMT_XMS: return XMS_ReadXMSFile(layer, info, file);
    case FMT_XGL:
    case FMT_ZGL: return XGLR_ReadFile(layer, file);
    case FMT_STL: return STL_ReadFile(layer, info, VXLPARAM(file));
    case FMT_VRML10: return readVrml(layer, name, 1);
    case FMT_VRML97: return readVrml(layer, name, 2);
    case FMT_JTOPEN: {
        JtParams p{CFG_IniGetInt("3D", "Use Native Render for ACIS", 0, nullptr) != 0 ? 1 : 0, layer, file};
        return JT_Process(&p);
    }
    case 0x24090000:
    case 0x240A0000:
    case 0x240B0000:
    case 0x240C0000:
    case 0x240D0000:
    case 0x240E0000: return readCadpp(layer, name, format);
    case FMT_ACIS_SAT:
    case FMT_ACIS_SAB:
    case FMT_ACIS_CATIA:
    case FMT_ACIS_CATIA_V5:
    case FMT_ACIS_PROE:
    case FMT_ACIS_STEP:
    case FMT_ACIS_VDAFS:
    case FMT_ACIS_IGES: return readAcis(layer, format);
    case FMT_ACIS_S3D:
        // This format is only marked on the edit data; no reader is called and the answer is 1.
        if (EEL_EDTDESC* d = editData(layer)) d->property113 = 1;
        return 1;
    case FMT_PICT: return readPict(layer, file);
    case FMT_WMF: return wmf_ReadLayer(layer, file);
    case FMT_DRW1:
    case FMT_DRW2: return efl::Later().readDRW(layer, 0, file);
    case FMT_ATTC: return iEFL_ReadAutotrolFile(layer, info, file);
    case FMT_CCVF: return iEFL_ReadCalcompFile(layer, info, file);
    default: return EFL_READ_NOT_EDITABLE;
    }
}

} // namespace

// Settles the format, runs one reader between the opening and the closing of the error log, then
// tidies the layer. The reader's answer is returned unchanged after that work, so a failed read
// goes through the same steps.
EFL_EXPORT int32_t iEFL_ReadFile(OBJ_Object* layer, OBJ_Object* file, FLR_FileSpec* spec, int32_t format, void** info) {
    char name[FLR_FULLNAME_SIZE + 2] = {};
    DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0);
    if (file) FLR_Buffer(file);
    auto* source = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE)) : nullptr;
    if (source) FLR_GetFullFilename(source, name);
    name[sizeof name - 1] = 0;
    // A format with neither of these two bits is replaced by what the file's contents say. The
    // 0x10101 passed by iEFL_ReadSymbol has neither, and nor has 0x24090000, so both are
    // recognised afresh. A code starting 0x32 has the lower bit and is used as given.
    if ((uint32_t(format) & 0x0A000000u) == 0) {
        const int32_t found = int32_t(FMT_DetermineEditFile(file, 3));
        if (found == EFL_FMT_RECOGNISE_UNKNOWN) return EFL_READ_UNKNOWN;
        if (found == EFL_FMT_RECOGNISE_NOT_EDITABLE) return EFL_READ_NOT_EDITABLE;
        if (found == -512) return -512;
        format = found;
    }
    // Opened only after the format is settled, so the returns above leave no log behind. Below
    // this line there is no return before the log is closed, and a new one added there would have
    // to close it too.
    EFL_InitializeErrorLog();
    bool compact = false;
    const int32_t result = dispatch(layer, file, spec, format, info, name, &compact);
    if (compact) {
        if (auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0))) EEL_CompactList(view);
    }
    // info may be null, as in iEFL_ReadSymbol, or the reader may have left no block. The size is
    // compared because xScale may be read only from a block at least as large as EFL_ImportInfo.
    if (info && *info && RMM_Size(*info) >= sizeof(EFL_ImportInfo)) {
        char text[64] = {};
        SEL_OS_ftoa(text, sizeof text, static_cast<EFL_ImportInfo*>(*info)->xScale, 10);
        text[sizeof text - 1] = 0;
        // The length counts the closing zero, so a text of three characters is stored with length
        // 4.
        ISL_SetUserAttribute(layer, "**Scale Factor**", int32_t(strlen(text) + 1), text);
    }
    // Without a source the name stays empty, and the heading of the log then names no file.
    char base[FLR_NAME_SIZE + 2] = {};
    if (source) FLR_GetBaseFilename(source, base);
    EFL_TerminateErrorLog(base);
    return result;
}

EFL_EXPORT int32_t iEFL_DetermineEditFile(OBJ_Object* file, const char*, int32_t flags) {
    return int32_t(FMT_DetermineEditFile(file, flags));
}

// The low four bits of kind must be 1 and the next four choose the reader: 0x11, 0x21 and 0x41 are
// accepted, while 0x12 and 0x31 answer -1. The readers get no layer and a 0 where iEFL_Get3Ddata
// passes 1.
EFL_EXPORT int32_t iEFL_GetFileInfo(OBJ_Object* file, FLR_FileSpec spec, int32_t kind, int32_t* answer) {
    if ((kind & 0x0F) != 1) return -1;
    // The answer word starts as the handle's value, as the readers expect.
    int32_t word = int32_t(VXLPARAM(file));
    int32_t r;
    switch (kind & 0xF0) {
    case 0x10: r = ACD_ReadDWG15File_ForACIS(nullptr, &spec, file, 0, &word); break;
    case 0x20: r = ACD_ReadDWG13File_ForACIS(nullptr, &spec, file, 0, &word); break;
    case 0x40: r = ACD_ReadDWG2004File_ForACIS(nullptr, &spec, file, 0, &word); break;
    default: return -1;
    }
    (void)r;
    // The answer 0 says only that kind was accepted; what the reader had to tell is in the word. A
    // caller may pass null for answer.
    if (answer) *answer = word;
    return 0;
}

// Whether the ACIS kernel can be used: tested once per process (-1 not yet, 0, 1) by opening
// the kernel file in the engine folder.
static int g_acisAvailable = -1;

EFL_EXPORT int32_t iEFL_isAcis_LibAvailable() {
    if (SEL_OS_GetPlatform() == 1) return 0;   // the oldest platform cannot load the kernel
    // The result is kept for the life of the process, so a kernel file added or removed after the
    // first call goes unnoticed.
    if (g_acisAvailable < 0) {
        const char* engine = SEL_GetSystemPath();
        // An unset or empty engine path becomes the current folder. The string is therefore not
        // empty when back() looks at its last character.
        std::string path = engine && *engine ? engine : ".";
        if (path.back() != '/') path += '/';
        path += "kern70.dll";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Being able to open the file for reading is the whole test; the kernel is not loaded
        // here.
        g_acisAvailable = fd >= 0 ? 1 : 0;
        if (fd >= 0) ::close(fd);
    }
    return g_acisAvailable;
}

// The ACIS bodies of a DWG file into a 3D root made for the read and freed after it (the
// engine API collects the model from the memory storage it hung on the page).
EFL_EXPORT int32_t iEFL_Get3Ddata(OBJ_Object* layer, FLR_FileSpec spec, OBJ_Object* file, int32_t kind) {
    // Only these four bits are looked at, so 0x12 is accepted here although iEFL_GetFileInfo
    // refuses it.
    const int32_t variant = kind & 0xF0;
    // An unknown kind is refused before a 3D root is made for nothing.
    if (variant != 0x10 && variant != 0x20 && variant != 0x40) return -1;
    EEL_EDTDESC* d = editData(layer);
    // A root is made only where the edit data has none. Without edit data the step is skipped and
    // the reader still runs.
    if (d && !d->root3D) {
        auto* model = static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, 43, 0));
        // A root that cannot be made is reported in the log alone; the file is then not read and
        // the answer is still 0.
        if (!model) {
            MSG_LogMsg_Named(-1, 34603, 0, 0, "eflread", __LINE__);
            return 0;
        }
        EEL3D_CreateObject(model, 3, 0, 32);
        d->root3D = model;
        ISL_SetProperty(layer, DOC_PROP_3DMODEL, 1);
    }
    int32_t word = kind;
    if (variant == 0x10) ACD_ReadDWG15File_ForACIS(layer, &spec, file, 1, &word);
    else if (variant == 0x20) ACD_ReadDWG13File_ForACIS(layer, &spec, file, 1, &word);
    else ACD_ReadDWG2004File_ForACIS(layer, &spec, file, 1, &word);
    if (d && d->root3D) {
        EEL_DestroyObject(static_cast<EEL_OBJECT*>(d->root3D));
        // Cleared so that the next call finds no root and makes a new one, rather than using the
        // destroyed object.
        d->root3D = nullptr;
    }
    return 0;
}

namespace {

// The context of the glyph callback: the first glyph the font gives becomes the symbol.
struct GlyphSymbol {
    // Counts calls of the callback, including the ones it refuses.
    int32_t count;
    OBJ_Object* layer;
    int32_t glyph;
    int32_t result;   // 0 once the glyph's polygon was stored
};

// Builds a polygon from the glyph's outline, moves it and puts it under the layer's root. The
// polygon allocated here stays this function's to free: each return after the allocation destroys
// it first, and a new early return must do so too.
int32_t storeGlyph(OBJ_Object* layer, const FNT_EnumGlyph& g) {
    EEL_EDTDESC* d = editData(layer);
    if (!d || !d->root || g.pointCount <= 0 || !g.points) return -1;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return -1;
    EEL_POLYGON& p = e->u.polygon;
    // The symbol's fixed attributes; only the closure follows the font (strokes stay open).
    p.area.width.unit = 0;
    p.area.width.value = 0.0;
    p.area.width.pad = 0;
    p.area.lineColour = 0xFFFFFF;
    p.area.fillColour = 0;
    p.area.lineStyle = 0;
    p.area.areaFlags = 3;
    p.fillRule = 1;
    // The mask keeps the two lowest bits, so a fill of 6 is stored as 2.
    p.curveFlags = uint32_t(g.fill) & 3u;   // the block's 1, its closure bits from the font
    p.hatchStyle = 0x12F;
    p.open2 = 0;
    p.rop = 0;
    p.penNumber = 0xFFFF;
    p.dashScale = 0.0;
    p.open3 = 1000;
    p.extraPointMode = 0;
    p.points = static_cast<EEL_POINT*>(RMM_AllocName(g.pointCount, sizeof(EEL_POINT), VX_HERE));
    if (!p.points) {
        EEL_DestroyObject(e);
        return -1;
    }
    // The coordinates come as x, y pairs in one array: point 2 takes entries 4 and 5.
    for (int32_t i = 0; i < g.pointCount; ++i) p.points[i] = {g.points[2 * i], g.points[2 * i + 1]};
    p.pointCount = uint32_t(g.pointCount);
    // Part sizes are stored only for two or more contours. Contours of 4 and 3 points give the
    // sizes 4 and 3 and a part count of 2, while a single contour is described by pointCount
    // alone.
    if (g.contourCount >= 2 && g.counts) {
        p.partSizes = static_cast<uint16_t*>(RMM_AllocName(g.contourCount, sizeof(uint16_t), VX_HERE));
        if (!p.partSizes) {
            EEL_DestroyObject(e);
            return -1;
        }
        for (int32_t i = 0; i < g.contourCount; ++i) p.partSizes[i] = uint16_t(g.counts[i]);
        p.partCount = uint32_t(g.contourCount);
    }
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    // The bounds must be computed before the move below, which reads them: with x2 at 600 and y2
    // at 700 the glyph is shifted by -600 and -700.
    EGF_CalcPolygonMer(e, map);
    if (auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0))) {
        MPL_Rect extent{};
        if (EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    }
    // The glyph is placed by its far corner: the MER's second x and y bounds go to the origin.
    EEL_MoveObject(nullptr, e, -p.mer.x2, -p.mer.y2);
    EEL_OBJECT* stored = EEL_PutObject(d->root, e, map);
    // The local polygon goes whether or not it was stored, and success is judged by the pointer
    // EEL_PutObject returned.
    EEL_DestroyObject(e);
    return stored ? 0 : -1;
}

// Only the first call stores a glyph. Later calls answer -1 without touching glyph or result, so
// they cannot spoil what the first one recorded.
int32_t glyphCallback(void* context, int32_t code, const void* glyph) {
    auto* c = static_cast<GlyphSymbol*>(context);
    if (++c->count > 1) return -1;
    c->glyph = code;
    c->result = glyph ? storeGlyph(c->layer, *static_cast<const FNT_EnumGlyph*>(glyph)) : -1;
    return c->result == 0 ? 0 : -1;
}

// One glyph of a font file into the layer: first..last is the code range searched.
bool readGlyph(FLR_FileSpec* spec, OBJ_Object* layer, int32_t first, int32_t last) {
    // result starts at -1, so a search that finds no glyph cannot pass for a stored one.
    GlyphSymbol c{0, layer, 0, -1};
    // The enumeration's own answer does not tell whether a glyph was stored, so the count and the
    // stored result are tested as well.
    return FNT_EnumGlyphs(spec, first, last, 1000.0, glyphCallback, &c) == 0 && c.count > 0 && c.result == 0;
}

} // namespace

// A symbol file into a new layer named "symbol", kept as the session's current symbol: a
// drawing the hub recognises, or one glyph of a font file.
EFL_EXPORT int32_t iEFL_ReadSymbol(FLR_FileSpec* spec, int32_t glyph) {
    // The session's current symbol is replaced only after the new one has been read; each failure
    // before that returns -1 and leaves the old one in place.
    auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    if (!spec || !session) return -1;
    OBJ_Object* storage = FLR_CreateFileStorage(spec, 0, 0);
    OBJ_Object* h = nullptr;
    char full[FLR_FULLNAME_SIZE + 2] = {};
    // Built before the file is opened because the failure message needs it; the tool settings use
    // it again at the end.
    FLR_FullFileName(full, spec->folder, spec->name);
    if (!storage || FLR_Open(storage, 1, &h) != 0 || !h) {
        MSG_LogMsg_Named(-1, 33944, VXLPARAM(full), 0, "eflread", __LINE__);
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        return -1;
    }
    OBJ_Object* layer = DOC_CreateLayer("symbol", storage, DOC_LOADED, 2, 8, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);   // a release; the layer holds it
    if (!layer) {
        // The storage has been released by now, so the open file is all that is left to clean up.
        FLR_Close(h);
        return -1;
    }
    // Edit data must exist before either reader runs, since storeGlyph refuses a layer without it.
    bool read = EEL_CreateEdtDesc(layer, 2, VX_HERE) != nullptr;
    auto drawing = [&] {
        // The file is rewound so that the drawing reader starts at its first byte, whatever was
        // done with the handle before.
        FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
        // The format passed has neither of the bits iEFL_ReadFile tests, so the contents decide.
        // Any answer that is not negative counts as read.
        return iEFL_ReadFile(layer, h, spec, 0x10101, nullptr) >= 0;
    };
    if (read) {
        // Glyph 0 means none was asked for: the file is tried as a drawing, then as a font over
        // the whole code range. Glyph 65 searches just 65 to 65 first and tries a drawing if that
        // fails. The second attempt runs only when the first has failed.
        if (glyph == 0) read = drawing() || readGlyph(spec, layer, 0, 0xFFFF);
        else read = readGlyph(spec, layer, glyph, glyph) || drawing();
    }
    // Closed before the result is looked at, so both outcomes share the one call.
    FLR_Close(h);
    if (!read) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return -1;
    }
    // The previous symbol is destroyed before its pointer is overwritten, as the session's pointer
    // is what this function frees it by.
    if (session->object) OBJ_DestroyObjectTrace(session->object, VX_HERE);
    session->object = layer;
    COM_UI_Refresh(nullptr);
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (file && file->retainLastActiveSymbol) {
        if (auto* tools = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0))) {
            // A path longer than the field is cut to fit and still ends in a zero.
            snprintf(tools->symbolFile, sizeof tools->symbolFile, "%s", full);
            tools->symbolGlyph = int16_t(glyph);
            // Hands the changed record back to the settings; this happens only when the last
            // symbol is to be retained.
            CFG_SetDefaults(CFG_TOOL, tools, 1);
        }
    }
    return 0;
}
