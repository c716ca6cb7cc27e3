// The drawing reader: a run-length coded record file of object, point and text records as
// the edit elements of a vector layer, groups nested and compound paths joined.
#pragma once

#include "efl_internal.h"

#include "vx/eel.h"
#include "vx/mpl.h"

#include <vector>

// 0 at the drawing's end (or a type that ends it); -1 a record header cut short or an
// exception; -6402 a layer without edit data; -6403 not enough memory.
EFL_EXPORT int32_t drwread_ReadFile(OBJ_Object* layer, VXLPARAM ignored, OBJ_Object* handle);

namespace drwread {

constexpr int32_t kBufferPoints = 20005;
constexpr int32_t kBufferBytes = kBufferPoints * 8;   // 160,040
constexpr int32_t kStraightPoints = 3990;
constexpr int32_t kBezierPoints = 550;
constexpr int32_t kObjectSize = 83;
// Groups nested deeper are not made (their members dropped): every walk of the tree stays
// shallow whatever the file says.
constexpr int32_t kMaxNesting = 32;
// A compound path collects at most this many points; further members add none.
constexpr size_t kMaxCollected = 1u << 20;

constexpr int32_t kOk = 0, kFail = -1, kNoData = -6402, kNoMemory = -6403;
constexpr uint32_t kErrNoCopy = 941, kErrKind = 945, kErrObject = 948;

// Placement codes beside the element codes.
constexpr int32_t kReset = 1000, kOpenGroup = 1002, kOpenCompound = 1003, kArrow = 2000, kText = 25;

struct Header {
    uint8_t style;
    int16_t ox, oy;
    int16_t left, top, right, bottom;
    int16_t rotation, hShrink, vShrink;
    int16_t cx, cy;
};

// An object record widened (the raw bytes kept for the kind-specific part).
struct Object {
    uint8_t raw[kObjectSize];
    uint8_t kind, style;
    Header header;
    uint8_t lineColour[3];
    int16_t lineWidth;
    uint8_t subKind, arrowSize;
};

struct PendingShape {
    bool pending;
    uint8_t kind, fill;
    uint8_t fillColour[3];
    uint16_t count;
    EEL_AreaParms area;
    Header header;
};

struct PendingText {
    bool pending;
    uint16_t count, height, width;
    int32_t x, y;
    uint32_t colour;
    Header header;
};

struct Paragraph {
    bool pending;
    EEL_OBJECT* text;
    std::vector<char> chars;   // its own block: the shared buffer is reused between lines
    int32_t x, y;
    uint32_t colour;
    uint8_t style;
    Header header;
};

struct Compound {
    uint8_t fill;
    uint8_t fillColour[3];
    int32_t awaited;
    Header header;
    uint8_t kind, subKind, arrowSize;
    EEL_POLYLINE attributes;
};

struct GroupEntry {
    int32_t awaited;
    EEL_OBJECT* group;   // none when the group was not made
    Header header;
};

struct DrwReadState {
    OBJ_Object* handle;
    EEL_OBJECT* root;
    const MPL_Map* map;
    OBJ_Object* view;
    uint8_t* buffer;   // the shared point buffer
    PendingShape shape;
    PendingText simple;
    Paragraph paragraph;
    int64_t bytes, start;
    int32_t percent;
    bool eof;
    // placement
    std::vector<GroupEntry> groups;   // empty: no group open
    Compound compound;
    bool compoundPending;
    std::vector<EEL_POINT> collected;
    bool skipNext, groupUnavailable, compoundDiscard;
};
DrwReadState& S();

// The record loop over a root group: what the entry runs, and the fuzz target and tests
// without a layer. The shared buffer and every pending object are released on every way out.
int32_t ReadDrawing(EEL_OBJECT* root, const MPL_Map* map, OBJ_Object* view, OBJ_Object* handle);

} // namespace drwread

// The reader's operations, internal to the library.
int32_t drwread_ReadRecords();
uint8_t* drwread_DecodeRecord(OBJ_Object* handle, int32_t length);
int32_t drwread_SkipRecord(OBJ_Object* handle, int32_t length, bool coded);
int32_t drwread_ReadObject(OBJ_Object* handle, int32_t length, drwread::PendingShape* shape,
                           drwread::PendingText* simple, drwread::Paragraph* paragraph, OBJ_Object* view);
int32_t drwread_ReadPoints(OBJ_Object* handle, int32_t length, drwread::PendingShape* shape, OBJ_Object* view);
void drwread_UnpackObject(const uint8_t* record, drwread::Object* out);
uint32_t drwread_Colour(const uint8_t* bytes);
int32_t drwread_ParabolaThrough3(EEL_POINT p1, EEL_POINT p2, EEL_POINT p3, EEL_POINT* out, int32_t capacity);
int32_t drwread_BezierSegment(const EEL_POINT* control, int32_t n, int32_t ox, int32_t oy, EEL_POINT* out,
                              int32_t count, int32_t capacity);
double drwread_BernsteinWeight(int32_t degree, int32_t index, double t);
int32_t drwread_BSpline(const EEL_POINT* control, int32_t n, int32_t ox, int32_t oy, EEL_POINT* out, int32_t capacity);
void drwread_ArrowHead(EEL_POINT tail, EEL_POINT tip, double length, double width, int32_t ox, int32_t oy,
                       EEL_POINT corners[2]);
int32_t drwread_PlaceElement(int32_t code, EEL_OBJECT* element, EEL_OBJECT* root, const drwread::Header* header,
                             const drwread::Compound* compound, VXLPARAM unused, int32_t members, OBJ_Object* view);
EEL_OBJECT* drwread_PutElement(EEL_OBJECT* target, int32_t code, EEL_OBJECT* element, OBJ_Object* view);
int32_t drwread_Transform(EEL_OBJECT* element, const drwread::Header* header, OBJ_Object* view);
void drwread_CountMember();
int32_t drwread_AppendPoints(int32_t code, EEL_OBJECT* member);
EEL_OBJECT* drwread_BuildCompound();
EEL_MER drwread_Extent(const EEL_OBJECT* element);
