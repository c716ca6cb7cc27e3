// Handlers for formats' input scale, pens and mask tables, commands, menus and button bars,
// dialogs, properties, languages, units and notifications' units.
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/lst.h"
#include "vx/rmm.h"

#include "capi/capi_block.h"

namespace vx::capi {

namespace {

// Turns a client's call block into an engine call and writes the answer back into the same block,
// with inputs and outputs at fixed offsets from byte 60 up. Answers often land on the very bytes
// that held the inputs, so a length, id or text needed later must be read or copied out before the
// first write. A handler that needs a string refuses the call with VN_ERR_INVALID_PARAMETERS when
// it is missing; otherwise the engine's result code is mostly passed on as it came. Arrays the
// engine hands over are freed here once their entries are in the block.
int16_t Short(int32_t n) { return int16_t(n > 32767 ? 32767 : n); }

// A table of ids made by the engine (freed here), written from `at` with its count at
// `countAt`, cut to the client's largest count.
void PutIds(Block& b, uint32_t countAt, uint32_t at, uint32_t asked, const uint32_t* ids, int32_t count) {
    // The caller passes `asked` by value because the ids may overwrite it: with the table at 64
    // and the client's count at 68, the second id lands on that count.
    const uint16_t most = ListRoom(b, at, asked);
    // A negative count becomes 0 and a large one is cut to `most`: 12 ids with room for 5 store 5,
    // and -1 stores 0. The cut value is also the one put at `countAt`, so the client never reads
    // past the ids written.
    const uint16_t n = uint16_t(count < 0 ? 0 : count > most ? most : count);
    b.Put16(countAt, n);
    for (uint16_t i = 0; i < n; ++i) b.Put32(at + 4u * i, ids[i]);
}

} // namespace

// ---- formats ----------------------------------------------------------------------------------

int32_t CAPI_GetFormatList(Block& b) {
    // The engine allocates this list; it stays null when there is nothing to hand over, so both
    // the count and the release test it first.
    FMT_FormatEntry* list = nullptr;
    int32_t def = 0;
    int32_t r = IMPL_GetFormatList(b.S16(60), &list, &def);
    if (r != 0) return r;
    const int32_t held = list ? LST_Count(list) : 0;
    // Must come before the loop, since the client's largest count sits at 62, where the first
    // format id is written.
    const uint16_t most = ListRoom(b, 62, b.U16(62), 2);
    const uint16_t n = uint16_t(held < most ? held : most);
    // The ids are converted from the engine's numbering to the API's and take two bytes apiece, so
    // entry 3 goes to 62 + 6 = 68.
    for (uint16_t i = 0; i < n; ++i) b.Put16(62 + 2u * i, uint32_t(API_FFConvertToAPI(int32_t(list[i].id))));
    b.Put16(60, n);
    // The entries that fit are still delivered: 10 formats with room for 4 give a count of 4, the
    // first four ids and this warning in place of 0.
    if (held > n) r = VN_WARN_BUFFER_TOO_SMALL;
    // LST_Count is asked again here, so the whole list is released and not just the n entries
    // copied.
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    return r;
}

int32_t CAPI_GetFileInfo(Block& b) {
    const char* name = b.Text(64);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    const std::string file = name;
    // Larger by 1024 bytes than what is copied out and zeroed first, so bytes the engine leaves
    // alone reach the client as zeros.
    char info[VN_FILE_INFO_SIZE + 1024] = {};
    const int32_t r = IMPL_GetFileInfo(file.c_str(), b.S32(60), info);
    if (r == 0) {
        // Guards the unsigned subtraction: a block of 60 bytes or fewer gives room 0 instead of a
        // huge number. A block of 160 bytes receives the first 100 bytes of the information.
        const uint32_t room = b.size > 60 ? b.size - 60 : 0;
        memcpy(b.p + 60, info, room < VN_FILE_INFO_SIZE ? room : VN_FILE_INFO_SIZE);
    }
    return r;
}

int32_t CAPI_SetFormatInputScaleFactor(Block& b) {
    // The fourth argument chooses between the two forms of input scale: 0 here takes the factor
    // and its unit, and the width, length and fit unit are passed as zeros.
    return IMPL_SetFormatInputScale(b.S16(72), b.F64(64), b.S16(74), 0, 0, 0, 0);
}

int32_t CAPI_SetFormatInputScaleToFit(Block& b) {
    // With the fourth argument 1 the engine takes width, length and fit unit from 64, 72 and 82,
    // and the factor and its unit are passed as zeros.
    return IMPL_SetFormatInputScale(b.S16(80), 0, 0, 1, b.F64(64), b.F64(72), b.S16(82));
}

int32_t CAPI_GetFormatInputScaleFactor(Block& b) {
    double scale = 0, width = 0, length = 0;
    int32_t unit = 0, fitUnit = 0, active = 0;
    // The 0 after the unit asks for the plain factor, as in the matching setter. The width, length
    // and fit unit are received only because the engine call takes them, and are dropped.
    const int32_t r = IMPL_GetFormatInputScale(b.S16(64), &scale, &unit, 0, &width, &length, &fitUnit, &active);
    if (r != 0) return r;
    // The eight bytes of the factor cover the format id read from 64, so this write has to follow
    // the engine call.
    b.PutF64(64, scale);
    b.Put16(72, uint32_t(unit));
    b.Put32(76, uint32_t(active));
    return r;
}

int32_t CAPI_GetFormatInputScaleToFit(Block& b) {
    double scale = 0, width = 0, length = 0;
    int32_t unit = 0, fitUnit = 0, active = 0;
    // The same engine call as for the plain factor, with 1 to select the fit form; here the factor
    // and its unit are the values dropped.
    const int32_t r = IMPL_GetFormatInputScale(b.S16(64), &scale, &unit, 1, &width, &length, &fitUnit, &active);
    if (r != 0) return r;
    b.PutF64(64, width);
    b.PutF64(72, length);
    b.Put16(80, uint32_t(fitUnit));
    b.Put32(84, uint32_t(active));
    return r;
}

// ---- pens and mask tables ---------------------------------------------------------------------

int32_t CAPI_LoadPenMappingFile(Block& b) {
    const char* name = b.Text(72);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    const int32_t r = IMPL_LoadPenMappingFile(&id, name);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_UnloadPenMappingTable(Block& b) { return IMPL_UnloadPenMappingTable(b.U32(64), b.U16(70)); }
int32_t CAPI_AttachPenMappingTable(Block& b) { return IMPL_AttachPenMappingTable(b.U32(60), b.U32(64)); }

int32_t CAPI_EnumerateDocumentPens(Block& b) {
    // The engine call is given no size for this array, so its 256 entries are the limit this
    // handler relies on; the count is held to the same 256 below before the array is read.
    std::vector<int32_t> pens(256, 0);
    int32_t count = 0;
    int32_t r = IMPL_EnumerateDocumentPens(&count, pens.data(), b.U32(60));
    if (r != 0) return r;
    const int32_t held = count < 0 ? 0 : count > 256 ? 256 : count;
    // Read before the pens are stored, because the second one goes to 68, on top of the client's
    // largest count.
    const uint16_t most = ListRoom(b, 66, b.U16(68), 2);
    const uint16_t n = uint16_t(held < most ? held : most);
    b.Put16(64, n);
    for (uint16_t i = 0; i < n; ++i) b.Put16(66 + 2u * i, uint32_t(pens[i]) & 0xFFFFu);
    // The count is cut twice, to the 256 slots and to the client's room, but the warning speaks of
    // the second cut only: 20 pens with room for 8 return 8 pens and the warning.
    return held > n ? VN_WARN_BUFFER_TOO_SMALL : r;
}

int32_t CAPI_LoadMaskTableFile(Block& b) {
    const char* name = b.Text(70);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    const std::string file = name;
    // Taken out of the block first: the ids are written from 64, four bytes apiece, so the second
    // one would replace this count.
    const uint32_t asked = b.U16(68);
    int32_t count = 0;
    uint32_t* ids = nullptr;
    const int32_t r = IMPL_LoadMaskTableFile(&count, &ids, file.c_str());
    if (r == 0) PutIds(b, 60, 64, asked, ids, ids ? count : 0);
    // Freed whatever the result, so an array the engine made before failing is released too.
    // PutIds has already copied what the client gets.
    if (ids) RMM_Free(ids);
    return r;
}

int32_t CAPI_UnloadMaskTable(Block& b) { return IMPL_UnloadMaskTable(b.U32(60)); }

int32_t CAPI_GetDefaultMaskTable(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_GetDefaultMaskTable(&id, b.S16(66));
    if (r == 0) b.Put32(64, id);
    return r;
}

int32_t CAPI_SetDefaultMaskTable(Block& b) { return IMPL_SetDefaultMaskTable(b.S16(66), b.U32(60)); }

int32_t CAPI_GetMaskTableLabel(Block& b) {
    const char* label = nullptr;
    const int32_t r = IMPL_GetMaskTableLabel(&label, b.U32(60));
    if (r != 0) return r;
    // The length is read from the same place the label is then written to, so the room must be
    // worked out before the copy.
    const int32_t room = b.Room(68, b.U16(68));
    if (room <= 0) return VN_ERR_INVALID_PARAMETERS;
    return API_CopyText(b.Out(68), room, label ? label : "");
}

int32_t CAPI_GetAvailableMaskTables(Block& b) {
    const uint32_t asked = b.U16(68);
    int32_t count = 0;
    uint32_t* ids = nullptr;
    const int32_t r = IMPL_GetAvailableMaskTables(&count, &ids);
    if (r == 0) PutIds(b, 60, 64, asked, ids, ids ? count : 0);
    if (ids) RMM_Free(ids);
    return r;
}

int32_t CAPI_GetVectorPen(Block& b) {
    CFG_PenEntry pen{};
    int32_t units = 0;
    const int32_t r = IMPL_GetVectorPen(b.S16(112), &pen, &units);
    if (r != 0) return r;
    b.PutF64(64, pen.width.value);
    // The four pattern lengths go to 72, 80, 88 and 96. Together with the other fields they sit
    // where CAPI_SetVectorPen reads them, and the pen number at 112 is left untouched, so a client
    // can read a pen, change a field and send the same block back.
    for (uint32_t i = 0; i < 4; ++i) b.PutF64(72 + 8 * i, double(pen.pattern[i]));
    b.Put32(104, pen.colour);
    b.Put16(108, uint32_t(units));
    b.Put16(110, uint32_t(pen.patternCount));
    return r;
}

int32_t CAPI_SetVectorPen(Block& b) {
    return IMPL_SetVectorPen(b.S16(112), b.S32(104), b.F64(64), b.S16(108), b.S16(110), b.F64(72), b.F64(80),
                             b.F64(88), b.F64(96));
}

int32_t CAPI_LoadPenSettings(Block& b) {
    const char* name = b.Text(60);
    return name ? IMPL_LoadPenSettings(name) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_GetVectorLoadRasterMapping(Block& b) {
    int32_t flag = 0;
    const int32_t r = IMPL_GetVectorLoadRasterMapping(&flag);
    if (r == 0) b.Put16(60, uint32_t(flag));
    return r;
}

int32_t CAPI_SetVectorLoadRasterMapping(Block& b) { return IMPL_SetVectorLoadRasterMapping(b.S16(60)); }

// ---- commands, menus and button bars ----------------------------------------------------------

int32_t CAPI_AddExternalCommand(Block& b) { return IMPL_AddExternalCommand(b.U16(60)); }
int32_t CAPI_SetCommandHelpID(Block& b) { return IMPL_SetCommandHelpID(b.U16(60), b.U16(62)); }

int32_t CAPI_SetCommandBitmapIDs(Block& b) {
    return IMPL_SetCommandBitmapIDs(b.U16(60), b.U16(62), b.U16(64), b.U16(66), b.U16(68), b.U16(70), b.U16(72));
}

int32_t CAPI_SetCommandBitmapID(Block& b) { return IMPL_SetCommandBitmapID(b.U16(60), b.U16(62), b.U16(64)); }

// One handler for the three rows: the property id tells which string.
int32_t CAPI_SetCommandString(Block& b) {
    const char* text = b.Text(66);
    return text ? IMPL_SetCommandString(b.U16(60), b.U16(62), text, b.U16(64)) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_RefreshMenus(Block&) { return IMPL_RefreshMenus(); }

int32_t CAPI_GetMenuDefinition(Block& b) {
    // Copied out of the block because the definition is written from 60, where this number stands.
    const int32_t menu = b.U16(60);
    return TextResult(b, 60, b.U16(62), 0,
                      [&](int32_t size, char* out) { return IMPL_GetMenuDefinition(out, size, menu); });
}

int32_t CAPI_DeleteMenuItem(Block& b) {
    const char* id = b.Text(70);
    return id ? IMPL_DeleteMenuItem(b.U16(60), id) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_AddMenuItem(Block& b) {
    const char* id = b.Text(70);
    return id ? IMPL_AddMenuItem(b.U16(60), b.U16(64), b.U16(66), id, b.S16(68)) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_GetButtonBarDefinition(Block& b) {
    int32_t* list = nullptr;
    const int32_t r = IMPL_GetButtonBarDefinition(&list, b.U16(60));
    if (r != 0) return r;
    // The first element of the engine's array is the count and the ids follow it: {3, 10, 11, 12}
    // holds three ids. A null array or a count below 1 gives an empty bar.
    const int32_t held = list && list[0] > 0 ? list[0] : 0;
    // Must precede the loop, because the first id overwrites the client's largest count at 62.
    const uint16_t most = ListRoom(b, 62, b.U16(62), 2);
    const uint16_t n = uint16_t(held < most ? held : most);
    b.Put16(60, n);
    // The + 1 steps over the leading count, and the mask keeps the low 16 bits that fit the
    // two-byte slot.
    for (uint16_t i = 0; i < n; ++i) b.Put16(62 + 2u * i, uint32_t(list[i + 1]) & 0xFFFFu);
    if (list) RMM_Free(list);
    return r;
}

int32_t CAPI_DeleteButton(Block& b) { return IMPL_DeleteButton(b.U16(60), b.U16(64), b.U16(66), b.S16(68)); }
int32_t CAPI_AddButton(Block& b) { return IMPL_AddButton(b.U16(60), b.U16(64), b.U16(66), b.S16(68)); }
int32_t CAPI_RebuildButtonBar(Block& b) { return IMPL_RebuildButtonBar(b.U16(60)); }

int32_t CAPI_SetButtonBarDefinition(Block& b) {
    const uint32_t n = b.U16(62);
    // A list that does not fit the block whole is refused rather than cut: if the client claims 50
    // ids and there is room for 40, the bar is left as it was.
    if (ListRoom(b, 64, n, 2) != n) return VN_ERR_INVALID_PARAMETERS;
    // One element more than the ids, so the array ends in a 0 and data() points at real storage
    // even when n is 0. The count passed to the engine leaves that extra element out.
    std::vector<int32_t> list(size_t(n) + 1, 0);
    for (uint32_t i = 0; i < n; ++i) list[i] = b.S16(64 + 2 * i);
    return IMPL_SetButtonBarDefinition(b.U16(60), list.data(), int32_t(n));
}

int32_t CAPI_GenerateCommandReport(Block& b) {
    const char* name = b.Text(60);
    return name ? IMPL_GenerateCommandReport(name) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_EditUndo(Block& b) { return IMPL_EditUndo(b.U32(60)); }
int32_t CAPI_EditRedo(Block& b) { return IMPL_EditRedo(b.U32(60)); }
int32_t CAPI_SelectedSetCommand(Block& b) { return IMPL_SelectedSetCommand(b.U32(60), b.S16(64)); }
int32_t CAPI_ShowDialog(Block& b) { return IMPL_ShowDialog(b.U32(60), b.U16(64)); }

int32_t CAPI_InvokeExternalDialog(Block& b) {
    const char* input = b.Text(68);
    if (!input) return VN_ERR_INVALID_PARAMETERS;
    const std::string in = input;
    const int32_t room = b.Room(62, b.U16(66));
    // The dialog writes into this buffer and not into the block, because the output area starts at
    // 62 and runs over the inputs at 64, 66 and 68.
    std::vector<char> out(size_t(room) + 1, 0);
    int32_t result = 0;
    const int32_t r = IMPL_InvokeExternalDialog(b.U32(60), b.U16(64), in.c_str(), room, out.data(), &result);
    // Written whatever the call returned, and after it, since the first argument is read from
    // these bytes. If the engine sets no result the client finds 0.
    b.Put16(60, uint32_t(result));
    // A cut text still counts as an answer, so it is copied along with the warning. On other
    // results the output bytes of the block stay as the client sent them.
    if ((r == 0 || r == VN_WARN_BUFFER_TOO_SMALL) && room > 0) memcpy(b.Out(62), out.data(), size_t(room));
    return r;
}

int32_t CAPI_SetExternalLib(Block& b) {
    const int32_t r = IMPL_SetExternalLib(b.S32(60), b.S32(64), b.S32(68));
    // On success the client finds at 60 the value it passed at 64; on failure the old value at 60
    // remains.
    if (r == 0) b.Put32(60, b.U32(64));
    return r;
}

int32_t CAPI_ProcessOperations(Block& b) {
    const char* ops = b.Text(74);
    if (!ops) return VN_ERR_INVALID_PARAMETERS;
    const std::string text = ops;
    uint32_t out = 0, tn = 0;
    uint16_t last = 0;
    const int32_t r = IMPL_ProcessOperations(b.U32(60), b.U32(64), text.c_str(), &out, &tn, &last);
    // These three answers are stored on failure as well, as 0 where the engine set nothing. The
    // one at 74 falls on the start of the operations text, which is why they wait until the call
    // is over.
    b.Put32(64, out);
    b.Put32(68, tn);
    b.Put16(74, last);
    return r;
}

int32_t CAPI_InterceptMenuAction(Block& b) {
    const VXHANDLE window = b.U32(64);
    // A missing window has its own error code, and the engine is not called without one.
    if (!window) return VN_ERR_MUST_SET_HWND;
    return IMPL_InterceptMenuAction(b.S16(68), b.S16(70), window);
}

int32_t CAPI_ApproveMenuAction(Block& b) { return IMPL_ApproveMenuAction(b.U16(68)); }

// ---- properties -------------------------------------------------------------------------------

int32_t CAPI_SetProperty(Block& b) { return IMPL_SetProperty(b.U32(72), b.S32(76), b.U32(80), b.S32(84)); }

int32_t CAPI_SetPropertyDouble(Block& b) {
    return IMPL_SetPropertyDouble(b.U32(72), b.S32(76), b.U32(80), b.F64(64));
}

int32_t CAPI_SetPropertyString(Block& b) {
    const char* value = b.Text(90);
    return value ? IMPL_SetPropertyString(b.U32(72), b.S32(76), b.U32(80), value) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_GetProperty(Block& b) {
    int32_t value = 0;
    const int32_t r = IMPL_GetProperty(b.U32(72), b.S32(76), b.U32(80), &value);
    // The value replaces the object id at 72 only on success, so after a failure the block still
    // holds the client's question.
    if (r == 0) b.Put32(72, uint32_t(value));
    return r;
}

int32_t CAPI_GetPropertyString(Block& b) {
    // The text is written from 76, over the property and sub ids, so all three arguments are taken
    // out first and the lambda works on the copies.
    const uint32_t object = b.U32(72), sub = b.U32(80);
    const int32_t property = b.S32(76);
    return TextResult(b, 76, b.U16(88), 1024, [&](int32_t size, char* out) {
        // The engine takes this size as 16 bits. A plain cast would turn 40000 into -25536,
        // whereas Short holds it at 32767.
        return IMPL_GetPropertyString(object, property, sub, Short(size), out);
    });
}

// ---- languages --------------------------------------------------------------------------------

int32_t CAPI_GetLanguage(Block& b) {
    char english[81] = {}, local[81] = {};
    const int32_t r = IMPL_GetLanguage(english, local);
    if (r != 0) return r;
    // Each name has a field of 81 bytes, 80 characters and the terminator, and the second field
    // starts right behind the first: 64 + 81 = 145.
    API_CopyText(b.Out(64), b.Room(64, 81), english);
    API_CopyText(b.Out(145), b.Room(145, 81), local);
    return r;
}

int32_t CAPI_SetLanguage(Block& b) {
    const char* name = b.Text(70);
    return name ? IMPL_SetLanguage(name) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_RegisterLanguageTable(Block& b) {
    const char* mask = b.Text(71);
    // The two strings lie one after the other, mask first, while the engine wants the path first.
    // Only the path is tested, which counts on NextText giving null when the mask is missing.
    const char* path = b.NextText(mask);
    if (!path) return VN_ERR_INVALID_PARAMETERS;
    int32_t id = 0;
    const int32_t r = IMPL_RegisterLanguageTable(path, mask, &id);
    if (r == 0) b.Put32(60, uint32_t(id));
    return r;
}

int32_t CAPI_UnregisterLanguageTable(Block& b) { return IMPL_UnregisterLanguageTable(b.S32(60)); }

int32_t CAPI_GetLanguageString(Block& b) {
    const int32_t table = b.S32(60), id = b.S32(64);
    return TextResult(b, 226, b.U16(68), 0, [&](int32_t size, char* out) {
        return IMPL_GetLanguageString(table, id, Short(size), out);
    });
}

int32_t CAPI_GetAvailableLanguages(Block& b) {
    return TextResult(b, 226, b.U16(68), 0, [](int32_t size, char* out) {
        // The engine insists on somewhere to put a count; the client gets just the text.
        int32_t count = 0;
        return IMPL_GetAvailableLanguages(size, out, &count);
    });
}

// ---- files on a server, units, locations ------------------------------------------------------

int32_t CAPI_InternetFileHTTPUpload(Block& b) {
    const char* server = b.Text(66);
    // Five strings stand in a row and each is found from the one before, so their order in the
    // block is fixed and a single test of the last one covers them all.
    const char* user = b.NextText(server);
    const char* password = b.NextText(user);
    const char* local = b.NextText(password);
    const char* remote = b.NextText(local);
    if (!remote) return VN_ERR_INVALID_PARAMETERS;
    const int32_t r = IMPL_InternetFileHTTPUpload(server, user, password, b.U16(60), local, remote);
    // The account travels no further than the call: the copy (and what goes back) is cleared.
    memset(b.p + 60, 0, b.size > 60 ? b.size - 60 : 0);
    return r;
}

int32_t CAPI_FlushDownloadDirectory(Block&) { return IMPL_FlushDownloadDirectory(); }

int32_t CAPI_UnitConversion(Block& b) {
    double value = 0;
    const int32_t r = IUTL_UnitConversion(b.S32(64), b.F64(72), b.S32(80), &value);
    // The converted value takes eight bytes from 64 and so covers the first argument, which the
    // call has used by now.
    if (r == 0) b.PutF64(64, value);
    return r;
}

int32_t CAPI_SetSystemUnit(Block& b) {
    const char* name = b.Text(80);
    return name ? IMPL_SetSystemUnit(b.S16(64), b.S16(66), name, b.S16(68), b.F64(72)) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_AllocateLocationID(Block& b) {
    uint16_t id = 0;
    const int32_t r = IMPL_AllocateLocationID(&id);
    if (r == 0) b.Put16(60, id);
    return r;
}

int32_t CAPI_FreeLocationID(Block& b) { return IMPL_FreeLocationID(b.U16(60)); }

// One handler each for the mouse and hotspot rows: the notification id tells them apart.
int32_t CAPI_GetNotifyUnits(Block& b) {
    int32_t units = 0;
    const int32_t r = IMPL_GetNotifyUnits(&units, b.U16(60));
    if (r == 0) b.Put16(60, uint32_t(units));
    return r;
}

int32_t CAPI_SetNotifyUnits(Block& b) { return IMPL_SetNotifyUnits(b.U16(60), b.S16(62)); }

} // namespace vx::capi
