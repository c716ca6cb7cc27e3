// The HP-GL instruction scanner, its number readers and the coordinate mapping.
#pragma once

#include "hpgl_state.h"

// Codes the reader gives.
enum {
    kHpglTooManyUnknown = -6401,
    kHpglNoEditData = -6402,
    kHpglTooLarge = -6403,
    kHpglGroupRefused = -6406
};

// Vector error log ids and core messages.
enum : uint32_t { kHpglErrElement = 941, kHpglErrUnidentified = 945, kHpglErrUnsupported = 948, kHpglErrScale = 2718 };
enum : int32_t {
    kHpglMsgEof = 33951,
    kHpglMsgAborted = 33952,
    kHpglMsgNoDescriptor = 33969,
    kHpglMsgErrorCount = 33970,
    kHpglMsgGroup = 33948
};

// One page of data from S.FilePos: 0 when the page ended, the read result when aborted, -1
// without a file.
int32_t HpglParse(void* group, void* file, int64_t length, void* elementMap);

// The reader's two logs.
void HpglLogError(uint32_t id, const char* text);
void HpglLogMessage(int32_t id, intptr_t argument);

// Progress of a load: the box, its advance after every refill, its end.
void HpglStartProgress(const char* name);
void UpdateProgress();
void HpglEndProgress();

// Input primitives.
int32_t HpglPeek();
int32_t HpglGet();
int32_t RefillPeek();
int32_t RefillPeekZero();
int32_t RefillGet();
int32_t HasParameter();
int32_t ReadInteger();
int32_t ReadPlotterValue();
double HpglReadReal();
int32_t HpglReadDigits();
void HpglSkipBlanks();

// Coordinates.
int32_t MapX(int32_t value);
int32_t MapY(int32_t value);
int32_t MapDX(int32_t length);
int32_t MapDY(int32_t length);
void RotatePoint(double* x, double* y);
void HpglRotateVector(double* x, double* y);
void HpglComputeScale();
// Where user (0, 0) lies under SC, in extended work units.
double HpglOriginX();
double HpglOriginY();
// The low 32 bits of v truncated toward zero, by defined arithmetic; NaN gives 0.
int32_t HpglLow32(double v);

// The default line types: rows 1 to 8 the fixed types, 9 to 16 the adaptive ones.
extern const double kHpglDefaultPatterns[16][10];

// IN, IP and DF, the P1/P2 update and the label directions.
void HpglInitialize();
void HpglInputP1P2();
void HpglDefaults();
void HpglP1P2Update();
void HpglRelativeDirection();
void HpglAbsoluteDirection();
void HpglDirectionRelative();
void HpglCharacterSet(bool alternate);
