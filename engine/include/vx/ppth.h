// The presentation reader: one slide of a presentation file handed over as records (the reader
// interface of vx/hreader.h). Each record is an HReaderRecord head and one of the payloads below;
// `head.size` counts the payload bytes after the head. Records are the reader's and freed when
// the callback returns; the font table a font list points to is the reader's and may be
// rewritten in place by the receiver.
#pragma once

#include "vx/hreader.h"

// Record kinds.
enum {
    PPTH_KIND_TEXT = 1,
    PPTH_KIND_PARAGRAPH_RUN = 2,
    PPTH_KIND_CHARACTER_RUN = 3,
    PPTH_KIND_SLIDE_SHAPES_BEGIN = 4,
    PPTH_KIND_SLIDE_SHAPES_END = 5,
    PPTH_KIND_TEXT_BEGIN = 6,
    PPTH_KIND_TEXT_END = 7,
    PPTH_KIND_SHAPE_BEGIN = 10,
    PPTH_KIND_SHAPE_END = 11, // after a group start, the callback's 1 lets the children follow
    PPTH_KIND_SHAPE = 13,
    PPTH_KIND_SLIDE_HEADER = 14,
    PPTH_KIND_MASTER_SHAPES_END = 15,
    PPTH_KIND_FONT_LIST = 16,
    PPTH_KIND_BACKGROUND_END = 19,
    PPTH_KIND_BACKGROUND = 20,
};

enum { PPTH_MAX_FONTS = 20, PPTH_TEXT_BYTES = 8196, PPTH_SHADE_COLOURS = 8 };
enum { PPTH_GROUP_START = -2, PPTH_GROUP_END = -1 };
// Picture kinds.
enum { PPTH_PICTURE_NONE = 1, PPTH_PICTURE_EMF, PPTH_PICTURE_WMF, PPTH_PICTURE_PICT, PPTH_PICTURE_JPEG,
       PPTH_PICTURE_PNG, PPTH_PICTURE_DIB };

// R, G, B and 254 for a set colour.
typedef struct PPTH_Colour {
    uint8_t r, g, b, set;
} PPTH_Colour;

// A font entity as stored: 68 bytes.
typedef struct PPTH_Font {
    uint16_t faceName[32];
    uint8_t charSet, flags, pitch, family;
} PPTH_Font;

// One master style level, inheritance resolved.
typedef struct PPTH_Style {
    uint32_t hasBullet, bulletSize;
    uint16_t bulletChar, bulletFont;
    PPTH_Colour bulletColour;
    uint16_t fontIndex, typeface1, typeface2;
    double leftMargin, indent;                    // inches
    double lineSpacing, spaceBefore, spaceAfter;  // points when absolute, else 1.0 = 100 %
    uint32_t lineSpacingAbsolute, spaceBeforeAbsolute, spaceAfterAbsolute;
    uint32_t alignment;                           // 0 left, 1 centre, 2 right, 3 justified
    PPTH_Colour textColour;
    uint32_t bold, italic, underline, shadow, emboss;
    double position;                              // fraction of the line height, positive raises
    uint16_t fontSize;                            // points
} PPTH_Style;

// A text record's payload ends with the text's terminating zero: `head.size` stops there.
typedef struct PPTH_TextRecord {
    HReaderRecord head;
    double unused[4];
    int32_t textType;   // the text header's value, -1 without one
    uint32_t count;     // characters with the terminating zero, 0 for an empty text
    uint32_t wide;      // 1: UTF-16 units, 0: 8-bit
    char text[PPTH_TEXT_BYTES];
} PPTH_TextRecord;

typedef struct PPTH_ParagraphRun {
    HReaderRecord head;
    uint32_t start, length;
    uint16_t level;
    uint32_t hasBullet, bulletSize;
    uint16_t bulletChar, bulletFont;
    PPTH_Colour bulletColour;
    double lineSpacing, spaceBefore, spaceAfter;
    uint32_t lineSpacingAbsolute, spaceBeforeAbsolute, spaceAfterAbsolute;
    uint32_t alignment;
    uint32_t title;
    double indents[5];  // only the run's level is filled
} PPTH_ParagraphRun;

typedef struct PPTH_CharacterRun {
    HReaderRecord head;
    uint32_t start, length;
    PPTH_Colour colour;
    uint16_t fontIndex;
    uint16_t ownFont;   // bit 0: the run names its own font
    uint16_t typeface1, typeface2;
    uint32_t bold, italic, underline, shadow, emboss;
    double position;
    uint16_t fontSize;
} PPTH_CharacterRun;

// A picture as read: the data is the reader's, freed after the record's callback.
typedef struct PPTH_SlideHeader {
    HReaderRecord head;
    PPTH_Colour background;
    double width, height;   // inches
    PPTH_Style title;
    PPTH_Style body[5];
    uint8_t compressed, pictureKind;
    uint32_t dataSize, uncompressedSize, compressedSize;
    void* pictureData;
} PPTH_SlideHeader;

typedef struct PPTH_FontList {
    HReaderRecord head;
    uint32_t count;
    PPTH_Font* fonts;
} PPTH_FontList;

typedef struct PPTH_Shape {
    HReaderRecord head;
    uint8_t noScale, group, child;
    int16_t shapeType;          // 1 rectangle, 75 picture frame, 202 text box ...; -2/-1 group start/end
    double rotation;            // the raw 16.16 value
    double textLeft, textTop, textRight, textBottom;   // inches
    int32_t adjust[10];
    uint8_t adjustSet[10];
    uint8_t wrap;
    double groupTop, groupLeft, groupRight, groupBottom;    // inches
    double anchorTop, anchorLeft, anchorRight, anchorBottom; // inches
    char wordArtText[104];
    int32_t wordArtBold, wordArtItalic;
    char wordArtFont[64];
    uint8_t wordArtVertical, wordArtWide;
    PPTH_Colour fillColour, fillBackColour;
    uint8_t fillType, fillOpacitySet;
    int32_t flipVertical, flipHorizontal;
    uint8_t fillBlipNameSet, fillShadeSet;
    char fillBlipName[256];
    uint32_t shadeCount, shadeElementSize;
    uint32_t shadeColours[PPTH_SHADE_COLOURS + 1];     // from 1
    uint32_t shadePositions[PPTH_SHADE_COLOURS + 1];   // from 1
    uint32_t fillShadePreset, fillOpacity, fillShadeType;
    int32_t filled;             // -1 not given
    uint8_t fillShape;
    uint32_t fillAngle, fillFocus, fillToLeft, fillToTop, fillToRight, fillToBottom;
    uint32_t fillRectLeft, fillRectTop, fillRectRight, fillRectBottom;
    uint8_t metafile, shapeNumber, textDirection, anchorText;
    uint8_t line, noLineDrawDash, lineFillShape, hitTestLine, arrowheadsOK;
    PPTH_Colour lineColour;
    uint8_t lineDashing, lineStyle;
    double lineWidth;           // points
    uint8_t startArrow, startArrowWidth, startArrowLength, endArrow, endArrowWidth, endArrowLength, connectorStyle;
    uint8_t pictureKind;
    uint32_t pictureSize, pictureOffset, uncompressedSize, compressedSize;
    uint32_t scaleX, scaleY;    // percent
    void* pictureData;
    uint8_t background;
    uint32_t number;            // the shape counter in full (shapeNumber is its low byte)
} PPTH_Shape;

VX_BEGIN_DECLS
VX_EXPORT int32_t PPtHandler_OpenReader(HReaderOpenBlock* block);
VX_EXPORT int32_t PPtHandler_EnumerateData(HReaderEnumBlock* block);
VX_EXPORT int32_t PPtHandler_QueryProperty(HReaderPropertyBlock* block);
VX_EXPORT int32_t PPtHandler_CloseReader(void** handle);
VX_END_DECLS
