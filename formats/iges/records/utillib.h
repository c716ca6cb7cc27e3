// The IGES record layer: record length and line structure, section bounds, the Global
// section's parameters and the field reader over the Parameter Data section. All of it works
// on one open storage handle and keeps its state in one module record for the read in
// progress; utl_ReadSections starts a read afresh.
#pragma once

#include "iges_entity.h"
#include "vx/obj.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t IGES_NOT_IGES = -3;    // no IGES structure or no usable terminate record
constexpr int32_t IGES_NO_RECORD = -4;   // a record could not be read
constexpr int32_t IGES_NO_MEMORY = -6403;
constexpr int32_t IGES_REFUSED = -5;     // an array count the remaining text cannot hold

enum IgesKind : int32_t { IGES_KIND_END = -1, IGES_KIND_INT = 1, IGES_KIND_REAL = 2, IGES_KIND_STRING = 3 };

struct IgesGlobal {
    char* ParamDelimiter;
    char* RecordDelimiter;
    char* SenderProduct;
    char* FileName;
    char* NativeSystem;
    char* PreprocessorVersion;
    int32_t IntegerBits;
    int32_t SingleMagnitude;
    int32_t SingleSignificance;
    int32_t DoubleMagnitude;
    int32_t DoubleSignificance;
    char* ReceiverProduct;
    double ModelScale;
    int32_t UnitsFlag;
    char* UnitsName;
    int32_t LineWeightGradations;
    double MaxLineWeight;
    char* FileDate;
    double Resolution;
    double MaxCoordinate;
    char* Author;
    char* Organisation;
    int32_t VersionFlag;
    int32_t DraftingStandard;
    char* ModelDate;
    char* Protocol;
};

struct IgesValue {
    int32_t Kind;
    union {
        int32_t I;
        double R;
        char* S;
    } Value;
};

struct IgesPoint2 {
    double x, y;
};
struct IgesPoint3 {
    double x, y, z, w;
};

// Section bounds and what the scan found, for the directory and the tests.
struct IgesSections {
    int32_t RecordLength;
    int32_t LineMode;
    int32_t FirstGlobal, LastGlobal, LastDirectory, LastParameter;
};

int32_t utl_ReadSections(OBJ_Object* handle);
int32_t utl_ReadRecord(int32_t index);
// The record buffer after the last fetch (at least 81 characters, NUL-ended).
const char* utl_Record();
const IgesSections& utl_Sections();
IgesGlobal& utl_Global();
// Releases the Global strings and the line index; the read entry calls it when a read ends.
void utl_EndRead();

int32_t utl_BeginParameters(const IgesEntity& entity);
int32_t utl_NextToken();
// The last field read and whether it was empty.
const char* utl_Token();
int32_t utl_TokenEmpty();
// Sticky failure of the current entity's fields: 0, IGES_REFUSED or IGES_NO_MEMORY.
int32_t utl_FieldStatus();

void utl_ReadInt(int32_t* out);
void utl_ReadReal(double* out);
void utl_ReadRealAlways(double* out);
void utl_ReadString(char** out);
void utl_ReadPoint2(IgesPoint2* out);
void utl_ReadPoint3(IgesPoint3* out);
void utl_ReadValue(IgesValue* out);
void utl_ReadValueOfKind(void* out, int32_t kind);

// Each answers 0, or IGES_REFUSED / IGES_NO_MEMORY with *out NULL and nothing read.
int32_t utl_ReadIntArray(int32_t** out, int32_t count);
int32_t utl_ReadPoint2Array(IgesPoint2** out, int32_t count);
int32_t utl_ReadPoint3Array(IgesPoint3** out, int32_t count);
int32_t utl_ReadRealArray(double** out, int32_t count);
int32_t utl_ReadStringArray(char*** out, int32_t count);
int32_t utl_ReadValueArray(IgesValue** out, int32_t count);

// A zeroed block of count elements for fields read afterwards (each element taking the
// given number of fields); NULL with the field status set when the remaining text cannot
// hold them or memory runs out, NULL without it for a count of 0.
void* utl_AllocBounded(int32_t count, size_t size, int32_t fields);

// Starts the field reader over text of one's own (no records behind it), as the Global
// section is read.
void utl_BeginText(const char* text, int32_t length);
