// The body records of the simple entity kinds, as the readers fill them and the converters,
// the block store and the extents read them. Coordinates are drawing units, angles radians.
#pragma once

#include <stdint.h>

typedef struct AcdLineBody {
    double start[3];
    double end[3];
} AcdLineBody;

typedef struct AcdPointBody {
    double location[3];
} AcdPointBody;

typedef struct AcdCircleBody {
    double centre[3];
    double radius;
} AcdCircleBody;

typedef struct AcdArcBody {
    double centre[3];
    double radius;
    double startAngle, endAngle;
} AcdArcBody;

typedef struct AcdEllipseBody {
    double centre[3];
    double majorAxis[3];   // relative to the centre
    double ratio;
    double startParam, endParam;
} AcdEllipseBody;

// TRACE and SOLID.
typedef struct AcdTraceBody {
    double corners[4][3];
} AcdTraceBody;

typedef struct AcdFaceBody {
    double corners[4][3];
    uint16_t invisibleEdges;   // bit 0 edge 1-2 ... bit 3 edge 4-1
} AcdFaceBody;

// BLOCK (R12 kind 12, R13 kind 49) and ENDBLK.
typedef struct AcdBlockBody {
    char name[33];
    uint32_t flags;
    double base[3];
    char xrefPath[80];
} AcdBlockBody;
