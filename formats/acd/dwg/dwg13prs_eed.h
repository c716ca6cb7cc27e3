// The extended-data item value buffer and the appender that turns one item into the driver's
// list items (the R12 reader uses it too).
#pragma once

#include "driver/acd_reader.h"

typedef struct Dwg13EedValue {
    uint8_t type;           // the item's type code (group code - 1000)
    uint8_t binaryLength;   // type 4
    union {
        char text[257];     // type 0 (zero-ended), type 2 (the control character)
        uint8_t bytes[256]; // type 4
        Handle handle;      // type 5
        int32_t integer;    // types 1, 3 (an index), 70, 71
        double point[3];    // types 10 to 13; 40 to 42 in point[0]
    } u;
} Dwg13EedValue;

#ifdef __cplusplus
extern "C" {
#endif

// Appends the item to list: 1 when handled (type 1 is dropped as handled), 0 for a type not
// kept or without a list. indexIsLayer: a type 3 value is a layer index whose name goes in.
int32_t dwg13_AppendEedItem(EedList* list, const Dwg13EedValue* value, int32_t indexIsLayer);

#ifdef __cplusplus
}
#endif
