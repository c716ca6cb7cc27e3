// The R13 to R2000 drawing read: every object registered in a first pass, the driver's tables
// made from the counts, the table records and objects decoded in a second pass, then the
// entities; the layout names of an R2000 drawing. One implementation over both readers.
#include "dwg13prs_drawing.h"
#include "dwg13prs_collect.h"
#include "dwg13prs_header.h"
#include "dwg13prs_objects.h"
#include "dwg13prs_registry.h"
#include "dwg2004_container.h"
#include "driver/acd_driver.h"
#include "vx/flr.h"
#include "vx/msg.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

using namespace dwg13;

namespace {

// A read walks the object map twice over one state block. The first pass counts and registers
// objects by kind, acd_BeginDrawing then takes the counts, and the second pass decodes the records
// and puts them in the driver's tables at the indices the registry gives. readEntities follows
// with entities, blocks, extents and spaces, while the layout-name read stops after the first pass
// and walks the map once more for the layouts. R2004 runs in the R2000 block with its own tests.
// Steps return early on failure and leave their allocations to dwg13_EndDrawing, which therefore
// has to follow every start.
Dwg13State& stateOf(bool r2000) { return r2000 ? Dwg15() : Dwg13(); }

// A zero handle means "not set yet" for the two space blocks and "none found" as pairedViewport's
// result.
bool isZero(Handle h) { return !h.high && !h.low; }

// The count to step when an object of this kind is registered. Counts kept in AcdFileInfo reach
// the driver with s.info through acd_BeginDrawing; the others stay in the parse context. A kind
// without a count gives null, so a kind newly registered in firstPass needs a case here too.
uint32_t* counterOf(Dwg13State& s, uint16_t kind) {
    AcdFileInfo& f = s.info;
    Dwg13Counters& k = s.context.counters;
    // The info counts are signed and the registry takes an unsigned counter; the two types have
    // the same size, so the field is stepped in place through the cast.
    auto fi = [](int32_t& v) { return reinterpret_cast<uint32_t*>(&v); };
    switch (kind) {
    case kText: return &k.texts;
    case kInsert: return &k.inserts;
    case kViewport: return &k.viewportEntities;
    case kDictionary: return fi(f.dictionaryCount);
    case kMText: return &k.mtexts;
    case kLeader: return &k.leaders;
    case kTolerance: return &k.tolerances;
    case kLayer: return fi(f.layerCount);
    case kStyle: return fi(f.styleCount);
    case kVport: return fi(f.viewportCount);
    case kAppId: return fi(f.appIdCount);
    case kDimStyle: return fi(f.dimStyleCount);
    case kViewportHeader: return &k.viewportHeaders;
    case kGroup: return fi(f.groupCount);
    case kMlineStyle: return &k.mlineStyles;
    case kSpatialFilter: return fi(f.spatialFilterCount);
    case kImageDef: return fi(f.imageDefCount);
    case kView: return &k.views;
    case kUcs: return &k.ucs;
    case kLayout: return &k.layouts;
    case kDimAssoc: return &k.dimAssocs;
    case kLinetype: return fi(f.linetypeCount);
    case kBlockHeader: return fi(f.blockCount);
    case kTableStyle: return &k.tableStyles;
    default: return nullptr;
    }
}

int32_t registerObject(bool r2000, uint32_t* counter) {
    return r2000 ? dwg15_RegisterObject(counter) : dwg13_RegisterObject(counter);
}

int32_t readObject(bool r2000) { return r2000 ? dwg15_ReadObject() : dwg13_ReadObject(); }
int32_t decodeObject(bool r2000) { return r2000 ? dwg15_DecodeObject() : dwg13_DecodeObject(); }
// Callers take 1 alone as leave to store the record under *index; with any other result the
// decoded record is dropped.
int32_t take(bool r2000, int32_t* index) { return r2000 ? dwg15_TakeObjectOnce(index) : dwg13_TakeObjectOnce(index); }

// The object of map entry i read into the buffer; false for an entry past the map or an
// object that cannot be read.
bool readEntry(Dwg13State& s, bool r2000, uint32_t i, bool* end) {
    HandleMapEntry* entry = acd_HandleMapAt(s.context.shared.handleMap, i);
    *end = entry == nullptr;
    if (!entry) return false;
    s.entity.filePosition = entry->value;
    // A failed seek or read returns false with *end still false, which is how callers tell one bad
    // object from the end of the map.
    if (dwg13_SeekObject(r2000, entry->value) != 0 || readObject(r2000) != 0) return false;
    // R2004: an object whose own handle is 0 or not the map's is skipped.
    const Handle own = s.context.objectHandle;
    return !Is2004(s) || (!isZero(own) && own.high == entry->handle.high && own.low == entry->handle.low);
}

// The pointer is cleared so that the next object starts a list of its own and dwg13_EndDrawing
// does not free the same list a second time.
void dropEed(Dwg13State& s) {
    acd_FreeEedList(s.entity.eedList);
    s.entity.eedList = nullptr;
}

// The linetypes named BYBLOCK and BYLAYER, whatever their case.
void noteLinetype(Dwg13State& s) {
    // The value noted is the number of linetypes registered so far, so this has to run before
    // registerObject steps the count: with two already counted, a BYLAYER met now is noted as 2.
    DwgParseContext& c = s.context;
    const char* name = c.table.linetype.name;
    if (strcasecmp(name, "BYBLOCK") == 0) c.byBlockLinetype = uint16_t(s.info.linetypeCount);
    else if (strcasecmp(name, "BYLAYER") == 0) c.byLayerLinetype = uint16_t(s.info.linetypeCount);
}

// Counts and registers what the later steps need. An object that cannot be read is passed over;
// the pass fails with -1 when the registry fails or when no linetype was registered at all.
int32_t firstPass(Dwg13State& s, bool r2000) {
    DwgParseContext& c = s.context;
    c.phase = 1;
    r2000 ? dwg15_FreeRegistry() : dwg13_FreeRegistry();
    // Each is set once the first block of that name has been met. In R13/R14 a second block of the
    // same name is then registered like an ordinary one.
    bool model = false, paper = false;
    const uint32_t n = acd_HandleMapCount(c.shared.handleMap);
    for (uint32_t i = 0; i < n; ++i) {
        // The count already holds the number of map entries when the pass starts, and each entry
        // visited adds one: a map of 100 entries leaves 200.
        ++c.shared.objectCount;
        bool end = false;
        if (!readEntry(s, r2000, i, &end)) {
            if (end) break;
            continue;
        }
        // The largest size seen decides the buffer that dwg13_ReadToTables reserves for the second
        // pass: a largest size of 5000 reserves 5001.
        const uint32_t size = uint32_t(c.bits.size);
        if (size > c.largestObject) c.largestObject = size;
        const uint16_t kind = s.entity.kind;
        int32_t result = 0;
        switch (kind) {
        case kText: case kInsert: case kViewport: case kDictionary: case kMText: case kLeader: case kTolerance:
        case kLayer: case kStyle: case kVport: case kAppId: case kDimStyle: case kViewportHeader: case kGroup:
        case kMlineStyle: case kSpatialFilter: case kImageDef:
            if (!r2000) dwg13_ReadObjectStart();
            result = registerObject(r2000, counterOf(s, kind));
            break;
        // These kinds are registered for R2000 and R2004 alone; in an R13/R14 read they stay
        // uncounted.
        case kView: case kUcs: case kLayout: case kDimAssoc:
            if (r2000) result = registerObject(true, counterOf(s, kind));
            break;
        case kTableStyle:
            if (Is2004(s)) result = registerObject(true, counterOf(s, kind));
            break;
        case kLinetype:
            // A linetype is decoded already in this pass because its name is needed, and
            // noteLinetype reads that name from the table record the decode fills. The order
            // decode, note, register must stay.
            decodeObject(r2000);
            noteLinetype(s);
            result = registerObject(r2000, counterOf(s, kind));
            break;
        case kBlockHeader: {
            if (!r2000) dwg13_ReadObjectStart();
            DecodeBlockHeader(s, r2000);
            const char* name = c.table.block.name;
            if (!r2000) {
                // R13/R14 names are compared in exact upper case, R2000 names in any case. The
                // spaces also count differently: a file with a model block, a paper block and two
                // others gives a block count of 2 in R13/R14, 4 in R2000 and 3 in R2004.
                const bool isModel = strcmp(name, "*MODEL_SPACE") == 0, isPaper = strcmp(name, "*PAPER_SPACE") == 0;
                if (isModel && !model) {
                    model = true;
                    // The handle that begin took from the file's header data has precedence; the
                    // block's own handle is used just when that one is zero.
                    if (isZero(c.shared.modelBlockHandle)) c.shared.modelBlockHandle = c.objectHandle;
                } else if (isPaper && !paper) {
                    paper = true;
                    if (isZero(c.shared.paperBlockHandle)) c.shared.paperBlockHandle = c.objectHandle;
                } else {
                    result = registerObject(false, counterOf(s, kind));
                }
            } else {
                if (!model && strcasecmp(name, "*model_space") == 0) {
                    model = true;
                    // Here the named block replaces whatever handle was set before, and unlike
                    // R13/R14 the model block is registered as well.
                    c.shared.modelBlockHandle = c.objectHandle;
                }
                // R2004's paper-space block is neither counted nor indexed.
                if (!Is2004(s) || strcasecmp(name, "*paper_space") != 0) result = registerObject(true, counterOf(s, kind));
            }
            break;
        }
        case kBlockControl:
            if (r2000) {
                dwg15_ReadBlockControl();
                // The paper block is taken from the block control object and not found by name, so
                // this replaces the handle set by begin.
                c.shared.paperBlockHandle = c.blockControlPaper;
            }
            break;
        // The note is what lets dwg13_ReadToTables stop with 2 after this pass when bit 0 of the
        // read mode is set.
        case 37: case 38: case 39: acd_SetAcisFound(); break;
        default: break;
        }
        dropEed(s);
        // A result of -1 is not fatal and the walk goes on; -2 or lower ends it.
        if (result < -1) return -1;   // the registry ran out of memory
    }
    // Later steps rely on this: the linetype array is made with this count, which is never zero
    // once the pass has succeeded.
    return s.info.linetypeCount > 0 ? 0 : -1;
}

// The first reference of the current object's tail that is a soft pointer to a VIEWPORT.
Handle pairedViewport(bool r2000) {
    // Works on the references left by the object just decoded, so it must be called before another
    // object is read. It also needs the registry of the first pass, since the lookup is what gives
    // the kind behind a handle.
    const DwgHandleRef* slot = stateOf(r2000).context.handleRefs;
    // The list ends at a slot with code 0xFF, or after 100 slots when no such slot is found.
    for (int32_t i = 0; i < 100 && slot[i].code != 0xFF; ++i) {
        int32_t kind = 0;
        if (slot[i].code != 4) continue;
        if ((r2000 ? dwg15_LookupObject(slot[i].handle, &kind) : dwg13_LookupObject(slot[i].handle, &kind)) >= 0 &&
            kind == kViewport)
            return slot[i].handle;
    }
    return Handle{0, 0};
}

// Decodes the records into the state's table and object areas and hands each to the driver before
// the next object is read, as the next decode of that kind writes over the same area.
int32_t tablesPass(Dwg13State& s, bool r2000) {
    DwgParseContext& c = s.context;
    c.phase = 2;
    c.paperNameCounter = 0;
    const uint32_t headers = c.counters.viewportHeaders;
    if (headers > 0) {
        // One pair for each header counted in the first pass: its own handle first, then the
        // handle of the VIEWPORT entity it belongs to.
        c.shared.viewports = static_cast<Handle(*)[2]>(acd_Calloc(headers, sizeof(Handle[2])));
        if (!c.shared.viewports) return -1;
        c.shared.viewportCount = int32_t(headers);
        c.viewportHeadersUsed = 0;
    }
    int32_t status = 0;
    const uint32_t n = acd_HandleMapCount(c.shared.handleMap);
    for (uint32_t i = 0; i < n; ++i) {
        bool end = false;
        if (!readEntry(s, r2000, i, &end)) {
            if (end) break;
            status = Is2004(s) ? 0 : -1;   // R2004 skips the object
            acd_CountRecord(&c.shared, s.info.versionCode);
            continue;
        }
        status = 0;
        const uint16_t kind = s.entity.kind;
        int32_t index = -1;
        int32_t put = 0;
        // The decode comes first and the index is taken only if it succeeded, so a record that
        // fails to decode does not use up its index.
        auto decodeTake = [&]() { return decodeObject(r2000) == 0 && take(r2000, &index) == 1; };
        switch (kind) {
        case kDimStyle:
            if (decodeTake()) put = acd_PutDimStyle(int16_t(index), &c.table.dimStyle);
            break;
        case kLinetype:
            if (decodeTake()) put = acd_AppendLinetype(c.linetypes, uint16_t(index), &c.table.linetype);
            break;
        case kVport:
            if (decodeTake()) put = acd_PutViewport(index, &c.table.vport);
            break;
        case kAppId:
            if (decodeTake()) put = acd_PutAppId(int16_t(index), &c.table.appId);
            break;
        case kStyle:
            if (decodeTake()) put = acd_PutTextStyle(int16_t(index), &c.table.style);
            break;
        case kLayer:
            if (decodeTake()) {
                // The handle is not part of what the decode put in the record, so it is added
                // before the layer is stored.
                c.table.layer.handle = c.objectHandle;
                put = acd_AddLayer(int16_t(index), &c.table.layer);
            }
            break;
        case kDictionary:
            if (decodeTake()) put = acd_PutDictionary(index, &c.object.dictionary);
            break;
        case kGroup:
            if (decodeTake()) put = acd_PutGroup(index, &c.object.group);
            break;
        case kMlineStyle:
            if (decodeTake()) put = acd_PutMlineStyle(index, &c.object.mlineStyle);
            break;
        case kSpatialFilter:
            if (decodeTake()) put = acd_PutSpatialFilter(index, &c.object.filter);
            break;
        case kImageDef:
            if (decodeTake()) put = acd_PutImageDef(int16_t(index), &c.object.imageDef);
            break;
        case kTableStyle:
            // A style whose extended data ran past the object is stored with what was read.
            if (Is2004(s)) {
                dwg2004_DecodeTableStyle();
                if (take(r2000, &index) == 1) put = acd_PutTableStyle(index, &c.table.tableStyle);
            }
            break;
        case kRasterVariables:
            // No index is taken here or for the wipeout variables: neither kind is registered in
            // the first pass, and the driver gets the value itself.
            if (decodeObject(r2000) == 0) put = acd_PutRasterVariables(&c.object.value);
            break;
        case kWipeoutVariables:
            if (decodeObject(r2000) == 0) put = acd_PutWipeoutVariables(&c.object.value);
            break;
        case kViewportHeader:
            decodeObject(r2000);
            // The bound keeps the pairs inside the array should this pass meet more headers than
            // the first one counted. The decode has to come first, for pairedViewport scans the
            // references it leaves.
            if (c.shared.viewports && c.viewportHeadersUsed < c.shared.viewportCount) {
                c.shared.viewports[c.viewportHeadersUsed][0] = c.objectHandle;
                c.shared.viewports[c.viewportHeadersUsed][1] = pairedViewport(r2000);
                ++c.viewportHeadersUsed;
            }
            break;
        case kSortentsTable: decodeObject(r2000); break;
        case kView:
        case kLayout:
            if (r2000) decodeObject(true);
            break;
        case kBlockHeader:
            if (!r2000) {
                dwg13_ReadObjectStart();
                DecodeBlockHeader(s, false);
            }
            break;
        default: break;
        }
        FreeObjectLists(s);
        dropEed(s);
        acd_CountRecord(&c.shared, s.info.versionCode);
        // The driver's result is looked at only after the object's lists and extended data are
        // freed, so a refused record ends the pass without leaving them behind.
        if (put != 0) return put;
    }
    return status;
}

// Runs in readEntities once the linetypes are converted and again in dwg13_EndDrawing; the cleared
// pointer makes the second call do nothing.
void freeLinetypes(DwgParseContext& c) {
    if (c.linetypes) acd_FreeLinetypeArray(c.linetypes);
    c.linetypes = nullptr;
}

// R2004's steps 1 to 5: the container, its sections, the object map and the first pass.
int32_t begin2004(Dwg13State& s, OBJ_Object* file) {
    // Unlike begin, this sets no model or paper block handle beforehand; firstPass finds the first
    // by name and the second in the block control object.
    DwgParseContext& c = s.context;
    if (dwg15_SetFile(file) != 1) return 1;
    if (dwg2004_IsR2004File(file) != 0) return -1;
    if (dwg13_BeginRead(1, file) != 0) return -1;
    const int32_t r = dwg2004_ReadStructure(1);
    if (r != 0) return r;
    c.shared.objectCount = acd_HandleMapCount(c.shared.handleMap);
    return firstPass(s, true);
}

// Steps 1 to 5: state, file, structure, object map and the first pass.
int32_t begin(Dwg13State& s, bool r2000, OBJ_Object* file, bool r2004 = false) {
    // A nested read starts from a clear block: the outer read's container is in its saved area.
    memset(&s, 0, sizeof s);
    DwgParseContext& c = s.context;
    c.classNumbers[5] = 74;   // OLE2FRAME
    // 0xFFFF stands for "no such linetype met", since 0 is a valid linetype number.
    c.byBlockLinetype = c.byLayerLinetype = 0xFFFF;
    if (r2004) return begin2004(s, file);
    const int32_t set = r2000 ? dwg15_SetFile(file) : dwg13_SetFile(file);
    // A 0 from setting the file becomes 1, the "no file" result; other failures are passed on
    // unchanged.
    if (set != 1) return set == 0 ? 1 : set;
    if (dwg13_BeginRead(r2000, file) != 0) return -1;
    if (dwg13_ReadStructure(r2000, 0, 1) != 0) return -1;
    c.shared.modelBlockHandle = c.modelBlockHeader;
    c.shared.paperBlockHandle = c.paperBlockHeader;
    // A negative result is a failure; any other is the position the file is set to before the
    // first object is read.
    const int32_t first = dwg13_ReadObjectMapOf(r2000);
    if (first < 0) return -1;
    int32_t high = 0;
    FLR_Seek(c.file, first, &high, FLR_SEEK_SET);
    c.shared.objectCount = acd_HandleMapCount(c.shared.handleMap);
    return firstPass(s, r2000);
}

} // namespace

extern "C" {

int32_t dwg13_ReadToTables(int32_t release, OBJ_Object* file) {
    const int32_t r2000 = release != 0;
    Dwg13State& s = stateOf(r2000 != 0);
    DwgParseContext& c = s.context;
    const int32_t started = begin(s, r2000 != 0, file, release == 2);
    if (started != 0) return started;
    // This can be asked only after the first pass has seen every object, and it comes before
    // acd_BeginDrawing, so a probe that finds solids makes no driver tables.
    if (acd_HasAcis() && (acd_GetReadMode() & 1)) return 2;
    if (dwg13_ReserveBuffer(r2000, c.largestObject + 1) != 0) return -1;
    // From here the counts in s.info are fixed: the driver has been given them, and the second
    // pass stores by index against them.
    const int32_t begun = acd_BeginDrawing(&s.info, &s.header);
    if (begun != 0) return begun;
    c.linetypes = acd_NewLinetypeArray(s.info.linetypeCount);
    if (!c.linetypes) return -1;
    return tablesPass(s, r2000 != 0);
}

// Works after a read that stopped at any step, because begin clears the whole block first and
// pointers never set are null. R2004 passes a nonzero r2000, as its data is in the R2000 block.
void dwg13_EndDrawing(int32_t r2000) {
    Dwg13State& s = stateOf(r2000 != 0);
    DwgParseContext& c = s.context;
    acd_Free(c.shared.viewports);
    c.shared.viewports = nullptr;
    c.shared.viewportCount = 0;
    r2000 ? dwg15_FreeRegistry() : dwg13_FreeRegistry();
    acd_FreeBlockTable(&c.shared, &c.object);
    acd_FreeHandleArray(&c.offViewports);
    dropEed(s);
    sortents_Free(c.drawOrder);
    c.drawOrder = nullptr;
    freeLinetypes(c);
    if (r2000) dwg15_FreeSetAsideList();
    acd_Free(c.shared.layoutBlocks);
    c.shared.layoutBlocks = nullptr;
    c.shared.layoutBlockCount = c.layoutCapacity = 0;
    FreeObjectLists(s);
    dwg13_EndRead(r2000);
}

} // extern "C"

namespace {

// Steps 10 to 17, after the table passes.
int32_t readEntities(Dwg13State& s, bool r2000) {
    // The steps build on one another: the collected entities are filed by the block table,
    // viewports are converted before the blocks are stored, and the extents reach the driver
    // before the page mapping is set up.
    DwgParseContext& c = s.context;
    c.phase = 3;
    c.paperNameCounter = 0;
    int32_t r = r2000 ? dwg15_CollectEntities() : dwg13_CollectEntities();
    if (r != 0) return r;
    acd_BuildBlockTable(&c.shared, &s.info, &c.setAside, &c.object);
    r = r2000 ? dwg15_ConvertViewports() : dwg13_ConvertViewports();
    if (r != 0) return r;
    r2000 ? dwg15_StoreBlocks() : dwg13_StoreBlocks();
    double box[6];
    r2000 ? dwg15_ComputeExtents(box) : dwg13_ComputeExtents(box);
    AcdHeaderVars& h = s.header;
    acd_ComputeDrawingExtents(box, h.extMin, h.extMax, h.limMin, h.limMax);
    acd_SetDrawingExtents(h.extMin, h.extMax);
    r = acd_SetupPageMapping();
    if (r != 0) return r;
    // Outside read mode 0 the linetypes are not converted and r keeps its 0. The result is checked
    // further down, after the array is freed, so a failure does not keep it alive.
    if (acd_GetReadMode() == 0) r = acd_ConvertLinetypes(c.linetypes);
    acd_ConvertLayoutViewports();
    freeLinetypes(c);
    if (r != 0) return r;
    r = r2000 ? dwg15_ConvertSpaces() : dwg13_ConvertSpaces();
    // Runs even when converting the spaces failed; it is the conversion's result that is returned.
    acd_FinishDrawing();
    return r;
}

// The common body of the three exported reads. A missing file and a probe that found solids both
// return 0; other failures come back as they are.
int32_t readDrawing(int32_t release, OBJ_Object* file, int32_t* formatId) {
    if (!file) return 0;
    const bool r2000 = release != 0;
    Dwg13State& s = stateOf(r2000);
    int32_t r = dwg13_ReadToTables(release, file);
    // Given whatever the read's result, so a caller can learn the format of a drawing that failed
    // to load.
    if (formatId && s.formatId) *formatId = int32_t(s.formatId);
    if (r == 1) r = 0;        // no file
    else if (r == 2) r = 0;   // solids found on a probe: done after the first pass
    else if (r == 0) r = readEntities(s, r2000);
    dwg13_EndDrawing(r2000);
    return r;
}

// The layouts in tab order, each an 80-byte name: a blank, or "*" for the active one, then the
// layout's name.
int32_t readLayoutList(Dwg13State& s, int32_t* count, char*** names, int32_t* active) {
    DwgParseContext& c = s.context;
    *count = 0;
    *active = s.header.tileMode == 1 ? 0 : -1;
    // The count from the first pass is the upper bound for tab orders: with three layouts, tabs 0
    // to 3 are accepted.
    const uint32_t layouts = c.counters.layouts;
    Handle* blocks = nullptr;
    char** list = nullptr;
    int32_t size = 0, result = 0;
    const uint32_t n = acd_HandleMapCount(c.shared.handleMap);
    for (uint32_t i = 0; i < n && result == 0; ++i) {
        bool end = false;
        if (!readEntry(s, true, i, &end)) {
            if (end) break;
            continue;
        }
        if (s.entity.kind == kBlockControl) {
            // Reads the paper block's handle, with which the layouts' blocks are compared after
            // the loop to find the active one.
            dwg15_ReadBlockControl();
        } else if (s.entity.kind == kLayout) {
            dwg15_DecodeObject();
            const int32_t tab = c.layoutTab;
            // A tab order above the number of layouts would size the arrays: refused.
            if (tab >= 0 && uint32_t(tab) <= layouts) {
                if (tab >= size) {
                    // Each array takes its new address as soon as it has grown, and size is raised
                    // only after both have. If the second fails, the clean-up still frees the
                    // right list and just the entries that were set.
                    auto** grownNames = static_cast<char**>(acd_ReAlloc(list, size_t(tab) + 1, sizeof(char*)));
                    if (grownNames) list = grownNames;
                    auto* grownBlocks = grownNames ? static_cast<Handle*>(acd_ReAlloc(blocks, size_t(tab) + 1, sizeof(Handle))) : nullptr;
                    if (grownBlocks) blocks = grownBlocks;
                    if (!grownNames || !grownBlocks) {
                        result = -1;
                        break;
                    }
                    // Layouts come in map order, not tab order, so gaps are cleared: tab 3 met
                    // while size is 1 clears slots 1 to 3 and makes size 4.
                    for (int32_t k = size; k <= tab; ++k) list[k] = nullptr, blocks[k] = Handle{0, 0};
                    size = tab + 1;
                }
                // Two layouts with the same tab order share a slot, and the later one replaces the
                // name and the block.
                if (!list[tab]) list[tab] = static_cast<char*>(acd_Calloc(80, 1));
                if (!list[tab]) {
                    result = -1;
                    break;
                }
                // One blank, at most 78 characters and the ending zero fill the 80 bytes exactly.
                snprintf(list[tab], 80, " %.78s", c.layoutName);
                blocks[tab] = c.layoutBlock;
            }
        }
        dropEed(s);
    }
    // In tile mode the active index is 0 from the start; otherwise it is the layout whose block is
    // the block control's paper block, or -1 if none matches.
    if (result == 0 && *active == -1 && size > 0)
        for (int32_t k = 0; k < size; ++k)
            if (blocks[k].high == c.blockControlPaper.high && blocks[k].low == c.blockControlPaper.low) {
                *active = k;
                break;
            }
    // The mark replaces the leading blank, so " Layout1" becomes "*Layout1". The bounds matter
    // because tile mode sets index 0 even when no layout was found.
    if (result == 0 && *active >= 0 && *active < size && list[*active]) list[*active][0] = '*';
    acd_Free(blocks);
    if (result != 0) {
        for (int32_t k = 0; k < size; ++k) acd_Free(list[k]);
        acd_Free(list);
        *active = -1;
        return result;
    }
    // A name the file left out is given as an empty one.
    for (int32_t k = 0; k < size; ++k)
        if (!list[k] && !(list[k] = static_cast<char*>(acd_Calloc(80, 1)))) result = -1;
    if (result != 0) {
        for (int32_t k = 0; k < size; ++k) acd_Free(list[k]);
        acd_Free(list);
        return result;
    }
    *count = size;
    *names = list;
    return 0;
}

} // namespace

extern "C" {

int32_t dwg13_ReadDrawing(OBJ_Object* file, int32_t* formatId) { return readDrawing(0, file, formatId); }
int32_t dwg15_ReadDrawing(OBJ_Object* file, int32_t* formatId) { return readDrawing(1, file, formatId); }
int32_t dwg2004_ReadDrawing(OBJ_Object* file, int32_t* formatId) { return readDrawing(2, file, formatId); }

namespace {
// Declared ahead because the exported functions call it before its body.
int32_t readLayoutNames(bool r2004, OBJ_Object* file, int32_t* count, char*** names, int32_t* active);
}

int32_t dwg15_ReadLayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* active) {
    return readLayoutNames(false, file, count, names, active);
}
int32_t dwg2004_ReadLayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* active) {
    return readLayoutNames(true, file, count, names, active);
}

} // extern "C"

namespace {

int32_t readLayoutNames(bool r2004, OBJ_Object* file, int32_t* count, char*** names, int32_t* active) {
    int32_t scratchCount = 0, scratchActive = 0;
    char** scratchNames = nullptr;
    if (!count) count = &scratchCount;
    if (!names) names = &scratchNames;
    if (!active) active = &scratchActive;
    *count = 0;
    *names = nullptr;
    if (!file) return -1;
    Dwg13State& s = Dwg15();
    // Only the first pass is needed, for the number of layouts; no driver tables are made and
    // nothing is handed to the driver's drawing.
    int32_t r = begin(s, true, file, r2004);
    // A drawing with security flags is said so once; its names are read all the same.
    if (r2004 && s.context.container && s.context.container->securityFlags) MSG_DispError_Named(-1, 0, ACD_MSG_SECURED, 0, 0, __FILE__, __LINE__);
    // A file that could not be set is a failure here, where readDrawing makes it 0.
    if (r == 1) r = -1;
    if (r == 0) r = readLayoutList(s, count, names, active);
    // Runs for R2004 too, whose data is in the same block. The names are allocated apart from the
    // block and survive it.
    dwg13_EndDrawing(1);
    return r;
}

} // namespace
