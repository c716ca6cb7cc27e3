// The HP-GL reader's state: one flat record that a page resource saves at every page start
// and restores by one block copy, plus the module state that one read works on.
#pragma once

#include <stdint.h>
#include <type_traits>

#include "vx/mpl.h"

struct HpglMer {
    int32_t x1, y1, x2, y2;
};

// How the reader reaches its data: the engine's open files in the plug-in, memory in the tests.
struct HpglInputOps {
    int32_t (*read)(void* file, void* buffer, int32_t count);  // bytes read, <= 0 at the end
    int32_t (*seek)(void* file, int64_t position);             // from the start; 0 or -1
    int64_t (*tell)(void* file);                               // -1 when unknown
    int64_t (*size)(void* file);                               // -1 when unknown
};

// Where the reader reports: the vector error log (error ids with a text) and the core's log
// (message ids with one argument).
struct HpglLogSink {
    void (*error)(uint32_t id, const char* text);
    void (*message)(int32_t id, intptr_t argument);
};

enum { kHpglPatternEntries = 21, kHpglInBufferSize = 2000, kHpglPointBufferSize = 160040, kHpglPolyBreaks = 10000, kHpglPolygonSlots = 500 };

// A weight measure as elements carry it: unit word, a second word, the value.
struct HpglMeasure {
    int32_t Unit;
    int32_t Word;
    double Value;
};

// A pen of the page's table: its colour (edit-element form) and weight.
struct HpglPen {
    uint32_t Colour;
    HpglMeasure Weight;
};

// One sub-polygon kept by polygon mode: its own block of points, grown as it fills and kept
// for the next polygon.
struct HpglPolygonSlot {
    void* Points;
    int32_t Count;
    int32_t Capacity;
};

// An SD or AD font definition: the character set index into the font name table first.
struct HpglFontDef {
    uint16_t CharsetIndex;
    uint8_t Spacing;
    uint8_t Spare;
    float Pitch;
    float Height;
    uint8_t Posture;
    int16_t StrokeWeight;
    uint8_t Typeface;
};

struct HpglPageState {
    // Read control.
    int32_t LoadingPage;
    int32_t ReadActive;
    int32_t PageHasContent;
    int32_t UnknownCount;
    int64_t ProgressStart;
    int64_t ProgressSize;
    int32_t EndOfPage;
    int32_t Aborted;
    int32_t ReadResult;
    int32_t UnsupportedSeen;
    uint32_t FormatFlags;
    void* TargetPage;
    void* EditData;
    void* ElementMap;
    void* UpdateHandle;
    void* UpdateLevel;
    int32_t LastPercent;
    int32_t UpdateMode;
    double OverflowRatio;
    int32_t DrawnThisRead;
    int32_t ContentBeforeRtl;
    // Input. Positions are 64-bit: the record is never stored on disk.
    void* InFile;
    uint8_t* InBuffer;
    uint8_t* BufPtr;
    int32_t BufLeft;
    int64_t FilePos;
    int32_t RefillCount;
    int32_t PushbackChar;
    // Coordinates.
    double ScaleX, ScaleY;
    int32_t ScaleType;
    double P1P2Diagonal;
    HpglMer InputWindow;
    int32_t WindowSet;
    double PlotSizeX, PlotSizeY;
    double FrameAdvance;
    int32_t FrameAdvanceCount;
    // The mode block: seventeen 32-bit fields, copied back into a page's start state as one.
    struct Modes {
        int32_t WindowActive;
        int32_t PenDown;
        int32_t PolygonMode;
        int32_t DefaultsSet;
        int32_t ScalingActive;
        int32_t RotationSeen;
        int32_t TransparencyMode;
        int32_t MergeMode;
        int32_t ChordToleranceMode;
        int32_t PenWidthMetric;
        int32_t PlotRelative;
        int32_t RelativeSizeMode;
        int32_t RelativeDirectionMode;
        int32_t Spare1, Spare2;
        int32_t CircleInPolygon;
        int32_t AlternateFontInUse;
    } Mode;
    // Pending path and pens.
    uint8_t* PointBuffer;
    uint8_t* PointBufferOwner;
    int32_t PointCount;
    uint16_t* PolyBreaks;
    int32_t PolyBreakCount;
    int32_t CurrentPen;
    int32_t PenX, PenY;
    HpglPen PenTable[256];
    uint8_t PenUsed[256];
    uint8_t PenDash[256];
    void* PenPalette;
    void* RasterPalette;
    // Polygon mode: the slots, how many are closed (also the open one's slot), the open one.
    HpglPolygonSlot PolygonBuffer[kHpglPolygonSlots];
    int32_t SubPolygonIndex;
    int32_t SubPolygonOpen;
    int32_t SubPolygonPointCount;
    int32_t SubPolygonJustClosed;
    // Polyline encoded: base 64 or 32, and the fraction bits of its numbers.
    int32_t PeEightBit;
    int32_t PeFractionBits;
    // Instruction modes set by the parser.
    int32_t ColorRangeSet;
    int32_t ColorRange[6];
    int32_t NumberOfPens;
    int32_t LabelTerminator;
    int32_t LabelTerminatorMode;
    // Labels.
    int32_t LabelDirection;
    int32_t CharacterRotation;
    double ExtraSpace;
    double CharWidth, CharHeight;
    int32_t CharWidthMode, CharHeightMode;
    double RelativeWidth, RelativeHeight;
    int32_t CharSlant;
    uint32_t LabelFlags;
    uint32_t LabelOrigin;
    double DirectionRun, DirectionRise;
    HpglFontDef StandardFont, AlternateFont;
    int32_t TextWidthFlag;
    char FontName[64];
    // Pens and fills DF resets.
    HpglMeasure PenWeight;
    uint32_t PenColour, PenColourCopy;
    int32_t FillType;
    int32_t FillTypeGiven;  // any FT was read; nothing clears it
    int32_t ShadingLevel;
    int32_t RasterFillCurrent;
    double HatchSpacing, HatchAngle, CrossHatchSpacing, CrossHatchAngle;
    int32_t LineEndStyle, LineJoinStyle;
    int32_t LinePattern;
    double PatternLength;
    int32_t PatternLengthMode;  // 0 relative to the P1-P2 diagonal, else absolute
    int32_t PatternCount;       // numbers the next dash style's name
    // Rows 1 to 16: percent lengths of the line types 1 to 8 and -1 to -8; 0 ends a row.
    double LinePatternTable[17][kHpglPatternEntries];
    // Raster fields the parser clears.
    int32_t RtlStarted, RasterOpenedPage, RotateVectors, PenColourSet, RasterFlags;
    int32_t RtlCursorX, RtlCursorY;
};
static_assert(std::is_trivially_copyable_v<HpglPageState>, "a page start is saved by one copy");
static_assert(sizeof(HpglPageState::Modes) == 17 * 4, "the mode block is seventeen words");

// Zeroed at the start of every read.
struct HpglReadRecord {
    int16_t Rotation;
    double P1x, P2x, P1y, P2y;
    double PlotWidth, PlotHeight;
    double UserXMin, UserXMax, UserYMin, UserYMax;
    // Where user (0, 0) lies under SC, and an isotropic scale's left and bottom shares of the
    // room it leaves (percent; IsoShareSet 0: the centre).
    double OriginX, OriginY;
    double IsoLeft, IsoBottom;
    int32_t IsoShareSet;
    int32_t BpAutorotation;
    int32_t MergeRop;
    double PjlResolution;
    // Escapes and the raster reader.
    int32_t EscapeValue;
    int64_t EscapeStart;
    int32_t HpglModeValue;
    double RasterScaleY;
    int32_t RtlResolution;
    int32_t NegativeMotionAllowed;
    int32_t CursorFromPen, RelativeFromPen;
    int32_t RtlYDown, RtlTurnedFrame;
    uint32_t RasterFlags;  // 4 raster data, 8 printer-only escapes
    int32_t ScanInRtl;     // the scan pass is between an RTL entry and its exit
    void* RtlPalette;    // the raster reader's current colour map
    void* SoftFontList;  // its downloaded characters
};

// Settings the reader takes from the HPGL section.
struct HpglReaderSettings {
    int32_t PortX1 = -21072, PortY1 = -16472, PortX2 = 21072, PortY2 = 16472;
    int32_t InputScale = 1;
    int32_t PageBreakOnEmbeddedIn = 0;
    int16_t PenStyle = 16;
    int16_t UseEmbeddedPens = 255;  // bits: 1 PC, 2 PW and WU, 4 LT
    int32_t PeCorrection = 1;       // PE's rectangle flag and tolerance of stray characters
    HpglPen Pens[256] = {};
};

// The module state: one read at a time per process.
struct HpglModule {
    HpglPageState S;
    HpglReadRecord R;
    MPL_Rect ExtentMer;  // of every group put in one read
    HpglReaderSettings Settings;
    char NumberText[64];
    const HpglInputOps* Input;
    HpglLogSink Log;
    int32_t InstructionCount;  // of the last parse
    int32_t DirectionAngle;    // DV's parse-local angle
    int32_t PePenBefore;       // the pen state before PE's current pair
    int32_t PeDigitSeen;       // the last PE number had a digit
};

HpglModule& HpglState();
