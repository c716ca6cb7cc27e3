#include "scripted_reader.h"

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
    for (int16_t i = 0; i < elements && i < ACD_LINETYPE_ELEMENTS; ++i) t.dashLengths[i] = i % 2 ? -0.25 : 0.5;
    return t;
}

int32_t Read(OBJ_Object*) {
    Script& s = TheScript();
    if (s.raise) throw std::runtime_error("scripted fault");
    if (s.fail) return s.fail;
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
    AcdLayerRecord layers[] = {Layer("0", 7, 0x10), Layer("XREF|A", 5, 0x10), Layer("FROZEN", 1, 0x11),
                               Layer("OFF", -3, 0x10)};
    for (int16_t i = 0; i < 4; ++i)
        if (int32_t r = acd_AddLayer(i, &layers[i])) return s.stopped = r;
    AcdLinetypeArray* types = acd_NewLinetypeArray(3);
    if (!types) return s.stopped = -6403;
    const AcdLinetype lt[] = {Linetype("CONTINUOUS", 0), Linetype("Continuous", 0), Linetype("ACDCUSTOM", 40)};
    for (uint16_t i = 0; i < 3; ++i) acd_AppendLinetype(types, i, &lt[i]);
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
    if (int32_t r = acd_ConvertEntity(&line, nullptr)) return s.stopped = r;
    acd_SetProgress(50);
    acd_FinishDrawing();
    return 0;
}

int32_t TileMode(OBJ_Object*) { return 1; }

} // namespace

Script& TheScript() {
    static Script s;
    return s;
}

AcdDwgReaders ScriptedReaders() {
    AcdDwgReaders r{};
    r.dwg12_ReadDrawing = Read;
    r.dwg12_GetTileMode = TileMode;
    return r;
}

} // namespace acdtest
