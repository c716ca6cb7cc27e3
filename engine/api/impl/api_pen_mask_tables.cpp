// Pen mapping tables and mask tables loaded from files and handed out by id, with the list
// of which file each loaded mask table came from.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kCurrentPage = 107;
constexpr int32_t kMaskSlots = 20;
constexpr size_t kMaskFileName = 100;
constexpr int32_t kPens = 256;

// Module state: the mask table file list and the last label handed out.
struct TableState {
    struct Slot {
        uint32_t id;
        char file[kMaskFileName];
    } slots[kMaskSlots];
    char label[sizeof(CFG_MaskHeader::label) + 1];
} g_tables;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : 0; }
int32_t Mapped(int32_t r) { return r == 0 ? 0 : IMPL_ConvertResultToAPI(r); }

OBJ_Object* TableOfType(uint32_t id, int32_t type) {
    OBJ_Object* o = id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr;
    return TypeOf(o) == type ? o : nullptr;
}

bool ValidMaskType(int32_t type) { return type >= 1 && type <= 3; }

int32_t FreeSlots() {
    int32_t n = 0;
    for (const auto& s : g_tables.slots) n += s.id == 0;
    return n;
}

void TakeSlot(uint32_t id, const char* file) {
    for (auto& s : g_tables.slots)
        if (s.id == 0) {
            s.id = id;
            snprintf(s.file, sizeof s.file, "%s", file);
            return;
        }
}

TableState::Slot* SlotOf(uint32_t id) {
    for (auto& s : g_tables.slots)
        if (s.id == id) return &s;
    return nullptr;
}

// The root document of a document, a root page or a window's current page; NULL otherwise.
OBJ_Object* RootDocument(OBJ_Object* o) {
    switch (TypeOf(o)) {
    case OBJ_TYPE_DOCUMENT: case OBJ_TYPE_PAGE:
        return OBJ_GetRootTrace(o, VX_HERE) == o ? o : nullptr;
    case OBJ_TYPE_DOCWIN: {
        auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kCurrentPage));
        return page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    }
    default: return nullptr;
    }
}

// The core's table list as an array of ids from the memory manager, the caller's to free.
int32_t IdsOf(vx::api::Call& call, OBJ_Object** tables, int32_t count, uint32_t** ppIDs) {
    auto* ids = static_cast<uint32_t*>(RMM_AllocName(size_t(count), sizeof(uint32_t), VX_HERE));
    if (!ids) return VN_ERR_MEMORY;
    for (int32_t i = 0; i < count; ++i) {
        ids[i] = IdOf(tables[i]);
        call.Info("(*ppTableIDs)[%d]=%ld", int(i), long(ids[i]));
    }
    *ppIDs = ids;
    return 0;
}

} // namespace

int32_t API_MaskTableSlotsForTests(uint32_t* ids) {
    int32_t used = 0;
    for (int32_t i = 0; i < kMaskSlots; ++i) {
        if (ids) ids[i] = g_tables.slots[i].id;
        used += g_tables.slots[i].id != 0;
    }
    return used;
}

void API_ResetMaskTableSlotsForTests(void) { g_tables = TableState{}; }

int32_t IMPL_LoadPenMappingFile(uint32_t* pTableID, const char* pFilename) {
    VN_IMPL_FRAME("LoadPenMappingFile", "pTableID=%#lX, pFilename=%#lX", Ptr(pTableID), Ptr(pFilename));
    const int32_t check = API_CheckExistingFileName(pFilename);
    if (call.Check(check == 0, check).Failed()) return call.Result();
    OBJ_Object* table = nullptr;
    const int32_t r = CFG_LoadPenMapFile(pFilename, &table);
    if (r != 0) return call.Finish(Mapped(r));
    call.Out(pTableID, IdOf(table), "*pTableID=%ld");
    return 0;
}

int32_t IMPL_UnloadPenMappingTable(uint32_t tableID, int32_t bRemoveLinks) {
    VN_IMPL_FRAME("UnloadPenMappingTable", "tableID=%ld, bRemoveLinks=%d", long(tableID), int(bRemoveLinks));
    if (tableID == 0) return call.Finish(Mapped(CFG_UnloadAllPenMapTables(bRemoveLinks)));
    OBJ_Object* table = call.Need(TableOfType(tableID, CFG_PEN_MAP_TYPE), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    return call.Finish(Mapped(CFG_UnloadPenMapTable(table, bRemoveLinks)));
}

int32_t IMPL_AttachPenMappingTable(uint32_t documentID, uint32_t tableID) {
    VN_IMPL_FRAME("AttachPenMappingTable", "documentID=%ld, tableID=%ld", long(documentID), long(tableID));
    OBJ_Object* document = call.Need(RootDocument(OBJ_GetObjectFromIDTrace(documentID, VX_HERE)), VN_ERR_INVALID_OBJECT);
    OBJ_Object* table = tableID ? call.Need(TableOfType(tableID, CFG_PEN_MAP_TYPE), VN_ERR_INVALID_OBJECT) : nullptr;
    if (call.Failed()) return call.Result();
    return call.Finish(Mapped(DOC_AttachPenMappingTable(document, table)));
}

int32_t IMPL_EnumerateDocumentPens(int32_t* pCount, int32_t* pPens, uint32_t objectID) {
    if (!pCount || !pPens) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* o = OBJ_GetObjectFromIDTrace(objectID, VX_HERE);
    OBJ_Object* target = nullptr;
    switch (TypeOf(o)) {
    case OBJ_TYPE_DOCUMENT: target = OBJ_GetRootTrace(o, VX_HERE) == o ? o : nullptr; break;
    case OBJ_TYPE_PAGE: target = o; break;
    case OBJ_TYPE_LAYER:
        if (ISL_GetProperty(o, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return VN_ERR_INVALID_LAYER;
        target = o;
        break;
    case OBJ_TYPE_DOCWIN: target = RootDocument(o); break;
    default: break;
    }
    if (!target) return VN_ERR_INVALID_OBJECT;
    uint32_t used[kPens] = {};
    int32_t supported = 0;
    const int32_t r = DOC_EnumeratePens(target, used, &supported);
    if (r != 0) return Mapped(r);
    if (!supported) return VN_ERR_PEN_DATA_NOT_AVAILABLE;
    int32_t n = 0;
    for (int32_t pen = 0; pen < kPens; ++pen)
        if (used[pen]) pPens[n++] = pen;
    *pCount = n;
    return 0;
}

int32_t IMPL_LoadMaskTableFile(int32_t* pCount, uint32_t** ppTableIDs, const char* pFilename) {
    VN_IMPL_FRAME("LoadMaskTableFile", "pCount=%#lX, ppTableIDs=%#lX, pFilename=%#lX", Ptr(pCount), Ptr(ppTableIDs),
                  Ptr(pFilename));
    const int32_t check = API_CheckExistingFileName(pFilename);
    if (call.Check(check == 0, check).Failed()) return call.Result();
    call.Check(pCount && ppTableIDs, VN_ERR_INVALID_PARAMETERS);
    // Every table must find a slot, else a table would stay loaded with its file forgotten.
    call.Check(FreeSlots() > 0, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    OBJ_Object** tables = nullptr;
    int32_t count = 0;
    if (CFG_LoadMaskFile(&tables, &count, pFilename) != 0) {
        if (tables) RMM_Free(tables);
        return call.Finish(VN_ERR_FAILURE);
    }
    call.Info("*pCount=%d", int(count));
    if (count > FreeSlots()) {
        for (int32_t i = 0; i < count; ++i) CFG_UnloadMaskTable(tables[i]);
        RMM_Free(tables);
        return call.Finish(VN_ERR_FAILURE);
    }
    *ppTableIDs = nullptr;
    if (count >= 1) {
        const int32_t r = IdsOf(call, tables, count, ppTableIDs);
        if (r != 0) {
            for (int32_t i = 0; i < count; ++i) CFG_UnloadMaskTable(tables[i]);
            RMM_Free(tables);
            return call.Finish(r);
        }
        for (int32_t i = 0; i < count; ++i) TakeSlot((*ppTableIDs)[i], pFilename);
    }
    *pCount = count;
    RMM_Free(tables);
    return 0;
}

int32_t IMPL_UnloadMaskTable(uint32_t tableID) {
    VN_IMPL_FRAME("UnloadMaskTable", "tableID=%ld", long(tableID));
    OBJ_Object* table = call.Need(TableOfType(tableID, CFG_MASK_TABLE_TYPE), VN_ERR_MASK_TABLE);
    if (call.Failed()) return call.Result();
    const int32_t r = CFG_UnloadMaskTable(table);
    if (r == 0)
        if (TableState::Slot* s = SlotOf(tableID)) *s = TableState::Slot{};
    return call.Finish(Mapped(r));
}

int32_t IMPL_GetDefaultMaskTable(uint32_t* pTableID, int32_t maskType) {
    VN_IMPL_FRAME("GetDefaultMaskTable", "pTableID=%#lX, maskType=%d", Ptr(pTableID), int(maskType));
    if (call.Check(ValidMaskType(maskType), VN_ERR_MASK_TABLE_TYPE).Failed()) return call.Result();
    OBJ_Object* table = nullptr;
    if (CFG_GetDefaultMaskTable(&table, maskType) != 0 || !table) return call.Finish(VN_ERR_FAILURE);
    call.Out(pTableID, IdOf(table), "*pTableID=%ld");
    return 0;
}

int32_t IMPL_SetDefaultMaskTable(int32_t maskType, uint32_t tableID) {
    VN_IMPL_FRAME("SetDefaultMaskTable", "maskType=%d, tableID=%ld", int(maskType), long(tableID));
    call.Check(ValidMaskType(maskType), VN_ERR_MASK_TABLE_TYPE);
    OBJ_Object* table = nullptr;
    if (!call.Failed() && tableID) table = call.Need(TableOfType(tableID, CFG_MASK_TABLE_TYPE), VN_ERR_MASK_TABLE);
    if (call.Failed()) return call.Result();
    const int32_t r = CFG_SetDefaultMaskTable(maskType, table);
    if (r == 0 && tableID)
        if (const TableState::Slot* s = SlotOf(tableID))
            if (auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)))
                snprintf(print->penMaskTable, sizeof print->penMaskTable, "%s", s->file);
    return call.Finish(Mapped(r));
}

int32_t IMPL_GetMaskTableLabel(const char** ppLabel, uint32_t tableID) {
    VN_IMPL_FRAME("GetMaskTableLabel", "ppLabel=%#lX, tableID=%ld", Ptr(ppLabel), long(tableID));
    OBJ_Object* table = call.Need(TableOfType(tableID, CFG_MASK_TABLE_TYPE), VN_ERR_MASK_TABLE);
    call.Check(ppLabel != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    CFG_MaskHeader header{};
    const int32_t r = CFG_GetMaskTableLabel(&header, table);
    if (r != 0) return call.Finish(Mapped(r));
    memcpy(g_tables.label, header.label, sizeof header.label);
    g_tables.label[sizeof header.label] = 0;
    *ppLabel = g_tables.label;
    API_TraceReturnValues(call.Label(), VX_HERE, "*ppLabel=%s", g_tables.label);
    return 0;
}

int32_t IMPL_GetAvailableMaskTables(int32_t* pCount, uint32_t** ppTableIDs) {
    VN_IMPL_FRAME("GetAvailableMaskTables", "pCount=%#lX, ppTableIDs=%#lX", Ptr(pCount), Ptr(ppTableIDs));
    if (call.Check(pCount && ppTableIDs, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    OBJ_Object** tables = nullptr;
    int32_t count = 0;
    if (CFG_GetAvailableMaskTables(&tables, &count) != 0) return call.Finish(VN_ERR_FAILURE);
    *ppTableIDs = nullptr;
    int32_t r = 0;
    if (count >= 1) r = IdsOf(call, tables, count, ppTableIDs);
    RMM_Free(tables);
    if (r != 0) return call.Finish(r);
    *pCount = count;
    return 0;
}
