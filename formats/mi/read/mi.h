// The MI reader's read state and its lexical layer: lines with their escapes, record
// framing, numbers, the record id rule, and the sections without drawing elements (table of
// contents, drawing parameters, definitions, text styles), the attribute lines of element
// records, colour codes, line types and the character conversion of texts.
#pragma once

#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t kMiLineSize = 256;
constexpr int32_t kMiNotMi = -6401;
constexpr int32_t kMiNoVectorData = -6402;
constexpr int32_t kMiNoMemory = -6403;
constexpr int32_t kMiFormat = 0x080B0000;
constexpr uint32_t kMiMsgRecordEnd = 924;
constexpr uint32_t kMiMsgIdOrder = 925;
constexpr uint32_t kMiMsgNotAdded = 941;
constexpr uint32_t kMiMsgUnsupported = 948;
constexpr uint32_t kMiMsgFault = 2708;
constexpr uint32_t kMiMsgNoDestination = 33969;
constexpr int32_t kMiScratchBytes = 176000;
constexpr int32_t kMiScratchPoints = kMiScratchBytes / 8;  // 22,000 points
constexpr int32_t kMiNoParent = 1111;
constexpr int32_t kMiUnset = 1112;
constexpr int32_t kMiTransformsAtStart = 35;
constexpr int32_t kMiNameSize = 100;  // 99 characters
constexpr int32_t kMiSectionTags = 8;
constexpr double kMiDegree = 3.14159265358979323846 / 180.0;  // 61, 62, 63, 71, 72, 81, 82, 91

// Blocks of the read come from the memory manager through these, so that a test can make
// the n-th allocation fail and see that every block went back.
void* mi_Alloc(size_t count, size_t size, bool zeroed);
void* mi_Grow(void* block, size_t count, size_t size);
void mi_Free(void* block);
void mi_FailAllocationForTests(int32_t n);
int32_t mi_LiveBlocksForTests();
// Blocks asked for since the last mi_FailAllocationForTests.
int32_t mi_AllocationsForTests();
// How often 924 and 925 were shown since the last call.
void mi_MessagesShownForTests(int32_t* shown924, int32_t* shown925);

struct MiPoint {
    double x, y;
};

struct MiTransform {
    double t[6];  // t1 .. t6
};

// A part's place in the structure: per instance its parent, the instance of the parent it
// sits in and the transform that places it there.
struct MiPartGeometry {
    uint16_t* parent;
    uint16_t* instanceInParent;
    uint16_t* transformIndex;
    uint16_t* references;  // pairs: sub-part index, its instance number
    int32_t referenceCount;
    MiTransform* transforms;
    int32_t transformCount, transformCapacity;
    double offsetX, offsetY;
    double scale;        // the part's own scale
    double storedScale;  // the scale of the part that references it
    int32_t instances;
};

struct MiPart {
    char name[kMiNameSize];
    int32_t counts[kMiSectionTags];
    int32_t firstIds[kMiSectionTags];
    int32_t firstPointId;
    MiPartGeometry geometry;
};

enum MiDefinitionKind : int32_t {
    kMiDefNone = 0,
    kMiDefArrow,      // DAF
    kMiDefDimLine,    // DLA
    kMiDefText,       // DTA
    kMiDefDimension,  // DDA
    kMiDefPartScale,  // PSTA
    kMiDefHatch,      // HAPP
    kMiDefLayer,      // ASSP
    kMiDefOther,
};

struct MiDefinition {
    int32_t kind;
    int32_t ints[4];
    double numbers[3];
    char font[16], font2[16];
    char name[81];
    int32_t colour;
    int32_t heightFlag;
};

struct MiTextStyle {
    int32_t i1;
    double n1, n2;
    int32_t i2;
    char text1[41], text2[41];
    int32_t i3, definition;
};

// One boundary entry of a part with hatch fills: the record's points in drawing units (a
// line's two ends, an arc's centre, start and end, a circle's centre and rim point, a curve's
// stroked points) in the drawing's shape pool.
enum MiShape : int32_t { kMiShapeNone = 0, kMiShapeLine, kMiShapeArc, kMiShapeCircle, kMiShapePoints };

struct MiBoundary {
    int32_t id, count;
    int32_t first, last;
    int32_t shape;
    int32_t at, points;  // into MiDrawing::shapePoints
};

// One line family of a "HAPP" definition.
struct MiHatchLine {
    double offset, spacing, angle;
    int32_t colour, lineType;
};

// A "HAT" record of section 71.
struct MiHatch {
    double factor;
    int32_t colour, id, pattern;
};

// A "COC" record: the geometry record ids it lists, in the drawing's contour id pool.
struct MiContour {
    int32_t id, at, count;
};

// The frame a text record leaves for the fills (extended work coordinates).
struct MiTextFrame {
    int32_t id;
    EEL_POINT corners[4];
};

struct MiDrawing {
    int32_t part;
    int32_t recordIndex;
    MiPoint* points;
    int32_t pointCapacity;
    uint8_t* pointSet;
    int32_t* firstPointIds;
    MiBoundary* boundaries;
    int32_t boundaryCapacity, boundaryCount;
    MiDefinition* definitions;
    int32_t definitionCapacity;
    MiTextStyle* styles;
    int32_t styleCapacity;
    MiPoint* shapePoints;
    int32_t shapeCount, shapeCapacity;
    MiHatchLine* hatchLines;
    int32_t hatchLineCount, hatchLineCapacity;
    MiHatch* hatches;
    int32_t hatchCapacity, hatchCount;  // hatchCount: the current part's records
    int32_t hatchesMade;                // "HAT" records read in this file
    MiContour* contours;
    int32_t contourCapacity, contourCount;
    int32_t* contourIds;
    int32_t contourIdCount, contourIdCapacity;
    MiTextFrame* frames;
    int32_t frameCapacity, frameCount;
    int32_t dashStyles[9];
    EflImportInfo* mapping;
};

struct MiReadState {
    char line[kMiLineSize];
    OBJ_Object* handle;
    OBJ_Object* page;
    EEL_EDTDESC* edit;
    EEL_OBJECT* root;
    const MPL_Map* view;
    int64_t fileSize;
    int64_t bytesRead, byteBudget;
    bool eof;
    bool decoding;
    bool sectionPending;  // the current line is the next section's line
    int32_t lastId, lastRecordId;
    int32_t firstDefinitionId, first41Id, count41, count42, firstPartId, structureCount;
    int32_t remaining, previousId;  // the records left in the current section
    double version, writerVersion;
    bool is3D;
    double xMin, xMax, yMin, yMax;
    double sizeFactor, defaultMarkSize, unitsPerInch, unitFactor;
    char units[8];
    int32_t layerMode;
    double drawingScale, instanceScale, instanceAngle;
    bool nonUniform;
    int32_t instance;
    int64_t partStart;
    int32_t layerCount, layerCapacity, asspCount;
    uint16_t* layerIds;
    int32_t* layerUsed;
    int32_t constructionLayer, hiddenLayer, currentLayer;
    EEL_OBJECT* constructionGroup;
    bool idError, endError, cutError;
    bool hasDimensionDefinitions;  // a "DDA" record was read
    bool boundaryListsKept;
    bool shortForm;
    bool keepMap, yDown;
    SEL_UPDATE_Box* progress;
    SEL_UPDATE_Level* progressLevel;
    int32_t progressStep;
    MiPart* parts;
    int32_t partCount, partRows;
    int32_t maxPoints, maxGeometry, maxContours, maxTexts, max71;
    bool anyHatch;
    MiDrawing drawing;
    EEL_POINT* scratch;  // kMiScratchPoints points, also the text of the element being built
    bool mappingGiven, mappingMade;
    EEL_OBJECT templ;    // the element being built
    int32_t failedAt;    // the element copy that fails, for tests (0: none)
    int32_t copies;
};

// The module-level pointer the line reader reaches the state through.
MiReadState* mi_State();
void mi_SetState(MiReadState* state);

// Lexical layer.
int32_t readLine(MiReadState& s);
int32_t readLong(MiReadState& s);
int32_t readInt(MiReadState& s);
double readNumber(MiReadState& s);
void readString(MiReadState& s, char* out, size_t size);
int32_t skipLines(MiReadState& s, int32_t n);
int32_t skipRecord(MiReadState& s);
int32_t expectRecordEnd(MiReadState& s);
int32_t findSection(MiReadState& s, const char* text);
int32_t acceptId(MiReadState& s, int32_t id);
// A section's records: the count the table of contents gives, then each record's first line;
// false at the end of the data or at the next section's line (handed back to the loop).
void mi_StartSection(MiReadState& s, int32_t count);
bool mi_NextRecord(MiReadState& s);
// Message 924 once a file: a record that names an entry its table lacks, or that does not end
// where it should.
void mi_RecordFault(MiReadState& s);
// A bound met (948 to the error log once a file).
void mi_CutFault(MiReadState& s);
bool mi_LineBegins(const char* line, const char* text);
bool mi_LineIsSectionEnd(const MiReadState& s);  // "#~" or "##~~": the next section line
// Keywords of sections 41, 62 and 72 (four bytes) and of 42, 63, 71 and 81 (three bytes).
bool mi_Keyword4(const char* line, const char* keyword);
bool mi_Keyword3(const char* line, const char* keyword);

// Codes.
uint32_t mi_Colour(int32_t code);
int32_t mi_LineType(const MiReadState& s, int32_t type);
int32_t mi_MakeDashStyles(MiReadState& s);
// Attribute lines of an element record into the template: false when the colour code is
// negative (line records then skip themselves).
bool mi_ReadAttributes(MiReadState& s, EEL_OBJECT* e);
void mi_ReadLayerLines(MiReadState& s);
// An element record's id and attribute lines into a fresh template of its kind: -1 when the id
// is refused (the record skipped), 0 when its colour code is negative (the record skipped too
// when asked), else 1.
int32_t mi_OpenRecord(MiReadState& s, OBJTYPE type, int32_t* id, bool skipNegative = true);
// The construction and hidden layers after the file's layers (after one unnamed layer 0 when
// the file names none, so that elements on no layer are not taken for construction).
void mi_SetLayers(MiReadState& s);
void mi_StartTemplate(MiReadState& s, OBJTYPE type);
void mi_SetTemplateColour(EEL_OBJECT* e, uint32_t colour);
// A default element of a kind beside the template, which stays as it was.
EEL_OBJECT mi_FreshElement(MiReadState& s, OBJTYPE type);
// Text conversion in place; the result's length.
int32_t mi_ConvertText(char* text);
bool mi_IsDoubleByte(const char* text);

// Sections.
int32_t mi_ReadTableOfContents(MiReadState& s);
int32_t mi_ReadDrawingParameters(MiReadState& s);
int32_t mi_ReadDefinitions(MiReadState& s);
int32_t mi_ReadTextStyles(MiReadState& s);
const MiDefinition* mi_Definition(MiReadState& s, int32_t id);
// The scratch points in work units for the mapping (extended work coordinates).
EEL_POINT mi_ToWork(const MiReadState& s, double x, double y);
double mi_LengthX(const MiReadState& s, double v);
double mi_LengthY(const MiReadState& s, double v);
int32_t mi_Saturate(double v);
