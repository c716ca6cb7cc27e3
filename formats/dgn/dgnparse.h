// The design file parser: loads a design into memory element by element, scans its control
// elements and turns one raw element at a time into a parsed record.
#pragma once

#include "dgn_common.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

constexpr int32_t kDgnErrNotDone = 0x8000;
constexpr int32_t kDgnEndInvalidLength = 22;
constexpr int32_t kDgnEndNoMemory = 23;
constexpr int32_t kDgnEndOfDesign = 1;   // the 0xFFFF word
constexpr int32_t kDgnEndOfFile = 2;     // the file's end or a short read

// What a design is read from; the plug-in's entry wraps the open file in one.
class DgnInput {
public:
    virtual ~DgnInput() = default;
    // Bytes read into `buf`, at most `n`; fewer only at the end or on a failure.
    virtual int32_t Read(uint8_t* buf, int32_t n) = 0;
};

class DgnMemoryInput : public DgnInput {
public:
    DgnMemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int32_t Read(uint8_t* buf, int32_t n) override;
private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct DgnPoint {
    int32_t x = 0, y = 0, z = 0;
};

// A point made with x and y joined in one register: a point returned from its coordinates
// stored apart and read back whole waits on the stores (the builders make many).
inline DgnPoint dgn_Point(int32_t x, int32_t y, int32_t z) {
    const uint64_t xy = uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32;
    DgnPoint p;
    static_assert(offsetof(DgnPoint, x) == 0 && offsetof(DgnPoint, y) == 4);
    memcpy(static_cast<void*>(&p), &xy, sizeof xy);
    p.z = z;
    return p;
}

struct DgnPattern {
    uint16_t kind = 0, kept = 0;
    double spacing = 0, angle = 0, spacing2 = 0, angle2 = 0;
    uint16_t symbology = 0;  // the pattern colour in the high byte
    double keptDouble = 0;
    uint16_t keptWords[3] = {};
};

struct DgnLinkage {
    DgnPattern pattern;  // user id 32040
    int32_t value = 0;
    bool userData = false;
    uint16_t words = 0;
    uint16_t userId = 0;
    std::vector<uint16_t> data;
};

// An element's numbers and fixed fields, apart from its lists and texts: one copy puts
// them back to their defaults.
struct DgnElementFields {
    DgnHeader h;
    // The stored vertex count, kept even where the element could hold fewer.
    int32_t pointCount = 0;
    // Cells, text nodes, complex headers.
    uint16_t totalLength = 0, componentCount = 0, cellClass = 0;
    uint32_t name = 0;
    uint16_t levelsUsed[4] = {};
    uint16_t kept[4] = {};
    int32_t cellRange[6] = {};
    double matrix[9] = {};
    DgnPoint origin;
    // Ellipses and arcs.
    double primary = 0, secondary = 0;
    int32_t rotation = 0;
    double quaternion[4] = {};
    double dorigin[3] = {};
    int32_t start = 0, sweep = 0;
    double startRadians = 0, sweepRadians = 0;
    // Texts and text nodes.
    uint8_t font = 0, justification = 0, maxLength = 0, maxUsed = 0;
    uint16_t textCount = 0, nodeNumber = 0;
    int32_t lineSpacing = 0, lengthMultiplier = 0, heightMultiplier = 0;
    uint8_t charCount = 0, fieldCount = 0;
    // B-spline headers, boundaries, knots and weights, cones.
    int32_t descriptionWords = 0;
    uint8_t flagsU = 0, flagsV = 0, curveType = 0, keptByte = 0;
    uint16_t polesU = 0, knotsU = 0, rulesU = 0, polesV = 0, knotsV = 0, rulesV = 0, boundaries = 0;
    uint16_t boundaryNumber = 0;
    double centre1[3] = {}, centre2[3] = {};
    double radius1 = 0, radius2 = 0;
    uint16_t keptWord = 0;
    // Shared cells and tags.
    int32_t nativeKept[6] = {};
    double dmatrix[9] = {};
    uint16_t associationId = 0, tagKind = 0;
    uint8_t valueType = 0;
    // Raster headers, components and references.
    uint16_t rasterFlags = 0, width = 0, height = 0, lineNumber = 0, pixelCount = 0, colourWord = 0;
    uint8_t foreground = 0;
    double pixelSize = 0;
    double extent[3] = {};
};

// A dimension's numbers and fixed fields.
struct DgnDimensionFields {
    uint8_t colour = 0, weight = 0, style = 0;  // the element's own symbology, set apart
    uint8_t kind = 0, flag0 = 0, flag1 = 0;
    int32_t declaredPoints = 0, points = 0;     // points: what is used (at most 50)
    uint16_t optionBlocks = 0;
    uint16_t symbology = 0;
    int32_t textWidth = 0, textHeight = 0;
    uint8_t textColour = 0, textFont = 0;
    double scale = 0;                        // the value scale factor
    uint16_t accuracy = 0, angleFormat = 0;  // words 68 and 70
    int32_t witnessOffset = 0, witnessExtension = 0, textLift = 0, textGap = 0, textMargin = 0;
    int32_t terminatorLength = 0, terminatorHeight = 0, stackOffset = 0, centreSize = 0;
    uint16_t flagWords[4] = {};
    int32_t rotation[4] = {};
    int32_t textOffset = 0;
    uint16_t justificationCode = 0;
    bool blockPresent[12] = {};
    int32_t textSize[2] = {};
    uint8_t justification = 0;
    bool notDrawn = false;  // an associated point that found nothing
    // The measures of the tolerance texts of the value being drawn (upper, lower).
    double toleranceWidth[2] = {}, toleranceHeight[2] = {};
    // Where the dimension's text goes, for the kinds that place it from their points.
    DgnPoint textOrigin;
    int32_t textAngle = 0;  // 1/360,000 degree
};

// A multi-line's numbers and fixed fields.
struct DgnMultiLineFields {
    double startCap = 0, endCap = 0;
    uint8_t profileCount = 0, pointCount = 0;
    bool closed = false;
    uint16_t capSymbology[3] = {}, capFlags[3] = {};  // start, end, joint
    uint8_t associationId = 0;
};

struct DgnElement : DgnElementFields {
    // Vertices of lines, line strings, shapes, curves, poles and point strings.
    std::vector<DgnPoint> points;
    std::vector<uint8_t> fields;  // three bytes per enter-data field
    std::string text;
    std::vector<int32_t> values;  // knots or weights as stored fractions
    std::string cellName;
    std::vector<uint8_t> runs;
    std::string fileName;
    // Dimensions.
    struct Dimension : DgnDimensionFields {
        uint16_t blockWords[12][16] = {};  // option blocks 1-11 as read
        // The rows of blockWords written since the element was last reset (bit per row): a
        // reset clears only those, a dimension writing a few of the 12.
        uint16_t blockRows = 0;
        void setBlockWord(size_t row, size_t i, uint16_t w) {
            blockWords[row][i] = w;
            blockRows = static_cast<uint16_t>(blockRows | 1u << row);
        }
        std::vector<DgnPoint> xyz;
        std::vector<int32_t> heights;
        std::vector<uint16_t> pointFlags;
        std::vector<uint8_t> associated;
        std::vector<std::string> texts;  // three per point
        // The tolerance texts of the value being drawn (upper, lower).
        std::string tolerance[2];
    } dim;
    // Multi-lines.
    struct MultiLine : DgnMultiLineFields {
        struct Profile {
            int32_t offset = 0;
            uint16_t symbology = 0, flags = 0;
        };
        std::vector<Profile> profiles;
        std::vector<DgnPoint> points;
        std::vector<uint8_t> breakCounts;
        std::vector<int32_t> breaks;  // three per break record
        // Per profile line: its offset points, one per work-line point, and its gaps (at most
        // 100 per point), each two points on the segment that starts at `point`.
        struct Gap {
            int32_t point = 0;
            DgnPoint from, to;
            uint32_t mask = 0;   // bit i: the gap is in profile line i
            bool ends = true;    // false when the gap runs past its segment's end
        };
        std::vector<std::vector<DgnPoint>> offsets;
        std::vector<std::vector<Gap>> gaps;
    } ml;
    // Linkages, the last in the file first.
    std::vector<DgnLinkage> linkages;
    // Control elements and types without a body of their own keep their bytes.
    std::vector<uint8_t> raw;
};
static_assert(std::is_trivially_copyable_v<DgnElementFields> && std::is_trivially_copyable_v<DgnDimensionFields> &&
              std::is_trivially_copyable_v<DgnMultiLineFields>);

// Calls f on each list and text of `a` with its fellow in `b`.
template <class A, class B, class F>
void dgn_EachRoom(A& a, B& b, F f) noexcept {
    f(a.points, b.points);
    f(a.fields, b.fields);
    f(a.runs, b.runs);
    f(a.raw, b.raw);
    f(a.text, b.text);
    f(a.cellName, b.cellName);
    f(a.fileName, b.fileName);
    f(a.values, b.values);
    f(a.dim.xyz, b.dim.xyz);
    f(a.dim.heights, b.dim.heights);
    f(a.dim.pointFlags, b.dim.pointFlags);
    f(a.dim.associated, b.dim.associated);
    f(a.dim.texts, b.dim.texts);
    f(a.dim.tolerance[0], b.dim.tolerance[0]);
    f(a.dim.tolerance[1], b.dim.tolerance[1]);
    f(a.ml.profiles, b.ml.profiles);
    f(a.ml.points, b.ml.points);
    f(a.ml.breakCounts, b.ml.breakCounts);
    f(a.ml.breaks, b.ml.breaks);
    f(a.linkages, b.linkages);
}

// Empties an element's lists and texts, their room kept for the next element.
inline void dgn_ClearRooms(DgnElement* e) noexcept {
    dgn_EachRoom(*e, *e, [](auto& x, auto&) { x.clear(); });
    e->ml.offsets.clear();
    e->ml.gaps.clear();
}

// An element back to its defaults in place, its lists and texts keeping their room: rebuilt
// whole, every dimension's points, flags and texts went back to the heap and were asked for
// again twice for every element read. Its fields are copied from a fresh element's and its
// lists emptied, rather than the element destroyed, made again and its lists moved out and
// back.
inline void dgn_ResetElement(DgnElement* e) noexcept {
    static const DgnElement fresh;
    static_cast<DgnElementFields&>(*e) = fresh;
    static_cast<DgnDimensionFields&>(e->dim) = fresh.dim;
    for (uint32_t rows = e->dim.blockRows; rows; rows &= rows - 1)
        memset(e->dim.blockWords[__builtin_ctz(rows)], 0, sizeof e->dim.blockWords[0]);
    e->dim.blockRows = 0;
    static_cast<DgnMultiLineFields&>(e->ml) = fresh.ml;
    dgn_ClearRooms(e);
}

struct DgnView {
    uint16_t flags = 0;
    uint16_t levels[4] = {};
    int32_t origin[3] = {};
    uint32_t extent[3] = {};
    double rotation[9] = {};
    double conversion = 0;
    uint32_t activeZ = 0;
};

struct DgnLineStyleName {
    uint8_t key = 0;
    std::string name;
};

// The elements of one loaded file, in blocks of 61,440 bytes.
struct DgnChain {
    std::vector<std::vector<uint8_t>> blocks;
    int32_t endCode = 0;
    bool threeD = false;
    bool loaded = false;
};

// A reference file attachment slot.
struct DgnReference {
    bool inUse = false;
    bool loaded = false;
    int32_t fileIndex = -1;  // 0 when the attachment is the master itself
    uint8_t number = 0;
    std::string spec;
    uint16_t builderOptions = 0, displayOptions = 0;
    uint16_t levels[8][4] = {};
    int32_t origin[3] = {}, masterOrigin[3] = {};
    double transform[9] = {};
    double scale = 1.0;
    std::string logicalName, description;
    uint16_t enable = 0;      // the three overrides: bit 0 colour, 1 style, 2 weight
    uint16_t symbology[63] = {};
    std::vector<DgnPoint> clip;
};

// A point that a dimension or a tag waits for, keyed by the target's association id.
struct DgnAssocSlot {
    uint16_t id = 0, index = 0, option = 0, subType = 0;
    uint8_t type = 0;
    int32_t angleKey = 0;  // type 3: the angle on the target arc, in 1/360,000 degree
    bool found = false;
    DgnPoint point;
    // Ellipse and arc targets.
    double primary = 0, secondary = 0, origin[3] = {};
    int32_t rotation = 0;
    // Type 2: the two lines whose intersection the point is, each with its id and ends.
    uint16_t lineId[2] = {};
    bool lineFound[2] = {};
    int32_t line[2][4] = {};
};

struct DgnReader {
    bool threeD = false;
    int32_t elementCounter = 11;
    int32_t currentView = 0;  // the view whose display rules the element loop applies
    std::vector<DgnChain> files;  // index 0 the master, j + 1 reference slot j
    uint8_t colours[256][3] = {};
    bool fileColourTable = false;
    DgnView views[9];
    int32_t subPerMaster = 0, uorPerSub = 0;
    std::string masterUnit, subUnit;
    uint16_t levelSymbologyFlags = 0;
    uint16_t levelSymbology[63] = {};
    bool viewFlags[9] = {};
    std::vector<DgnLineStyleName> lineStyles;
    // The file whose elements are being parsed: a 2D file in a 3D design is parsed by its own
    // layout and rewritten into the 3D one.
    int32_t currentFile = 0;
    DgnReference refs[255];
    // The pass of the element loop: 1 measures (associations register), 2 draws (they resolve).
    int32_t pass = 1;
    // The read's measuring pass, which takes only ranges and associations from its elements.
    bool measuring = false;
    std::vector<DgnAssocSlot> slots;
    std::unordered_map<uint16_t, std::vector<size_t>> slotsById;
    std::unordered_set<uint16_t> idsPresent;
    std::string masterName;
    std::vector<std::string> resolved, unresolved;
    std::vector<int32_t> errors;  // codes for the load's error log
    std::vector<std::string> errorTexts;  // beside each code: the file it names
    // Finds a reference file's name relative to the master's folder (the engine's cross-reference
    // search in a read); opens a found one.
    std::function<bool(const std::string& name, std::string* path)> locate;
    std::function<std::unique_ptr<DgnInput>(const std::string& path)> open;
};

constexpr int32_t kDgnErrRefNotOpened = 957;

// Reads a reference attachment (type 5 on level 9, or type 66 on level 5) of the master into
// its slot and loads the file it names.
void dgn_AttachReference(DgnReader* reader, const uint8_t* element, size_t size);

// The enable word of an attachment as the three overrides.
uint16_t dgn_EnableOverrides(uint16_t word);

// What a read opens the design with.
struct DgnFileContext {
    std::string masterName;  // the master's file name
    DgnInput* master = nullptr;
    std::function<bool(const std::string& name, std::string* path)> locate;
    std::function<std::unique_ptr<DgnInput>(const std::string& path)> open;
    std::unique_ptr<DgnReader> reader;
};

// Loads the master (index 0) and its references and scans the control elements: 0, 0x8000
// without a context, file or name, -1 when the design state cannot be had.
int32_t dgn_OpenDesign(DgnFileContext* context);

// The default colour table (entry 0 the background).
void dgn_DefaultColours(uint8_t table[256][3]);

// Loads every element of one file into the chain of `index`: 0 or 0x8000.
int32_t dgn_LoadFile(DgnReader* reader, int32_t index, DgnInput* input);

// Walks the chain of `index` element by element; `pos` starts at 0. False at the end.
bool dgn_NextRaw(const DgnReader& reader, int32_t index, size_t* block, size_t* pos,
                 const uint8_t** element, size_t* size);

// The scan of the master's control elements; 0x8000 for a design file header of the wrong
// length, which then ends the scan.
int32_t dgn_ScanControl(DgnReader* reader);

// What the read loop learns of an element beside its record.
struct DgnDriverContext {
    const uint8_t* raw = nullptr;
    bool keepRaw = false;     // attribute data present, with room for them
    uint16_t lineStyle = 0;   // the first linkage's value, for the types that draw lines
};

// Fills `out` from one raw element of `size` bytes (at most 1,536).
void dgn_ParseElement(DgnReader* reader, const uint8_t* raw, size_t size, DgnElement* out,
                      DgnDriverContext* context = nullptr);

// Called with every element that dgn_ParseElement fills (the tests record them).
using DgnParseHook = void (*)(void* context, const DgnElement& element);
void dgn_SetParseHook(DgnParseHook hook, void* context);

// The intersection of the line (x1, y1)-(x2, y2) with (x3, y3)-(x4, y4) in integer arithmetic
// (divisions truncate); false for lines of equal slope, which meet nowhere.
bool dgn_IntersectLines(const int32_t line1[4], const int32_t line2[4], int32_t* x, int32_t* y);
