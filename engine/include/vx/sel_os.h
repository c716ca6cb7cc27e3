// Platform services of the core: platform number, program start, timing log, progress box,
// screen metrics, the font cache, display parameter records and small numeric helpers.
// (Number formatting lives in vx/sel_num.h.)
//
// Ownership: progress boxes and levels belong to the progress module (ended by their End
// calls); SEL_AllocDSP returns a new record the caller frees with RMM_Free.
#pragma once

#include "vx/types.h"

// Timer bits of the timing log.
enum {
    SEL_TIME_LOADTIME = 0x0001, SEL_TIME_LOAD = 0x0002, SEL_TIME_PAINT = 0x0004,
    SEL_TIME_DRAW = 0x0008, SEL_TIME_RENDER = 0x0010, SEL_TIME_UTILITY = 0x0020,
    SEL_TIME_PRINT = 0x0040, SEL_TIME_SYSTEM = 0x8000,
};

// Progress box and its levels; opaque to callers.
typedef struct SEL_UPDATE_Box SEL_UPDATE_Box;
typedef struct SEL_UPDATE_Level SEL_UPDATE_Level;
// What SEL_UPDATE_Start answers while another box is active.
#define SEL_UPDATE_BUSY ((SEL_UPDATE_Box*)(intptr_t)-1)

// The logical font description the font cache keys on (60 bytes, compared byte for byte).
typedef struct SEL_LOGFONT {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet;
    uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[32];
} SEL_LOGFONT;

// The display parameter record of a page or layer in a view. The fields named here are the
// ones with defaults of their own; the view properties own the rest of the record.
typedef struct SEL_DSP {
    int32_t showSwitches, invert, negative, renderSwitches, sample, rotation, mirror;
    int32_t textGreekingThreshold;   // the System setting; no view property
    double scale;
    double aspect;
    int32_t colourMode;
    int32_t displayWidth, displayHeight;
    int32_t workRect[4], pageRect[4], displayRect[4];
    int32_t scaleMode, centreMode;
    uint32_t overrideColour;
    int32_t overrideSwitch;
    int32_t scaleToGrey;
    int32_t gridBlock;
    int32_t greyThreshold;
    uint16_t gridColour;
    uint16_t reserved1;
    int32_t renderWord1, renderWord2;   // read by rendering; 1 by default
    int32_t state3D;
    int32_t more[64];
} SEL_DSP;

VX_BEGIN_DECLS

// 1 Windows 95, 2 Windows 98, 3 Windows Me, 4 NT other than 5.x, 5 NT 5.0/5.2, 6 NT 5.1.
VX_EXPORT int32_t SEL_OS_GetPlatform(void);
// Run a command line (split into an argument vector; no shell) and wait for it. 0 when it
// ran and ended with status 0, its exit status when that is not 0, -1 for a show state
// outside 0 to 9 or a program that could not be started or waited for.
VX_EXPORT int32_t SEL_OS_SpawnWait(const char* commandLine, int32_t show, int32_t unused);

// Timing log.
VX_EXPORT int32_t SEL_TIME_Init(uint32_t mask);
VX_EXPORT int32_t SEL_TIME_Start(uint32_t bits, const char* name);
VX_EXPORT int32_t SEL_TIME_Stop(uint32_t bits);
VX_EXPORT int32_t SEL_TIME_Write(uint32_t bits);
VX_EXPORT int32_t SEL_TIME_Close(void);

// Progress box.
VX_EXPORT int32_t SEL_UPDATE_Init(void);
VX_EXPORT SEL_UPDATE_Box* SEL_UPDATE_Start(uint16_t titleId, const char* text, int32_t cancelAllowed,
                                           int32_t showPercent, int32_t delayed);
VX_EXPORT SEL_UPDATE_Box* SEL_UPDATE_GetStart(void);
VX_EXPORT SEL_UPDATE_Level* SEL_UPDATE_StartLevel(void* parent, int32_t steps, int32_t kind);
VX_EXPORT SEL_UPDATE_Level* SEL_UPDATE_GetStartLevel(void);
VX_EXPORT int32_t SEL_UPDATE_Hit(SEL_UPDATE_Level* level);
VX_EXPORT int32_t SEL_UPDATE_End(void* object);

// Screen metrics.
VX_EXPORT void SEL_SCRN_GetDimens(int32_t* width, int32_t* height);
VX_EXPORT int32_t SEL_SCRN_GetDPI(void);
VX_EXPORT double SEL_DEVICE_GetDPI(VXHANDLE dc);
VX_EXPORT void SEL_SCRN_GetAspect(double* aspect);
VX_EXPORT int32_t SEL_SCRN_GetMaxDimen(void);
VX_EXPORT int32_t SEL_SCRN_GetColours(void);

// Font cache: font objects shared by description, reference counted.
VX_EXPORT VXHANDLE SEL_CreateFont(int32_t height, int32_t width, int32_t escapement,
                                  int32_t orientation, int32_t weight, uint32_t italic,
                                  uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                                  uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                                  uint32_t pitchAndFamily, const char* faceName, int32_t limit);
VX_EXPORT VXHANDLE SEL_CreateFontIndirect(const SEL_LOGFONT* font, int32_t limit);
VX_EXPORT int32_t SEL_DeleteFont(VXHANDLE font);

// Display parameter records.
VX_EXPORT SEL_DSP* SEL_AllocDSP(void);
VX_EXPORT void SEL_InitDSP(SEL_DSP* dsp);
VX_EXPORT void SEL_CopyDSP(SEL_DSP* destination, const SEL_DSP* source);

// Small services.
VX_EXPORT void SEL_Assert(int32_t condition, const char* text, int32_t line, const char* file);
VX_EXPORT uint32_t SEL_LOG(int32_t ignored);
VX_EXPORT void SEL_MATH_DoubleToRational(double value, int32_t* numerator, int32_t* denominator,
                                         int32_t limit);
VX_EXPORT double SEL_MATH_DistancePointLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                            int32_t px, int32_t py);

VX_END_DECLS
