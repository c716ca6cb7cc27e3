/*
 * Plays a fixed drawing into the driver through its acd_ calls, steered by the one Script object
 * that TheScript hands out. ScriptedReaders fills the reader table, and both of its read entries
 * end in Read. Read begins the drawing, puts the tables, converts the line and the optional
 * external reference, then finishes. A checked driver call that gives a nonzero result ends the
 * read at once, and that result is both returned and kept in the script. What the read saw goes
 * into the same object, where a test can look at it afterwards.
 */
#include "scripted_reader.h"
#include "entities/acd_bodies.h"
#include "vx/flr.h"

#include <stdexcept>
#include <string.h>

namespace acdtest {
namespace {

AcdLayerRecord Layer(const char* name, int16_t colour, uint8_t flags) {
    AcdLayerRecord r{};
    strncpy(r.name, name, sizeof r.name - 1);
    r.colour = colour;
    r.layerFlags = flags;
    return r;
}

AcdLinetype Linetype(const char* name, int16_t elements) {
    AcdLinetype t{};
    strncpy(t.name, name, sizeof t.name - 1);
    t.elementCount = elements;
    // The count keeps the number asked for, but the loop also stops at the array's end. Even
    // places get 0.5 and odd ones -0.25, so three elements give 0.5, -0.25, 0.5.
    for (int16_t i = 0; i < elements && i < ACD_LINETYPE_ELEMENTS; ++i) t.dashLengths[i] = i % 2 ? -0.25 : 0.5;
    return t;
}

// The external reference the drawing holds: a block flagged 4 whose BLOCK record names it,
// and an insert of that block.
int32_t PutReference(const std::string& path) {
    AcdBlockHeader block{};
    block.flags = 4;
    strcpy(block.name, "NEST");
    if (int32_t r = acd_PutBlockHeader(0, &block)) return r;
    AcdEntityHeader h{};
    h.kind = 12;
    h.extrusion[2] = 1;
    h.colour = 256;
    h.linetypeIndex = 256;
    h.entityMode = 1;
    AcdBlockBody body{};
    strcpy(body.name, "NEST");
    body.flags = 4;
    strncpy(body.xrefPath, path.c_str(), sizeof body.xrefPath - 1);
    if (int32_t r = acd_StoreEntity(0, &h, &body)) return r;
    // The same header serves again with only its kind changed; this record carries no body.
    h.kind = 13;
    if (int32_t r = acd_StoreEntity(0, &h, nullptr)) return r;
    AcdEntityHeader insert{};
    insert.kind = 14;
    insert.colour = 256;
    insert.linetypeIndex = 256;
    insert.extrusion[2] = 1;
    insert.linetypeScale = 1;
    insert.entityMode = 5;
    AcdInsertBody at{};
    at.scale[0] = at.scale[1] = at.scale[2] = 1;
    // Index 0 is the place the block header was put at above; the two must agree.
    at.blockIndex = 0;
    at.rowCount = at.columnCount = 1;
    return acd_ConvertEntity(&insert, &at);
}

std::string FirstLine(OBJ_Object* file) {
    char text[200] = {};
    int32_t high = 0;
    // Starts from the beginning wherever the file position was left.
    FLR_Seek(file, 0, &high, FLR_SEEK_SET);
    const int32_t n = FLR_Read(file, text, sizeof text - 1);
    // A failed or empty read gives an empty line, which Read takes as no reference. At most 199
    // bytes are looked at.
    std::string line(text, n > 0 ? size_t(n) : 0);
    return line.substr(0, line.find_first_of("\r\n"));
}

// Counts a read for as long as it is in scope. The destructor lowers the depth on early returns
// and exceptions too, so nested reads stay balanced.
struct Depth {
    Script& s;
    explicit Depth(Script& script) : s(script) {
        ++s.reads;
        if (++s.depth > s.deepest) s.deepest = s.depth;
    }
    ~Depth() { --s.depth; }
};

int32_t Read(OBJ_Object* drawing) {
    Script& s = TheScript();
    // Both scripted failures come before the Depth object, so such a read changes neither the read
    // count nor the recorded read mode.
    if (s.raise) throw std::runtime_error("scripted fault");
    if (s.fail) return s.fail;
    Depth depth(s);
    s.readMode = acd_GetReadMode();
    AcdFileInfo file{};
    file.layerCount = 4;
    file.linetypeCount = 3;
    file.styleCount = 1;
    file.blockCount = 2;
    file.appIdCount = 1;
    file.versionCode = 4;
    AcdHeaderVars header{};
    header.visRetain = s.visRetain;
    header.tileMode = 1;
    header.ltScale = 1;
    s.beginResult = acd_BeginDrawing(&file, &header);
    if (s.beginResult != 0) return s.stopped = s.beginResult;
    AcdTextStyle style{};
    strcpy(style.name, "STANDARD");
    acd_PutTextStyle(0, &style);
    AcdAppId app{};
    strcpy(app.name, "ACAD");
    if (int32_t r = acd_PutAppId(0, &app)) return s.stopped = r;
    AcdLayerRecord layers[] = {Layer("0", 7, 0x10), Layer(s.layerA ? "A" : "XREF|A", 5, 0x10), Layer("FROZEN", 1, 0x11),
                               Layer("OFF", -3, 0x10)};
    for (int16_t i = 0; i < 4; ++i)
        if (int32_t r = acd_AddLayer(i, &layers[i])) return s.stopped = r;
    AcdLinetypeArray* types = acd_NewLinetypeArray(3);
    if (!types) return s.stopped = -6403;
    // The first two names differ only in case.
    const AcdLinetype lt[] = {Linetype("CONTINUOUS", 0), Linetype("Continuous", 0), Linetype("ACDCUSTOM", 40)};
    for (uint16_t i = 0; i < (s.continuousOnly ? 1 : 3); ++i) acd_AppendLinetype(types, i, &lt[i]);
    // The result is held back so that the array is freed on failure as well as on success.
    const int32_t converted = acd_ConvertLinetypes(types);
    acd_FreeLinetypeArray(types);
    if (converted) return s.stopped = converted;
    if (int32_t r = acd_SetupPageMapping()) return s.stopped = r;
    AcdEntityHeader line{};
    line.kind = 1;
    line.colour = 256;
    line.linetypeIndex = 256;
    line.extrusion[2] = 1;
    line.linetypeScale = 1;
    AcdLineBody ends{{10, 20, 0}, {11, 20, 0}};
    // Index 1 is the second layer, "A" or "XREF|A" as the script chose.
    if (s.lineAt1020) line.layerIndex = 1;
    if (int32_t r = acd_ConvertEntity(&line, s.lineAt1020 ? &ends : nullptr)) return s.stopped = r;
    // Taking the name from the file itself lets each drawing of a chain name a different one,
    // though all share one script.
    const std::string xref = s.xrefFromFile ? FirstLine(drawing) : s.xref;
    if (!xref.empty())
        if (int32_t r = PutReference(xref)) return s.stopped = r;
    if (s.solids) acd_SetAcisFound();
    acd_SetProgress(50);
    acd_FinishDrawing();
    return 0;
}

int32_t TileMode(OBJ_Object*) { return 1; }

DwgReaderState g_state;
DwgReaderState* State() {
    // Copied at each call, so a later change of the script shows up the next time the state is
    // asked for.
    for (int k = 0; k < 3; ++k) g_state.insBase[k] = TheScript().insBase[k];
    return &g_state;
}
int32_t R13Test(int32_t*) { return TheScript().r13 ? 0 : -1; }
int32_t R13Read(OBJ_Object* file, int32_t*) { return Read(file); }
int32_t HeaderOnly(OBJ_Object*, int32_t* result) {
    if (result) *result = 0;
    return TheScript().r13 ? 0 : -1;
}

} // namespace

// One object for the whole process: settings, counters and the stopped result carry over between
// reads until a caller resets them.
Script& TheScript() {
    static Script s;
    return s;
}

AcdDwgReaders ScriptedReaders() {
    // Entries not assigned below stay zero.
    AcdDwgReaders r{};
    r.dwg12_ReadDrawing = Read;
    r.dwg12_GetTileMode = TileMode;
    r.dwg13_IsR13File = R13Test;
    r.dwg13_ReadDrawing = R13Read;
    r.dwg13_ReadHeaderOnly = HeaderOnly;
    r.dwg13_GetState = State;
    return r;
}

} // namespace acdtest
