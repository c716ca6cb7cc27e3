// The HATCH converter, its pattern and gradient steps, and the body's copy and release.
#pragma once

#include "acd_bodies.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"

struct HatchPattern;

// The gradient's fill descriptor: sixteen words (word 13 a float), as the style list keeps it.
typedef struct AcdGradientDescriptor {
    uint32_t words[16];
} AcdGradientDescriptor;

enum { ACD_RAMP_STOPS = 16 };

// The gradient's colour ramp: an identity 2x2 transform, then the stops in three arrays.
typedef struct AcdGradientRamp {
    float transform[4];
    uint8_t count;
    uint8_t opacity[ACD_RAMP_STOPS];
    uint32_t colour[ACD_RAMP_STOPS];
    uint16_t position[ACD_RAMP_STOPS];   // thousandths
} AcdGradientRamp;

extern "C" {
int32_t acd_ConvertHatch(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
// Boundary steps: `polygon` is the outline being built.
int32_t acd_AddBulgeSegment(const AcdHatchVertex* a, const AcdHatchVertex* b, void* polygon,
                            const AcdViewContext* c, double z);
int32_t acd_AddPolylinePath(const AcdHatchEdge* g, void* polygon, const AcdViewContext* c, double z);
struct HatchPattern* acd_BuildHatchPattern(const AcdHatchBody* b, uint32_t colour, const AcdViewContext* c);
int32_t acd_ApplyGradient(uint32_t type, EEL_OBJECT* polygon, const AcdGradient* g, OBJ_Object* layer,
                          const AcdViewContext* c);
EEL_POINT* acd_GradientPoints(const AcdGradient* g, const EEL_MER* mer, uint16_t* count);
void acd_FreeHatchBody(AcdHatchBody* b);
int32_t acd_CopyHatchBody(AcdHatchBody* to, const AcdHatchBody* from);
}

namespace acd {
void InstallHatchConverter(AcdConverter* table);
}
