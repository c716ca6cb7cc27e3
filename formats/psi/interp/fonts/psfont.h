// The current font in the graphics state: selection, encoding slots and the matrix measures.
#pragma once
#include "gfx.h"
#include "ops.h"

int PS_SetFont(const PsObject* font);
int PS_LoadFontEncoding(const PsObject* font);
// A state saved, restored or copied: its glyph names are loaded again at the next show.
void PS_ForgetLoadedEncoding();
void PS_MatrixAngle(const PsMatrix* m, float* angle);
// Points the charstring interpreters at the state's font (Subrs, OtherSubrs, lenIV).
void PS_UseStateFontForGlyphs(const PsGState* g);
// Fills the restore hook: a restored state's font is selected again.
void PS_InstallFontSelection();
// The font and text family's handlers beyond the device font operators.
int PS_OpSetFont(int resumed);
int PS_OpCurrentFont(int resumed);
// findfont and definefont over the Font category; the lookup and the registration they run.
int PS_OpFindFont(int resumed);
int PS_OpDefineFont(int resumed);
int PS_FindFontResource();
int PS_DefineFontResource(const PsObject* category);
