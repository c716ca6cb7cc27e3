// The PDF layer: file record, cross-reference table, object fetching, security handler,
// trailer, page list and outlines.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "ps.h"

struct PsStream;

// Object numbers above this are refused wherever a file names them.
enum : int32_t { PDF_MAX_OBJECT = 8388607, PDF_MAX_NESTING = 64 };

struct PdfXrefEntry {
    uint8_t kind;           // 'n', 's', 'f', or 0 when set by the repair scan (in use)
    int32_t generation;
    int64_t start;          // file offset of the header line; 0 = not located
    int64_t end;            // last byte; not above start = runs to the file's end
    int32_t streamObject;   // kind 's': the object stream's number
    int32_t streamIndex;    // kind 's': index in it
    PsObject* cached;
    PsObject* streamDict;
};

struct PdfOutline {
    int32_t destination;
    char* title;
    PdfOutline* first;
    PdfOutline* next;
};

// The six words of the PDF layer a document keeps across entries, in their order.
struct PdfLayerState {
    int32_t count;          // object count: the trailer's Size, or what the repair found
    PdfXrefEntry* table;    // count + 1 entries
    int32_t pageCount;
    int32_t* pageList;
    PdfOutline* outlines;
    void* storage;
    // Room of the table and of the page list (entries allocated).
    int32_t tableRoom;
    int32_t pageRoom;
    // The page tree walk, carried on as far as the pages asked for (NULL: none pending).
    struct PdfPageWalk* pageWalk;
};
extern PdfLayerState g_pdf;

// An object stream read lately: its decoded data, its (number, offset) pairs and First; the
// record keeps the last few, the one used last first.
struct PdfContainerCache {
    int32_t container = 0;
    std::vector<unsigned char> data;
    std::vector<std::pair<int64_t, int64_t>> pairs;
    int64_t first = 0;
    PdfContainerCache* next = nullptr;
};

struct PdfFileRecord {
    PsStream* stream;
    int64_t fileSize;
    void* block;
    int64_t extentStart;
    int64_t extentLength;
    int32_t xrefStream;
    int32_t xrefStreamNumber;
    PdfContainerCache* container = nullptr;
};

PdfFileRecord* pdf_OpenFileRecord(PsStream* stream);
void pdf_FreeFileRecord(PdfFileRecord* record);
int pdf_GetStreamExtent(const PdfFileRecord* record, int64_t* start, int64_t* length);
void pdf_SetObjectExtent(PdfFileRecord* record, int64_t start, int64_t length);
inline int pdf_IsXrefStream(const PdfFileRecord* r) { return r->xrefStream; }
inline int32_t pdf_XrefStreamNumber(const PdfFileRecord* r) { return r->xrefStreamNumber; }
int pdf_FindXrefStreamAt(PsStream* stream, int64_t offset, int32_t* objectNumber);
// The classic sections from startxref along /Prev; the /XRefStm offsets their trailers name
// go to hybrid when given.
int pdf_ReadXrefTable(PsStream* stream, std::vector<int64_t>* hybrid = nullptr);
// The entries the classic table lacks, from the cross-reference streams of a hybrid file.
int pdf_ReadHybridStreams(PdfFileRecord* record, const std::vector<int64_t>& offsets);
int pdf_RepairXref(PsStream* stream, int64_t* trailerStart, int64_t* trailerLength);
// Every entry's end from the starts: the next entry's start - 1, or the file's last byte.
void pdf_ComputeEnds(int64_t fileSize);
// The table holds entries 0..n (n within the file's bound); false when it cannot.
bool pdf_GrowTable(int32_t n);
// Drops the table, the cached cells, the page list and the outlines.
void pdf_FreeLayer();
// The largest object number a file of this size may name.
int32_t pdf_ObjectLimit(int64_t fileSize);

uint64_t pdf_BigEndianValue(const unsigned char* p, int32_t width);
int32_t pdf_UndoPngPredictors(unsigned char* data, int32_t length, int32_t predictor, int32_t columns,
                              int32_t components);
int32_t pdf_UndoTiffPredictor(unsigned char* data, int32_t length, int32_t columns, int32_t bitsPerComponent,
                              int32_t components);
// Fills entries first.. from rows of rowWidth bytes; entries a newer section set stay.
void pdf_FillXrefFromRows(const unsigned char* data, int32_t rows, int32_t rowWidth, const int32_t widths[3],
                          int32_t first);

// Standard security handler, revisions 2 and 3 (RC4).
struct PdfSecurityInput {
    int32_t v, r, lengthBits;       // lengthBits 0: absent
    const unsigned char* o;
    int32_t oLength;
    const unsigned char* u;
    int32_t uLength;
    int32_t p, hasP;
    const unsigned char* id;         // first string of ID, or NULL
    int32_t idLength;
};
// The file key from the dictionary's values and the password: its length (5..16), or 0
// when the revision is not one of RC4's (2, 3) or the values are unusable.
int32_t pdf_ComputeFileKey(const PdfSecurityInput* in, const unsigned char* password, int32_t passwordLength,
                           unsigned char key[16]);
// 0 when the key opens the document as the user password, 1 otherwise.
int pdf_CheckUserKey(const PdfSecurityInput* in, const unsigned char* key, int32_t keyLength);
// The RC4 key of one object: its length, min(n + 5, 16).
int32_t pdf_ObjectKey(const unsigned char* fileKey, int32_t n, int32_t object, int32_t generation,
                      unsigned char out[16]);

// The object layer's own words: the file, the security state, the repair latch.
struct PdfReaderState {
    PdfFileRecord* record;
    int32_t encrypted;
    unsigned char key[16];
    int32_t keyLength;
    int32_t encryptObject;
    int32_t repaired;
    int32_t inXrefStream;
    int32_t catalog, info, pageRoot;
    int32_t lastMessage;    // 2929 or 3642 when the trailer reader gave up with one
};
extern PdfReaderState g_pdfReader;

// Makes record the file objects are fetched from (NULL detaches) and binds the scanner's
// reference and length hooks to the fetch.
void pdf_AttachReader(PdfFileRecord* record);
PsObject* pdf_FetchObject(PsContext* c, int32_t n, int32_t g);
PsObject* pdf_ResolveObject(int32_t n, int32_t g);
int pdf_DictGetResolved(PsContext* c, const PsObject* dict, const char* key, PsObject* out);
int pdf_CheckObjectHeader(PsStream* s, int32_t n, int32_t g);
void pdf_DecryptString(PsObject* str, int32_t n, int32_t g);
void pdf_LoadObjectStream(int32_t c);
// Member n of object stream c parsed into its cache entry (the container decoded once and kept
// while its members are asked for).
void pdf_LoadObjectStreamMember(int32_t c, int32_t n);
// Object stream c decoded (kept on the file record), or NULL when it is none.
const PdfContainerCache* pdf_ObjectStreamData(int32_t c);
void pdf_DropContainerCache(PdfFileRecord* record);
int pdf_ReadXrefStreams(PdfFileRecord* r);
void pdf_FreeObjectCache();
// A stream object's decoded bytes (at most limit): the count, -1, or -2 when the core's
// allocation limit leaves no room for them.
int32_t pdf_ReadDecoded(PsObject* stream, const PsObject* dict, std::vector<unsigned char>* out, int64_t limit);

// Parses object text up to "endobj" onto the operand stack (what the PDF operators would leave).
int pdf_ParseRun(PsStream* s, int64_t limit = -1);
// Runs the trailer extent of the record: the trailer dictionary and the startxref number (or
// a cross-reference stream's dictionary and stream) on the operand stack; 0 when it did.
int pdf_RunTrailerExtent(PdfFileRecord* r);
int pdf_ReadTrailer(PsContext* c, PsStream* file, const char* password, int32_t length);
// Reads the root's Count and walks the tree to the first page; the rest is walked as far as
// the pages asked for through pdf_PageObjectNumber, in the same order, giving the same list.
int pdf_ReadPageTree(PsContext* c);
int32_t pdf_WalkPageTree(PsContext* c, int32_t node, int32_t a);
void pdf_FreePageWalk();
int pdf_AddPage(int32_t position, int32_t number);
// The page's object number, 0 when the list has none there (walking on to it first).
int32_t pdf_PageObjectNumber(int32_t position);
int32_t pdf_PageObjectOrNone(int32_t position);
PdfOutline* pdf_ReadOutlines(PsContext* c);
PdfOutline* pdf_BuildOutlineNode(PsContext* c, const PsObject* item);
void pdf_FreeOutlines(PdfOutline* node);
// Starts a context for PDF reading: 0 started, 1 failed.
int pdf_StartInterpreter(PsContext* c, int32_t count);
