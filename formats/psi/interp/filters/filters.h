// Filter streams: decoders that read a source stream and deliver decoded bytes, encoders that
// accept bytes and write their encoded form to a target; the LZW, CCITT and DCT codecs behind them.
#pragma once
#include "FFs.h"

// Every decoded-data read-all stops here with VMerror, so a decompression bomb never
// exhausts memory.
enum : int64_t { PS_DECODED_READ_MAX = 256LL << 20 };

// The record every filter shares: the PsStream, then a queue of decoded bytes read from the
// front (pushBack goes to the look-ahead block above it), then the filter's own words.
struct PsFilter : PsStream {
    unsigned char* queue;
    int32_t queueStart, queueEnd, queueCap;
    int32_t ended;                     // decoding: no more data will come
    int (*fill)(PsFilter*);            // decoding: appends to the queue; 0 when nothing more came
    void (*finish)(PsFilter*);         // close: ends the coder and frees the filter's words
    int32_t delivered;                 // bytes given to the reader (Flate, LZW)
};
inline PsStream* PS_FilterSource(PsStream* s) { return static_cast<PsStream*>(s->source); }

// A filter record of recordSize bytes over source in mode 1 (decode) or 2 (encode): one
// reference on the source, its length hint, the forwarded operations, the queue readers.
PsFilter* PS_NewFilter(PsStream* source, int mode, int32_t kind, int32_t lookAhead, size_t recordSize);
// Lets go of the filters still reading from source (the reference each was made with): a
// program's eexec filter that its reader left open once the program is read.
void PS_ReleaseFiltersOf(PsStream* source);
// Appends bytes to the queue; 0 when the queue cannot grow.
int PS_FilterQueue(PsFilter* f, const void* bytes, int32_t n);
// Room for n more bytes at the queue's end (the caller adds them to queueEnd); none when the
// queue cannot grow.
unsigned char* PS_FilterReserve(PsFilter* f, int32_t n);
// readUntil over a filter's decoded bytes, as the default does, with the kinds' variants:
enum : int {
    // Search mode 4 (the inline-image end search): a match followed by anything but LF, CR or
    // space (the data's end will do) is data, and the search goes on.
    PS_UNTIL_WHITE_AFTER = 1,
    // A pattern left unread whose first byte is 'I' leaves the byte before it unread too, so
    // the whole "EI" of an inline image stays to be read.
    PS_UNTIL_BACK_OVER_I = 2,
};
int32_t PS_FilterReadUntil(PsStream* s, unsigned char* buf, int32_t n, const unsigned char* pattern, int32_t p,
                           int* terminator, int mode, int variants);

PsStream* PS_OpenASCIIHexFilter(PsStream* source, int mode);
PsStream* PS_OpenASCII85Filter(PsStream* source, int mode);
PsStream* PS_OpenLZWFilter(PsStream* source, int mode);
PsStream* PS_OpenRunLengthFilter(PsStream* source, int32_t recordSize, int mode);
PsStream* PS_OpenFlateFilter(PsStream* source, int mode, int deferred);
PsStream* PS_OpenSubFileFilter(PsStream* source, int32_t count, const unsigned char* eod, int32_t eodLength,
                               int mode);
PsStream* PS_OpenEexecFilter(PsStream* source);
// What the next reads of a binary eexec filter over a program in memory will deliver, seen
// without reading: the decoded queue, then the source's bytes with the key they will be
// decrypted with. 0 when they cannot be seen so (hexadecimal data, bytes given back, a source
// not in memory).
struct PsEexecView {
    const unsigned char* queue;
    int64_t queued;
    const unsigned char* cipher;
    int64_t left;
    uint16_t r;
};
int PS_EexecView(PsStream* s, PsEexecView* v);
// Decrypts up to n of the view's source bytes into to, stopping where the data end; the count.
int64_t PS_EexecViewDecrypt(PsEexecView* v, unsigned char* to, int64_t n);

// ---- LZW (12-bit codes, clear 256, end 257, early width change) ----
struct PsLzwEntry {
    PsLzwEntry* next;        // next entry with the same first byte
    int16_t length;
    unsigned char* bytes;    // inline, or a block of its own for more than 24 bytes
    unsigned char inlined[24];
};
typedef void (*PsLzwWrite)(void* data, const unsigned char* bytes, int32_t n);
typedef void* (*PsLzwAlloc)(size_t n);
typedef void (*PsLzwFreeFn)(void* block);
struct PsLzwCoder {
    int32_t firstCode;       // decoder: the next code follows a clear
    int32_t done;
    int32_t current;         // encoder: the current string's code, -1 none
    int32_t width;
    unsigned char* string;
    int32_t stringLength;
    int32_t tableSize;
    PsLzwEntry* table;
    int32_t nextCode;
    uint32_t bitBuffer;
    int32_t bitMask;
    int32_t bitCount;
    int32_t previous;        // decoder: the previous code
    int32_t unreadBytes;     // decoder, once done: whole bytes of its last input after the end
    PsLzwWrite write;
    PsLzwAlloc alloc;
    PsLzwFreeFn free;
    void* data;
    int32_t maxWidth, clearCode, endCode, firstFree;
    struct PsLzwChunk* chunks;   // the blocks that hold the strings of more than 24 bytes
    struct PsLzwChunk* chunk;    // the one being filled
};
PsLzwCoder* PS_LzwNewEncoder(PsLzwWrite write, void* data, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t maxWidth,
                             int32_t clearCode, int32_t endCode);
int PS_LzwEncodeByte(PsLzwCoder* c, int byte);
void PS_LzwFinish(PsLzwCoder* c);
PsLzwCoder* PS_LzwNewDecoder(PsLzwWrite write, void* data, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t maxWidth,
                             int32_t clearCode, int32_t endCode);
int PS_LzwDecodeByte(PsLzwCoder* c, int byte);
void PS_LzwFree(PsLzwCoder* c);

// ---- CCITT fax (T.4 / T.6) ----
struct PsCcittParams {
    int32_t uncompressed, k, endOfLine, encodedByteAlign, columns, rows, endOfBlock, blackIs1;
};
enum : int32_t { PS_CCITT_MAX_COLUMNS = 1000000 };
typedef void (*PsCcittSink)(void* owner, const unsigned char* bytes, int32_t n);
struct PsCcittCodec;
PsCcittCodec* PS_CcittNewDecoder(PsCcittSink sink, void* owner, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t k,
                                 int32_t endOfLine, int32_t endOfBlock, int32_t encodedByteAlign, int32_t columns,
                                 int32_t rows);
int PS_CcittDecodeByte(PsCcittCodec* c, int byte);
// Decodes what the bits held still give (the source has ended); 1 when the data has ended.
int PS_CcittDecodeRest(PsCcittCodec* c);
void PS_CcittEndDecoder(PsCcittCodec* c);
PsCcittCodec* PS_CcittNewEncoder(PsCcittSink sink, void* owner, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t k,
                                 int32_t uncompressed, int32_t endOfLine, int32_t endOfBlock,
                                 int32_t encodedByteAlign, int32_t columns);
void PS_CcittEncodeByte(PsCcittCodec* c, int byte);
void PS_CcittEndEncoder(PsCcittCodec* c);
PsStream* PS_OpenCCITTFilter(PsStream* source, const PsCcittParams* p, int mode);

// ---- DCT over libjpeg ----
struct PsDctCodec;
PsDctCodec* PS_DctNewDecoder(int (*byteSource)(void* owner), void* owner, int useRecovery);
int PS_DctReadByte(PsDctCodec* c);
void PS_DctEndDecoder(PsDctCodec* c);
PsDctCodec* PS_DctNewEncoder(int (*byteSink)(void* owner, int byte), void* owner, int useRecovery, int32_t columns,
                             int32_t rows, int32_t colors);
void PS_DctWriteByte(PsDctCodec* c, int byte);
void PS_DctEndEncoder(PsDctCodec* c);
PsStream* PS_OpenDCTFilter(PsStream* source, int32_t columns, int32_t rows, int32_t colors, int mode, int deferred);

// The filter operator (slot 217).
int PS_OpFilter(int resumed);
// A PDF stream record (stream data over the document's stream) decoded through the filters its
// dictionary's Filter names: the record with the decoded stream in place of its own; the record
// unchanged without a Filter entry or when the filter operator flagged an error (the error
// stays flagged); none when Filter is not a name or an array of names, or nothing came out.
PsObject* pdf_DecodeStream(PsObject* record, const PsObject* dict);
