// IMarkup's own members beyond binding and the about box: the split measures, each a value
// or its unit of a Get/Set pair of the vector properties. A unit put keeps the number as it
// was and reads it in the new unit; nothing is converted.
#include "mark_control.h"

namespace vx::mark {

using namespace os::com;

// Generates the four members of each split measure from one macro, so that all of them take the
// same path through properties_. A getter fetches value and unit together, stores the half it was
// asked for and returns the HRESULT of that Get; a null r drops the answer but not the code. A
// putter reads the pair first, because Set takes both halves and the one the caller did not name
// must be handed back as it was read. The locals start at zero, so a Get that writes nothing
// leaves zeros to be passed on.
#define MARK_SPLIT(Name)                                                                                       \
    HRESULT MarkCtrl::get_##Name##Units(int32_t tool, int32_t scope, int32_t layerID, int32_t object, int32_t* r) { \
        double value = 0;                                                                                      \
        int32_t units = 0;                                                                                     \
        const HRESULT hr = properties_.Get##Name(tool, scope, layerID, object, &value, &units);                \
        if (r) *r = units;                                                                                     \
        return hr;                                                                                             \
    }                                                                                                          \
    HRESULT MarkCtrl::get_##Name##Value(int32_t tool, int32_t scope, int32_t layerID, int32_t object, double* r) { \
        double value = 0;                                                                                      \
        int32_t units = 0;                                                                                     \
        const HRESULT hr = properties_.Get##Name(tool, scope, layerID, object, &value, &units);                \
        if (r) *r = value;                                                                                     \
        return hr;                                                                                             \
    }                                                                                                          \
    HRESULT MarkCtrl::put_##Name##Units(int32_t tool, int32_t scope, int32_t layerID, int32_t object, int32_t next) { \
        double value = 0;                                                                                      \
        int32_t units = 0;                                                                                     \
        properties_.Get##Name(tool, scope, layerID, object, &value, &units);                                   \
        return properties_.Set##Name(tool, scope, layerID, object, value, next);                               \
    }                                                                                                          \
    HRESULT MarkCtrl::put_##Name##Value(int32_t tool, int32_t scope, int32_t layerID, int32_t object, double next) { \
        double value = 0;                                                                                      \
        int32_t units = 0;                                                                                     \
        properties_.Get##Name(tool, scope, layerID, object, &value, &units);                                   \
        return properties_.Set##Name(tool, scope, layerID, object, next, units);                               \
    }

// The name is pasted both into the member and into the properties_ call: this line gives
// get_ArrowHeadLengthUnits, which calls properties_.GetArrowHeadLength. A measure added here
// therefore needs a Get and a Set of that exact name in properties_, and its four members declared
// in MarkCtrl. With 5 stored in unit 3, put_ArrowHeadLengthValue with 8 ends in SetArrowHeadLength
// with 8 and 3.
MARK_SPLIT(ArrowHeadLength)
MARK_SPLIT(LineThickness)
MARK_SPLIT(TextHeight)
MARK_SPLIT(TextWidth)
#undef MARK_SPLIT

} // namespace vx::mark
