// The simple entity converters and the placement routines polylines, leaders, multilines,
// tolerances, dimensions and hatches share.
#pragma once

#include "driver/acd_converters.h"
#include "driver/acd_driver.h"

extern "C" {
void acd_LineweightWidth(uint8_t index, EEL_MEAS* width);
int32_t acd_PlaceLine(EEL_OBJECT* templ, uint16_t linetype, const double* start, const double* end, int32_t space,
                      const AcdLayerSlot* layer, const AcdLayerSlot* insert, EedList* eed);
int32_t acd_PlaceSegment(const double* a, const double* b, int32_t count, AcdEntityHeader* header,
                         int32_t* colourPair, int32_t space, const AcdLayerSlot* layer, const AcdLayerSlot* insert);
int32_t acd_PlacePolygon(const double (*points)[3], int32_t count, AcdEntityHeader* header, int32_t* colourPair,
                         int32_t colourNumber, int32_t fill, int32_t second, int32_t space,
                         const AcdLayerSlot* layer, const AcdLayerSlot* insert);
int32_t acd_ExtrudeOutline(const double (*top)[3], int32_t count, AcdEntityHeader* header, int32_t* colourPair,
                           int32_t space, int32_t closed);
int32_t acd_ConvertLine(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_ConvertPoint(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_ConvertCircle(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_ConvertArc(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_ConvertEllipse(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_ConvertTrace(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_ConvertSolid(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_Convert3DFace(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
}

namespace acd {
void InstallSimpleConverters(AcdConverter* table);
void InstallPolylineConverters(AcdConverter* table);
void InstallInsertConverters(AcdConverter* table);
// Counts entities a conversion makes against the load's expansion budget; false (logged
// once) when they would pass it, and then nothing is counted.
bool ChargeExpansion(uint64_t count);
// The placement steps other converters share.
AcdLayerSlot* LayerOf(const AcdEntityHeader* h);
bool HiddenIn(const AcdViewContext* c, const AcdLayerSlot* layer);
uint32_t ColourOf(const int32_t* pair, const AcdEntityHeader* h, const AcdLayerSlot* layer);
uint16_t ColourNumberOf(const AcdEntityHeader* h, const AcdLayerSlot* layer);
uint32_t StyleFor(uint16_t linetype, const AcdLayerSlot* layer, const AcdViewContext* c);
// Attribute, clip, extended-data wrapper and append.
void FinishPlacement(AcdViewContext* c, EEL_OBJECT* e, const AcdLayerSlot* layer, EedList* eed);
// An outer insert's pending table, set aside while a block's entities convert.
struct PendingAside {
    AcdPendingInsert insert;
    int32_t attributes, elements;
    EedList* eed;
};
void setAside(AcdDriverState& s, PendingAside& p);
// Files what an inner insert left pending and puts the outer table back.
void putBack(AcdDriverState& s, PendingAside& p);
}
