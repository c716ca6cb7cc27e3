// Number conversions of list numbering: letters, roman numerals, ordinals, numbers in words
// and two-digit numbers, each written NUL-terminated into the caller's buffer of `size` bytes.
// The word forms are English; for the languages of the table the numbers 0 to 20 come from
// the engine's language files.
#pragma once

#include <cstdint>

namespace txt {

// A NULL buffer, a size below 1 or a number out of the conversion's range writes nothing.
// Letters and roman numerals that would not fit are written as digits.
void NumConv_UpperLetters(int32_t n, char* buffer, int32_t size, uint16_t language);
void NumConv_LowerLetters(int32_t n, char* buffer, int32_t size, uint16_t language);
void NumConv_UpperRoman(int32_t n, char* buffer, int32_t size, uint16_t language);
void NumConv_LowerRoman(int32_t n, char* buffer, int32_t size, uint16_t language);
void NumConv_OrdinalWords(int32_t n, char* buffer, int32_t size, uint16_t language);
void NumConv_OrdinalNumber(int32_t n, char* buffer, int32_t size, uint16_t language);
void NumConv_CardinalWords(int32_t n, char* buffer, int32_t size, uint16_t language);
// 0 to 9,999, with a leading "0" below 10.
void NumConv_TwoDigits(int32_t n, char* buffer, int32_t size, uint16_t language);
int32_t NumConv_IsEnglish(uint16_t language);
// Appends the English words of n below 1,000 (lower case).
void NumConv_HundredsWords(char* buffer, int32_t size, int32_t n);

}  // namespace txt
