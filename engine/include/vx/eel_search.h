// Text search in edit elements: occurrences of a string in text and formatted-text elements,
// their areas, replacement, selection and extraction by rectangle, and their drawing.
//
// Ownership: a match handed to a search callback lives for the call only; a match from
// EEL_SelectText belongs to the caller (RMM_Free).
#pragma once

#include "vx/types.h"
#include "vx/eel.h"
#include "vx/com.h"
#include "vx/mpl.h"

// Search options.
enum {
    EEL_SEARCH_IGNORE_CASE = 0x1,
    EEL_SEARCH_WHOLE_WORDS = 0x2,
};
// The character-set code of the search text sits in bits 24 to 31 of the options.
#define EEL_SEARCH_CHARSET(options) (((options) >> 24) & 0xFFu)

// The part of an occurrence in one element: the four corners of its characters (extended
// work coordinates), the element, its first character and its number of characters.
typedef struct EEL_MATCHRUN {
    EEL_POINT corners[4];
    EEL_OBJECT* element;
    int16_t first;
    int16_t count;
} EEL_MATCHRUN;

// A run count and the runs; `capacity` is the number of runs the block holds, so a match
// grows with an occurrence spread over many lines or elements.
typedef struct EEL_MATCH {
    int16_t count;
    int16_t open;
    uint32_t capacity;
    EEL_MATCHRUN runs[1];
} EEL_MATCH;

typedef void (*EEL_SEARCHPROC)(VXLPARAM user, EEL_MATCH* match);

VX_BEGIN_DECLS

// `layer` is a layer or its view descriptor; `list` the element (normally the root group)
// whose tree is searched. 0; -1 for an empty pattern or a failed allocation.
VX_EXPORT int32_t EEL_SearchText(OBJ_Object* layer, EEL_OBJECT* list, const char* pattern, uint32_t options,
                                 EEL_SEARCHPROC callback, VXLPARAM user);
VX_EXPORT void EEL_CalcMatchArea(EEL_MATCH* match, const MPL_Map* map);
VX_EXPORT void EEL_ReplaceText(EEL_MATCH* match, const char* text, int32_t length, const MPL_Map* map);
VX_EXPORT EEL_MATCH* EEL_SelectText(OBJ_Object* layer, EEL_OBJECT* list, uint32_t options, int32_t x1, int32_t y1,
                                    int32_t x2, int32_t y2);
VX_EXPORT int16_t EEL_ExtractText(char* buffer, int16_t capacity, OBJ_Object* layer, EEL_OBJECT* list,
                                  uint32_t options, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// 1 when a watermark text (a formatted text standing for a text) of the page's layer in the
// window overlaps the part of the page the window shows, 0 when none does; -1 when an
// argument, the map, the view record or the layer's edit data is missing.
VX_EXPORT int32_t EEL_WatermarkIntersect(OBJ_Object* window, OBJ_Object* pageView, OBJ_Object* page);
// Shows (and, drawn again, hides) a match by inverting its runs' areas.
VX_EXPORT void EGF_DrawMatch(COM_GUI* gui, SEL_DSP* display, const MPL_Map* map, const EEL_MATCH* match,
                             uint32_t colour);
// The characters of every run (no terminating zero); NULL buffer: the size to allocate.
VX_EXPORT int16_t EGF_MatchGetText(const EEL_MATCH* match, char* buffer);

VX_END_DECLS
