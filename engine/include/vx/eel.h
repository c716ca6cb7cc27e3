// Edit elements: the element record and its class bodies, member lists and walks, the edit
// layer data, enclosing rectangles, line geometry and the angle helpers.
//
// An element is one memory-manager block: the common header followed by the body of its
// class. A block is only as large as its class needs, so never copy an EEL_OBJECT by value;
// reach the body through the member of `u` that EGF_GetObjectClass names.
#pragma once

#include "vx/types.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/cfg_rec.h"

typedef uint32_t OBJTYPE;
typedef MPL_Point EEL_POINT;
// xmin, xmax, ymin, ymax in extended work coordinates; all four 0x7fffffff when empty.
typedef MPL_Rect EEL_MER;

#define EEL_MER_EMPTY 0x7fffffff
#define EEL_FONTNAME_SIZE 64
#define EEL_PARMS_RESERVED 421

// A measure: the unit code and the value (laid out as MPL_Meas).
typedef struct EEL_MEAS {
    uint32_t unit;
    uint32_t pad;
    double value;
} EEL_MEAS;

// Element classes (EGF_GetObjectClass).
enum {
    EEL_CLASS_NONE = 0,
    EEL_CLASS_GROUP = 1,
    EEL_CLASS_ARC = 4,
    EEL_CLASS_LINE = 5,
    EEL_CLASS_ELLIPSE = 6,
    EEL_CLASS_ARROW = 7,
    EEL_CLASS_POLYLINE = 8,
    EEL_CLASS_POLYGON = 9,
    EEL_CLASS_TEXT = 10,
    EEL_CLASS_ANNOTATION = 11,
    EEL_CLASS_PASTE = 12,
    EEL_CLASS_VIEWPORT = 15,
    EEL_CLASS_ICON = 24,
    EEL_CLASS_FTEXT = 26,
    EEL_CLASS_CLOUD = 27,
    EEL_CLASS_EXTENDED = 28,
    EEL_CLASS_DIAMOND = 29,
    EEL_CLASS_CROSSOUT = 30,
    EEL_CLASS_HIGHLIGHT = 31,
    EEL_CLASS_METAFILE = 32,
    EEL_CLASS_PATH = 33,
    EEL_CLASS_COMPLEX = 34,
    EEL_CLASS_REGION = 35,
    EEL_CLASS_INFINITE = 36,
    EEL_CLASS_3D = 42,
    EEL_CLASS_HOTSPOT = 96,
};

// Type codes that code outside the element library names.
enum {
    EEL_TYPE_GROUP = 1,
    EEL_TYPE_SYMBOL = 2,
    EEL_TYPE_BOX = 3,
    EEL_TYPE_ARC = 4,
    EEL_TYPE_LINE = 5,
    EEL_TYPE_ELLIPSE = 6,
    EEL_TYPE_ARROW = 7,
    EEL_TYPE_POLYLINE = 8,
    EEL_TYPE_POLYGON = 9,
    EEL_TYPE_TEXT = 10,
    EEL_TYPE_ANNOTATION = 11,
    EEL_TYPE_PASTE = 12,
    EEL_TYPE_DIMENSION = 13,
    EEL_TYPE_CIRCLE = 14,
    EEL_TYPE_BOOKMARK = 25,
    EEL_TYPE_PATH = 33,
    EEL_TYPE_COMPLEX = 34,
    EEL_TYPE_INFINITE = 36,
    EEL_TYPE_HOTSPOT_SYMBOL = 102,
};

// The element flag word: six 2-bit fields.
#define EEL_FLAG_VIS(f) (((f) >> 0) & 3u)
#define EEL_FLAG_SEL(f) (((f) >> 2) & 3u)
#define EEL_FLAG_DEL(f) (((f) >> 4) & 3u)
#define EEL_FLAG_SHA(f) (((f) >> 6) & 3u)
#define EEL_FLAG_MSK(f) (((f) >> 8) & 3u)
#define EEL_FLAG_STA(f) (((f) >> 10) & 3u)
enum {
    EEL_FLAGS_VIS = 1u << 0,
    EEL_FLAGS_SEL = 1u << 2,
    EEL_FLAGS_DEL = 1u << 4,
    EEL_FLAGS_SHA = 1u << 6,
    EEL_FLAGS_MSK = 1u << 8,
    EEL_FLAGS_STA = 1u << 10,
};

// Masks of EEL_SetObjectFlags.
enum {
    EEL_SETF_VIS = 0x01,
    EEL_SETF_SEL = 0x02,
    EEL_SETF_DEL = 0x04,
    EEL_SETF_SHA = 0x08,
    EEL_SETF_MSK = 0x10,
    EEL_SETF_STA_TWO = 0x20,
    EEL_SETF_STA_ONE = 0x40,
    EEL_SETF_STA_ONLY = 0x2000,
    EEL_SETF_STA = 0x4000,
};

// The group flag word: six 2-bit fields.
#define EEL_GROUP_UNB(f) (((f) >> 0) & 3u)
#define EEL_GROUP_MOV(f) (((f) >> 2) & 3u)
#define EEL_GROUP_SCL(f) (((f) >> 4) & 3u)
#define EEL_GROUP_MSK(f) (((f) >> 6) & 3u)
#define EEL_GROUP_HOT(f) (((f) >> 8) & 3u)
#define EEL_GROUP_MSTR(f) (((f) >> 10) & 3u)

// Masks of EEL_SetGroupFlags.
enum {
    EEL_GSET_UNB = 0x01,
    EEL_GSET_MOV = 0x02,
    EEL_GSET_SCL = 0x04,
    EEL_GSET_HOT = 0x10,
    EEL_GSET_MSTR = 0x20,
    EEL_GSET_MSK = 0x40,
};

// Filter words of walks and enumerations.
enum {
    EEL_F_INVISIBLE = 0x0001,
    EEL_F_DELETED = 0x0002,
    EEL_F_SELECTED = 0x0004,
    EEL_F_UNSELECTED = 0x0008,
    EEL_F_UNBOUND_GROUPS = 0x0010,
    EEL_F_HOT_GROUPS = 0x0020,
    EEL_F_AFTER = 0x0080,
    EEL_F_DESCEND_ALL = 0x0100,
    EEL_F_DESCEND_TOP = 0x0200,
    EEL_F_REVERSE = 0x0400,
    EEL_F_MASTER_BEFORE = 0x0800,
    EEL_F_BEFORE = 0x1000,
    EEL_F_COMMON = 0x2000,
    EEL_F_LIVE = 0x4000,

    EEL_FILTER_OWN_ALL = 0x7A3F,
    EEL_FILTER_OWN_LIVE = 0x7A3D,
    EEL_FILTER_ALL = 0x793F,
    EEL_FILTER_ALL_VISIBLE = 0x793E,
    EEL_FILTER_LIVE = 0x713C,
    EEL_FILTER_LIVE_SELECTED = 0x7134,
    EEL_FILTER_LIVE_UNSELECTED = 0x7138,
    EEL_FILTER_LIVE_AROUND = 0x79BC,
    EEL_FILTER_ALL_AFTER = 0x69BF,
};

// Attribute blocks.
typedef struct EEL_LineParms {
    EEL_MEAS width;
    uint32_t colour;
    uint32_t lineStyle;
    uint32_t lineFlags;   // rop 0-2, cap 3-10, join 11-18, colour flag 19-20
} EEL_LineParms;

typedef struct EEL_AreaParms {
    EEL_MEAS width;
    uint32_t lineColour;
    uint32_t fillColour;
    uint32_t lineStyle;
    uint32_t areaFlags;   // fill style 0-3, join 4-11
} EEL_AreaParms;

typedef struct EEL_TextParms {
    uint32_t colour;
    uint32_t faceFlags;
    char fontName[EEL_FONTNAME_SIZE];
    EEL_MEAS height;
    EEL_MEAS width;
    int32_t angle;        // tenths of a degree
    uint32_t textFlags;
    uint32_t open1, open2;
    uint32_t colour2;
    int32_t charAngle;
    int32_t slant;
    uint8_t charset;
    EEL_MEAS extra1, extra2;
    EEL_MEAS outlineWidth;
    uint16_t penNumber;
    uint32_t open3;
    double dashScale;
    uint32_t charAttributes;
    uint32_t open4;
} EEL_TextParms;

struct EEL_OBJECT;

typedef struct EEL_GROUP {
    EEL_MER mer;
    struct EEL_OBJECT* first;
    struct EEL_OBJECT* last;
    uint32_t groupFlags;
    char* name;
} EEL_GROUP;

typedef struct EEL_ARC {
    EEL_POINT centre;
    EEL_POINT radius;
    uint16_t extraPointCount;
    EEL_POINT* extraPoints;
    int32_t startAngle, endAngle;   // millionths of a degree
    EEL_LineParms line;
    uint16_t penNumber;
    double dashScale;
    uint32_t arcFlags;   // closure 0-1, direction 2-3
    uint32_t open1;
    uint32_t rendererWord;
    uint32_t open2;
} EEL_ARC;

typedef struct EEL_LINE {
    EEL_POINT start, end;
    uint16_t extraPointCount;
    EEL_POINT* extraPoints;
    EEL_LineParms line;
    uint16_t penNumber;
    double dashScale;
    uint32_t rendererWord;
    uint32_t open1;
} EEL_LINE;

typedef struct EEL_ELLIPSE {
    EEL_POINT centre, corner;
    int32_t startAngle, endAngle;
    EEL_AreaParms area;
    uint32_t hatchStyle;
    uint16_t penNumber;
    double dashScale;
    int32_t rotation;
    uint32_t extraPointMode;
    uint16_t extraPointCount;
    EEL_POINT* extraPoints;
    uint32_t rendererWord;
    uint32_t open1, open2;
    uint8_t openByte;
} EEL_ELLIPSE;

typedef struct EEL_ARROW {
    EEL_POINT tail, tip;
    EEL_POINT tipWings[2];
    EEL_POINT tailWings[2];
    EEL_MEAS width;
    EEL_MEAS headSize;
    uint32_t colour;
    uint32_t lineStyle;
    uint32_t arrowFlags;   // rop 0-2, cap 3-10, size mode 11-12, closed tip 13-14, tail head 15-16
    uint16_t penNumber;
    double dashScale;
    uint32_t headStyles;
    uint32_t open1;
} EEL_ARROW;

typedef struct EEL_POLYLINE {
    EEL_MER mer;
    EEL_POINT* points;
    uint16_t extraPointCount;
    EEL_POINT* extraPoints;
    EEL_POINT endWings[2];
    EEL_POINT startWings[2];
    uint32_t open1;
    EEL_LineParms line;
    uint16_t penNumber;
    double dashScale;
    EEL_MEAS headSize;
    uint32_t polylineFlags;   // size mode 0-1, 2-3, start head 4-5, start style 6-8, end style 9-11
    uint32_t open2;
    uint32_t pointCount;
    uint32_t rendererWord;
    uint32_t open3, open4;
} EEL_POLYLINE;

typedef struct EEL_POLYGON {
    EEL_POINT* points;
    EEL_MER mer;
    uint32_t open1;
    EEL_AreaParms area;
    uint32_t fillRule;
    uint32_t curveFlags;   // closure 0-1, curve kind 2-3, flag 4-5
    uint32_t hatchStyle;
    uint32_t open2;
    uint32_t rop;          // 2 translucent; of a picture fill its mode: 1 tiled, 2 stretched, 3 fixed size
    uint16_t penNumber;
    double dashScale;
    uint32_t open3;
    uint32_t extraPointMode;
    uint32_t pointCount;
    uint32_t partCount;
    uint16_t* partSizes;
    EEL_MER* partMers;
    uint32_t open4[3];
    uint16_t extraPointCount;
    EEL_POINT* extraPoints;
    uint32_t rendererWord;
    uint32_t open5, open6;
    uint8_t clipMode;
} EEL_POLYGON;

typedef struct EEL_TEXT {
    EEL_POINT anchor;
    EEL_MER mer;
    char* text;
    uint32_t open1;
    EEL_TextParms parms;
} EEL_TEXT;

typedef struct EEL_ANNOTATION {
    EEL_POINT anchor;
    EEL_MER mer;
    EEL_TextParms parms;   // textFlags also: view 17-18, centring 19-20
    uint32_t iconSlot;
    uint32_t iconSize;     // 0 full, 1 three quarters, 2 half
    char* text;
    uint32_t customIcon;
} EEL_ANNOTATION;

typedef struct EEL_PASTE {
    EEL_MER rect;
    uint32_t colour, rop;
    uint32_t colour2, rop2;
    int32_t rotation;   // tenths of a degree
    uint32_t open1, open2;
    void* colourTransform;
    uint8_t orientation;
    OBJ_Object* raster;
    void* colourTable;
    uint32_t open3, open4;
} EEL_PASTE;

typedef struct EEL_VIEWPORT {
    EEL_POINT corners[4];
    uint32_t opaque[32];
} EEL_VIEWPORT;

typedef struct EEL_ICON {
    EEL_POINT anchor;
    EEL_MER mer;
    uint16_t iconValue;
} EEL_ICON;

typedef struct EEL_FTEXT {
    EEL_MER mer;
    void* textObject;
    EEL_POINT position;
    float xScale, yScale, zScale;
    int32_t angle;
    uint32_t open1;
    uint8_t fixedPosition;
} EEL_FTEXT;

typedef struct EEL_CLOUD {
    EEL_POINT corners[4];
    EEL_MER mer;
    EEL_MEAS width;
    uint32_t lineColour, fillColour;
    uint32_t lineStyle;
    uint32_t areaFlags;
    uint16_t penNumber;
    uint32_t open1;
    double dashScale;
    EEL_POINT* outline;
    uint32_t outlineCount;
} EEL_CLOUD;

// An extended element: the note record of a PDF annotation with a popup. The import writes
// it; the note window reads it and writes back its corner, size and state. The two texts are
// the element's own memory-manager blocks (note text, title); a length of 0 leaves a text's
// extent to its block and terminator.
#define EEL_NOTE_FACE_SIZE 88
typedef struct EEL_EXTENDED {
    int32_t x, y;               // the note window's top-left corner, extended work coordinates
    uint32_t flags;             // bits 0-1: a note window may open
    uint32_t textColour;        // engine colours 0x00RRGGBB
    uint32_t captionColour;
    uint32_t fontFlags;         // 1 bold, 32 strike-out, 64 underline, 128 italic
    char faceName[EEL_NOTE_FACE_SIZE];
    EEL_MEAS height;            // window height, extended work units; unit 7 (twips): also the text size
    EEL_MEAS width;
    uint32_t textLength;        // bytes of the note text and the title without their terminators
    uint32_t titleLength;
    uint32_t open[2];
    int32_t date[9];            // seconds, minutes, hours, day, month 0-11, years since 1900, weekday, yearday, DST
    uint32_t state;             // bit 0: a note window is open on the element
    char* string1;              // note text, UI code page
    char* string2;              // title
} EEL_EXTENDED;

typedef struct EEL_DIAMOND {
    EEL_POINT* corners;   // four points
    EEL_MER mer;
    uint32_t open1;
    EEL_AreaParms area;
    uint32_t fillRule;
    uint32_t curveFlags;
    uint32_t hatchStyle;
    uint32_t open2;
    uint32_t rop;
    uint16_t penNumber;
    double dashScale;
    uint8_t clipMode;
} EEL_DIAMOND;

typedef struct EEL_CROSSOUT {
    EEL_POINT stroke1[2];
    uint32_t open1[2];
    EEL_POINT stroke2[2];
    uint32_t open2[2];
    EEL_LineParms line;
    uint16_t penNumber;
    double dashScale;
} EEL_CROSSOUT;

typedef struct EEL_HIGHLIGHT {
    EEL_POINT anchor;
    EEL_MER mer;
    uint32_t open[4];
    char* text;
} EEL_HIGHLIGHT;

typedef struct EEL_METAFILE {
    uint32_t bitsSize;
    EEL_MER placement;
    uint32_t kind;          // 1 enhanced
    uint32_t mappingMode;
    int32_t rotation;       // tenths of a degree
    uint32_t open1, open2;
    uint8_t* bits;
} EEL_METAFILE;

typedef struct EEL_PATH {
    EEL_MER mer;
    uint32_t outlineMode;
    uint8_t pointCount;
    EEL_POINT* points;
    uint32_t open1;
    float factor;
    int32_t field;
    uint32_t open2;
    uint32_t styleNumber;
    uint32_t rendererWord;
    uint32_t open3, open4;
    struct EEL_OBJECT* first;
    struct EEL_OBJECT* last;
} EEL_PATH;

typedef struct EEL_COMPLEX {
    EEL_MER mer;
    EEL_POINT* points;
    uint32_t pointCount;
    uint32_t styleNumber;
    uint8_t memberOrdinalCount;
    uint8_t* memberOrdinals;
    struct EEL_OBJECT* first;
    struct EEL_OBJECT* last;
} EEL_COMPLEX;

typedef struct EEL_REGION {
    EEL_MER mer;
    uint8_t shape;
    EEL_POINT* points;
    uint32_t pointCount;
    uint32_t partCount;
    uint16_t* partSizes;
    uint8_t fillMode;
    uint8_t combineMode;
} EEL_REGION;

// A line y = slope x + intercept; a vertical one has the largest double as slope and its x
// as intercept.
typedef struct EGF_LINE {
    double slope;
    double intercept;
} EGF_LINE;

typedef struct EEL_INFINITE {
    EEL_MER mer;
    EEL_POINT pointA, pointB;
    EGF_LINE direction;   // both 2147483647.0 until computed
    uint32_t kind;        // 0 line, 1 ray from A, 2 ray from B
    uint16_t extraPointCount;
    EEL_POINT* extraPoints;
    uint32_t styleNumber;
    uint32_t open1, open2;
} EEL_INFINITE;

typedef struct EEL_HOTSPOT {
    void* data;
    uint32_t dataSize;
    uint32_t open1;
} EEL_HOTSPOT;

typedef struct EEL_OBJECT {
    OBJTYPE type;
    uint32_t flags;
    struct EEL_OBJECT* prev;
    struct EEL_OBJECT* next;
    struct EEL_OBJECT* parent;   // only on the first member of a list
    uint16_t attribute;          // CAD layer, 0xFFFF none
    union {
        EEL_GROUP group;
        EEL_ARC arc;
        EEL_LINE line;
        EEL_ELLIPSE ellipse;
        EEL_ARROW arrow;
        EEL_POLYLINE polyline;
        EEL_POLYGON polygon;
        EEL_TEXT text;
        EEL_ANNOTATION annotation;
        EEL_PASTE paste;
        EEL_VIEWPORT viewport;
        EEL_ICON icon;
        EEL_FTEXT ftext;
        EEL_CLOUD cloud;
        EEL_EXTENDED extended;
        EEL_DIAMOND diamond;
        EEL_CROSSOUT crossout;
        EEL_HIGHLIGHT highlight;
        EEL_METAFILE metafile;
        EEL_PATH path;
        EEL_COMPLEX complex;
        EEL_REGION region;
        EEL_INFINITE infinite;
        EEL_HOTSPOT hotspot;
    } u;
} EEL_OBJECT;

// The context of an enumeration, handed to every callback.
typedef struct EEL_ENUMCTX {
    VXLPARAM depth;
    VXLPARAM stop;         // a callback sets it non-zero to end the walk
    VXLPARAM beforeCall;   // 1 during the before-call on a group
    EEL_OBJECT* container;
    VXLPARAM filter;
} EEL_ENUMCTX;

typedef int32_t (*EEL_ENUMPROC)(void* first, EEL_OBJECT* element, VXLPARAM user,
                                EEL_ENUMCTX* context);

// The private data of the edit layer data object (engine object type 460).
typedef struct EEL_EDTDESC {
    EEL_OBJECT* root;
    uint32_t open1;
    CFG_ToolSettings defaults;   // the Tool settings record, fitted to the layer kind
    uint32_t open2[3];
    void* dashTable;
    void* hatchTable;
    void* brushCache;
    void* root3D;
    uint32_t property113;
    uint32_t word10a, formatId, word10c;
    uint32_t textReplaced;
    uint32_t undoOn;
    void* undoList;
    void* redoList;
    OBJ_Object** cadLayers;
    uint32_t cadLayerCount;
    uint32_t open3;
} EEL_EDTDESC;

// The temporary style list of a document write.
typedef struct EEL_TEMPSTYLES {
    void* lists[10];   // the ninth only with "Save Embedded Fonts"
    uint32_t last;
} EEL_TEMPSTYLES;

// The dimension tool's record, as the orientation reads it.
typedef struct EGF_DIMREC {
    EEL_POINT first, second, placement;
    int32_t orientation;
} EGF_DIMREC;

// The display record of a window: its display rectangle.
typedef struct EEL_VIEWREC {
    MPL_Rect dispRect;
} EEL_VIEWREC;

// Undo item actions.
enum {
    EEL_UNDO_ADD = 1,
    EEL_UNDO_DELETE = 2,
    EEL_UNDO_MODIFY = 3,
    EEL_UNDO_REORDER = 4,
    EEL_UNDO_OPEN = 98,
    EEL_UNDO_CLOSE = 99,
};
// EEL_AddUndoItem when memory runs out (positive, as callers have always tested it).
#define EEL_ERR_UNDO_MEMORY 1273

// One undo item: six words.
typedef struct EEL_UNDOITEM {
    uint32_t action;
    EEL_OBJECT* element;          // not owned
    EEL_OBJECT* savedCopy;        // modify: owned copy of the old version
    void* positionRecord;         // re-order: owned EEL_UNDOPOS
    struct EEL_UNDOITEM* older;
    struct EEL_UNDOITEM* newer;
} EEL_UNDOITEM;

// Where a re-ordered element was and went; a memory-manager block the item takes over.
typedef struct EEL_UNDOPOS {
    EEL_OBJECT* oldContainer;
    EEL_OBJECT* newContainer;
    int32_t oldIndex;
    int32_t newIndex;
} EEL_UNDOPOS;

// One entry of a find's criteria; a code of 0 ends them. The value carries a number or a
// string, so strings survive on 64-bit; code 15's mask is value (low) and second (high).
typedef struct EEL_CRITERION {
    uint32_t code;
    uint32_t unused;
    union {
        int32_t number;
        const char* text;
    } value;
    int32_t second;
} EEL_CRITERION;

// The private data of a CAD layer object (engine object type 1).
typedef struct EEL_CADLAYER {
    uint32_t visible;      // property 11
    uint32_t property50;
    uint32_t property51;
    char name[80];         // property 100
    uint32_t open1;
    uint32_t layerColour;  // drawn for elements coloured by their CAD layer
    uint32_t colour;       // property 8; 0x8000000 none
} EEL_CADLAYER;

// The attribute record of a selection: a section per family of kinds, each field a common
// value, the "unassigned" marker (no selected element has it) or the "multiple" marker.
// It is as large as the edit defaults record.
typedef struct EEL_PARMS_STROKE {
    EEL_LineParms line;
    EEL_MEAS headSize;
    uint32_t polylineFlags;
} EEL_PARMS_STROKE;
typedef struct EEL_PARMS_ROUND {
    EEL_AreaParms area;
    uint32_t hatchStyle;
    int32_t rotation;
} EEL_PARMS_ROUND;
typedef struct EEL_PARMS_CORNERED {
    EEL_AreaParms area;
    uint32_t hatchStyle;
} EEL_PARMS_CORNERED;
typedef struct EEL_PARMS_TEXT {
    uint32_t colour;
    uint32_t faceFlags;
    char fontName[EEL_FONTNAME_SIZE];
    EEL_MEAS height, width;
    int32_t angle;
    uint32_t textFlags;
    uint32_t word1, word2;
    uint32_t colour2;
    uint32_t charset;
    EEL_MEAS outlineWidth;
    uint32_t charAttributes;
} EEL_PARMS_TEXT;
typedef struct EEL_PARMS {
    EEL_LineParms line;
    EEL_LineParms arc;
    uint32_t arcFlags;
    EEL_MEAS arrowWidth, arrowHeadSize;
    uint32_t arrowColour, arrowLineStyle, arrowFlags, arrowHeadStyles;
    EEL_PARMS_STROKE polyline, sketch, erasePen, highlightPen;
    EEL_PARMS_ROUND circle, ellipse;
    EEL_PARMS_CORNERED box, polygon;
    uint32_t pasteColour, pasteRop, pasteColour2, pasteRop2;
    EEL_PARMS_TEXT text, annotation;
    uint32_t iconValue;
    uint32_t metafileKind, metafileMapping;
    EEL_AreaParms pathArea;
    uint32_t pathField, pathWord;
    uint32_t reserved[EEL_PARMS_RESERVED];
} EEL_PARMS;

// Kind bits of EEL_GetObjectKindBit that the copies ask about.
#define EEL_KIND_PASTE UINT64_C(0x2000)
#define EEL_KIND_HOTSPOT UINT64_C(0x400000)

VX_BEGIN_DECLS

// Elements.
VX_EXPORT EEL_OBJECT* EEL_AllocObject(OBJTYPE type);
VX_EXPORT OBJTYPE EGF_GetObjectType(const EEL_OBJECT* element);
VX_EXPORT int32_t EGF_GetObjectClass(const EEL_OBJECT* element);
VX_EXPORT uint32_t EEL_SetObjectFlags(EEL_OBJECT* element, uint32_t mask);
VX_EXPORT void EEL_SetGroupFlags(EEL_OBJECT* group, uint32_t mask);
// Frees an element, its members and every block it owns.
VX_EXPORT int32_t EEL_DestroyObject(EEL_OBJECT* element);
// Frees the element and its blocks; a group's members stay.
VX_EXPORT int32_t EEL_FreeObject(EEL_OBJECT* element);
// As EEL_DestroyObject, but pastes leave their raster and colour transform to their owner.
VX_EXPORT int32_t EEL_DestroyObjectNoDup(EEL_OBJECT* element);

// Puts (append a duplicate to a target and widen it) and copies (free-standing).
VX_EXPORT EEL_OBJECT* EEL_PutObject(EEL_OBJECT* target, EEL_OBJECT* source, const MPL_Map* map);
VX_EXPORT EEL_OBJECT* EEL_PutObjectNoDup(EEL_OBJECT* target, EEL_OBJECT* source,
                                         const MPL_Map* map);
#define EEL_PUT_DECL(name) \
    VX_EXPORT EEL_OBJECT* name(EEL_OBJECT* target, EEL_OBJECT* source, const MPL_Map* map);
EEL_PUT_DECL(EEL_PutLine) EEL_PUT_DECL(EEL_PutArc) EEL_PUT_DECL(EEL_PutEllipse)
EEL_PUT_DECL(EEL_PutArrow) EEL_PUT_DECL(EEL_PutCrossout) EEL_PUT_DECL(EEL_PutPolyline)
EEL_PUT_DECL(EEL_PutPolygon) EEL_PUT_DECL(EEL_PutDiamond) EEL_PUT_DECL(EEL_PutCloud)
EEL_PUT_DECL(EEL_PutText) EEL_PUT_DECL(EEL_PutAnnotn) EEL_PUT_DECL(EEL_PutIcon)
EEL_PUT_DECL(EEL_PutPaste) EEL_PUT_DECL(EEL_PutPasteNoDup) EEL_PUT_DECL(EEL_PutMetafile)
EEL_PUT_DECL(EEL_PutRegion) EEL_PUT_DECL(EEL_PutInfinite) EEL_PUT_DECL(EEL_PutHotspot)
EEL_PUT_DECL(EEL_PutExtended) EEL_PUT_DECL(EEL_PutHighlight) EEL_PUT_DECL(EEL_PutPath)
EEL_PUT_DECL(EEL_PutComplexLine) EEL_PUT_DECL(EEL_PutGroupHdr)
#undef EEL_PUT_DECL
VX_EXPORT EEL_OBJECT* EEL_PutRuboutObject(EEL_OBJECT* target, EEL_OBJECT* source,
                                          const EEL_MER* mer, const MPL_Map* map);
VX_EXPORT EEL_OBJECT* EEL_CopyObject(EEL_OBJECT* element);
VX_EXPORT EEL_OBJECT* EEL_CopyObjectWithPerms(EEL_OBJECT* element, int32_t layerKind,
                                              int32_t* refused);
VX_EXPORT EEL_OBJECT* EEL_CopyObjectFromElemWithPerms(EEL_OBJECT* element, const MPL_Map* from,
                                                      const MPL_Map* to, int32_t layerKind,
                                                      int32_t* refused);

// Undo, redo and deletion. `object` is a layer or its view descriptor.
VX_EXPORT int32_t EEL_AddUndoItem(OBJ_Object* object, uint32_t action, EEL_OBJECT* element,
                                  void* position);
VX_EXPORT int32_t EEL_UndoLastAction(OBJ_Object* object, EEL_MER* out);
VX_EXPORT int32_t EEL_RedoLastUndo(OBJ_Object* object, EEL_MER* out);
VX_EXPORT void EEL_FlushUndoList(OBJ_Object* data);
VX_EXPORT void EEL_FlushRedoList(OBJ_Object* data);
VX_EXPORT int32_t EEL_DeleteObject(EEL_OBJECT* element);
VX_EXPORT int32_t EEL_UndeleteObject(EEL_OBJECT* element);
VX_EXPORT int32_t EEL_DeleteSelectedObjects(OBJ_Object* object);
VX_EXPORT int32_t EEL_CompactList(OBJ_Object* object);

// Lists.
VX_EXPORT void EEL_AppendObject(EEL_OBJECT* container, EEL_OBJECT* element);
VX_EXPORT void EEL_InsertObject(EEL_OBJECT* container, EEL_OBJECT* element, int32_t index);
VX_EXPORT void EEL_InsertObjectBefore(EEL_OBJECT* member, EEL_OBJECT* element);
VX_EXPORT void EEL_InsertObjectAfter(EEL_OBJECT* member, EEL_OBJECT* element,
                                     EEL_OBJECT* container);
VX_EXPORT EEL_OBJECT* EEL_RemoveObject(EEL_OBJECT* container, EEL_OBJECT* element);
VX_EXPORT void EEL_ReplaceObject(EEL_OBJECT* container, EEL_OBJECT* old, EEL_OBJECT* element);
VX_EXPORT EEL_OBJECT* EEL_GetParent(const EEL_OBJECT* element);
VX_EXPORT int32_t EEL_GetObjectIndex(const EEL_OBJECT* element);
VX_EXPORT OBJTYPE EEL_GetNextObject(const EEL_OBJECT* container, EEL_OBJECT** cursor,
                                    uint32_t filter);
VX_EXPORT int32_t EEL_EnumerateObject(void* first, EEL_OBJECT* element, uint32_t filter,
                                      EEL_ENUMPROC callback, VXLPARAM user);
VX_EXPORT int32_t EEL_EnumerateMapptr(const MPL_Map* map, EEL_OBJECT* element, uint32_t filter,
                                      EEL_ENUMPROC callback, VXLPARAM user);
VX_EXPORT int32_t EEL_EnumerateFromReference(OBJ_Object* viewDesc, EEL_OBJECT* reference,
                                             uint32_t filter, EEL_ENUMPROC callback,
                                             VXLPARAM user);

// Edit layer data.
VX_EXPORT OBJ_Object* EEL_CreateEdtDesc(OBJ_Object* layer, VXLPARAM ignored, const char* file,
                                        int line);
VX_EXPORT int32_t EEL_DestroyPrivateVectDataObject(OBJ_Object* data);
VX_EXPORT EEL_EDTDESC* EEL_GetEdtDesc(OBJ_Object* data);
VX_EXPORT EEL_TEMPSTYLES* EEL_CreateTempStyleList(void);
VX_EXPORT int32_t EEL_DestroyTempStyleList(EEL_TEMPSTYLES* list);
VX_EXPORT int32_t EEL_LoadDefaults(OBJ_Object* layer, CFG_ToolSettings* defaults,
                                   uint32_t reload);
VX_EXPORT void EEL_AdjustDefaultsForKind(CFG_ToolSettings* defaults, int32_t kind);

// Enclosing rectangles of trees.
VX_EXPORT void EEL_InitMer(EEL_MER* mer);
VX_EXPORT void EEL_ExpandMer(EEL_MER* a, const EEL_MER* b);
VX_EXPORT int32_t EEL_GetObjectMer(EEL_OBJECT* element, EEL_MER* out, const MPL_Map* map);
VX_EXPORT int32_t EEL_CalcObjectMer(const MPL_Map* map, EEL_OBJECT* element);
VX_EXPORT int32_t EEL_CalcGroupMer(const MPL_Map* map, EEL_OBJECT* group);
VX_EXPORT int32_t EEL_CalcPathMer(EEL_MER* out, EEL_OBJECT* path, const MPL_Map* map);
VX_EXPORT int32_t EEL_StoreObject(EEL_OBJECT* container, EEL_OBJECT* element,
                                  const MPL_Map* map);
VX_EXPORT int32_t EEL_GetObjectMerInDSP(EEL_OBJECT* element, MPL_Rect* out, const MPL_Map* map);
VX_EXPORT int32_t EEL_GetObjectCenter(EEL_OBJECT* element, EEL_POINT* out, const MPL_Map* map);
VX_EXPORT EEL_MER* EEL_GetSelectedObjectsMer(OBJ_Object* layer, EEL_MER* out);
VX_EXPORT int32_t EEL_GetElementMer(OBJ_Object* viewDesc, MPL_Rect* out);
VX_EXPORT int32_t EEL_ClipMer(EEL_OBJECT* element, VXLPARAM ignored);
// The style set is the complex-line style list (a STYLE_List) of the document's styles;
// the line's points become the window-clipped ones.
VX_EXPORT int32_t EEL_CalcInfiniteMer(EEL_MER* out, EEL_OBJECT* line, const MPL_Map* map,
                                      const EEL_VIEWREC* view, void* styleSet);

// Per-kind enclosing rectangles.
VX_EXPORT int32_t EGF_GetPixelMeas(const EEL_MEAS* measure, const MPL_Map* map);
VX_EXPORT EEL_MER EGF_CalcLineMer(const EEL_OBJECT* line);
VX_EXPORT EEL_MER EGF_CalcCrossoutMer(const EEL_OBJECT* crossout);
VX_EXPORT EEL_MER EGF_CalcArcMer(const EEL_OBJECT* arc);
VX_EXPORT EEL_MER EGF_CalcEllipseMer(const EEL_OBJECT* ellipse);
VX_EXPORT EEL_MER EGF_CalcArrowMer(const EEL_OBJECT* arrow);
VX_EXPORT EEL_MER EGF_CalcPasteMer(const EEL_OBJECT* paste);
VX_EXPORT EEL_MER EGF_CalcVportMer(const EEL_OBJECT* viewport);
VX_EXPORT EEL_MER EGF_CalcMetafileMer(const EEL_OBJECT* metafile);
VX_EXPORT void EGF_CalcTextMer(EEL_OBJECT* text, const MPL_Map* map);
VX_EXPORT void EGF_CalcAnnotnMer(EEL_OBJECT* annotation, const MPL_Map* map);
VX_EXPORT void EGF_CalcIconMer(EEL_OBJECT* icon, const MPL_Map* map);
VX_EXPORT void EGF_CalcPolylineMer(EEL_OBJECT* polyline, const MPL_Map* map);
VX_EXPORT void EGF_CalcPolygonMer(EEL_OBJECT* polygon, const MPL_Map* map);
VX_EXPORT void EGF_CalcDiamondMer(EEL_OBJECT* diamond, const MPL_Map* map);
VX_EXPORT void EGF_CalcCloudMer(EEL_OBJECT* cloud, const MPL_Map* map);
VX_EXPORT void EGF_CalcComplexlineMer(EEL_OBJECT* complex, const MPL_Map* map);
VX_EXPORT void EGF_CalcRegionMer(EEL_OBJECT* region, const MPL_Map* map);
VX_EXPORT void EGF_CalcHighlightMer(EEL_MER* out, EEL_OBJECT* highlight, const MPL_Map* map);
VX_EXPORT void EGF_ExpandMerByPoint(EEL_MER* mer, const EEL_POINT* point, int32_t margin);
VX_EXPORT void EGF_RotatePointByTenths(int32_t angle, const EEL_POINT* centre, EEL_POINT* point);
VX_EXPORT void EGF_RotatePointByMicroDegrees(int32_t angle, const EEL_POINT* centre,
                                             EEL_POINT* point);

// Text attributes to a font specification (vx/fnt.h's FontSpec).
struct FontSpec;
VX_EXPORT void EGF_SetupSelAttr(EEL_TextParms* parms, const void* cadLayer, const MPL_Map* map,
                                const void* display, struct FontSpec* spec);

// Line geometry.
VX_EXPORT void EGF_CalcArrow(EEL_OBJECT* arrow, const MPL_Map* map);
VX_EXPORT void EGF_CalcArrowWithLength(EEL_OBJECT* arrow, const MPL_Map* map, double length);
VX_EXPORT void EGF_CalcPolylineArrow(EEL_OBJECT* polyline, const MPL_Map* map);
VX_EXPORT int32_t EGF_CalcArc(EEL_OBJECT* arc, const EEL_POINT* first, const EEL_POINT* second,
                              const EEL_POINT* third);
VX_EXPORT void EGF_CalcDimOrient(EGF_DIMREC* dimension);
VX_EXPORT double EGF_GetSegmentAngle(const EEL_POINT* from, const EEL_POINT* to);
VX_EXPORT double EGF_GetPolarAngle(const EEL_POINT* centre, const EEL_POINT* point);
VX_EXPORT int32_t EGF_GetAngleSweep(int32_t start, int32_t end);
VX_EXPORT int32_t EGF_LineFromPoints(EGF_LINE* line, const EEL_POINT* p1, const EEL_POINT* p2);
VX_EXPORT int32_t EGF_LineFromCoords(EGF_LINE* line, int32_t x1, int32_t y1, int32_t x2,
                                     int32_t y2);
VX_EXPORT int32_t EGF_LineFromPointSlope(EGF_LINE* line, const EEL_POINT* point, double slope);
VX_EXPORT int32_t EGF_LineCrossesRect(const EEL_MER* rect, const EGF_LINE* line);
VX_EXPORT int32_t EGF_IntersectLineSegment(const EGF_LINE* line, const EEL_POINT* start,
                                           const EEL_POINT* end, EEL_POINT* crossing);
VX_EXPORT int32_t EGF_PerpendicularBisector(const EEL_POINT* p1, const EEL_POINT* p2,
                                            EGF_LINE* line);
VX_EXPORT int32_t EGF_IntersectLines(const EGF_LINE* a, const EGF_LINE* b, EEL_POINT* crossing);
VX_EXPORT int32_t EGF_ClipLineByRect(EEL_POINT* first, EEL_POINT* second, int32_t xmin,
                                     int32_t xmax, int32_t ymin, int32_t ymax,
                                     const EGF_LINE* line);

// Angles and points.
VX_EXPORT int32_t EEL_GetAngleFromPoints(const EEL_POINT* a, const EEL_POINT* b);
VX_EXPORT int32_t* EEL_RotateAngleByAngle(int32_t angle, int32_t* target);
VX_EXPORT int32_t* EEL_RotateXAngleByAngle(int32_t angle, int32_t* target);
VX_EXPORT void EEL_RotateXAngleByXAngle(int32_t angle, int32_t* target);
VX_EXPORT int32_t EEL_RotatePointByAngle(int32_t angle, const EEL_POINT* centre,
                                         EEL_POINT* point);
VX_EXPORT int32_t EEL_RotatePointByXAngle(int32_t angle, const EEL_POINT* centre,
                                          EEL_POINT* point);

// Find, count, evaluate and dump. `layer` is a layer or its view descriptor.
VX_EXPORT EEL_OBJECT** EEL_FindObjectByCriteria(OBJ_Object* layer, const EEL_CRITERION* criteria,
                                                EEL_OBJECT* listOrReference, uint32_t filter);
VX_EXPORT int32_t EEL_CountAllObjects(OBJ_Object* layer);
VX_EXPORT int32_t EEL_CountObjects(OBJ_Object* layer);
VX_EXPORT int32_t EEL_CountUnselectedObjects(OBJ_Object* layer);
VX_EXPORT int32_t EEL_CountSelectedObjects(OBJ_Object* layer);
VX_EXPORT int32_t EEL_CountUnselectedObjectsByFrame(OBJ_Object* layer, const EEL_MER* frame);
VX_EXPORT int32_t EEL_CountSelectedObjectsByFrame(OBJ_Object* layer, const EEL_MER* frame);
VX_EXPORT int32_t EEL_CountChildren(EEL_OBJECT* group);
VX_EXPORT int32_t EEL_ObjectsPresent(OBJ_Object* layer);
VX_EXPORT int32_t EEL_ObjectsSelected(OBJ_Object* layer);
VX_EXPORT uint64_t EEL_EvaluateObject(EEL_OBJECT* element, uint32_t flags);
VX_EXPORT uint64_t EEL_EvaluateUnselectedObjects(OBJ_Object* layer, uint32_t flags);
VX_EXPORT uint64_t EEL_EvaluateSelectedObjects(OBJ_Object* layer, uint32_t flags);
VX_EXPORT void EEL_DumpUnselectedObjects(OBJ_Object* layer);
VX_EXPORT void EEL_DumpSelectedObjects(OBJ_Object* layer);
VX_EXPORT void EEL_DumpAllObjects(OBJ_Object* layer);
VX_EXPORT uint64_t EEL_GetObjectKindBit(const EEL_OBJECT* element);

// Hit tests, element strings and permissions.
VX_EXPORT int32_t EEL_PtOnObject(EEL_OBJECT* element, const EEL_POINT* point, const MPL_Map* map);
VX_EXPORT int32_t EEL_ObjectInRect(EEL_OBJECT* element, const EEL_MER* rect, const MPL_Map* map);
VX_EXPORT int32_t EEL_SetText(OBJ_Object* layer, EEL_OBJECT* element, const char* text);
VX_EXPORT int32_t EEL_OverrideAnnotationStates(OBJ_Object* layer, uint32_t view);
VX_EXPORT int32_t EEL_SaveDefaults(const CFG_ToolSettings* defaults, uint32_t write);
VX_EXPORT int32_t EEL_OBJTYPEtoPermsIndex(OBJTYPE type);
VX_EXPORT int32_t EEL_GetPermByLayerKind(int32_t index, int32_t layerKind);
VX_EXPORT int32_t EEL_CheckPermsByIndex(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer,
                                        int32_t index, int32_t mode);

// Attribute values as texts (fixed result buffers) and drawing values; valid ranges.
VX_EXPORT const char* EGF_XlatCOLOURtoSTR(uint32_t colour);
VX_EXPORT uint32_t EGF_XlatSTRtoCOLOUR(const char* text);
VX_EXPORT const char* EGF_XlatFSTYLEtoSTR(uint32_t style);
VX_EXPORT uint32_t EGF_XlatSTRtoFSTYLE(const char* text);
VX_EXPORT const char* EGF_XlatROPtoSTR(uint32_t rop);
VX_EXPORT int32_t EGF_XlatOBJTYPEtoSTRID(uint32_t type);
VX_EXPORT const char* EGF_XlatOBJTYPEtoSTR(uint32_t type);
VX_EXPORT uint32_t EGF_XlatSTRtoOBJTYPE(const char* text);
VX_EXPORT int32_t EGF_XlatLSTYLEtoGUI(uint32_t style);
VX_EXPORT int32_t EGF_XlatJUSTtoGUI(uint32_t justification);
VX_EXPORT int32_t EGF_XlatFSTYLEtoGUI(uint32_t style);
// The background colour of the drawing context and the raster operation.
VX_EXPORT int32_t EGF_XlatROPtoGUI(uint32_t background, uint32_t rop);
VX_EXPORT uint32_t EGF_XlatCAPtoGUI(uint32_t cap);
VX_EXPORT uint32_t EGF_XlatJOINtoGUI(uint32_t join);
VX_EXPORT int32_t EGF_XlatTFACEtoGUI_WGT(uint32_t faceFlags);
VX_EXPORT int32_t EGF_XlatTFACEtoGUI_FACE(uint32_t faceFlags);
VX_EXPORT int32_t EGF_XlatTFACEtoGUI_ULN(uint32_t faceFlags);
VX_EXPORT int32_t EGF_XlatTFACEtoGUI_STRK(uint32_t faceFlags);
VX_EXPORT EEL_MEAS* EGF_ValidateMEAS(EEL_MEAS* measure);
VX_EXPORT uint32_t EGF_ValidateRGB(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateDIM(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateJUST(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateLSTYLE(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateCAP(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateROP(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateJOIN(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateFSTYLE(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateHatchStyle(uint32_t value);
VX_EXPORT uint32_t EGF_ValidateFACE(uint32_t value);
VX_EXPORT int32_t EGF_ValidateORTHO(int32_t value);
VX_EXPORT uint32_t EGF_ValidateAREATOOL(uint32_t value);
VX_EXPORT void EGF_ValidateFONT(void);
VX_EXPORT void EGF_CleanUpMergeCache(void);

// Selection, CAD layers, colours and pens. `layer` is a layer or its view descriptor;
// every change of selection empties both undo lists.
VX_EXPORT void EEL_SelectAll(OBJ_Object* layer);
VX_EXPORT void EEL_DeselectAll(OBJ_Object* layer);
VX_EXPORT void EEL_SelectByFrame(OBJ_Object* layer, const EEL_MER* frame);
VX_EXPORT void EEL_DeselectByFrame(OBJ_Object* layer, const EEL_MER* frame);
VX_EXPORT void EEL_SelectObject(OBJ_Object* layer, EEL_OBJECT* element);
VX_EXPORT void EEL_DeselectObject(OBJ_Object* layer, EEL_OBJECT* element);
VX_EXPORT OBJ_Object* EEL_GetCadLayers(OBJ_Object* layer);
VX_EXPORT VXLPARAM EEL_GetCadLayerProp(OBJ_Object* cadLayer, int32_t id);
VX_EXPORT int32_t EEL_SetCadLayerProp(OBJ_Object* cadLayer, int32_t id, VXLPARAM value);
VX_EXPORT int32_t EEL_SetObjectColour(OBJ_Object* layer, EEL_OBJECT* element, uint32_t colour);
VX_EXPORT int32_t EEL_EnumeratePens(OBJ_Object* layer, uint32_t* pens);
VX_EXPORT int32_t EEL_CountLayerColours(OBJ_Object* view, OBJ_Object* layer);

// Line-style records (the settings' dash record) and tables. A complex style's members are
// a block of EGF_DASH_ENTRIES element pointers, owned by its record.
#define EGF_DASH_ENTRIES 41
VX_EXPORT CFG_DashRecord* EGF_CreateDashRecord(void);
VX_EXPORT CFG_DashRecord* EGF_CopyDashRecord(const CFG_DashRecord* record);
VX_EXPORT void EGF_AppendDashRecord(CFG_DashRecord* table, CFG_DashRecord* record);
VX_EXPORT void EGF_CopyNewDashRecords(CFG_DashRecord** table, const CFG_DashRecord* source);
VX_EXPORT CFG_DashRecord* EGF_GetDashRecordByStyle(CFG_DashRecord* table, int32_t style);
VX_EXPORT CFG_DashRecord* EGF_GetDashRecordByName(CFG_DashRecord* table, const char* name);
VX_EXPORT CFG_DashRecord* EGF_GetDashRecordByStringID(CFG_DashRecord* table, int32_t stringId);
VX_EXPORT void EGF_DestroyDashTable(CFG_DashRecord* table);
// The name of a style of the table (the configured one when NULL); empty when none.
VX_EXPORT const char* EGF_XlatLSTYLEtoSTR(CFG_DashRecord* table, int32_t style);

// Transforms. `layer` is a layer or its view descriptor; it may be NULL for a free element.
// Selection transforms and binding leave both undo lists empty.
VX_EXPORT int32_t EEL_Callback_MoveObject(void* layer, EEL_OBJECT* element, VXLPARAM request,
                                          EEL_ENUMCTX* context);
VX_EXPORT void EEL_MoveObject(OBJ_Object* layer, EEL_OBJECT* element, int32_t dx, int32_t dy);
VX_EXPORT void EEL_MoveSelectedObjects(OBJ_Object* layer, int32_t dx, int32_t dy);
VX_EXPORT int32_t EEL_MoveSelectedObjectsToFront(OBJ_Object* layer);
VX_EXPORT int32_t EEL_MoveSelectedObjectsToBack(OBJ_Object* layer);
VX_EXPORT int32_t EEL_Callback_RotateObject(void* layer, EEL_OBJECT* element, VXLPARAM request,
                                            EEL_ENUMCTX* context);
VX_EXPORT void EEL_RotateObject(OBJ_Object* layer, EEL_OBJECT* element, const EEL_POINT* centre,
                                int32_t angle, int32_t replace);
VX_EXPORT void EEL_XRotateObject(OBJ_Object* layer, EEL_OBJECT* element, const EEL_POINT* centre,
                                 int32_t xangle, int32_t replace);
VX_EXPORT void EEL_RotateSelectedObjects(OBJ_Object* layer, const EEL_POINT* centre,
                                         int32_t angle, int32_t replace);
VX_EXPORT int32_t EEL_Callback_ScaleObject(void* layer, EEL_OBJECT* element, VXLPARAM request,
                                           EEL_ENUMCTX* context);
VX_EXPORT void EEL_ScaleObject(OBJ_Object* layer, EEL_OBJECT* element, const EEL_POINT* origin,
                               double sx, double sy);
VX_EXPORT void EEL_ScaleETXObject(OBJ_Object* layer, EEL_OBJECT* element,
                                  const EEL_POINT* origin, double sx, double sy);
VX_EXPORT void EEL_ScaleObjectPels(OBJ_Object* layer, EEL_OBJECT* element,
                                   const EEL_POINT* origin, double sx, double sy);
VX_EXPORT void EEL_ScaleSelectedObjects(OBJ_Object* layer, const EEL_POINT* origin, double sx,
                                        double sy);
// Semi-axes, shear, rotation, arc start and end (radians), all updated in place.
VX_EXPORT void EEL_ShearEllipseArc(double* rx, double* ry, double* shear, double* rotation,
                                   double* start, double* end);

// Shape conversions; the new elements are linked into no list.
VX_EXPORT EEL_OBJECT* EEL_XlatEllipseToPolygon(EEL_OBJECT* ellipse);
VX_EXPORT EEL_OBJECT* EEL_XlatArcToPolyline(EEL_OBJECT* arc);
// `area` is laid out as a polygon's fields from its area attributes to its extra-point mode.
VX_EXPORT int32_t EEL_ConvertPolylineToPolygon(EEL_OBJECT** element, const void* area);
// A new point array (13 points per span, at most 20,000), or NULL.
VX_EXPORT EEL_POINT* EEL_DiscretizeCurve(const EEL_POINT* points, int32_t count, int32_t kind,
                                         int32_t closed, int32_t* resultCount);
VX_EXPORT EEL_OBJECT* EEL_XlatPolylineToLines(EEL_OBJECT* polyline, EEL_OBJECT* group);
VX_EXPORT EEL_OBJECT* EEL_XlatPolygonToLines(EEL_OBJECT* polygon, EEL_OBJECT* group);

// Attribute records of the selection.
VX_EXPORT void EEL_InitParms(EEL_PARMS* record);
VX_EXPORT int32_t EEL_GetSelectedObjectsParms(OBJ_Object* layer, EEL_PARMS* record);
VX_EXPORT int32_t EEL_SetSelectedObjectsParms(OBJ_Object* viewDesc, const EEL_PARMS* record);

// Binding groups.
VX_EXPORT int32_t EEL_BindSelectedObjects(OBJ_Object* layer, uint32_t mask, const char* name);
VX_EXPORT int32_t EEL_UnbindSelectedObjects(OBJ_Object* layer);
VX_EXPORT int32_t EEL_UnbindAllObjects(OBJ_Object* layer);

VX_END_DECLS
