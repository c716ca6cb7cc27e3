// Date fields (kind 9): a moment formatted by one of three format languages (digit codes,
// pictures, code pairs), shown as an object list with one text run that is built when the
// layout first asks for the field's children; the export that formats the current time; the
// date words of the group reader.
//
// Ownership: a date field owns its format copy and its result and holds one reference of its
// font.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>
#include <string>

namespace etx {

enum : uint16_t { kDateDigitCodes = 0, kDatePicture = 1, kDateCodePairs = 2 };

struct EtxDateField {
    int64_t time;  // seconds since 1970
    uint16_t style;
    int32_t formatLength;  // code pairs may hold zero bytes
    char* format;          // terminated copy
    EtxObject* font;
    EtxObject* result;  // object list, made on first use
};
inline EtxDateField* DateFieldOf(EtxObject* o) {
    return o && o->kind == kDateField ? static_cast<EtxDateField*>(Body(o)) : nullptr;
}

void FillDateFieldRoutines(KindRoutines* table);

// time NULL: now. length 0: the whole terminated string. NULL when memory fails.
EtxObject* EtxDateFieldCreate(const int64_t* time, uint16_t style, const char* format, int32_t length,
                              EtxObject* font);

// Formats into out (size bytes, terminated, cut when full); the count of characters written.
int32_t EtxDateFormat(int64_t time, uint16_t style, const char* format, int32_t length, char* out, int32_t size);

// The size of the caller's buffer of the current-date export.
inline constexpr int32_t kCurrentDateBuffer = 512;
int32_t EtxCurrentDate(char* buffer, const char* picture);

// The month, weekday and day-half names are read from the language file once; tests that load
// another language read them again.
void EtxDateForgetNames();

// \chdate, \chdpa, \chdpl and \chtime: a date field for the word in the current font at the
// state's creation time; NULL for another word or when memory fails (*failed set).
bool EtxIsDateWord(int32_t tokenId);
EtxObject* EtxDateFieldForWord(int32_t tokenId, EtxReaderState* state);
// The time picture of the international settings (iTime, sTime, iTLZero).
std::string EtxTimePicture();

}  // namespace etx
