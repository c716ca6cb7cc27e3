// Glyph outlines of embedded fonts as they are shown: flattened for the size, kept per font.
#pragma once
#include <cstdint>

#include "pdfrun.h"

// The outline of code (its curves as the font gives them) flattened finely enough where m
// takes its units to device units; built once per font, code and size.
const PdfFont::Outline& pdf_SizedOutline(PdfFont* f, uint32_t code, const PdfFont::Outline& curves, const PsMatrix& m);
// The sized outline of code through the linear part of its matrix (its outline's scale, then
// trm), kept per font for the text matrices it was shown with lately; outlineOf gives the
// outline as the font has it, asked only for a glyph not kept. pdf_BeginPlacedRun keeps the
// set small; it is called before a string's glyphs, whose entries stay where they are until
// the next call.
const PdfFont::Placed& pdf_PlacedOutline(PdfFont* f, uint32_t code, const PsMatrix& trm,
                                         const PdfFont::Outline& (*outlineOf)(PdfFont*, uint32_t));
void pdf_BeginPlacedRun(PdfFont* f);
