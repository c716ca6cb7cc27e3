// The read entry: the design-file probe, the two read passes, the element loop with its
// display rules, the colour words and the progress of a read.
#pragma once

#include "dgngeom.h"
#include "dgnparse.h"

#include <stddef.h>
#include <stdint.h>

struct OBJ_Object;
struct EEL_OBJECT;
struct EEL_EDTDESC;

constexpr int32_t kDgnErrNoMemory = -6403;
constexpr int32_t kDgnErrElementNotDrawn = 948;
constexpr int32_t kDgnErrLineCodeName = 899;
constexpr int32_t kDgnMsgReaderFault = 2708;
constexpr int32_t kDgnMsgProgress = 301;
constexpr int32_t kDgnFormat2D = 0x281A0000;
constexpr int32_t kDgnFormat3D = 0x281B0000;
constexpr int32_t kDgnFormatTarget = 0x080C0000;
constexpr int32_t kDgnLevelLayerType = 104;
constexpr int32_t kDgnLevelIndexes = 255;
constexpr int32_t kDgnVertexBufferBytes = 160040;
constexpr int32_t kDgnHandlerSlots = 91;

// The file's leading bytes: 0 when its first three elements are not the design file header,
// digitizer set-up and level symbology; 2 for a 2D design, 3 for a 3D one.
int32_t dgn_IsDesignFile(const uint8_t* head, size_t size);

// What a scan hands out.
struct DgnScanCriteria {
    uint32_t flags = 15;
    int32_t range[6] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX};
    uint16_t graphicGroup = 0, classMask = 0;
    uint64_t levels = 0;  // bit n - 1 for level n
    int16_t extra[2] = {};
    uint16_t types[8] = {};  // bit t - 1 of word (t - 1) / 16 for type t
};

// The criteria both passes scan with: the admitted types and the given levels.
DgnScanCriteria dgn_DefaultCriteria(uint64_t levels);

// The design-to-page transform of one file being drawn and what its handlers share.
struct DgnDrawContext {
    int32_t view = 0;
    // 2D: x' = t0 x + t1 y + t2, y' = t3 x + t4 y + t5. 3D: three rows of (r0 r1 r2 offset).
    double t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    enum Routine { kScale2D, kFull2D, kFull3D } routine = kScale2D;
    bool threeD = false;
    int32_t reference = -1;  // the attachment slot, -1 for the master
    uint16_t levelOverride = 0;
    uint16_t lineStyleOverride = 0;
    const DgnElement* element = nullptr;
};

// A point through the context's transform (z 0 for a 2D file), rounded halves away from zero and
// saturated to 32 bits. Here, so that the dimension builders' many points need no call.
inline DgnPoint dgn_TransformPoint(const DgnDrawContext& c, double x, double y, double z) {
    const double* t = c.t;
    int32_t px, py, pz = 0;
    switch (c.routine) {
    case DgnDrawContext::kFull3D:
        px = dgn_RoundSaturated(t[0] * x + t[1] * y + t[2] * z + t[3]);
        py = dgn_RoundSaturated(t[4] * x + t[5] * y + t[6] * z + t[7]);
        pz = dgn_RoundSaturated(t[8] * x + t[9] * y + t[10] * z + t[11]);
        break;
    case DgnDrawContext::kFull2D:
        px = dgn_RoundSaturated(t[0] * x + t[1] * y + t[2]), py = dgn_RoundSaturated(t[3] * x + t[4] * y + t[5]);
        break;
    case DgnDrawContext::kScale2D:
    default:
        px = dgn_RoundSaturated(t[0] * x + t[2]), py = dgn_RoundSaturated(t[4] * y + t[5]);
        break;
    }
    return dgn_Point(px, py, pz);
}

// One scan over a loaded file.
struct DgnScan {
    int32_t file = 0;
    size_t block = 0, pos = 0;
    int32_t skipMode = 0;
    bool typed = false;  // the first type 5 or 9 met has set the file's 3D flag
    int32_t depth = 0;
    uint8_t out[kDgnMaxElementBytes];  // the element handed out when its header is rewritten
};

// Hands out the next admitted element of the scan's file: 1 with `raw` and `size` set, 2 at the
// end of its elements, 22 at an element of impossible length.
int32_t dgn_NextElement(DgnScan* scan, const DgnScanCriteria& criteria, const uint8_t** raw, size_t* size);

// Whether a cell's own members take their fills (1), or the cell one fill polygon of them all
// (0: a hole cell whose components are complex shapes, or holes only). Walks the components
// that follow the header at (`block`, `pos`) without moving the scan.
int32_t dgn_CellFillTest(const DgnReader& reader, int32_t file, size_t block, size_t pos, const DgnHeader& cell,
                         const uint8_t* raw, size_t size);

using DgnHandler = int32_t (*)(DgnElement* element, DgnDrawContext* context, int32_t unused);

// Fills the handler table: every type the null handler until its drawing lands.
void dgn_InitDrawTable();
DgnHandler dgn_Handler(int32_t type);
// Logs 948 "NULL -- Type %d, Level %d" for every element but the design file header.
int32_t dgn_NullElement(DgnElement* element, DgnDrawContext* context, int32_t unused);

// The display decision and dispatch of one parsed element; always 0.
int32_t dgn_HandleElement(DgnElement* element, DgnDrawContext* context);
// Frees the arrays the parser gave the element.
void dgn_FreeElementData(DgnElement* element);
// The measuring pass's range of one element, and of a clip boundary.
void dgn_AccumulateRange(const DgnElement& element, const DgnDrawContext& context);
void dgn_ClipRange(const DgnPoint* points, int32_t count, const DgnDrawContext& context);

// The colour word (0xRRGGBB) of a colour index on a level, for the master (reference -1) or a
// reference slot; the background colour and black trade places.
uint32_t dgn_ElementColour(int32_t index, int32_t level, int32_t reference);
int32_t dgn_ElementColourIndex(int32_t index, int32_t level, int32_t reference);

void dgn_ProgressReset(int64_t total);
void dgn_Progress(int64_t position);

// The settings of a read the passes use (the File settings' DGN fields).
struct DgnReadSettings {
    int32_t fitToSheet = 1;
    double userScale = 1.0;
    int32_t scaleUnit = 0;
    double sheetWidth = 0, sheetHeight = 0;
    int32_t sheetUnit = 0;
    int32_t textOff = 0;
    int32_t levelMode = 2;
    int32_t requestedView = 0;
    // The System settings' companion-raster flag: 1 attaches the design's ".cit" beside it.
    // The settings record has no field for it yet, so an entry's read leaves it 0.
    int32_t companionRaster = 0;
};

// The fill an element's linkages ask for: a colour fill (user id 65) or a pattern (32040),
// pending from the element that carries it over the components that follow it.
struct DgnFillState {
    bool colourPending = false, patternPending = false;
    bool headerFill = false;  // read on a complex header
    uint8_t colour = 0;
    DgnPattern pattern;
    int32_t hatch = 0;  // the pattern's number in the layer's hatch table
};

// The module state of one read, cleared at its start.
struct DgnFileState {
    OBJ_Object* layer = nullptr;
    // The layer's mapping while a read holds it (its entry does, for the read's whole length).
    OBJ_Object* mapLayer = nullptr;
    struct MPL_Map* layerMap = nullptr;
    EEL_OBJECT* root = nullptr;
    EEL_OBJECT* group = nullptr;  // where finished elements go
    DgnReader* reader = nullptr;
    DgnReadSettings settings;
    bool master3D = false, scanning3D = false;
    int32_t pass = 0;
    double scale = 4096.0;
    int32_t fit = 0;
    int32_t range[6] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN};
    int32_t clip[6] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX};
    uint64_t viewLevels = 0;  // the chosen view's levels, kept by the measuring pass
    bool levelUsed[kDgnLevelIndexes] = {};
    bool levelShown[64] = {};
    uint16_t levelOverride = 0;
    int32_t lineCodeStyle[8] = {};
    int32_t elementWords = 0;
    uint8_t* vertexBuffer = nullptr;
    int32_t openComplex = 0;  // the complex stack's depth
    DgnFillState fill;
    EEL_EDTDESC* edit = nullptr;  // the layer's edit data (its hatch table)
    int32_t cellFillTest = 1;     // the scanner's answer for the last cell header
    // Whether the design is drawn over a raster (no measuring pass then) and the transform the
    // drawing pass used.
    bool rasterOverlay = false;
    int32_t rasterXres = 0, rasterYres = 0, rasterLength = 0;
    double transform[12] = {};
    bool fixedMapping = false;
    double fixed[12] = {};
    // Progress.
    int64_t progressTotal = 0, progressPosition = 0;
    int32_t progressStep = 9, lastPercent = 101;
    void* progressLevel = nullptr;
    // What the null handler and the loop counted (the tests read them).
    int64_t handled = 0, measured = 0;
    // Whether dimension texts leave their measure to the read's end (dgn_CalcTextMerLater):
    // only a read that measures what is left there sets it.
    bool textsWait = false;
};

DgnFileState& dgn_State();

// One pass over the master and its references: 0, or 0x8000 for a requested view outside 0-7.
int32_t dgn_ReadFiles();

// The measuring pass: the range, the design scale and the fit flag.
void dgn_MeasurePass();

// The plug-in's entry.
extern "C" __attribute__((visibility("default"))) int32_t iDGN_ReadDGNFile(OBJ_Object* layer, OBJ_Object* file);
