// PDF images: the road an image XObject or inline image takes and its raster compression
// code, the CCITT parameter mapping, the calibrated colour matrices and the memory check.
#pragma once
#include <cstdint>

#include "cspace.h"
#include "ps.h"
#include "psimage.h"

// Raster compression codes handed to the raster engine.
enum : int32_t {
    PDF_COMP_NONE = 11,
    PDF_COMP_FLATE = 46,
    PDF_COMP_LZW = 33,
    PDF_COMP_DCT = 9216,
    PDF_COMP_G4 = 4,
    PDF_COMP_G3 = 15,
    PDF_COMP_G3_ALIGNED = 16,
    PDF_COMP_G3_2D = 36,
    PDF_COMP_UNKNOWN = -1,
};
enum PdfImageRoad : int32_t { PDF_ROAD_RASTER = 0, PDF_ROAD_INTERPRETER = 1, PDF_ROAD_FORM = 2 };

// How an image reaches the page: its road, the compression code of the data handed over and
// how many of its filters the interpreter runs first (all for code 11 after filters).
struct PdfImagePlan {
    int32_t road;
    int32_t compression;
    int32_t interpreterFilters;  // leading filters run in the interpreter
    bool inPlace;                // the stream's own bytes handed over, not a copy
};

// `smallImage` is the driver's small-image flag (it keeps single-Flate XObjects off the
// in-place road); `patternTile` tells that the page is drawn into a colour bitmap.
int pdf_PlanImage(const PsObject* dict, int inlineFlag, int smallImage, int patternTile, PdfImagePlan* out);
int32_t pdf_CcittCompression(const PsObject* dict, int32_t filterIndex);
// 0 when at least `kilobytes` of physical memory plus page file are free, else -1.
int pdf_MemoryAvailable(int64_t kilobytes);
int pdf_PaintImage(int inlineFlag);

// The raster load record of device code 16: where the image's data starts in the document's
// storage, its compression code and its byte length (-1 when read into memory).
struct PdfRasterLoad {
    int32_t position;
    int32_t compression;
    int32_t length;
};
// The image whose raster the driver loads during codes 14 and 16: its dictionary with every
// value resolved (ICCBased written as its alternate, an Indexed lookup as a string) and
// whether it is a stencil mask.
struct PdfImageRequest {
    const PsObject* dict;
    int32_t imageMask;
    void* made;  // set by the driver: the paste it appended
    // An ICCBased image's embedded profile, null without one.
    const uint8_t* profile;
    int32_t profileSize;
    void* storage;  // the storage the data lies in (an open handle), null for the document's
    // The small-image flag: the driver tests 8-bit uncompressed RGB data for one colour and
    // sets `uniform` and `colour` (0xRRGGBB) when every pixel has it.
    int32_t smallImage;
    int32_t uniform;
    uint32_t colour;
};
// The request of device code 23: a cached image's element placed again by the begin record
// of this drawing.
struct PdfCachedImage {
    void* element;
    int32_t uniform;
    uint32_t colour;
    PsImageBegin placement;
};
extern PdfImageRequest g_pdfImage;
// A new transform from an embedded ICC profile of `components` colours (3: a display or
// input profile; 4: an output profile) to `outputProfile`; NULL when the profile does not
// suit or cannot be read. A file the colour services write for it in our own temporary
// folder is removed at once.
void* pdf_IccTransform(const uint8_t* profile, int32_t size, int32_t components, int32_t intent, void* outputProfile);
// The ICCBased colour-space set-up: the transform of the profile stream `profile` (a
// reference) to the output profile attached to `cs`, made once per stream; 1 managed, -1 not
// (an alternate that is not RGB or CMYK, a profile of the wrong class or that cannot be read).
int pdf_SetICCColorSpace(PsColorSpace* cs, const PsObject* profile);
// A new transform from a CalRGB array's gammas and matrix to `outputProfile`; NULL without a
// WhitePoint of numbers, with a value that is no number or out of bounds, or when the colour
// services refuse it.
void* pdf_CalRgbTransform(const PsObject* calArray, int32_t intent, void* outputProfile);
// The CalRGB set-up of a colour space under colour management: the transform to the
// context's output profile for calibrated colours attached to `cs` (one per gamma and matrix
// in a PDF run); 1 managed, -1 not (its colours are then taken as they are).
int pdf_SetCalColorSpace(PsColorSpace* cs, const PsObject* calArray);
// The image XObject `dict` over `stream` (a PDF stream object) drawn at the current matrix.
int pdf_PaintImageXObject(const PsObject* stream, const PsObject* dict);

void PS_Mul3x3(const double a[9], const double b[9], double result[9]);
// The XYZ-to-sRGB matrix of a Lab space of the white point given.
void pdf_LabMatrix(const double white[3], double matrix[9]);
// White point, ranges and the XYZ-to-sRGB matrix of a Lab space; -1 (all zero) when its white
// point is missing or not numbers.
int pdf_SetLabState(const PsObject* labArray, PsLabParams* state);
// The Lab set-up of a colour space: the context's Lab state and the record's from the array;
// -1 with both zeroed when the white point is missing or bad.
int pdf_SetLabColorSpace(PsColorSpace* cs, const PsObject* labArray);
// A Lab colour without a usable state (no colour management, a bad white point): D65, the
// output's own white, and no range.
const PsLabParams* pdf_PlainLabParams();
