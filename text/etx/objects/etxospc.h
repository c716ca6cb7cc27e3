// Special characters (kind 50): control symbols and words shown as one character or as a
// break, with the page number and the page count filled in when measured.
//
// Ownership: a special character holds one reference of its font and of the document
// information it was given, and owns its display run.
#pragma once

#include "etxobj.h"

#include "vx/etx_token.h"

#include <cstdint>
#include <string>

namespace etx {

struct EtxSpecialChar {
    uint32_t flags;  // bit 0 extent current, bit 1 the break came with its own paragraph
    uint32_t word;
    EtxObject* font;
    EtxObject* display;
    EtxObject* information;
    EtxBox extent;
    uint16_t pageFormat;
    uint8_t code;  // the character a \' or a fixed space carries
};
inline EtxSpecialChar* SpecialCharOf(EtxObject* o) {
    return o && o->kind == kSpecialChar ? static_cast<EtxSpecialChar*>(Body(o)) : nullptr;
}

void FillSpecialCharRoutines(KindRoutines* table);

EtxObject* EtxSpecialCharCreate(const EtxToken* token, EtxObject* font, EtxObject* information);
// \page or \line without font or text.
EtxObject* EtxSpecialBreakCreate(uint32_t word);
void EtxSpecialSetFlag(EtxObject* special, int32_t on);
int32_t EtxSpecialGetFlag(EtxObject* special);
int32_t EtxSpecialSetPageFormat(EtxObject* special, uint16_t word);
uint32_t EtxSpecialWord(EtxObject* special);
int32_t EtxSpecialMeasureFontOnly(EtxObject* special, EtxBox* out);
void EtxSpecialMarkStale(EtxObject* special);

// The page number the section layout is at.
void EtxSetCurrentPageNumber(int32_t page);
int32_t EtxCurrentPageNumber();
// Page-number and page-count fields made without a document's information (those with one
// mark it, bit 1 of its flags): their texts follow the layout's place and order.
uint32_t EtxPageFieldsMade();
// A page number in the format of the word (roman, letters, else decimal).
std::string EtxFormatPageNumber(uint16_t word, int32_t page);
// The text of a page count: "?" while not final under "Word Paging Style".
std::string EtxFormatPageCount(int32_t count, int32_t final, int32_t pagingStyle);

}  // namespace etx
