// CFF font programs (PDF FontFile3, Type 1C): the first font's dictionary for the interpreter
// and the parts the glyph drawer needs (Type 2 charstrings, local and global subroutines).
#pragma once
#include <vector>

#include "ps.h"

struct PsCffFont {
    int32_t charstringType;   // 2
    float fontMatrix[6];
    int32_t fontBBox[4];
    PsObject encoding[256];   // glyph names by code
    PsObject charStrings;     // dictionary of charstring strings; null without CharStrings
    PsObject subrs;           // the Private DICT's Subrs: an array of strings, or null
    PsObject globalSubrs;     // the Global Subr INDEX: an array of strings, or null
    float defaultWidthX, nominalWidthX;
    int32_t glyphCount;       // glyphs in the CharStrings INDEX
};

// The CFF error of the PDF font loader's message table.
enum { PS_CFF_MESSAGE = 1124 };

// Reads the CFF program in the string `buffer`: the record, and the font dictionary in
// fontDict; NULL with *errorFlag 1 when the program is not a readable CFF font.
PsCffFont* PS_LoadCFFFont(const PsObject* buffer, PsObject* fontDict, int32_t* errorFlag);
void PS_FreeCFFFont(PsCffFont* font);

struct PsFontRecord;
// The font record of a loaded CFF font, whose glyphs run through the Type 2 interpreter with
// the font's subroutines; NULL when out of memory. The record keeps the font's objects (the
// charstrings dictionary, the subroutine strings' bytes copied), not the PsCffFont.
PsFontRecord* PS_CffFontRecord(const PsCffFont* font, const char* keyName, const char* fontName);

// A CID-keyed CFF program (ROS, FDArray, FDSelect): its glyphs by CID, each Font DICT's
// subroutines and widths as a font of its own over the glyphs named "g" and their index.
struct PsCidCffFont {
    float fontMatrix[6];
    int32_t glyphCount;
    std::vector<uint16_t> gidOfCid;  // 0 where the program has no glyph
    std::vector<uint8_t> fdOfGlyph;
    std::vector<PsCffFont> fds;
};
// NULL when the program is not a readable CFF font; one without ROS gives its glyph indexes
// as CIDs under its Top DICT.
PsCidCffFont* PS_LoadCIDCFFFont(const uint8_t* program, size_t length);
void PS_FreeCIDCFFFont(PsCidCffFont* font);
