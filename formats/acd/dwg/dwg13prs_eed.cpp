// One extended-data item into the entity's list: points become three items, a layer
// reference its layer's name.
#include "dwg13prs_eed.h"

#include <string.h>

// Builds a list item from one decoded value and passes it to acd_ParseEed with the list, its group
// code being 1000 plus the type.
extern "C" int32_t dwg13_AppendEedItem(EedList* list, const Dwg13EedValue* v, int32_t indexIsLayer) {
    if (!list || !v) return 0;
    EedItem item{};
    item.code = int16_t(1000 + v->type);
    char name[64] = {};
    switch (v->type) {
    case 0:
    case 2: item.text = v->u.text; break;
    case 1: return 1;
    case 3:
        if (indexIsLayer) acd_GetLayerName(v->u.integer, name);
        // Stays an empty name when the value is not a layer index.
        item.text = name;
        break;
    case 4:
        // Longer data is cut: a length of 200 gives a chunk of 127 bytes.
        item.chunkLength = v->binaryLength > 127 ? 127 : v->binaryLength;
        item.chunk = v->u.bytes;
        break;
    case 5: item.handle = v->u.handle; break;
    case 10: case 11: case 12: case 13:
        for (int axis = 0; axis < 3; ++axis) {
            EedItem p{};
            // Type 11 gives codes 1011, 1021 and 1031 for x, y and z.
            p.code = int16_t(1000 + v->type + 10 * axis);
            p.real = v->u.point[axis];
            acd_ParseEed(list, &p);
        }
        return 1;
    case 40: case 41: case 42: item.real = v->u.point[0]; break;
    case 70: item.integer = int16_t(v->u.integer); break;
    case 71: item.integer = v->u.integer; break;
    default: return 0;
    }
    acd_ParseEed(list, &item);
    return 1;
}
