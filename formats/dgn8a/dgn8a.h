// The DGN V8 adapter VX_DGN8A: the page resource, the adapter reader over the storage reader's
// four calls, the element converter, the transform stack, the shared-cell pool and the load
// progress. Everything but the exported creator is the library's own.
#pragma once

#include "vx/dgn8h.h"
#include "vx/dgnrsc.h"
#include "vx/eel.h"
#include "vx/efl_import.h"
#include "vx/egf_shapes.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dgn8a {

// Adapter codes beside the reader interface's.
enum { kNoModelTable = -5204, kNoStorageReader = -5218 };

constexpr double kPi = 3.1415926534;
constexpr double kHalfPi = 1.5707963267;
constexpr double kTwoPi = 6.2831853068;
constexpr double kDegreesPerRadian = 57.29577951654374;
constexpr uint32_t kFormatV8 = 0x382D0000u;
constexpr int64_t kCellBudget = 1000000;

// Every block of the adapter comes through here, so that the tests can fail the n-th one.
void* Alloc(size_t count, size_t size, const char* name);
// The same without the zeroing, for a block its caller writes whole at once.
void* AllocUnset(size_t count, size_t size, const char* name);
// A value at a byte offset of decoded data (the caller has checked the room), and the size the
// memory manager gives a block (0 for none).
template <typename T>
T LoadAt(const void* d, size_t at) {
    T v;
    memcpy(&v, static_cast<const uint8_t*>(d) + at, sizeof v);
    return v;
}
size_t BlockBytes(const void* block);
void Free(void* block);
// Test hook: the n-th allocation from now (1 = the next) fails; 0 disarms. Answers how many
// allocations were made since the last call.
int32_t FailAllocation(int32_t n);

class Matrix3D {
public:
    Matrix3D();
    Matrix3D(const Matrix3D& other) = default;
    explicit Matrix3D(const double raw[16]);
    Matrix3D& operator=(const Matrix3D& other) = default;
    virtual ~Matrix3D() = default;

    void SetIdentity();
    void SetScale(double sx, double sy, double sz);
    void SetShift(double dx, double dy, double dz);
    void SetFromQuaternion(double w, double x, double y, double z);
    void SetRotationZ(double angle);
    void SetLinear(const double nine[9]);
    void PostMultiply(const Matrix3D& other);
    void PreMultiply(const Matrix3D& other);
    void TransformPoint(const double* in, double* out) const;
    void TransformVector(const double* in, double* out) const;
    int32_t IsLinearPartZero() const;

    MPL_Matrix3D m;
};

struct StackEntry {
    Matrix3D* matrix;
    int32_t level;
    StackEntry* below;
};

class TransformStack {
public:
    TransformStack();
    virtual ~TransformStack();
    bool Usable() const { return top_ != nullptr; }
    int32_t Push(const Matrix3D& matrix, int32_t span);
    int32_t Pop();
    const Matrix3D& Top() const;
    void Advance();
    int32_t Counter() const { return counter_; }
    int32_t Depth() const;

private:
    void PopOne();
    void Expire();
    StackEntry* top_ = nullptr;
    int32_t counter_ = 0;
};

// An element record the adapter keeps: its own header and range copies, data and linkages taken over.
struct KeptRecord {
    DGN8H_ElementHeader* header;
    void* range;
    void* data;
    DGN8H_Linkage* linkages;
};

int32_t ReleaseRecordData(const DGN8H_ElementHeader* header, int32_t is3D, void** data);
int32_t ReleaseLinkages(DGN8H_Linkage** first);
void ReleaseRecord(KeptRecord* record, int32_t is3D);

class SharedCell {
public:
    // Takes over the record's data and linkages (cleared in the record) when it can keep them.
    SharedCell(HReaderElementRecord& definition, int32_t is3D);
    virtual ~SharedCell();
    void AddComponent(HReaderElementRecord& record);
    int32_t ComponentCount() const { return collected_; }
    const KeptRecord* Component(int32_t index) const;
    const char* DefinitionName() const;
    const KeptRecord* Definition() const { return definition_; }
    int32_t Is3D() const { return is3D_; }
    uint32_t Declared() const { return declared_; }

private:
    KeptRecord* definition_ = nullptr;
    KeptRecord** components_ = nullptr;
    uint32_t room_ = 0;
    uint32_t declared_ = 0;
    int32_t collected_ = 0;
    int32_t is3D_ = 0;
};

class SharedCellPool {
public:
    SharedCellPool() = default;
    virtual ~SharedCellPool();
    SharedCell* AddDefinition(HReaderElementRecord& definition, int32_t is3D);
    SharedCell* FindDefinition(const char* name) const;
    SharedCell* NewestDefinition() const { return head_ ? head_->cell : nullptr; }

private:
    struct Node {
        SharedCell* cell;
        Node* next;
    };
    Node* head_ = nullptr;
};

class LoadProgress {
public:
    LoadProgress() = default;
    virtual ~LoadProgress() { FinishProgress(); }
    int32_t StartProgress(const char* text);
    int32_t ProgressTotal(uint32_t total);
    int32_t ProgressRangeDone();
    int32_t ProgressElement();
    int32_t FinishProgress();
    int32_t Steps() const { return steps_; }

private:
    void StepTo(int32_t n);
    SEL_UPDATE_Box* box_ = nullptr;
    SEL_UPDATE_Level* level_ = nullptr;
    int32_t count_ = 0, total_ = 0, steps_ = 0;
};


struct DGN8AReader;

// The basis values of the last curve's samples: curves of one knot vector and sampling (most
// of a design's) share them.
struct BasisCache {
    std::vector<double> knots;
    int32_t k = 0;
    int64_t i0 = 0, count = 0;
    bool closed = false;
    std::vector<uint32_t> lo, hi;
    std::vector<double> values;   // k a sample, from lo
    bool finite = true;           // every value a number
    double largest = 0;           // the largest magnitude among them
    // Room kept from curve to curve: the poles as sampled, their weights, the knot vector and
    // the samples.
    std::vector<double> poles, weights, knotRoom, samples;
};

// One direction of the last surface's sampling: the basis at each sample (values lo .. hi from
// `at`), kept for the next surface of the same knots and sampling.
struct SampledBasis {
    std::vector<double> knots;
    int32_t k = 0;
    int64_t i0 = 0, count = 0, steps = 0;
    bool closed = false;
    std::vector<uint32_t> lo, hi;
    std::vector<size_t> at;
    std::vector<char> any;
    std::vector<double> values;
    std::vector<double> knotRoom;  // the knot vector being made
    // The basis of `knots` (order k) at samples i0 / (steps - 1) ... as a surface takes them.
    void Sample(const std::vector<double>& knots, int32_t k, int64_t i0, int64_t count, int64_t steps, bool closed);
    double N(int64_t sample, uint32_t j) const { return values[at[size_t(sample)] + (j - lo[size_t(sample)])]; }
};

// The header element of a collector as kept: its header and range block (zeros without one)
// and its linkage list, taken over.
struct HeaderCopy {
    DGN8H_ElementHeader header{};
    uint8_t range[72] = {};
    DGN8H_Linkage* linkages = nullptr;
    void Take(HReaderElementRecord& record);
    ~HeaderCopy();
};

// Whole design units: toward zero, held in 32 bits (NaN as 0). Inline and free of branches:
// every sampled product passes through it.
inline int32_t Truncate(double v) {
    v = v == v ? v : 0.0;
    v = v < 2147483647.0 ? v : 2147483647.0;
    v = v > -2147483648.0 ? v : -2147483648.0;
    return int32_t(v);
}

// The full knot vector of one direction into `out` (m values); given knots only when the
// header counts some and enough arrived, read from `first` on. False when m is out of reach.
bool KnotVector(const double* given, uint32_t givenCount, uint32_t headerCount, uint32_t first, uint32_t poles,
                int32_t order, bool closed, std::vector<double>& out);
// Cox-de Boor in place: N[0 .. m-2] for order k at t; [lo, hi] bounds the values not known zero.
// With knots in order only N[lo .. hi] is written.
void Basis(const double* knots, uint32_t m, int32_t k, double t, double* N, uint32_t* lo, uint32_t* hi, bool ordered);

class BSplineCurve {
public:
    explicit BSplineCurve(HReaderElementRecord& header);
    virtual ~BSplineCurve();
    int32_t SetPoles(HReaderElementRecord& record, int32_t is3D);
    int32_t SetKnots(HReaderElementRecord& record);
    int32_t SetWeights(HReaderElementRecord& record);
    int32_t Emit(DGN8AReader* r);
    uint32_t Components() const { return components_; }

private:
    HeaderCopy head_;
    uint32_t components_ = 0, poleCount_ = 0, knotCount_ = 0;
    int32_t order_ = 0;
    bool closed_ = false;
    double* poles_ = nullptr;
    uint32_t polesHave_ = 0;
    double* knots_ = nullptr;
    uint32_t knotsHave_ = 0;
    double* weights_ = nullptr;
    uint32_t weightsHave_ = 0;
};

class BSplineSurface {
public:
    explicit BSplineSurface(HReaderElementRecord& header);
    virtual ~BSplineSurface();
    int32_t AddPoleRow(HReaderElementRecord& record, int32_t is3D);
    int32_t AddKnots(HReaderElementRecord& record);
    int32_t AddWeightRow(HReaderElementRecord& record);
    int32_t Emit(DGN8AReader* r);
    uint32_t Components() const { return components_; }

private:
    struct Row {
        double* values;
        uint32_t count;
    };
    HeaderCopy head_;
    uint32_t components_ = 0, nu_ = 0, nv_ = 0, uKnotCount_ = 0, vKnotCount_ = 0, ru_ = 0, rv_ = 0;
    int32_t ku_ = 0, kv_ = 0;
    bool closedU_ = false, closedV_ = false;
    double* uKnots_ = nullptr;
    uint32_t uKnotsHave_ = 0;
    double* vKnots_ = nullptr;
    uint32_t vKnotsHave_ = 0;
    Row* poleRows_ = nullptr;
    Row* weightRows_ = nullptr;
    uint32_t poleRowsHave_ = 0, weightRowsHave_ = 0;
    uint32_t poleCap_ = 0, weightCap_ = 0;   // slots allocated, growing up to nv_
    bool RoomFor(Row*& rows, uint32_t& cap, uint32_t at);
};

class MeshElement {
public:
    explicit MeshElement(HReaderElementRecord& header);
    virtual ~MeshElement();
    int32_t SetIndices(HReaderElementRecord& record);
    int32_t SetVertices(HReaderElementRecord& record);
    int32_t Emit(DGN8AReader* r);
    uint32_t Components() const { return components_; }

private:
    HeaderCopy head_;
    uint32_t components_ = 0;
    void* indices_ = nullptr;
    void* vertices_ = nullptr;
};

// An embedded raster in construction: its paste element (already in its group), the builder its
// rows go to and the row gathered from pieces.
struct EmbeddedRaster {
    EEL_OBJECT* paste = nullptr;
    void* builder = nullptr;
    uint32_t rowLength = 0, rowCount = 0;
    int32_t rowForm = 11;
    uint32_t gatheredPixels = 0, gatheredBytes = 0;
    bool dropRow = false;   // a piece would have passed the buffer: the rest of this row is dropped
    bool packed = false;    // bilevel rows of packed bits: pieces join at their pixel positions
    uint8_t* row = nullptr; // kRasterRowBuffer bytes while a row is being gathered
    std::vector<uint8_t> padded;   // the row handed to the builder, zeros past paddedUsed
    size_t paddedUsed = 0;
};
constexpr uint32_t kRasterRowBuffer = 30000;

// A raster attachment (type 90) and what its components (type 91) brought so far.
struct AttachedRaster {
    bool pending = false;
    std::string name;
    bool named = false;
    uint16_t level = 0;
    std::vector<double> clip;   // (u, v) pixel pairs
    bool placed = false;
    double placement[7] = {};   // x0, y0, z0, width, height, rotation, skew
    int32_t rotationFlag = 1, clipFlag = 1;
};

// Type 87 starts an embedded raster (a paste element and its builder; `colour` the element's,
// for a bilevel raster's set pixels), type 88 brings its rows;
// `DropEmbeddedRaster` ends one that did not complete, its paste left without a raster.
void EmbeddedRasterHeader(DGN8AReader* r, const HReaderElementRecord& rec, uint32_t colour);
// True when the row piece was gathered and its row is still incomplete.
bool EmbeddedRasterRow(DGN8AReader* r, const HReaderElementRecord& rec);
void DropEmbeddedRaster(DGN8AReader* r);

// Type 90 starts a raster attachment, type 91 adds to it; it is finished (a paste, clipped or
// not, or 957 or 941 logged) before any other element and at the end of a page read.
void RasterAttachment(DGN8AReader* r, const HReaderElementRecord& rec);
void AttachmentComponent(DGN8AReader* r, const HReaderElementRecord& rec);
int32_t FinishRasterAttachment(DGN8AReader* r);

// Type 100: another design, or another model of this one, read by a nested adapter reader into
// a group of its own and merged into this page's mapping.
constexpr int32_t kReferenceChain = 8;
void ReferenceAttachment(DGN8AReader* r, const HReaderElementRecord& rec);

// Hatching of patterned closed elements: one per adapter reader, its pattern numbering going on
// across the pages of a file.
class Hatch {
public:
    Hatch() = default;
    virtual ~Hatch() = default;
    void SetHatchContext(EEL_OBJECT* target, EEL_EDTDESC* desc, MPL_Map* map);
    // The filled record, or none for the kind word that asks for no hatching (or no linkage).
    const HatchPattern* MakeHatchPattern(DGN8AReader* r, const HReaderElementRecord& record);
    int32_t AddHatchPattern(const HatchPattern* record);
    void HatchShape2D(DGN8AReader* r, const HReaderElementRecord& record, uint32_t count, const double* xy);
    void HatchShape3D(DGN8AReader* r, const HReaderElementRecord& record, uint32_t count, const double* xyz);
    // Primary and secondary radius, quaternion w, x, y, z, centre x, y, z.
    void HatchEllipse(DGN8AReader* r, const HReaderElementRecord& record, const double ellipse[9]);
    int32_t LastPattern() const { return last_; }
    int32_t Counter() const { return counter_; }

private:
    void Polygon(DGN8AReader* r, const HReaderElementRecord& record, uint32_t count, const double* pts, int32_t dims);
    EEL_OBJECT* target_ = nullptr;
    EEL_EDTDESC* desc_ = nullptr;
    MPL_Map* map_ = nullptr;
    int32_t counter_ = 1;
    int32_t last_ = 0;
    HatchPattern record_{};
};

// The plane geometry of multi-lines (x and y; z of every result 0).
class MultiLine {
public:
    MultiLine() = default;
    virtual ~MultiLine() = default;
    void OffsetPoint(const double* s, const double* e, double d, double angle, double* out) const;
    void CapLine(const double* s, const double* e, double d1, double d2, double angle, double out[6]) const;
    void LineIntersection(const double* p0, const double* p1, const double* p2, const double* p3, double* out) const;
    // n points in, n out (three doubles each).
    void OffsetPolyline(const double* pts, uint16_t n, double d, double startAngle, double endAngle, double* out) const;
};

// The fixed tolerance the converter smooths every curve with.
constexpr double kCurveTolerance = 0.0007582693388968065;

class CurveSmoother {
public:
    explicit CurveSmoother(const HReaderElementRecord& record);
    virtual ~CurveSmoother() = default;
    // Points of three doubles (changed in place); `out` holds 101 points and `count` is the
    // caller's: what is left in it after the call is the caller's last piece.
    int32_t SmoothCurve(double* pts, uint32_t n, double tolerance, int32_t is3D, double* out, uint32_t* count,
                        DGN8AReader* r);
    const DGN8H_ElementHeader* Header() const { return &header_; }
    const uint8_t* RangeBlock() const { return range_; }

private:
    void Emit(DGN8AReader* r, const double* A, const double* B, double* out, uint32_t* count);
    static constexpr double kWeightThreshold = 1e-05;
    DGN8H_ElementHeader header_{};
    uint8_t range_[72] = {};
    int64_t emitted_ = 0, steps_ = 0;  // points let out and cubic evaluations, for the bounds
};

// A resource file of line styles, over the core's resource container.
struct DgnResourceFile {
    DGNRSC_Reader* reader;
};
int32_t OpenResourceFile(const FLR_FileSpec* spec, DgnResourceFile** out);
int32_t ReadDirectory(DgnResourceFile* f);
// The size of the resource of that four-letter type and id, the file standing at its data; 0 when none.
uint32_t FindResource(DgnResourceFile* f, const char* type, uint32_t id);
// Reads n bytes of the current resource; what it does not hold reads as zeros.
uint32_t ReadResource(DgnResourceFile* f, void* out, uint32_t n);
void CloseResourceFile(DgnResourceFile* f);

class LineStyles {
public:
    // Component type codes, the first letter in the highest byte.
    static constexpr uint32_t kCompound = 0x6C734C53u;       // lsLS
    static constexpr uint32_t kPointComponent = 0x6C734C50u; // lsLP
    static constexpr uint32_t kStrokePattern = 0x6C734C43u;  // lsLC
    struct NameEntry {
        char name[128];
        uint32_t kind, id;
        int32_t dashId;
        std::vector<double> strokes;
    };
    struct FoundFile {
        FLR_FileSpec spec;
        std::vector<NameEntry> names;
    };

    LineStyles();
    virtual ~LineStyles() = default;
    int32_t PrepareLineStyles(EEL_EDTDESC* desc);
    int32_t Standard(int k) const { return standard_[k]; }
    int16_t Enabled() const { return enabled_; }
    const CFG_DashRecord* FirstMade() const { return firstMade_; }
    // Tests: the ";"-separated folders searched instead of the engine's fonts and the font path.
    void SearchInstead(const std::string& folders) { searchOverride_ = folders; }

private:
    void LoadResources();
    void MakeDashRecords(EEL_EDTDESC* desc);
    int32_t RegisterStandard(EEL_EDTDESC* desc);
    void FreeResources();
    bool ReadNameMap(DgnResourceFile* f, uint32_t size, FoundFile& file);
    bool ReadStrokes(DgnResourceFile* f, uint32_t id, std::vector<double>* out);
    bool ReadPointComponent(DgnResourceFile* f, uint32_t id);
    bool ReadCompound(DgnResourceFile* f, uint32_t id);

    int32_t standard_[8];
    int16_t enabled_ = 1;
    CFG_DashRecord* firstMade_ = nullptr;
    std::vector<FoundFile> files_;
    std::string searchOverride_;
};

class LineStyleHandler {
public:
    LineStyleHandler() = default;
    virtual ~LineStyleHandler() = default;
    int32_t SetupLineStyles(EEL_EDTDESC* desc);
    // Takes the table over and frees it; -1 (the table untouched) when one was loaded already.
    int32_t LoadLineStyleTable(DGN8H_Table* table);
    int32_t GetDashId(int32_t* id, int32_t number) const;
    LineStyles& Styles() { return styles_; }

private:
    LineStyles styles_;
    int32_t ready_ = 0, namesLoaded_ = 0;
    std::vector<int32_t> ids_, numbers_;
};

struct DGN8APageBlock {
    void* handle;
    OBJ_Object* file;
    char selector[HREADER_SELECTOR_SIZE];
    int32_t pageIndex;
    OBJ_Object* edtDesc;
    OBJ_Object* view;
    uint8_t unused[12];
    EFL_ImportInfo** importInfo;
    int32_t rasterXres, rasterYres;
    VXLPARAM rasterLayerRect;
    MPL_Rect* rasterWorkRect;
};

struct DGN8AReader {
    DGN8AReader();
    virtual ~DGN8AReader();

    void* storage = nullptr;
    EEL_OBJECT* target = nullptr;
    EEL_EDTDESC* desc = nullptr;
    OBJ_Object* file = nullptr;
    OBJ_Object* edtDesc = nullptr;
    OBJ_Object* view = nullptr;
    EFL_ImportInfo** importInfo = nullptr;
    int32_t rasterXres = -1, rasterYres = -1;
    VXLPARAM rasterLayerRect = 0;
    MPL_Rect* rasterWorkRect = nullptr;
    MPL_Map* map = nullptr;
    DGN8H_ModelTable* models = nullptr;
    DGN8H_Table* levels = nullptr;
    DGN8H_Table* fonts = nullptr;
    DGN8H_Table* dimStyles = nullptr;
    DGN8H_Table* views = nullptr;
    int64_t highestLevel = -1;
    // (level id, record index), sorted by id and then index: the first record of an id is found
    // without walking the table for every element.
    std::vector<std::pair<uint32_t, uint32_t>> levelOrder;
    double low[3], high[3];
    int32_t modelIndex = 0;
    SharedCellPool cells;
    uint32_t pendingComponents = 0;
    // Shared cells placed inside shared cells: the nesting and the components one page may place.
    int32_t cellDepth = 0;
    int64_t cellBudget = kCellBudget;
    LoadProgress progress;
    TransformStack stack;
    // The collectors in construction and the records each still expects.
    BSplineCurve* curve = nullptr;
    BSplineSurface* surface = nullptr;
    MeshElement* mesh = nullptr;
    uint32_t curvePending = 0, surfacePending = 0, meshPending = 0;
    Hatch hatch;
    EmbeddedRaster raster;
    AttachedRaster attached;
    LineStyleHandler lineStyles;
    BasisCache basis;
    SampledBasis uBasis, vBasis;
    int32_t viewIndex = -1;
    int32_t requestedPage = -1;
    char requestedName[HREADER_SELECTOR_SIZE] = {};
    int32_t referenceLimit = -1;
    // The reader whose reference attachment this one reads, and the model it was asked for.
    const DGN8AReader* parent = nullptr;
    int32_t referenceDepth = 0;
    char fullName[FLR_FULLNAME_SIZE + 16] = {};
    char referenceModel[HREADER_SELECTOR_SIZE] = {};
    bool nested = false;
    bool callerMapped = false;
    // Whether the elements now received are the file-level data (those a page load receives
    // before its progress total), which the storage reader decodes in any model's dimensions.
    bool inFileLevel = false;
    char baseName[260] = {};
    uint8_t colours[768];

    int32_t Is3D() const;
    // The dimensions the element now received was decoded in.
    int32_t DecodedIn3D() const;
    EFL_ImportInfo* Mapping() const { return importInfo ? *importInfo : nullptr; }
};

// The four calls of the adapter reader.
int32_t DGN8A_OpenReader(HReaderOpenBlock* block);
int32_t DGN8A_LoadPage(DGN8APageBlock* block);
int32_t DGN8A_QueryProperty(HReaderPropertyBlock* block);
int32_t DGN8A_CloseReader(void** handle);
int32_t RecordCallback(HReaderRecord* record);

// The page rule and names.
int32_t PageCount(const DGN8AReader* r);
void DefaultColours(uint8_t table[768]);

// The converter (always 0).
// What it keeps (a shared-cell definition) it clears in the record; the caller releases the rest.
int32_t Convert(DGN8AReader* r, HReaderElementRecord& record, int32_t is3D);

// Counts one record down on every collector in construction; at zero it is emitted and destroyed.
void CountCollectors(DGN8AReader* r);
void DropCollectors(DGN8AReader* r);

// 33 points on the unit circle from `start`, each turned by sweep / 32 from the one before, and
// their placement by centre, quaternion and radii.
void ArcPoints(double start, double sweep, double a, double b, const double* q, const double* centre, double out[33][3],
               Matrix3D* placement);

// Appends an edit element to a target group when its rectangle can be had against the map;
// destroys it otherwise.
void AppendTo(EEL_OBJECT* target, MPL_Map* map, EEL_OBJECT* e, uint16_t attribute);

// Conversion helpers the tests reach.
// Points of three doubles with the symbology of that header and range block: a line or a polyline.
void MakePointList(DGN8AReader* r, const double* pts, uint32_t n, const DGN8H_ElementHeader* h, const void* range);
bool MapPoint(const DGN8AReader* r, const double* p, int32_t dims, EEL_POINT* out);
double MapLength(const DGN8AReader* r, double s);
uint32_t ResolveColour(const DGN8AReader* r, int32_t index, uint32_t level);
void FontName(const DGN8AReader* r, int32_t font, char* out, size_t size);
uint32_t TagJustification(uint32_t code);
void TagValueText(int16_t kind, const uint8_t* block, uint32_t length, char* out, size_t size);

// The page resource's callback and its context (the tests drive it directly).
int32_t DynaCallback(int32_t operation, void* context, intptr_t argument);
void* CreateContext(OBJ_Object* file, uint32_t formatId);
int32_t PageSlots(const void* context);
// Sets or clears the busy mark, as an operation running (or one that raised) leaves it.
int32_t DynaBusy(void* context, int32_t busy);

// The fields of a decoded dimension element (type 33) and of its style record that the
// dimension geometry reads; zeros where the block is too short.
struct DimFields {
    double scale = 0, textWidth = 0, textHeight = 0, textOffset = 0, terminatorLength = 0, terminatorWidth = 0;
    uint8_t kind = 0, pointCount = 0;
    static DimFields From(const void* data, size_t size);
};
struct DimStyleFields {
    int32_t accuracy = 0;
    uint8_t justification = 0, fitFlags = 0, terminatorMode = 0;
    double extensionOffset = 0, extensionLength = 0, terminatorGap = 0, arcSpacing = 0, textLift = 0, textMargin = 0,
           outsideMargin = 0;
    static DimStyleFields From(const void* data, size_t size);
};

// A dimension element (type 33) as one group of lines, arrows, arcs and texts, by its tool's
// composer; the point array is taken from the data and freed here once on every path (left
// in place without data or style). Nothing is made while dimensions are switched off.
int32_t ConvertDimension(DGN8AReader* r, HReaderElementRecord& record, int32_t is3D);
// The style record of a dimension's style id: the record keyed by it, else the first; none
// without a table.
const DGN8H_DimStyleRecord* DimensionStyle(const DGN8AReader* r, uint16_t styleId);

// The symbology an element's header and range block resolve to.
struct ElementSymbology {
    uint32_t colour = 0;
    EEL_MEAS width{14, 0, 1.0};
    uint32_t style = 0;
    uint16_t attribute = 0;
};
ElementSymbology SymbologyOf(const DGN8AReader* r, const HReaderElementRecord& record);
// A polyline of those work points (taken over, freed when it cannot be made) in that symbology.
EEL_OBJECT* PolylineElement(const DGN8AReader* r, EEL_POINT* pts, uint32_t n, const ElementSymbology& s);

// The geometry shared by the dimension kinds: orientation, flip, angles and the value text.
class DimGeometry {
public:
    virtual ~DimGeometry() = default;
    void ResetGeometry(int32_t is3D);
    void SetOrientation(const double* orientation);
    void DecideFlip(const double* P, const double* Q, double angle);
    static void ResolveRelativePoints(double* points, uint32_t n, const uint8_t* relative);
    static void SlopeIntersection(const double* P, double a, const double* Q, double b, double out[2]);
    static double SegmentAngle(const double* P, const double* Q);
    static double NormaliseAngle(double a);
    static double TextScale(double v) { return v; }
    static int32_t DecimalsFromAccuracy(int32_t code);
    static void FormatValue(char* buffer, size_t size, double value, int32_t d, int32_t keepZeros);
    static void StripLeadingZeros(char* text);
    void MakeValueText(int32_t accuracy, const double* dimScale);
    // The two terminators as arrows at the dimension line's ends, outward or inward; `which` 2
    // places both, else only terminator 2.
    void PlaceTerminators(const DimFields& d, const DimStyleFields& style, double alpha, int32_t which);
    // The dimension line as two pieces beside the text or one line, by the terminator mode and
    // the justification; `alpha2` the extension's angle.
    void SplitDimensionLine(const DimFields& d, const DimStyleFields& style, double alpha, double alpha2);
    // Six points of a terminator: shape 1 an arrow, 2 a stroke; `which` 1 or 2.
    void TerminatorPoints(const double* tip, const double* u1, const double* u2, const double* s, int32_t shape,
                          int32_t which);

    int32_t pointIndex = 1;
    double textAngle = 0, measured = 0;
    int32_t mode = 4;
    char text[64] = {};
    int32_t textLength = 0, secondCounter = 0;
    double orientation[9] = {};
    int32_t textExtent = 0, textOutside = 0, is3D = 0, flip = 0;
    double lineStart[2] = {}, lineEnd[2] = {};
    double terminator1[12] = {}, terminator2[12] = {};
    double wing = 0;
    int32_t terminator1Present = 0, terminator2Present = 0;
    // Pieces 1 and 2 (x0, y0, x1, y1 each) when split, else the one line.
    double piece1[4] = {}, piece2[4] = {}, line[4] = {};
    int32_t lineSplit = 0;
    double textOrigin[2] = {};
    // The leader's start and end; a linear dimension keeps the datum's direction in the end.
    double leaderStart[2] = {}, leaderEnd[2] = {};
    double extensionStart[2] = {}, extensionEnd[2] = {};
};

// Linear and ordinate dimensions: the axes' images, the extension slope and the measure.
class LinearDimGeometry : public DimGeometry {
public:
    void ResetLinear();
    void OrientLinear();
    void SetSlope(int32_t kind);
    // The distance of the current point from the dimension line's start across the extension
    // direction; the text angle follows it.
    void Measure(const double* points, uint32_t count);
    void PlaceTextOutside(const DimFields& d, const DimStyleFields& style);
    void CentreText(const DimFields& d, const DimStyleFields& style);
    // Whether point i lies on the other side of the dimension line's start than point 1 of point 0.
    void SideTest(const double* P, const double* Q, const double* points, uint32_t count);
    // Point i's extension line; `offset0` the offset of point 0.
    void ExtensionLine(const DimStyleFields& style, const double* points, uint32_t count, double offset0);

    int32_t vertical = 0, otherSide = 0, flags = 0, split = 0;
    double xScale = 0, yProjection = 0, slope = 0;
    double xAxis[2] = {}, yAxis[2] = {};   // (y, x) of the x axis' image, (x, y) of the y axis'
    double alpha = 0, alphaCopy = 0, beta = 0;
};

// Angular dimensions: the arc's angles and the text's place on it.
class AngularDimGeometry : public DimGeometry {
public:
    void ResetAngular();
    void NormaliseSpan();
    void ArcTextAngles(double x);

    int32_t flags = 0, split = 0;
    double startAngle = 0, endAngle = 0, span = 0, radius = 0;
    double textStart = 0, textStartHalf = 0, textEnd = 0, textEndHalf = 0;
};

// Radius and diameter dimensions: whether the text fits and the leader.
class RadialDimGeometry : public DimGeometry {
public:
    void ResetRadial();
    void TextFits(const double* points, uint32_t count);
    void DiameterLine(const double* points, uint32_t count);
    void RadialText(const DimFields& d, const double* points, uint32_t count);
    void DiameterText(const DimFields& d, const double* points, uint32_t count);

    int32_t doesNotFit = 0;
    double leaderOrigin[2] = {}, leaderAngle = 0;
};

}  // namespace dgn8a

extern "C" VX_EXPORT void* iDGN8_CreateDynaLoadResource(OBJ_Object* file, uint32_t formatId);
