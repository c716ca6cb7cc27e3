// Raster references and the companion raster of a design, and the dependency lists.
#pragma once

#include "dgnread.h"

#include <string>

constexpr uint32_t kDgnRasterFamily = 0x1300;  // Intergraph rasters: placed by their own header

// Appends a name to the files found (found 1) or not found (0); none changes nothing.
void dgn_AddDependency(const char* name, int32_t found);
// The raster reference handler (type 90): the named raster file as a paste.
int32_t dgn_DrawRasterReference(DgnElement* element, DgnDrawContext* context, int32_t unused);
// The raster beside the design with its base name and ".cit", once, after the master's
// drawing pass: 0, or -1 when there is none of the Intergraph family.
int32_t dgn_AttachCompanionRaster(const std::string& design, DgnDrawContext* context);
// The raster header (type 87) opens a paste whose lines the components (type 88) give, a line
// in parts joined first; the paste joins the drawing when its last line arrives.
int32_t dgn_DrawRasterHeader(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawRasterComponent(DgnElement* element, DgnDrawContext* context, int32_t unused);
// Forgets that a reference named the companion raster (each read starts without).
void dgn_ResetRasters();
