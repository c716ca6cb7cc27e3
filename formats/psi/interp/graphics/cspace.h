// Colour spaces, the tint functions behind them, device colour and the palette.
#pragma once
#include "gfx.h"

enum : int32_t {
    PS_CS_CIEABC = 1, PS_CS_CIEA, PS_CS_RGB, PS_CS_CMYK, PS_CS_GRAY, PS_CS_SEPARATION, PS_CS_INDEXED,
    PS_CS_PATTERN, PS_CS_CALRGB, PS_CS_CALGRAY, PS_CS_LAB, PS_CS_ICC, PS_CS_DEVICEN
};
enum { PS_CS_CELLS = 10 };

// The colour transform an ICCBased space's embedded profile gives (its 3 or 4 components to
// 8-bit RGB), shared by every record made from one profile stream and by the set-up's cache.
struct PsIccLink {
    int32_t refs;
    int32_t components;
    void* transform;
};
PsIccLink* PS_NewIccLink(void* transform, int32_t components);
void PS_RetainIccLink(PsIccLink* link);
void PS_ReleaseIccLink(PsIccLink* link);

// A Lab space's white point, a and b ranges and XYZ-to-sRGB matrix.
struct PsLabParams {
    double white[3];
    double range[4];
    double matrix[9];
};

struct PsColorSpace {
    PsManaged header;
    int32_t family;
    PsColorSpace* base;
    PsObject params;
    PsObject colorant;
    PsObject tint[PS_CS_CELLS];
    PsObject function[PS_CS_CELLS];
    uint8_t functionCount;
    uint8_t stitching;
    uint8_t subFunction;
    int32_t hival;
    PsObject lookup;
    uint8_t* lookupData;
    int32_t lookupSize;
    uint8_t components;
    float color[PS_CS_CELLS];
    PsObject patternDict;
    int32_t paintType;
    uint32_t owns;
    PsIccLink* icc;  // ICCBased or CalRGB under colour management: its transform, else null
    // Lab under colour management with a usable white point: the set-up's state, kept with the
    // space so that a restored or stroke space converts by its own white, not the last one set.
    int32_t labSet;
    PsLabParams lab;
};

// Hooks for colour-managed families, filled by the PDF colour-space set-up; until then they
// answer "not managed" (0). The ICCBased one is given the space's second element and attaches
// the profile's transform to the record; -1 when the space cannot be managed. The CalRGB and
// Lab ones are there from the start (PostScript jobs too) and are given the whole array: the
// CalRGB one attaches its transform to the output profile, the Lab one loads the context's
// Lab state and the record's.
extern int (*PS_SetICCColorSpace)(PsColorSpace* cs, const PsObject* profile);
extern int (*PS_SetCalColorSpace)(PsColorSpace* cs, const PsObject* calArray);
extern int (*PS_SetLabColorSpace)(PsColorSpace* cs, const PsObject* labArray);

int PS_ColorSpaceFamily(const PsObject* operand, int32_t* family, PsObject* resolved);
PsColorSpace* PS_MakeColorSpace(const PsObject* operand, int flags);
PsColorSpace* PS_LookupColorSpace(const PsObject* operand, PsColorSpace* current, int flags);
PsColorSpace* PS_CopyColorSpace(const PsColorSpace* cs);
void PS_FreeColorSpace(PsColorSpace* cs);
int32_t PS_ColorSpaceComponents(const PsColorSpace* cs);
int PS_ColorSpaceToArray(const PsColorSpace* cs, PsObject* out);
int32_t PS_GetCount(const PsColorSpace* cs);
int32_t PS_ColorSpaceBaseFamily(const PsColorSpace* cs);
int PS_SetColorComponents(PsColorSpace* cs, const PsObject* cells, int32_t n);
int32_t PS_ColorComponentsToObjects(const PsColorSpace* cs, PsObject* out);
int PS_SetPatternDict(PsColorSpace* cs, const PsObject* dict);
int PS_ColorToRGB(PsColorSpace* cs, float* r, float* g, float* b);
int PS_ColorToCMYK(PsColorSpace* cs, float* c, float* m, float* y, float* k);
int PS_ColorToGray(PsColorSpace* cs, float* gray);
double PS_Interpolate(double x, double x0, double x1, double y0, double y1);
// One PDF function of type 0 or 2 on input x: n outputs; 0 when it cannot be evaluated.
int PS_EvalFunction(const PsObject* dict, const PsObject* samples, float x, float* out, int32_t n);
// A one-component Separation-like space over a shading's ColorSpace and Function; a
// stitching function gives its sub-functions and hands back its Bounds, Domain and Encode.
PsColorSpace* PS_MakeShadingColorSpace(const PsObject* shading, PsObject* bounds, PsObject* domain, PsObject* encode);

// Nesting of tint, lookup and transfer procedures now running.
int32_t& PS_ColorEvalDepth();

// Device colour.
int PS_GetDeviceColor(int16_t out[4], int which);
int PS_ApplyTransfer(int component, float* value);
int PS_BuildDevicePalette(PsDevice* d, PsGState* g, int32_t requested);
int32_t PS_ColorToPixel(const PsDevice* d, const PsGState* g, const int16_t c[4]);
void PS_HSBToRGB(float h, float s, float v, float* r, float* g, float* b);
void PS_RGBToHSB(float r, float g, float b, float* h, float* s, float* v);
// The graphics state's spaces: made on first use (DeviceGray, black).
PsColorSpace* PS_FillSpace(PsGState* g);
PsColorSpace* PS_StrokeSpace(PsGState* g);
// The graphics state's side of gsave and its end.
void PS_GStateCopyColors(PsGState* g);
void PS_GStateReleaseColors(PsGState* g);
int PS_RegisterColorOps(PsHandlerEntry* out, int32_t capacity);

// The page device: 28 keys, the null-device word.
enum { PS_PAGEDEVICE_KEYS = 28 };
struct PsPageDevice {
    int32_t nullDevice;
    PsObject cells[PS_PAGEDEVICE_KEYS];
};
// The request of device code 1: kind 1 copies the page (copies times), 0 erases it.
struct PsPageRequest {
    int32_t kind;
    int32_t copies;
};
int PS_NewPageDevice(PsPageDevice* d);
void PS_CopyPageDevice(const PsPageDevice* source, PsPageDevice* d);
int PS_PageDevicesEqual(const PsPageDevice* a, const PsPageDevice* b);
void PS_MarkNullDevice(PsPageDevice* d);
int PS_PageDeviceGet(const PsPageDevice* d, const char* key, PsObject* out);
int PS_PageDeviceToDict(const PsPageDevice* d, PsObject* out);
int PS_CurrentPageDevice(PsPageDevice* out);
// The output driver's page box, in its 20.12 fixed device units; set by the driver.
extern int (*psdrv_SetPageBox)(int32_t x, int32_t y, int32_t width, int32_t height);
// The driver's named pattern tiles (a PDF fill with a named pattern it holds runs no cell).
extern int (*psdrv_FindPattern)(const char* name);
extern void (*psdrv_SetPendingPattern)(const char* name);
// The PDF reader's indirect objects; null: references are not resolved.
extern int (*PS_ResolveReference)(const PsObject* reference, PsObject* out);
// The dictionary of the PDF stream a reference names (an ICCBased profile's); 0 when found.
extern int (*PS_ResolveStreamDict)(const PsObject* reference, PsObject* out);
int PS_RegisterPageOps(PsHandlerEntry* out, int32_t capacity);
int PS_ErasePageOp(int resumed);
// The text engine's glyph outlines of a string appended to the current path; set by it.
extern int (*PS_CharPath)(const PsObject* text);
