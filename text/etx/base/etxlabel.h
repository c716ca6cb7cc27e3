// Number labels of footnotes and paragraph numbers: decimal, letters in the manner of
// spreadsheet columns, roman numerals and the four footnote symbols.
//
// Ownership: each label is a new NUL-terminated string from RMM_AllocName that the caller
// frees; a number below 1 gives an empty string, or NULL for the roman styles.
#pragma once

#include <cstdint>

namespace etx {

char* EtxLabelDecimal(int16_t n);
char* EtxLabelUpperLetters(int16_t n);
char* EtxLabelLowerLetters(int16_t n);
char* EtxLabelUpperRoman(int16_t n);
char* EtxLabelLowerRoman(int16_t n);
char* EtxLabelSymbols(int16_t n);

}  // namespace etx
