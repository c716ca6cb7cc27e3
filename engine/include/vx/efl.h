// The contract between the vector file library (VX2_efl, library id 0) and every vector
// reader and writer of the engine, in this library or in a format plug-in of its own.
//
// A reader is called by the read hub with (layer, open handle, ...) and
//  - builds elements from templates: EEL_AllocObject with the type's defaults, fill it,
//    compute its MER, append a copy with the matching EEL_Put... operation, then free the
//    template (points, strings or rasters borrowed from a shared buffer are detached first);
//    the layer, its edit data and every stored element belong to the document model;
//  - reports each problem with EFL_LogError(id, text) (ids below 0x8000; repeats are
//    counted); the hub opens the log before the reader runs and writes it afterwards, and a
//    reader called directly opens and closes it itself;
//  - maps its drawing with EFL_CreateInfo / EFL_SetMapFactor(2) / EFL_ForceScaleFit(2);
//    the reader that creates a mapping record frees it (RMM_Free) after the page copied it;
//  - answers 0, a positive condition (EFL_READ_SUPERSEDED, EFL_READ_END_RECORD) or one of
//    the negative codes below; a bad length, offset or count is EFL_READ_BAD_RECORD, never a
//    read outside the data (vx/efl_read.h checks them).
// A writer answers a status word: the OR of its steps, failure in the low twelve bits.
#pragma once

#include <stdint.h>

#include "vx/efl_import.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/fmt.h"

typedef EFL_ImportInfo EflImportInfo;

// Reader results.
enum {
    EFL_READ_OK = 0,
    EFL_READ_BAD_RECORD = -6401,    // a header or record could not be read
    EFL_READ_NO_MEMORY = -6403,     // also when the core's memory check refuses
    EFL_READ_UNKNOWN = -6405,       // unknown format or unknown embedded font data
    EFL_READ_NOT_STORED = -6406,    // an element could not be stored
    EFL_READ_NOT_EDITABLE = -6407,  // a format that cannot be edited or has no reader
    EFL_READ_SUPERSEDED = 6401,     // superseded objects met; the read goes on
    EFL_READ_END_RECORD = 6403      // the end record was reached
};

// Writer status word.
enum {
    EFL_WRITE_FAILURE_MASK = 0xFFF,
    EFL_WRITE_SHORT = 0x1,          // a write was short
    EFL_WRITE_NO_BUFFER = 0x2,      // no work buffer (or a record too long for it)
    EFL_WRITE_NO_EDIT_DATA = 0x8,   // the layer has no edit data
    EFL_WRITE_AS_VX = 0x1000        // written as the engine's vector file instead
    // 0x2000 to 0x8000: further notices for the caller
};

// Messages the readers log into the error log.
enum {
    EFL_LOG_REFUSED = 941,          // an element was refused by the edit element library
    EFL_LOG_NOT_CONVERTED = 945,    // an object kind that is not converted
    EFL_LOG_NOT_SUPPORTED = 948     // an object type that is not supported
};

// Format ids the hubs and the mapping services name.
enum {
    EFL_FMT_VX = FMT_EDT,
    EFL_FMT_DS2 = FMT_DS2,
    EFL_FMT_RECOGNISE_UNKNOWN = 0x10101,       // recognition: unknown
    EFL_FMT_RECOGNISE_NOT_EDITABLE = 0x40000000 // recognition: not editable
};

// One entry of the error log, in the order problems were first met.
typedef struct EflErrorLogEntry {
    uint32_t id;     // message id; its text is a printf format of (count, text)
    uint32_t count;  // reports of this id and text
    char* text;      // NUL-terminated copy, empty when none was given
    struct EflErrorLogEntry* next;
} EflErrorLogEntry;

// The private data of a layer attribute (CAD layer) object, engine object type 1, held in
// the layer's attribute table by attribute number.
typedef struct EflLayerAttribute {
    int32_t words[3];
    char name[80];
    int32_t word;
    int32_t colours[2];
} EflLayerAttribute;

// The entries a reader uses, all through the core's stubs (library id 0; without the
// library the log entries answer 0 and do nothing, EFL_CreateInfo answers NULL and the
// other mapping entries 0):
//   EFL_InitializeErrorLog(), EFL_LogError(id, text or NULL), EFL_TerminateErrorLog(name)
//   EFL_CreateInfo(target, format) -> new record (RMM_ block) or NULL
//   EFL_SetMapFactor(target, record, format) -> 0
//   EFL_SetMapFactor2(x res, y res, target rect or NULL, raster work extent or NULL,
//                     target map, record, format) -> 0; a negative x res: no raster
//   EFL_ForceScaleFit(layer, record, scaling context) -> 0
//   EFL_ForceScaleFit2(x res, y res, rect, extent, map, record, edit data, context) -> 0
