// The scanner: bytes of a stream to tokens, tokens to cells.
#pragma once
#include "FFs.h"

enum PsTokenKind {
    PST_SYNTAX = 1, PST_END, PST_EOT, PST_COMMENT, PST_STRING, PST_BINSTRING, PST_A85, PST_HEX,
    PST_DICTOPEN, PST_DICTCLOSE, PST_ARRAYOPEN, PST_ARRAYCLOSE, PST_PROCOPEN, PST_PROCCLOSE,
    PST_EXECNAME, PST_LITNAME, PST_IMMNAME, PST_INT, PST_REAL, PST_BOOL, PST_BOS, PST_NUMARRAY,
    PST_REF, PST_STREAM, PST_ID
};

int PS_ScanToken(PsStream* s, unsigned char* buf, int binary);
int PS_ParseNumber(const char* text, unsigned char* value);
// A regular token of n bytes in buf (NUL after them) as the scanner takes it in a program:
// PST_INT or PST_REAL with its 4 bytes in value, 0 for a name. buf's 'E's may become 'e's.
int PS_RegularNumber(unsigned char* buf, int32_t n, unsigned char* value);
int32_t PS_ReadLiteralString(PsStream* s, unsigned char** out);
int32_t PS_ReadHexString(PsStream* s, unsigned char** out);
int32_t PS_ReadAscii85String(PsStream* s, unsigned char** out);
int32_t PS_ReadComment(PsStream* s, unsigned char** out);
int32_t PS_ReadStreamData(PsStream* s, unsigned char** out);
int32_t PS_ReadInlineImage(PsStream* s, unsigned char** out);
int PS_ReadBinarySequence(PsStream* s, PsObject* out);
int PS_ReadNumberArray(PsStream* s, PsObject* out);
int PS_ReadObject(const PsObject* file, PsObject* out, int deferred);
int32_t PS_GetInt32(const unsigned char* p, int lowFirst);
int32_t PS_GetInt16(const unsigned char* p, int lowFirst);
double PS_IeeeToReal(uint32_t bits);
double PS_FixedToReal(int r, int32_t bits);
const char* PS_SystemName(int32_t index);
// Filled by the PDF object layer: resolves a Length given by reference (0 found).
extern int (*PS_LengthResolver)(const PsObject* reference, int32_t* length);
// Inline images: the cells above the nearest "[" or BI mark, key below value, replaced with
// the mark by a dictionary (unmatchedmark without the mark, rangecheck for an odd count).
// PDF references among the values are resolved through the hook the PDF object layer fills
// (pdf_ResolveObject; 0 with the object); unresolved they stay references.
int PS_InlineImageDict();
extern int (*PS_ReferenceResolver)(const PsObject* reference, PsObject* out);
