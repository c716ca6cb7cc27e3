// A PostScript or EPS document as a dynamic page resource of the core: pages run when the
// core asks for them, each into a fresh edit descriptor.
//
// Ownership: the document owns its open file, its driver context, its interpreter state and
// every page descriptor it has made; the core's resource owns the document and sends
// operation 1 once.
#pragma once
#include <cstdint>

#include "driver.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/types.h"

struct ColourManagementBlock {
    int32_t on;
    int32_t value;
    int32_t intent;
    void* outputProfile;
    void* block;
    char profileFile[260];
    void* cmykTransform;
    void* rgbTransform;
    void* state[8];
};
// The settings' intent 0..3 as the intents of images, business graphics, graphics and
// absolute colorimetric.
int32_t pdf_RenderingIntent(int32_t setting);
void pdf_InitColourManagement(ColourManagementBlock* b, const void* fileSettings);
// Hands the block's switch and CMYK transform to the context before a page runs.
void pdf_ApplyColourManagement(PsContext* c, const ColourManagementBlock* b);
// 1 when the output profile's name is the one standard RGB profile that needs no transform.
int pdf_IsStandardRgbProfile(const char* fileName);

struct PsiDocument {
    FLR_FileSpec spec;
    int16_t currentPage;
    OBJ_Object** pages;  // counted list (LST_), one descriptor per page, NULL while not loaded
    PsContext* context;
    int32_t pageIndexed;
    OBJ_Object* storage;
    int16_t resolution;
    int32_t pageCount;
    PsDocState* state;
    ColourManagementBlock colour;
    float carried[3];  // requested page width, height, page-size mode
    int32_t lastStatus; // of the last load: 0, or PSE_TIMEOUT when a page ran out of budget
};

// The load-page argument: page number, layer, descriptor out (pointer-width words).
struct PsiPageRequest {
    intptr_t page;
    OBJ_Object* layer;
    OBJ_Object* descriptor;
};

// The document without its resource (the export's steps up to the registration); NULL when
// the file cannot be opened or interpreted.
PsiDocument* psi_CreateDocument(const FLR_FileSpec* spec, int16_t resolution);
int32_t psi_PageCallback(int32_t operation, void* instance, intptr_t argument);
int32_t psi_LoadPage(PsiDocument* doc, PsiPageRequest* r);
int32_t psi_UnloadPage(PsiDocument* doc, int32_t page);
int32_t psi_DestroyDocument(PsiDocument* doc);
int32_t psi_NextPage(PsiDocument* doc, intptr_t* out);
// The layer map's component location from the descriptor's drawn rectangle and the layer's
// rectangle property.
void psi_SetComponentLocation(OBJ_Object* layer, OBJ_Object* data);
// The layer's format properties and its colour map of 256 colours.
void psi_PrepareLayer(OBJ_Object* layer, uint32_t format);

VX_BEGIN_DECLS
VX_EXPORT OBJ_Object* iPSI_CreateDynaLoadResource(FLR_FileSpec* spec, int32_t resolution);
VX_END_DECLS
