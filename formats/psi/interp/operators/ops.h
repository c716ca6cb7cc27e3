// The operator table, the families that register into it and the routines they share:
// push helpers, object text, comparison, search, matrices and the document-comment readers.
#pragma once
#include "exec.h"

#include <vector>

enum PsFamily {
    PSF_PATH, PSF_FONT, PSF_FILE, PSF_MATH, PSF_MATRIX, PSF_PAINT, PSF_STACK, PSF_GSTATE,
    PSF_CONTROL, PSF_VM, PSF_MISC
};
struct PsOperatorRow {
    int16_t slot;
    const char* name;
    uint8_t family;
    uint8_t placeholder;  // registered without a handler: redefined by the built-in procedures
};
const PsOperatorRow* PS_OperatorRows(int32_t* count);
// Every slot's handler as the start's registration gives it (null: none), registering
// nothing; the font family's hooks are installed as a start installs them.
int PS_OperatorHandlers(PsOperatorHandler* handlers);
struct PsHandlerEntry {
    int32_t slot;
    PsOperatorHandler handler;
};
// Registers every row of a family in table order; a row without an entry in the list (a
// placeholder, or an operator of a family still to come) gets the stop-marker binding.
int PS_RegisterFamily(int family, const PsHandlerEntry* handlers, int32_t n);
int PS_RegisterPathOps();
int PS_RegisterFontOps();
int PS_RegisterFileOps();
int PS_RegisterMathOps();
int PS_RegisterMatrixOps();
int PS_RegisterPaintOps();
int PS_RegisterStackOps();
int PS_RegisterGStateOps();
int PS_RegisterControlOps();
int PS_RegisterVMOps();
int PS_RegisterMiscOps();
int PS_RegisterAllOperators();
// systemdict, the operators, the permanent dictionaries (globaldict, userdict).
// The operator table, systemdict, globaldict and userdict, then the built-in procedures, or,
// deferring (1), only a note that PS_EnsureBuiltins (ps.h) runs them later. PS_DEFER_UNLESS_COPIED
// takes them from a kept copy when one matches, runs and keeps them at the first such start
// of a process, and defers them otherwise.
enum { PS_DEFER_UNLESS_COPIED = 2 };
int PS_InitSystemDict(int deferBuiltins = 0);
int PS_ExecOperatorObject(PsExecStack* es, PsObject* t);
int PS_ExecStackGet(PsObject** out, int32_t n);
int PS_GetTypedOperands2(uint32_t ma, uint32_t mb, PsObject** a, PsObject** b, int32_t d);
int PS_GetTypedOperands3(uint32_t ma, uint32_t mb, uint32_t mc, PsObject** a, PsObject** b,
                         PsObject** c, int32_t d);
const char* PS_OperatorName(PsExecStack* es, int32_t index);
PsOperatorHandler PS_OperatorHandler(PsExecStack* es, int32_t index);

// Push routines shared by every family.
int PS_PushInteger(int32_t v);
int PS_PushReal(double v);
int PS_PushBoolean(int32_t v);
int PS_PushString(const char* text);
int PS_PushName(const char* text);
int PS_ExecName(const char* text);
int PS_PushToken(const char* text);

// Object text and comparison.
enum { PS_TEXT_MAX = 128 };
// The cvs text: its bytes at *text (a string's or name's own, else written into buffer, of
// PS_TEXT_MAX bytes at least) and its length as the result.
int32_t PS_ObjectToText(const PsObject* o, char* buffer, const char** text);
int PS_PrintObject(const PsObject* o);
int PS_ObjectsEqual(const PsObject* a, const PsObject* b);
void PS_PromoteReals(PsObject* a, PsObject* b);
int PS_CompareTop(int relation);
int PS_SearchString(int anchored);
int PS_WildMatch(const char* text, int32_t n, const char* pattern, int32_t m);
int PS_IsNumberText(const char* text);

// Matrices [a b c d tx ty].
struct PsMatrix {
    float m[6];
};
int PS_IsMatrixArray(const PsObject* a, int nullAllowed);
int PS_ArrayToMatrix(const PsObject* a, PsMatrix* out);
int PS_MatrixToArray(const PsMatrix* m, PsObject* a);
int PS_InvertMatrix(const PsMatrix* m, PsMatrix* out);
void PS_RotateMatrix(const PsMatrix* m, PsMatrix* out, double degrees);
void PS_ConcatMatrix(const PsMatrix* m1, const PsMatrix* m2, PsMatrix* out);
// PS_ConcatMatrix's product where it is taken per glyph: inline, so that a factor known to
// be a translation or a scale skips the terms its zeros leave out, rounding as before.
inline PsMatrix PS_MatrixProduct(const PsMatrix& x, const PsMatrix& y) {
    PsMatrix r;
    if (x.m[1] != 0 || x.m[2] != 0) {
        r.m[0] = x.m[0] * y.m[0] + x.m[1] * y.m[2];
        r.m[1] = x.m[0] * y.m[1] + x.m[1] * y.m[3];
        r.m[2] = x.m[2] * y.m[0] + x.m[3] * y.m[2];
        r.m[3] = x.m[2] * y.m[1] + x.m[3] * y.m[3];
    } else {
        r.m[0] = x.m[0] * y.m[0];
        r.m[1] = x.m[0] * y.m[1];
        r.m[2] = x.m[3] * y.m[2];
        r.m[3] = x.m[3] * y.m[3];
    }
    r.m[4] = x.m[4] * y.m[0] + x.m[5] * y.m[2] + y.m[4];
    r.m[5] = x.m[4] * y.m[1] + x.m[5] * y.m[3] + y.m[5];
    return r;
}
void PS_Transform(const PsMatrix* m, float* xo, float x, float y, float* yo, int noTranslation);
int PS_InverseTransform(const PsMatrix* m, float* xo, float x, float y, float* yo, int noTranslation);
double PS_Distance(const float* a, const float* b);
// Lengths of the matrix's unit vectors (1e-6 for a zero one) and the angle of its x axis in
// radians (0 when that vector is below 1e-6 in both components).
void PS_MatrixScale(const PsMatrix* m, float* yScale, float* xScale, float* angle);
// The current transformation matrix, until the graphics state supplies one.
extern PsMatrix* (*PS_CurrentMatrixHook)();
int PS_TransformOperands(int inverse, int noTranslation);

struct PsTime {
    int64_t seconds;
    int32_t milliseconds;
};
void PS_GetTime(PsTime* out);
// The page device's BeginPage (with the page count) and EndPage (page count and reason; its
// boolean, 1 without an EndPage procedure).
int PS_CallBeginPage(const PsObject* pageDevice);
int PS_CallEndPage(const PsObject* pageDevice, int32_t reason);

// Document-structuring comments of a PostScript file.
int PS_ReadBoundingBox(const char* path, float box[4]);
int PS_ReadPaperSize(const char* path, float size[3]);

// The execution routines of marks, procedures, binary-sequence arrays and strings.
int PS_ExecPunctuation(PsExecStack* es, PsObject* t);
int PS_ExecProcedure(PsExecStack* es, PsObject* t);
int PS_ExecPackedProcedure(PsExecStack* es, PsObject* t);
int PS_ExecStringObject(PsExecStack* es, PsObject* t);
int PS_GetOperatorName(int32_t index, char* buffer, int withoutHandler);
int PS_Identity(int a, int b);
// Execution of stream data (type 20) on the current execution stack.
int PS_ExecStreamObject(PsExecStack* es, PsObject* t);

// The eexec-decrypting stream over a source (its filter family installs it); absent, eexec
// is invalidaccess.
extern PsStream* (*PS_OpenEexecFilterHook)(PsStream* source);

// ---- start-up ----
// Runs PostScript text to its end without the error dispatch; 1 when it left an error.
int PS_RunText(const char* text);
int PS_DefineBuiltins();
// The two built-in texts PS_DefineBuiltins and PS_DefineBuiltinsTail run.
void PS_BuiltinTexts(const char* texts[2], size_t lengths[2]);
int PS_DefineBuiltinsTail();
// What follows the definitions of every start: the first graphics state's halftone, the
// custom fonts, the default font.
int PS_DefineBuiltinsFinish();
int PS_CustomFontFolderExists();

// ---- device fonts ----
// The record of the device's font requests (code 7).
struct PsFontRequest {
    int32_t kind;          // 0 available?, 1 load, 2 select, 3 may the device render it
    int32_t slot;          // kind 1 (out): the device's slot, the font's unique id
    const char* name;
    const char* baseName;
    float matrix[6];       // kind 1 (out): the matrix of the defined font
    void* glyphNames;      // kind 2
    int32_t symbol;        // kind 1 (out): 1 for a symbol font
    int32_t spare;
    int32_t flag;          // kind 1 (out): handed on to PS_MakeFakeFont
    const int32_t* widths;
    void* fontRecord;
    int32_t redefine;
    const PsObject* fontDict;  // efontcheck, efontload (in): the embedded font's dictionary
};
// 0 and the standard outline file's name for the 14 standard fonts; else 1 and "Font_<name>".
int PS_MapFontName(const char* name, char* out, size_t room);
// With the font name on the operand stack: the device font dictionary made by @fakefont.
int PS_MakeFakeFont(const float matrix[6], int32_t uniqueId, int32_t flag);

// The numbers of an encoded number string (header 149, representation, count), appended to
// out; false when the string is not one or its numbers pass its end.
bool PS_DecodeNumberString(const PsObject* str, std::vector<float>& out);
