// IDocSave: save and export, the engine's save and export dialogs, the target file name and
// format, label, dirty state, header rotation and thumbnails. Every result but the
// availabilities' goes through SetEngineErrorInfo.
#include <string>

#include "docpane_control.h"
#include "docpane_engine.h"
#include "vx/csl_handlers.h"
#include "vx/csu_save.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace docpane {

namespace {

// Saves and exports objects of the open document, and reads or sets what goes with a save: target
// name, format, label, raster text, target orientation and dirty state. The members settle an
// object, then go to the engine table or to a dialog command; the two writing members, the dialogs
// and the availabilities each share one helper. What an id of 0 stands for depends on the member:
// the document itself for a save, the deepest only child for an export, and DefaultObject's choice
// for thumbnails and for the page and layer dialogs.
constexpr int32_t kNoObject = -352;
constexpr int32_t kDirty = 4104, kLabel = 0x111006, kRasterInfo = 0x11100C;
// The first two are limits for a name or title including its closing zero, for save and for
// export; the third sizes the buffers that texts are read into.
constexpr size_t kSaveText = 32000, kExportText = 1000, kTextResult = 1024;

int32_t Info(int32_t code) { return SetEngineErrorInfo(code); }

// Runs one engine dialog: DialogGui sets up the GUI record, which lives on the stack until the
// command returns. The arguments after it are passed in the order given, and the commands do not
// agree on that order, so each caller must match its own command.
template <typename Command, typename... Args>
int32_t Dialog(Command command, Args... args) {
    COM_GUI gui;
    DialogGui(&gui);
    return Info(MapCommandResult(command(&gui, args...)));
}

// The raster layer the id names (0: the deepest only child), or the failure code.
int32_t RasterLayer(OBJ_Object* root, int32_t id, OBJ_Object** layer) {
    *layer = id ? ObjectOf(uint32_t(id)) : SingleChildObject(root);
    // Only the shorthand 0 can end in "no object"; an id the caller gave goes on to the type test
    // and fails there with -45.
    if (!id && !IdOf(*layer)) return kNoObject;
    if (TypeOf(*layer) != OBJ_TYPE_LAYER || ISL_GetProperty(*layer, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return -45;
    return 0;
}

} // namespace

// May be null: only the active test stands before its use, and a control can be active with no
// document open.
#define DOC (owner_->State().document)
// Expands to several statements including a return, so it has to stand alone at the start of a
// member.
#define ACTIVE_OR_FALSE                                                                                                \
    DOCPANE_FRAME;                                                                                                     \
    if (!owner_->Active()) return S_FALSE

HRESULT SavePart::CreateThumbnailFile(int32_t pageID, int16_t x, int16_t y, VARIANT_BOOL color, int32_t formatID,
                                      BSTR filename) {
    ACTIVE_OR_FALSE;
    uint32_t id = pageID ? uint32_t(pageID) : IdOf(DefaultObject(DOC));
    // Both sides may run from 1 to 320, ends included; anything else is refused before the engine
    // is called.
    if (x < 1 || x > 320 || y < 1 || y > 320) return Info(-4);
    std::string name = ToNarrowFileName(filename);
    return Info(Engine().CreatePreviewFile(id, x, y, color ? 1 : 0, 0, int16_t(formatID), name.c_str()));
}

HRESULT SavePart::get_DocumentDirtyStatus(int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return Info(-4);
    // No document means nothing to save, which is reported as clean and not as an error.
    if (!DOC) {
        *r = VN_STATE_CLEAN;
        return S_OK;
    }
    return Info(Engine().GetProperty(IdOf(DOC), kDirty, 1, r));
}

// The target name and the text go to the engine whole: a name too long for the member's
// buffer is refused rather than cut into another file's name.
HRESULT SavePart::Write(uint32_t docwin, int32_t id, uint32_t flags, int32_t format, BSTR filename, BSTR text,
                        size_t limit) {
    // The callers have already replaced an id of 0, so a 0 that arrives here means there is
    // nothing to write.
    if (!id) return Info(kNoObject);
    std::string name = ToNarrowFileName(filename), title = ToNarrow(text);
    // The limit counts the closing zero: for an export a name of 999 bytes passes and one of 1000
    // is refused. The code differs from that for a long title, so the caller can tell which text
    // was at fault.
    if (name.size() >= limit) return Info(-100);
    if (title.size() >= limit) return Info(-4);
    return Info(Engine().SaveObject(docwin, uint32_t(id), flags, int16_t(format), name.c_str(), title.c_str()));
}

// An id of 0 saves the whole document. The active document window goes along with the call, where
// an export passes 0.
HRESULT SavePart::save(int32_t docObjectID, VARIANT_BOOL checkExistence, int32_t formatID, BSTR filename, BSTR label) {
    ACTIVE_OR_FALSE;
    int32_t id = docObjectID ? docObjectID : int32_t(IdOf(DOC));
    return Write(IdOf(COM_GetActiveDocwin()), id, checkExistence ? 1 : 0, formatID, filename, label, kSaveText);
}

HRESULT SavePart::Export(int32_t docObjectID, VARIANT_BOOL checkExistence, int32_t formatID, BSTR filename,
                         BSTR title) {
    ACTIVE_OR_FALSE;
    int32_t id = docObjectID ? docObjectID : int32_t(IdOf(SingleChildObject(DOC)));
    // Bit 1 marks an export and bit 0 asks for the existence check, so the flags are 3 or 2 here
    // and 1 or 0 for a save.
    return Write(0, id, checkExistence ? 3 : 2, formatID, filename, title, kExportText);
}

HRESULT SavePart::ExportLayerDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    // This command takes the null object first and the page second; the layer attributes dialog
    // below takes them the other way round.
    return Dialog(CSU_LayerExport, static_cast<OBJ_Object*>(nullptr),
                  pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC));
}

HRESULT SavePart::ExportPageDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    return Dialog(CSU_PageExport, static_cast<OBJ_Object*>(nullptr),
                  pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC));
}

HRESULT SavePart::get_filename(int32_t docObjectID, BSTR* r) {
    ACTIVE_OR_FALSE;
    if (!r) return Info(-4);
    *r = nullptr;
    OBJ_Object* object = ObjectOf(uint32_t(docObjectID));
    // Taken for any id that finds no object, not for 0 alone. The label, raster text and dirty
    // state members differ: they replace only 0 and pass any other id to the engine.
    if (!object) object = SingleChildObject(DOC);
    char buffer[kTextResult] = {};
    int32_t res = Engine().GetFilename(object, buffer, int32_t(sizeof buffer));
    buffer[sizeof buffer - 1] = 0;
    *r = NewBstrFileNameOrNull(buffer);
    return Info(res);
}

HRESULT SavePart::put_filename(int32_t docObjectID, BSTR value) {
    ACTIVE_OR_FALSE;
    OBJ_Object* object = ObjectOf(uint32_t(docObjectID));
    // Same fallback as the getter, so both reach the same object for the same id.
    if (!object) object = SingleChildObject(DOC);
    return Info(Engine().SetFilename(object, ToNarrowFileName(value).c_str()));
}

HRESULT SavePart::get_format(int32_t docObjectID, int32_t* r) {
    ACTIVE_OR_FALSE;
    OBJ_Object* object = ObjectOf(uint32_t(docObjectID));
    if (!object) object = SingleChildObject(DOC);
    return Info(Engine().GetFileFormat(object, r));
}

HRESULT SavePart::put_format(int32_t docObjectID, int32_t value) {
    ACTIVE_OR_FALSE;
    OBJ_Object* object = ObjectOf(uint32_t(docObjectID));
    if (!object) object = SingleChildObject(DOC);
    return Info(Engine().SetFileFormat(object, value));
}

HRESULT SavePart::get_label(int32_t docObjectID, BSTR* r) {
    ACTIVE_OR_FALSE;
    if (!r) return Info(-4);
    *r = nullptr;
    uint32_t id = docObjectID ? uint32_t(docObjectID) : IdOf(SingleChildObject(DOC));
    if (!id) return Info(kNoObject);
    // An id the caller gave gets past the test above even with no document open; it stops here
    // with S_FALSE, and no error info is set.
    if (!DOC) return S_FALSE;
    char buffer[kTextResult] = {};
    int32_t res = Engine().GetPropertyString(id, kLabel, 0, int16_t(sizeof buffer), buffer);
    buffer[sizeof buffer - 1] = 0;
    *r = NewBstrOrNull(buffer);
    return Info(res);
}

HRESULT SavePart::put_label(int32_t docObjectID, BSTR value) {
    ACTIVE_OR_FALSE;
    uint32_t id = docObjectID ? uint32_t(docObjectID) : IdOf(SingleChildObject(DOC));
    if (!id) return Info(kNoObject);
    return Info(Engine().SetPropertyString(id, kLabel, 0, ToNarrow(value).c_str()));
}

HRESULT SavePart::LayerAttributesDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    return Dialog(CSU_LayerAttributes, pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC),
                  static_cast<OBJ_Object*>(nullptr));
}

// Asks about one object, where the document member above asks about the root. Here a missing
// object is an error, not a clean state.
HRESULT SavePart::get_ObjectDirtyStatus(int32_t docObjectID, int32_t* r) {
    ACTIVE_OR_FALSE;
    uint32_t id = docObjectID ? uint32_t(docObjectID) : IdOf(SingleChildObject(DOC));
    if (!id) return Info(kNoObject);
    return Info(Engine().GetProperty(id, kDirty, 1, r));
}

HRESULT SavePart::put_ObjectDirtyStatus(int32_t docObjectID, int32_t value) {
    ACTIVE_OR_FALSE;
    uint32_t id = docObjectID ? uint32_t(docObjectID) : IdOf(SingleChildObject(DOC));
    if (!id) return Info(kNoObject);
    return Info(Engine().SetProperty(id, kDirty, 0, value));
}

HRESULT SavePart::PageAttributesDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    return Dialog(CSU_PageEditAttributes, pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC));
}

HRESULT SavePart::get_RasterInfoString(int32_t layerID, BSTR* r) {
    ACTIVE_OR_FALSE;
    if (!r) return Info(-4);
    *r = nullptr;
    // The shorthand 0 is replaced, but the object's kind is not tested here, unlike in the header
    // rotation members.
    uint32_t id = layerID ? uint32_t(layerID) : IdOf(SingleChildObject(DOC));
    if (!id) return Info(kNoObject);
    char buffer[kTextResult] = {};
    int32_t res = Engine().GetPropertyString(id, kRasterInfo, 0, int16_t(sizeof buffer), buffer);
    buffer[sizeof buffer - 1] = 0;
    *r = NewBstr(buffer);
    return Info(res);
}

HRESULT SavePart::put_RasterInfoString(int32_t layerID, BSTR value) {
    ACTIVE_OR_FALSE;
    uint32_t id = layerID ? uint32_t(layerID) : IdOf(SingleChildObject(DOC));
    if (!id) return Info(kNoObject);
    return Info(Engine().SetPropertyString(id, kRasterInfo, 0, ToNarrow(value).c_str()));
}

HRESULT SavePart::SaveAsDialog(VARIANT_BOOL trySave) {
    ACTIVE_OR_FALSE;
    // One function pointer is picked at run time, so both commands must keep the same signature.
    return Dialog(trySave ? CSU_FileSave : CSU_FileSaveAs, static_cast<OBJ_Object*>(nullptr), DOC);
}

// Common body of the four availability members, which differ only in the command number. A page id
// of 0 is not replaced by a default, and results are returned without going through Info.
HRESULT SavePart::Availability(int32_t pageID, int32_t command, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = CommandAvailability(uint32_t(CSL_CheckCommandEnabling(nullptr, ObjectOf(uint32_t(pageID)), command, 51)));
    return S_OK;
}

HRESULT SavePart::get_ExportLayerDialogAvailability(int32_t pageID, int32_t* r) { return Availability(pageID, 1212, r); }
HRESULT SavePart::get_ExportPageDialogAvailability(int32_t pageID, int32_t* r) { return Availability(pageID, 1185, r); }
HRESULT SavePart::get_LayerAttribDialogAvailability(int32_t pageID, int32_t* r) { return Availability(pageID, 1220, r); }
HRESULT SavePart::get_PageAttribDialogAvailability(int32_t pageID, int32_t* r) { return Availability(pageID, 1194, r); }

HRESULT SavePart::get_HeaderRotation(int32_t layerID, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return Info(-4);
    OBJ_Object* layer = nullptr;
    // The layer is settled first, so a wrong layer is reported ahead of a bad value here and in
    // the setter.
    if (int32_t code = RasterLayer(DOC, layerID, &layer)) return Info(code);
    int32_t degrees = int32_t(ISL_GetProperty(layer, DOC_PROP_TARGET_ORIENTATION));
    *r = 0;
    // A stored 90 gives 1. Degrees that are no quarter turn, or lie outside 0 to 270, fail with -1
    // and leave the result at 0.
    if (degrees % 90 != 0 || degrees < 0 || degrees > 270) return Info(-1);
    *r = degrees / 90;
    return S_OK;
}

HRESULT SavePart::put_HeaderRotation(int32_t layerID, int32_t value) {
    ACTIVE_OR_FALSE;
    OBJ_Object* layer = nullptr;
    if (int32_t code = RasterLayer(DOC, layerID, &layer)) return Info(code);
    // Keeps the stored degrees to what the getter can read back: 2 becomes 180, and 4 never gets
    // in as 360.
    if (value < 0 || value > 3) return Info(-1);
    ISL_SetProperty(layer, DOC_PROP_TARGET_ORIENTATION, VXLPARAM(value * 90));
    return S_OK;
}

} // namespace docpane
