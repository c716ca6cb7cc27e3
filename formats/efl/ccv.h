// The CalComp 906/907 reader's two states and the executor between its file level and its
// instruction layer.
#pragma once

#include "plotread.h"

#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/sel_clor.h"

#include <cstdint>
#include <vector>

namespace ccv {

constexpr int32_t kMaxLinePoints = 20000;
constexpr int32_t kMaxPolylines = 80;

enum : int32_t {
    kPenDown = 1 << 2,
    kFirstMove = 1 << 3,
    kDefaultStyles = 1 << 5,
    kAlternate = 1 << 6,
};

struct CcvDrawState {
    int32_t penX, penY;
    int32_t lastDx, lastDy;
    int32_t r2, r;
    int32_t penFlags;
    int32_t polylines;          // collected in the pending line element
    int32_t held;               // points held by the open polyline beyond its start
    int32_t charSize;
    double charAngle;
    OBJ_Object* layer;
    MPL_Map* map;
    int32_t pen;
    std::vector<EEL_POINT> line;        // the open polyline, p0 first
    std::vector<EEL_POINT> pendingPoints;
    std::vector<uint16_t> pendingSizes;
    EFL_ImportInfo* mapping;
};

struct CcvReadState {
    int32_t mode;               // -1 until pass two's first record, then 0 or 1
    int32_t pass;
    int32_t records;
    int32_t groupSize, longest;
    bool penUsed[256];
    uint32_t penColour[256];
    uint32_t penStyle[256];     // 0xFF: the default
    EEL_MEAS penWidth[256];
    int32_t xMin, yMin, xMax, yMax;
    bool firstOfPassTwo;
    int32_t fillNumber;
    int32_t window[4];          // x1, x2, y1, y2
    bool windowSet;
    int32_t arcOutline;
    CcvDrawState draw;
    int32_t userPattern[32];
    bool userDefined[32];
    int32_t userRows[32];
    int32_t colourKey[1024];
    bool fillMode, closePending;
    int32_t fillX, fillY;
    bool colourPen;
    bool radixSinceCode1;
    EEL_OBJECT* root;
    EEL_EDTDESC* edit;
    plotread::Progress progress;
    int64_t size2;              // the file's size twice: both passes make the 100 steps
};

// An instruction handed to the executor: its characters from the code on, `avail` of them
// up to the end of the record (or group) it stands in.
int32_t Execute(CcvReadState& s, const uint8_t* p, int32_t avail);
// After pass two: what is pending becomes elements.
void FinalFlush(CcvReadState& s);
uint32_t PenColour(const CcvReadState& s, int32_t pen);
uint32_t PenLineStyle(const CcvReadState& s, int32_t pen, uint32_t dflt);
// Length in characters of a delta move at p (code included), or -1 when p holds no delta.
int32_t DeltaLength(int32_t code);

} // namespace ccv
