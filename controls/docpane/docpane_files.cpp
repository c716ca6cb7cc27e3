// IFileProperties and IPenMapping: questions about unopened files and formats, and the
// engine's pen mapping tables.
#include <string>

#include "docpane_control.h"
#include "docpane_engine.h"

namespace docpane {

// Answers questions about file types and formats and works the engine's pen mapping tables. Each
// method passes this guard, hands its arguments to the engine table and maps the engine's result
// to an HRESULT. Nothing is kept here between calls: the table id that a load reports is what the
// caller passes to attach or unload. The guard expands to several statements, one of them a
// return, so it must stand on its own at the top of a method.
#define ACTIVE_OR_FALSE                                                                                                \
    DOCPANE_FRAME;                                                                                                     \
    if (!owner_->Active()) return S_FALSE

HRESULT FilePropertiesPart::get_FileType(BSTR filename, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    int32_t format = 0;
    int32_t res = Engine().GetFileType(ToNarrowFileName(filename).c_str(), &format);
    *r = res == 0 ? format : 0;
    return MapEngineResult(res);
}

// The result is cleared before the guard, so an inactive control that answers S_FALSE still leaves
// the caller a null string and not an old pointer.
HRESULT FilePropertiesPart::get_FileTypeName(int32_t format, BSTR* r) {
    if (r) *r = nullptr;
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    char buffer[1024] = {};
    // The engine takes this format id in 16 bits, while the extension query below takes all 32.
    int32_t res = Engine().GetFileTypeName(int16_t(format), int16_t(sizeof buffer), buffer);
    // Ends the text even if the engine fills all 1024 bytes.
    buffer[sizeof buffer - 1] = 0;
    *r = NewBstrOrNull(buffer);
    return MapEngineResult(res);
}

HRESULT FilePropertiesPart::get_FormatExtension(int32_t format, BSTR* r) {
    if (r) *r = nullptr;
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    char buffer[1024] = {};
    int32_t res = Engine().GetFormatExtension(buffer, format, int32_t(sizeof buffer));
    buffer[sizeof buffer - 1] = 0;
    *r = NewBstrOrNull(buffer);
    return MapEngineResult(res);
}

// The table pointer is optional. The id starts at 0, so a load that fails without setting it
// reports 0.
HRESULT PenMappingPart::get_LoadPenMappingFile(BSTR filename, int32_t* table) {
    ACTIVE_OR_FALSE;
    uint32_t id = 0;
    int32_t res = Engine().LoadPenMappingFile(&id, ToNarrowFileName(filename).c_str());
    if (table) *table = int32_t(id);
    return MapEngineResult(res);
}

HRESULT PenMappingPart::UnloadPenMappingTable(int32_t tableID, VARIANT_BOOL removeLinks) {
    ACTIVE_OR_FALSE;
    int32_t res = Engine().UnloadPenMappingTable(uint32_t(tableID), removeLinks ? 1 : 0);
    // An engine result of -1 is changed to -8 before mapping; other codes pass as they are.
    return MapEngineResult(res == -1 ? -8 : res);
}

HRESULT PenMappingPart::AttachPenMappingTable(int32_t docID, int32_t tableID) {
    ACTIVE_OR_FALSE;
    return MapEngineResult(Engine().AttachPenMappingTable(uint32_t(docID), uint32_t(tableID)));
}

HRESULT PenMappingPart::get_EnumerateDocumentPens(int32_t docID, BSTR* pens) {
    ACTIVE_OR_FALSE;
    if (!pens) return E_POINTER;
    *pens = nullptr;
    int32_t count = 0, list[256] = {};
    int32_t res = Engine().EnumerateDocumentPens(&count, list, uint32_t(docID));
    if (res != 0) return MapEngineResult(res);
    // Never more than the array holds, whatever count comes back.
    if (count < 0) count = 0;
    if (count > 256) count = 256;
    // The count leads the list: pens 5 and 9 give "2, 5, 9", and a document without pens gives
    // "0".
    std::string text = std::to_string(count);
    for (int32_t i = 0; i < count; ++i) text += ", " + std::to_string(list[i]);
    *pens = NewBstr(text.c_str());
    return S_OK;
}

} // namespace docpane
