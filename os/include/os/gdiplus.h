// The platform's 2-D drawing interface (its flat calls, with the platform's status numbers,
// enumerations and defaults), drawn by cairo. A graphics draws into an os/ context: a
// 32-bit surface in place. Calls answer a Status; nothing throws out of them.
#pragma once

#include "os/export.h"
#include "os/bitmap.h"
#include "os/font.h"

#include <cstdint>

OS_API_BEGIN

namespace os::gdiplus {

using REAL = float;
using ARGB = uint32_t;
using os::bitmap::HDC;

enum Status : int {
    Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4,
    InsufficientBuffer = 5, NotImplemented = 6, Win32Error = 7, WrongState = 8, Aborted = 9,
    FileNotFound = 10, ValueOverflow = 11, AccessDenied = 12, UnknownImageFormat = 13,
    FontFamilyNotFound = 14, FontStyleNotFound = 15, NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17, GdiplusNotInitialized = 18, PropertyNotFound = 19,
    PropertyNotSupported = 20,
};
enum SmoothingMode : int {
    SmoothingModeInvalid = -1, SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2, SmoothingModeNone = 3, SmoothingModeAntiAlias = 4,
    SmoothingModeAntiAlias8x8 = 5,
};
enum Unit : int {
    UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5,
    UnitMillimeter = 6,
};
enum LineCap : int {
    LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3, LineCapNoAnchor = 0x10,
    LineCapSquareAnchor = 0x11, LineCapRoundAnchor = 0x12, LineCapDiamondAnchor = 0x13,
    LineCapArrowAnchor = 0x14, LineCapCustom = 0xff,
};
enum DashCap : int { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };
enum LineJoin : int { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
enum DashStyle : int {
    DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3,
    DashStyleDashDotDot = 4, DashStyleCustom = 5,
};
enum FillMode : int { FillModeAlternate = 0, FillModeWinding = 1 };
enum MatrixOrder : int { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum PenAlignment : int { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
enum CompositingMode : int { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum CompositingQuality : int {
    CompositingQualityInvalid = -1, CompositingQualityDefault = 0, CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2, CompositingQualityGammaCorrected = 3, CompositingQualityAssumeLinear = 4,
};

enum WrapMode : int { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3, WrapModeClamp = 4 };
enum HatchStyle : int {
    HatchStyleHorizontal = 0, HatchStyleVertical, HatchStyleForwardDiagonal, HatchStyleBackwardDiagonal,
    HatchStyleCross, HatchStyleDiagonalCross, HatchStyle05Percent, HatchStyle10Percent, HatchStyle20Percent,
    HatchStyle25Percent, HatchStyle30Percent, HatchStyle40Percent, HatchStyle50Percent, HatchStyle60Percent,
    HatchStyle70Percent, HatchStyle75Percent, HatchStyle80Percent, HatchStyle90Percent,
    HatchStyleLightDownwardDiagonal, HatchStyleLightUpwardDiagonal, HatchStyleDarkDownwardDiagonal,
    HatchStyleDarkUpwardDiagonal, HatchStyleWideDownwardDiagonal, HatchStyleWideUpwardDiagonal,
    HatchStyleLightVertical, HatchStyleLightHorizontal, HatchStyleNarrowVertical, HatchStyleNarrowHorizontal,
    HatchStyleDarkVertical, HatchStyleDarkHorizontal, HatchStyleDashedDownwardDiagonal,
    HatchStyleDashedUpwardDiagonal, HatchStyleDashedHorizontal, HatchStyleDashedVertical,
    HatchStyleSmallConfetti, HatchStyleLargeConfetti, HatchStyleZigZag, HatchStyleWave, HatchStyleDiagonalBrick,
    HatchStyleHorizontalBrick, HatchStyleWeave, HatchStylePlaid, HatchStyleDivot, HatchStyleDottedGrid,
    HatchStyleDottedDiamond, HatchStyleShingle, HatchStyleTrellis, HatchStyleSphere, HatchStyleSmallGrid,
    HatchStyleSmallCheckerBoard, HatchStyleLargeCheckerBoard, HatchStyleOutlinedDiamond, HatchStyleSolidDiamond,
};

enum StringAlignment : int { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringFormatFlags : int { StringFormatFlagsDirectionRightToLeft = 1, StringFormatFlagsDirectionVertical = 2 };
enum TextRenderingHint : int {
    TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3, TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};
enum ColorAdjustType : int { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum InterpolationMode : int {
    InterpolationModeDefault = 0, InterpolationModeLowQuality = 1, InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3, InterpolationModeBicubic = 4, InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6, InterpolationModeHighQualityBicubic = 7,
};
struct ColorMatrix {
    float m[5][5];
};
struct RectF {
    float X = 0, Y = 0, Width = 0, Height = 0;
};

struct PointF {
    REAL X = 0, Y = 0;
};
struct Rect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};
// A path's points and their types (PathPointType: 0 start, 1 line, 3 Bézier; 0x80 closes
// the figure); the caller gives arrays of Count entries.
struct PathData {
    int32_t Count = 0;
    PointF* Points = nullptr;
    uint8_t* Types = nullptr;
};
struct ColorMap {
    ARGB oldColor = 0, newColor = 0;
};
enum RotateFlipType : int {
    RotateNoneFlipNone = 0, Rotate90FlipNone = 1, Rotate180FlipNone = 2, Rotate270FlipNone = 3,
    RotateNoneFlipX = 4, Rotate90FlipX = 5, Rotate180FlipX = 6, Rotate270FlipX = 7,
};

using DebugEventProc = void (*)(int level, char* message);
struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
    DebugEventProc DebugEventCallback = nullptr;
    int32_t SuppressBackgroundThread = 0;
    int32_t SuppressExternalCodecs = 0;
};
using NotificationHookProc = Status (*)(uintptr_t* token);
using NotificationUnhookProc = void (*)(uintptr_t token);
struct GdiplusStartupOutput {
    NotificationHookProc NotificationHook = nullptr;
    NotificationUnhookProc NotificationUnhook = nullptr;
};

struct GpGraphics;
struct GpPen;
struct GpBrush;
struct GpSolidFill;   // a GpBrush
struct GpHatch;       // a GpBrush
struct GpLineGradient;   // a GpBrush
struct GpPathGradient;   // a GpBrush
struct GpTexture;        // a GpBrush
struct GpPath;
struct GpMatrix;
struct GpFont;
struct GpImage;
struct GpBitmap;   // a GpImage
struct GpMetafile;   // a GpImage
struct GpImageAttributes;
struct GpStringFormat;

// ---- start-up: a token per successful start; calls that make objects need one live ----
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(uintptr_t token);

// ---- graphics ----
Status GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
Status GdipDeleteGraphics(GpGraphics* graphics);
Status GdipGetDC(GpGraphics* graphics, HDC* dc);
Status GdipReleaseDC(GpGraphics* graphics, HDC dc);
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
Status GdipSetWorldTransform(GpGraphics* graphics, const GpMatrix* matrix);
Status GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
Status GdipResetWorldTransform(GpGraphics* graphics);
Status GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, MatrixOrder order);
Status GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, MatrixOrder order);
Status GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, MatrixOrder order);
Status GdipRotateWorldTransform(GpGraphics* graphics, REAL angle, MatrixOrder order);
Status GdipGraphicsClear(GpGraphics* graphics, ARGB colour);
// The page transform follows the world transform: units of the page unit (display and
// pixel: device pixels) times the page scale. Resolution from the context.
Status GdipSetPageUnit(GpGraphics* graphics, Unit unit);
Status GdipGetPageUnit(GpGraphics* graphics, Unit* unit);
Status GdipSetPageScale(GpGraphics* graphics, REAL scale);
Status GdipGetPageScale(GpGraphics* graphics, REAL* scale);
Status GdipGetDpiX(GpGraphics* graphics, REAL* dpi);
Status GdipGetDpiY(GpGraphics* graphics, REAL* dpi);
Status GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode);
Status GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode);
// Kept and answered; blending is the same at every quality.
Status GdipSetCompositingQuality(GpGraphics* graphics, CompositingQuality quality);
Status GdipGetCompositingQuality(GpGraphics* graphics, CompositingQuality* quality);

// ---- matrices: m11 m12 m21 m22 dx dy, points as rows (x' = x m11 + y m21 + dx) ----
Status GdipCreateMatrix(GpMatrix** matrix);
Status GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
Status GdipCloneMatrix(const GpMatrix* matrix, GpMatrix** clone);
Status GdipDeleteMatrix(GpMatrix* matrix);
Status GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
Status GdipGetMatrixElements(const GpMatrix* matrix, REAL* six);
Status GdipMultiplyMatrix(GpMatrix* matrix, const GpMatrix* other, MatrixOrder order);
Status GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, MatrixOrder order);
Status GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, MatrixOrder order);
Status GdipRotateMatrix(GpMatrix* matrix, REAL angle, MatrixOrder order);
Status GdipInvertMatrix(GpMatrix* matrix);
Status GdipTransformMatrixPoints(const GpMatrix* matrix, PointF* points, int count);

// ---- brushes ----
Status GdipCreateSolidFill(ARGB colour, GpSolidFill** brush);
Status GdipSetSolidFillColor(GpSolidFill* brush, ARGB colour);
Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* colour);
// Hatches: 8 x 8 cells on the device grid, foreground over background.
Status GdipCreateHatchBrush(HatchStyle style, ARGB fore, ARGB back, GpHatch** brush);
Status GdipGetHatchStyle(GpHatch* brush, HatchStyle* style);
// Linear gradients from `from` to `to` in world units; a preset blend replaces the two
// colours, a blend (factors at positions) shapes the way between them. Gamma is kept.
Status GdipCreateLineBrush(const PointF* from, const PointF* to, ARGB c1, ARGB c2, WrapMode wrap,
                           GpLineGradient** brush);
// From a rectangle at an angle (degrees, clockwise on the device): the start colour at the
// corner that comes first along the angle's direction, the end colour at the last.
Status GdipCreateLineBrushFromRectWithAngle(const RectF* rect, ARGB c1, ARGB c2, REAL angle, int32_t scalable,
                                            WrapMode wrap, GpLineGradient** brush);
Status GdipSetLineGammaCorrection(GpLineGradient* brush, int32_t gamma);
Status GdipSetLineWrapMode(GpLineGradient* brush, WrapMode wrap);
Status GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* colours, const REAL* positions, int count);
Status GdipSetLineColors(GpLineGradient* brush, ARGB c1, ARGB c2);
Status GdipSetLineBlend(GpLineGradient* brush, const REAL* factors, const REAL* positions, int count);
Status GdipMultiplyLineTransform(GpLineGradient* brush, const GpMatrix* matrix, MatrixOrder order);
// Path gradients: from the centre colour at the centre point to the surround colours at the
// boundary points (the last one repeated), or through preset colours at positions from the
// boundary (0) to the centre (1). Focus scales and gamma are kept; outside the boundary
// nothing is painted. From a path: its figures' points as the boundary.
Status GdipCreatePathGradient(const PointF* points, int count, WrapMode wrap, GpPathGradient** brush);
Status GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush);
Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB colour);
Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const PointF* point);
// More colours than boundary points: InvalidParameter.
Status GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colours, int* count);
Status GdipSetPathGradientPresetBlend(GpPathGradient* brush, const ARGB* colours, const REAL* positions, int count);
Status GdipSetPathGradientFocusScales(GpPathGradient* brush, REAL x, REAL y);
Status GdipSetPathGradientGammaCorrection(GpPathGradient* brush, int32_t gamma);
Status GdipSetPathGradientWrapMode(GpPathGradient* brush, WrapMode wrap);
Status GdipGetPathGradientPointCount(GpPathGradient* brush, int* count);
Status GdipMultiplyPathGradientTransform(GpPathGradient* brush, const GpMatrix* matrix, MatrixOrder order);
// Textures: the image's pixels repeated (tile, flips) or once (clamp), texel (0, 0) centred
// on the world origin before the brush's transform.
Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush);
Status GdipSetTextureWrapMode(GpTexture* brush, WrapMode wrap);
Status GdipTranslateTextureTransform(GpTexture* brush, REAL dx, REAL dy, MatrixOrder order);
Status GdipScaleTextureTransform(GpTexture* brush, REAL sx, REAL sy, MatrixOrder order);
Status GdipMultiplyTextureTransform(GpTexture* brush, const GpMatrix* matrix, MatrixOrder order);
Status GdipDeleteBrush(GpBrush* brush);

// ---- pens: width in world units (0 draws one device pixel wide) ----
Status GdipCreatePen1(ARGB colour, REAL width, Unit unit, GpPen** pen);
Status GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen);
Status GdipDeletePen(GpPen* pen);
Status GdipSetPenWidth(GpPen* pen, REAL width);
Status GdipGetPenWidth(GpPen* pen, REAL* width);
Status GdipSetPenColor(GpPen* pen, ARGB colour);
Status GdipGetPenColor(GpPen* pen, ARGB* colour);
// The pen keeps a copy of the brush: hatches and gradients fill its strokes.
Status GdipSetPenBrushFill(GpPen* pen, GpBrush* brush);
// Inset keeps a closed figure's outline inside it; open figures are stroked centred.
Status GdipSetPenMode(GpPen* pen, PenAlignment alignment);
Status GdipGetPenMode(GpPen* pen, PenAlignment* alignment);
Status GdipSetPenStartCap(GpPen* pen, LineCap cap);
Status GdipSetPenEndCap(GpPen* pen, LineCap cap);
Status GdipSetPenDashCap197819(GpPen* pen, DashCap cap);
Status GdipSetPenLineCap197819(GpPen* pen, LineCap start, LineCap end, DashCap dash);
Status GdipSetPenLineJoin(GpPen* pen, LineJoin join);
Status GdipGetPenLineJoin(GpPen* pen, LineJoin* join);
Status GdipSetPenMiterLimit(GpPen* pen, REAL limit);
Status GdipGetPenMiterLimit(GpPen* pen, REAL* limit);
Status GdipSetPenDashStyle(GpPen* pen, DashStyle style);
Status GdipGetPenDashStyle(GpPen* pen, DashStyle* style);
// Lengths in pen widths; setting an array makes the style custom.
Status GdipSetPenDashArray(GpPen* pen, const REAL* dashes, int count);
Status GdipGetPenDashCount(GpPen* pen, int* count);
Status GdipGetPenDashArray(GpPen* pen, REAL* dashes, int count);
Status GdipSetPenDashOffset(GpPen* pen, REAL offset);

// ---- paths ----
Status GdipCreatePath(FillMode mode, GpPath** path);
Status GdipDeletePath(GpPath* path);
Status GdipSetPathFillMode(GpPath* path, FillMode mode);
Status GdipGetPathFillMode(GpPath* path, FillMode* mode);
Status GdipStartPathFigure(GpPath* path);
Status GdipClosePathFigure(GpPath* path);
Status GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2);
Status GdipAddPathLine2(GpPath* path, const PointF* points, int count);
Status GdipGetPointCount(GpPath* path, int* count);
// Curves are flattened as they are added: a path holds lines only.
Status GdipAddPathPolygon(GpPath* path, const PointF* points, int count);
Status GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
Status GdipAddPathBeziers(GpPath* path, const PointF* points, int count);
Status GdipAddPathCurve2(GpPath* path, const PointF* points, int count, REAL tension);
Status GdipAddPathClosedCurve2(GpPath* path, const PointF* points, int count, REAL tension);
// connect: the first added figure continues the path's open last one.
Status GdipAddPathPath(GpPath* path, const GpPath* added, int32_t connect);
// Transforms the points by the matrix (NULL: none); the flatness is met already.
Status GdipFlattenPath(GpPath* path, const GpMatrix* matrix, REAL flatness);
Status GdipGetPathData(GpPath* path, PathData* data);
// The points' bounds (after the matrix), whole units enclosing them; a pen widens them by
// half its width. An empty path: all 0.
Status GdipGetPathWorldBoundsI(GpPath* path, Rect* bounds, const GpMatrix* matrix, const GpPen* pen);
// Arcs and ellipses in the rectangle of their ellipse; angles in degrees, clockwise on the
// device from the x axis, taken on the ellipse itself; a sweep beyond a full turn is one.
Status GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep);
Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height);
Status GdipAddPathPie(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep);

// ---- drawing ----
Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
Status GdipDrawLines(GpGraphics* graphics, GpPen* pen, const PointF* points, int count);
Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
Status GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
Status GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep);
// A pie of no sweep has no figure: nothing is drawn or filled.
Status GdipDrawPie(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep);
Status GdipFillPie(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height, REAL start,
                   REAL sweep);
Status GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
Status GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
Status GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const PointF* points, int count);
Status GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const PointF* points, int count, FillMode mode);
// Cubic Béziers: four points, or a chain of 3n + 1 (a shorter rest is left out).
Status GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3,
                      REAL x4, REAL y4);
Status GdipDrawBeziers(GpGraphics* graphics, GpPen* pen, const PointF* points, int count);
// Cardinal splines through the points: tangents of `tension` times the neighbours' chord.
Status GdipDrawCurve2(GpGraphics* graphics, GpPen* pen, const PointF* points, int count, REAL tension);
Status GdipDrawClosedCurve2(GpGraphics* graphics, GpPen* pen, const PointF* points, int count, REAL tension);
Status GdipFillClosedCurve2(GpGraphics* graphics, GpBrush* brush, const PointF* points, int count, REAL tension,
                            FillMode mode);
// The clip: a path in the world transform of the moment it is set, kept for later calls;
// only replacing is drawn (intersecting answers NotImplemented).
enum CombineMode : int { CombineModeReplace = 0, CombineModeIntersect = 1 };
Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode);
Status GdipResetClip(GpGraphics* graphics);
// Containers: the world transform, page unit and scale and the modes saved; ending one
// restores them as they were at its start and ends the containers begun inside it.
Status GdipBeginContainer2(GpGraphics* graphics, uint32_t* state);
Status GdipEndContainer(GpGraphics* graphics, uint32_t state);

// ---- text: FreeType faces (the ones os/font resolves a logical font to) drawn by cairo ----
// The em size is the record's height in pixels (a cell height when positive).
Status GdipCreateFontFromLogfontA(HDC dc, const os::font::LogFontA* font, GpFont** out);
Status GdipCreateFontFromDC(HDC dc, GpFont** out);
Status GdipDeleteFont(GpFont* font);
Status GdipCreateStringFormat(int flags, uint16_t language, GpStringFormat** out);
Status GdipDeleteStringFormat(GpStringFormat* format);
Status GdipSetStringFormatFlags(GpStringFormat* format, int flags);
Status GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
Status GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint);
// One line, unwrapped: an empty layout rectangle places the string about its corner by the
// alignments. Length -1: up to the terminator.
Status GdipMeasureString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                         const RectF* layout, const GpStringFormat* format, RectF* box, int* codepoints, int* lines);
Status GdipDrawString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                      const RectF* layout, const GpStringFormat* format, const GpBrush* brush);

// ---- images: bitmaps copied from a device bitmap as 32-bit pixels ----
Status GdipCreateBitmapFromHBITMAP(os::bitmap::HBITMAP bitmap, os::bitmap::HPALETTE palette, GpBitmap** out);
Status GdipDisposeImage(GpImage* image);
Status GdipGetImageWidth(GpImage* image, uint32_t* width);
Status GdipGetImageHeight(GpImage* image, uint32_t* height);
Status GdipCreateImageAttributes(GpImageAttributes** out);
Status GdipDisposeImageAttributes(GpImageAttributes* attributes);
// Pixels whose every channel lies between the keys' channels are left out.
Status GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, int32_t enable,
                                       ARGB low, ARGB high);
// Only the alpha scale (m[3][3]) of the matrix is applied.
Status GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, int32_t enable,
                                         const ColorMatrix* matrix, const ColorMatrix* grey, int flags);
Status GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
// Whole images and parts of images into rectangles of world units. A metafile plays
// through os/metafile onto the graphics' context under the world and page transforms.
Status GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height);
Status GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx,
                             REAL sy, REAL sw, REAL sh, Unit unit, const GpImageAttributes* attributes,
                             void* callback, void* data);
Status GdipImageRotateFlip(GpImage* image, RotateFlipType type);
// Colours equal to a map's old colour (alpha included) are drawn as its new one.
Status GdipSetImageAttributesRemapTable(GpImageAttributes* attributes, ColorAdjustType type, int32_t enable,
                                        uint32_t count, const ColorMap* map);
// The metafile keeps a copy of the bits; with `deleteEmf` the handle is deleted.
Status GdipCreateMetafileFromEmf(uintptr_t emf, int32_t deleteEmf, GpMetafile** out);
Status GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                              int sw, int sh, Unit unit, const GpImageAttributes* attributes, void* callback,
                              void* data);

// ---- tests ----
enum : int { kFailStartup = 1, kFailGraphics = 2 };
// While set, start-up or graphics creation (the kinds in `kinds`) fails with GenericError;
// 0 clears. Live tokens and graphics stay as they are.
void SetFailures(int kinds);
// Live graphics, pens, brushes, paths and matrices together (leak checks).
int LiveObjects();

} // namespace os::gdiplus
OS_API_END
