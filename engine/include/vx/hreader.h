// The reader interface of the structured-storage readers: an adapter library has a reader
// library turn one compound document file into records, handed one at a time to the adapter's
// callback. Four calls (open, enumerate, query a property, close), each over a parameter block,
// each giving 0 or one of the codes below. The DGN V8 reader exports them as DGN8H_* (vx/dgn8h.h),
// the presentation reader as PPtHandler_* (vx/ppth.h).
//
// Ownership: a record is the reader's, valid during the callback only. What its payload points
// to is the receiver's (tables, decoded element data, linkage lists) unless the record's kind
// says the reader keeps it (element headers and range blocks point into the reader).
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

// Results. The adapters add codes of their own in the same range.
enum {
    HREADER_OK = 0,
    HREADER_ERR_EXCEPTION = -5201,   // an exception was raised inside the call
    HREADER_ERR_BLOCK = -5202,       // the block is missing, or a required field is NULL or empty
    HREADER_ERR_MEMORY = -5203,      // no memory for the reader, or the reader has no element buffer
    HREADER_ERR_NO_MASTER = -5204,   // the slide's master is not among the masters
    HREADER_ERR_KIND = -5214,        // an adapter's callback met a record kind it does not know
    HREADER_ERR_PROPERTY = -5216,    // no property of that id
    HREADER_ERR_NOT_STORAGE = -5217, // the file does not open as a structured storage
    HREADER_ERR_FIRST = -5201,
    HREADER_ERR_LAST = -5218,
};

enum { HREADER_SELECTOR_SIZE = 600, HREADER_TEXT_SIZE = 1028 };

// Property ids and value types.
enum { HREADER_PROPERTY_PAGE_COUNT = 3, HREADER_PROPERTY_MESSAGE = 6 };
// The presentation reader answers its slide count as HREADER_VALUE_COUNT.
enum { HREADER_VALUE_COUNT = 3, HREADER_VALUE_NUMBER = 4, HREADER_VALUE_NONE = 9, HREADER_VALUE_TEXT = 11 };

// Record kinds of the DGN V8 reader.
enum {
    HREADER_KIND_ELEMENT = 3,          // HReaderElementRecord
    HREADER_KIND_MODEL_TABLE = 5,      // HReaderPointerRecord
    HREADER_KIND_LEVEL_TABLE = 6,      // HReaderPointerRecord, the pointer may be NULL
    HREADER_KIND_LINE_STYLE_TABLE = 7, // HReaderPointerRecord
    HREADER_KIND_MODEL_RANGE = 8,      // HReaderRangeRecord
    HREADER_KIND_FONT_TABLE = 9,       // HReaderPointerRecord
    HREADER_KIND_VIEW_TABLE = 10,      // HReaderPointerRecord
    HREADER_KIND_DIMSTYLE_TABLE = 11,  // HReaderPointerRecord
    HREADER_KIND_PROGRESS_TOTAL = 12,  // HReaderValueRecord
};

// Every record begins with this head; `size` payload bytes follow it.
typedef struct HReaderRecord {
    void* userData; // the enumerate block's
    uint32_t kind;
    uint32_t size;
} HReaderRecord;

// One value: size 4.
typedef struct HReaderValueRecord {
    HReaderRecord head;
    uint32_t value;
} HReaderValueRecord;

// One pointer: size sizeof(void*).
typedef struct HReaderPointerRecord {
    HReaderRecord head;
    void* pointer;
} HReaderPointerRecord;

// An element: four pointers (size 4 * sizeof(void*)). `header` and `range` are the reader's
// (valid during the call; `range` NULL when the element has none); `data` and `linkages` are
// the receiver's.
typedef struct HReaderElementRecord {
    HReaderRecord head;
    void* header;
    void* range;
    void* data;
    void* linkages;
} HReaderElementRecord;

// The model range: six doubles (size 48).
typedef struct HReaderRangeRecord {
    HReaderRecord head;
    double low[3];
    double high[3];
} HReaderRangeRecord;

// The receiver's callback: 1 goes on; any other answer stops the reader's element loops.
typedef int32_t (*HReaderCallback)(HReaderRecord* record);

typedef struct HReaderOpenBlock {
    void* handle;      // out: NULL at entry, the new reader on success
    OBJ_Object* file;  // in: the document file's storage
} HReaderOpenBlock;

typedef struct HReaderEnumBlock {
    void* handle;
    OBJ_Object* file;
    char selector[HREADER_SELECTOR_SIZE]; // NUL-terminated, not empty
    void* userData;
    HReaderCallback callback;
} HReaderEnumBlock;

typedef struct HReaderPropertyBlock {
    void* handle;
    OBJ_Object* file;
    uint32_t propertyId;
    uint32_t valueType; // out: HREADER_VALUE_*
    uint32_t length;    // out: the number (types 3 and 4) or the text's length (type 11)
    char text[HREADER_TEXT_SIZE];
} HReaderPropertyBlock;
