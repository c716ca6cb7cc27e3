// The R2004 paged container: the file header, the masked second header, the page map, the
// section map and the sections' compressed data pages, read through a ring of five page slots.
// Every count, size and offset is bounded by the bytes that hold it and by the file.
#pragma once

#include "vx/obj.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DWG2004_SLOTS = 5,
    DWG2004_SLOT_SIZE = 32768,
    DWG2004_PAGE_SIZE = 0x7400,
    DWG2004_NO_MEMORY = -6403,
};

// Container states: closed, file header open, second header open, system page open, data
// section open; reset.
enum { DWG2004_CLOSED = 0, DWG2004_FILE_HEADER = 1, DWG2004_SECOND_HEADER = 2, DWG2004_SYSTEM_PAGE = 3,
       DWG2004_SECTION = 4, DWG2004_RESET = -1 };

typedef struct Dwg2004PageEntry {
    int32_t number;
    uint32_t size;
    uint64_t offset;   // 0x100 plus the sizes before it
    int32_t parent, left, right;   // gaps only
} Dwg2004PageEntry;

typedef struct Dwg2004SectionPage {
    int32_t number;
    uint32_t dataSize;
    uint32_t start;
    uint8_t failed;   // its data did not decompress
} Dwg2004SectionPage;

typedef struct Dwg2004Section {
    uint32_t size, pageCount, maxPageSize, compressed, id, encrypted;
    char name[65];
    Dwg2004SectionPage* pages;
} Dwg2004Section;

typedef struct Dwg2004Slot {
    uint8_t* data;       // DWG2004_SLOT_SIZE bytes at least, or grown for a large system page
    int32_t capacity;
    int64_t start;       // the logical offset of its first byte; -1 when empty
    int32_t length;
} Dwg2004Slot;

typedef struct Dwg2004Container {
    OBJ_Object* file;
    uint64_t fileSize;
    // File header.
    char version[7];
    uint16_t codePage;
    uint32_t securityFlags;
    // Second header, unmasked.
    char fileId[13];
    uint32_t gaps[3];
    uint32_t lastPageId, lastPageEnd, secondHeaderAddress, gapAmount, pageAmount;
    uint32_t pageMapId, sectionMapId, sectionPageArraySize, gapArraySize;
    uint64_t pageMapOffset;
    // Page map and section map.
    Dwg2004PageEntry* pageMap;
    uint32_t pageMapCount, pageMapCapacity;
    Dwg2004Section* sections;
    uint32_t sectionCount;
    // Page cache.
    Dwg2004Slot slots[DWG2004_SLOTS];
    int32_t current;
    int32_t state;
    int32_t openSystem;   // which system page is open (0 page map, 1 section map), or -1
    Dwg2004Section* open; // the open section
    char openName[257];
    uint64_t streamLength;  // bytes the open page or section holds
    uint64_t bitPosition;   // the stream's position in bits
} Dwg2004Container;

// 0 for a file whose first six bytes are "AC1018" or "AC1800".
int32_t dwg2004_IsR2004File(OBJ_Object* file);

// Resets the container (buffers freed) and binds it to file.
void cBuffer_Attach(Dwg2004Container* c, OBJ_Object* file);
// Frees every buffer, map and list; state -1.
void cBuffer_Reset(Dwg2004Container* c);

// The open sequence; each 0, -1 (wrong state, short file, bad field) or -6403 (no memory).
int32_t cBuffer_OpenFileHeader(Dwg2004Container* c);
int32_t cBuffer_OpenSecondHeader(Dwg2004Container* c);
int32_t cBuffer_OpenSystemPage(Dwg2004Container* c, int32_t which);
int32_t cBuffer_CloseSystemPage(Dwg2004Container* c, int32_t which);
int32_t cBuffer_Close(Dwg2004Container* c);
// The page map and the section map read from their system pages (each opened and closed).
int32_t cBuffer_ReadPageMap(Dwg2004Container* c);
int32_t cBuffer_ReadSectionMap(Dwg2004Container* c);
// The open sequence as a whole: file header to the section map.
int32_t cBuffer_OpenContainer(Dwg2004Container* c);

// The file offset of a page by number: after the last entry when the number is not in the
// map, 0 for an empty map.
uint64_t cBuffer_PageOffset(const Dwg2004Container* c, int32_t number);
// 1 when the number is in the page map.
int32_t cBuffer_HasPage(const Dwg2004Container* c, int32_t number);

// A section by its exact name (case-sensitive): opened for reading from its first byte.
int32_t cBuffer_OpenSection(Dwg2004Container* c, const char* name);
int32_t cBuffer_CloseSection(Dwg2004Container* c, const char* name);
// Sets the stream to a byte offset of the open section or page.
int32_t cBuffer_Seek(Dwg2004Container* c, uint64_t offset);
// n bytes of the open section or page from the stream's (byte-aligned) position: 0, or -1
// past its end or on a page that failed to decompress (the rest of out zero).
int32_t cBuffer_ReadBytes(Dwg2004Container* c, uint8_t* out, uint32_t n);
// n (up to 32) bits, most significant first; crosses pages. Past the end: -1 in *ok.
uint32_t cBuffer_ReadBits(Dwg2004Container* c, int32_t n, int32_t* ok);

#ifdef __cplusplus
}
#endif
