// The image painter behind image, imagemask, colorimage and the PDF images: rows to the
// device (codes 11, 13, 12) or, when it cannot take them, rectangles through the filler.
#pragma once
#include "cspace.h"

// The begin record of device code 11.
struct PsImageBegin {
    int32_t mode;          // 0 mask, -1 one-bit as given, 1 8-bit components, 2 16-bit pixels
    uint16_t maskColor[4]; // mode 0: the current colour (the first word its pixel value unless
                           // the device takes components)
    int32_t width, height;
    float corners[4][2];   // image (0,0), (w,0), (0,h), (w,h) in device space
    int32_t angle;         // tenths of a degree, of the transformed x axis
    float deviceWidth, deviceHeight;
    float centre[2];
    const PsObject* decode;  // the Decode array, or null
};
// The row record of device code 13.
struct PsImageRow {
    int32_t count;
    const PsObject* decode;
    const uint8_t* row;
    int32_t components = 3;  // mode 1: bytes a pixel of the image model; 2: unreadable as RGB
};

// Image sizes past these are limitcheck before anything is allocated.
enum : int64_t { PS_IMAGE_SIDE_MAX = int64_t(1) << 24, PS_IMAGE_BUFFER_MAX = int64_t(64) << 20 };

// The state of one data source: the string a procedure left (or the source string) and the
// position in it.
struct PsImageSource {
    PsObject source;
    PsObject current;
    int32_t position;
    int32_t calls;
};

int PS_PaintImage(int kind, int inlineFlag);
// Set by the output driver: widens the colour map it made for the image being delivered to
// `bits` per pixel (8 or 24) when it holds fewer.
extern void (*psdrv_WidenImageColours)(int32_t bits);
int PS_ReadImageData(uint8_t* buffer, int32_t length, PsImageSource* state);
int PS_CallDataProcedure(PsImageSource* state, const PsObject* procedure);
int32_t PS_ConvertImageRow(uint8_t* const* sources, int32_t m, int32_t kind, int32_t n, int32_t bits, int32_t width,
                           int32_t mode, uint8_t* out, int32_t* runLengths);
int32_t PS_UnpackSample(int32_t kind, const uint8_t** cursor, int32_t* bitPosition, int32_t bits,
                        const PsColorSpace* cs, int32_t m);
int32_t PS_SampleToDeviceColor(int32_t kind, int32_t* components, PsColorSpace* cs, int32_t bits);
void PS_CmykToRgb8(int32_t* components);
// A row of `count` CMYK pixels (4 bytes each) to RGB (3 bytes each) by the plain rule of
// PS_CmykToRgb8: each of C, M, Y plus K, subtracted from 255 down to 0.
void PS_CmykRowToRgb8(const uint8_t* cmyk, int32_t count, uint8_t* rgb);
void PS_PutRowBit(uint8_t* row, int32_t index, int on);
void PS_PutDeviceColor(uint8_t* row, int32_t index, const int32_t* components, int32_t k);
// The next run of equal samples of a converted row from `start`: its first and last sample
// and its colour as device components; 0 when none is left.
int PS_FindImageRun(int32_t mode, const uint8_t* row, int32_t width, int32_t k, int32_t start, int32_t* runStart,
                    int32_t* runEnd, int16_t color[4]);

// CIE L*a*b*.
int PS_LabToRgb8(const uint8_t* lab, uint8_t* rgb, int32_t count);
int PS_LabToRgbRange(const uint8_t* lab, uint8_t* rgb, int32_t count);
// As the ranged conversion, by the given space instead of the context's last one.
int PS_LabToRgbWith(const PsLabParams* lab, const uint8_t* in, uint8_t* rgb, int32_t count);
void PS_LabToCieF(const float* lab, float* result);
int PS_LabToRgbFloat(const float* lab, float* result);
// As PS_LabToRgbFloat, by the given space's state.
int PS_LabToRgbFloatWith(const PsLabParams* p, const float* lab, float* result);
double PS_CieInverseF(double x);
double PS_SrgbEncode(double x);
