// The converters of the entity kinds, one record that each converter's file fills as it
// lands; an empty member leaves its kinds ignored. Tests put scripted converters in it.
#pragma once

#include "acd_reader.h"

// The INSERT and VERTEX converters get no colour pair (NULL).
typedef int32_t (*AcdConverter)(AcdEntityHeader* header, AcdEntityBody* body, int32_t* colourPair, int32_t space);

enum AcdConverterId {
    ACD_CV_NONE = 0,
    ACD_CV_LINE, ACD_CV_POINT, ACD_CV_CIRCLE, ACD_CV_ARC, ACD_CV_TRACE, ACD_CV_SOLID, ACD_CV_FACE3D,
    ACD_CV_ELLIPSE, ACD_CV_SHAPE, ACD_CV_TEXT, ACD_CV_ATTDEF, ACD_CV_ATTRIB, ACD_CV_SEQEND, ACD_CV_INSERT,
    ACD_CV_POLYLINE, ACD_CV_VERTEX, ACD_CV_LWPOLYLINE, ACD_CV_DIMENSION, ACD_CV_VIEWPORT, ACD_CV_SPLINE,
    ACD_CV_ACIS, ACD_CV_LEADER, ACD_CV_TOLERANCE, ACD_CV_MLINE, ACD_CV_WIPEOUT, ACD_CV_OLE, ACD_CV_IMAGE,
    ACD_CV_HATCH, ACD_CV_TABLE, ACD_CV_PROXY,
    ACD_CV_COUNT
};

namespace acd {
AcdConverter* Converters();   // ACD_CV_COUNT members
void ResetConverters();
// The converter and reset column of a kind in the numbering of a version code.
AcdConverterId ConverterOf(uint16_t versionCode, uint16_t kind, bool* reset);
} // namespace acd
