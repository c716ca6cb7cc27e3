// Glyph outlines of embedded fonts as they are shown: flattened for the size, kept per font.
#pragma once
#include <cstdint>

#include "pdfrun.h"

// The outline of code (its curves as the font gives them) flattened finely enough where m
// takes its units to device units; built once per font, code and size.
const PdfFont::Outline& pdf_SizedOutline(PdfFont* f, uint32_t code, const PdfFont::Outline& curves, const PsMatrix& m);
