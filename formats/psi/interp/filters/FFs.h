// Byte streams: an operation table over a look-ahead block and a source.
#pragma once
#include "ps.h"

enum PsStreamKind {
    PSK_A85 = 0, PSK_CCITT, PSK_EEXEC, PSK_FLATE, PSK_HEX, PSK_DCT, PSK_LZW, PSK_RC4, PSK_RLE,
    PSK_SUBFILE, PSK_PDFFILE = 10, PSK_FILE = 11, PSK_SEGMENTED = 12, PSK_STRING = 13
};

struct PsStream {
    PsManaged header;
    PsStream* (*self)(PsStream*);
    int32_t kind;
    int32_t (*readAll)(PsStream*, unsigned char** buffer, int32_t chunk, int32_t spare);
    int32_t (*readAllInto)(PsStream*, unsigned char** buffer, int32_t chunk, int32_t spare);
    void (*unget)(PsStream*);
    void (*backUp)(PsStream*);
    void (*resetCount)(PsStream*);
    int32_t (*count)(PsStream*);
    void (*close)(PsStream*);
    void (*rewind)(PsStream*);
    void (*setCommMode)(PsStream*, int32_t);
    int (*readable)(PsStream*);
    int (*peek)(PsStream*);
    int32_t (*peekAhead)(PsStream*, unsigned char*, int32_t n, int32_t skip);
    void (*advance)(PsStream*);
    void (*pushBack)(PsStream*, int byte);
    int (*getc)(PsStream*);
    int32_t (*read)(PsStream*, unsigned char*, int32_t n);
    int32_t (*readToken)(PsStream*, unsigned char*, int32_t n, void* ignored, int mode, int* terminator);
    int32_t (*skipToLineEnd)(PsStream*);
    int32_t (*readUntil)(PsStream*, unsigned char*, int32_t n, const unsigned char* pattern,
                         int32_t p, int* terminator, int consume);
    int (*readLine)(PsStream*, unsigned char*, int32_t n);
    int (*writable)(PsStream*);
    int (*putc)(PsStream*, int byte);
    int32_t (*write)(PsStream*, const unsigned char*, int32_t n);
    void (*flush)(PsStream*);
    int (*seekable)(PsStream*);
    int (*seek)(PsStream*, int64_t offset, int origin);
    int64_t (*tell)(PsStream*);
    int64_t (*size)(PsStream*);
    uint8_t flags;
    int32_t capacity;   // also the length hint; aheadSize is the block's real size
    int32_t aheadSize;
    int32_t pending;
    unsigned char* ahead;
    void* (*storage)(PsStream*);
    void* source;
    // kind data
    const unsigned char* data;  // string
    int64_t length;             // string; file length
    int64_t position;           // string, segmented (within the range)
    int32_t delivered;
    int32_t commMode;
    int32_t ranges;             // segmented
    int64_t* offsets;
    int64_t* lengths;
    int32_t rangeIndex;
    int32_t atEnd;
    int32_t dataOwned;
    int32_t sharedStorage;      // file kinds over the document storage: close leaves it open
    unsigned char* readAhead;   // segmented over a source of its own: the range's next bytes
    int32_t readAheadAt, readAheadEnd;
};

PsStream* PS_NewStream(size_t recordSize, int32_t lookAhead);
void PS_FreeStream(PsManaged* s);
PsStream* PS_NewNullStream();
PsStream* PS_OpenStringStream(const void* data, int32_t length);
// The unread bytes of a string stream that holds none pushed back, for a reader that takes
// them in place and then moves the stream on by what it took (PS_StringStreamTake), as reads
// of those bytes would; NULL for any other stream.
const unsigned char* PS_StringStreamRest(PsStream* s, int64_t* left);
// Whether a reader may step back over bytes it read (seek by a negative count from the
// current place): strings, segmented ranges and files outside the tagged protocol.
inline bool PS_StreamStepsBack(const PsStream* in) {
    return in->kind == PSK_STRING || in->kind == PSK_SEGMENTED ||
           ((in->kind == PSK_FILE || in->kind == PSK_PDFFILE) && in->commMode != 1);
}
void PS_StringStreamTake(PsStream* s, int64_t n);
// PS_StringStreamRest for a reader that stands in for the stream's getc, peek and advance too:
// NULL also when any of them is replaced.
const unsigned char* PS_StringStreamOwnRest(PsStream* s, int64_t* left);
PsStream* PS_OpenSegmentedStream(PsStream* source, int32_t n, const int64_t* offsets,
                                 const int64_t* lengths);
// The same over a source nothing else reads: its bytes are taken a block at a time.
PsStream* PS_OpenOwnSegmentedStream(PsStream* source, int32_t n, const int64_t* offsets,
                                    const int64_t* lengths);
// The bytes of such a stream's block not read yet, when it holds none pushed back (NULL
// otherwise), and the move past n of them, as for string streams.
const unsigned char* PS_SegmentedRest(PsStream* s, int64_t* left);
// The same, NULL also when the stream's getc, peek or advance is replaced.
const unsigned char* PS_SegmentedOwnRest(PsStream* s, int64_t* left);
// The same with the next block read first when the block is used up (NULL at the end too): a
// peek of the stream itself would hold its byte back and keep the block from being read in place.
const unsigned char* PS_SegmentedOwnRefill(PsStream* s, int64_t* left);
void PS_SegmentedTake(PsStream* s, int64_t n);
// The decoded bytes a filter holds and has not given out, when it holds none pushed back
// (NULL otherwise; an empty queue is refilled first), and the move past n of them.
const unsigned char* PS_FilterQueueRest(PsStream* s, int64_t* left);
void PS_FilterQueueTake(PsStream* s, int64_t n);
PsStream* PS_OpenFileStream(const char* name, int mode);
PsStream* pdf_OpenFileStream(const char* name, int mode);
// The file glue under file streams (a storage handle of the engine's file layer).
typedef struct OBJ_Object OBJ_Object;
int64_t psi_FileTell(OBJ_Object* h);
int psi_FileSeek(OBJ_Object* h, int64_t offset, int origin);
// The byte range [start, start + length) of a file; a length of 0 or less runs to the file's
// end. Over the open document storage when the name is the document's (a PDF file stream
// positioned at the start), else a one-range segmented stream over a file stream of its own.
PsStream* PS_OpenSubFileRange(const char* name, int64_t start, int64_t length);
// The same over the extent of a PDF file record, which the PDF file layer gives through the
// hook (pdf_GetStreamExtent: start, length; 0 when given). Without the hook: none.
PsStream* PS_OpenSubFileStream(const char* name, const void* record);
extern int (*PS_StreamExtentHook)(const void* record, int64_t* start, int64_t* length);
// The MacExpert encoding is not built in: none.
const void* PS_GetMacExpertEncoding();
const unsigned char* PS_StringStreamState(PsStream* s, int64_t* length, int64_t* position);
PsStream* PS_OpenInputFile(const char* name, int32_t pageCount, void* pageIndex);
// Names the file being interpreted (at most 255 characters) and its progress callback; an
// empty or NULL name clears both.
void PS_SetCurrentFile(const char* name, void (*callback)());
// Test hook: the standard files are null streams; a recording stream may replace one.
void PS_SetStdFile(int which, PsStream* s);
// Test hook: when set, PS_InitStdFiles takes each standard file from it (NULL: a null stream).
extern PsStream* (*PS_StdFileFactory)(int which);
// The delimited read shared by the kinds (mode table of readToken).
int32_t PS_DefaultReadToken(PsStream*, unsigned char*, int32_t, void*, int, int*);
// A stream's getc made of its peek and advance (the default).
int PS_PeekAdvanceGetc(PsStream* s);
// The bytes that end a name or regular token (white space, delimiters, bytes past 127).
extern const bool* const PS_RegularTokenStops;
int PS_PushAhead(PsStream* s, int byte);
inline int32_t PS_GetInt32Low(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
