// PDF annotations: the annotation dictionaries of a page read into records for the output
// device, and the appearance streams of free text, widgets and stamps painted into the page.
#pragma once
#include <cstdint>

#include "ps.h"

enum PdfAnnotKind : int32_t {
    PDF_ANNOT_NONE = 0,
    PDF_ANNOT_TEXT = 1,
    PDF_ANNOT_FREETEXT = 2,
    PDF_ANNOT_LINE = 3,
    PDF_ANNOT_CIRCLE = 4,
    PDF_ANNOT_SQUARE = 5,
    PDF_ANNOT_HIGHLIGHT = 6,
    PDF_ANNOT_UNDERLINE = 7,
    PDF_ANNOT_STRIKEOUT = 8,
    PDF_ANNOT_WIDGET = 9,
    PDF_ANNOT_INK = 10,
    PDF_ANNOT_STAMP = 11,
};

// QuadPoints and ink values a record keeps at most: a hostile array is cut there.
enum { PDF_ANNOT_VALUES_MAX = 1 << 16, PDF_ANNOT_INK_VALUES_MAX = 1 << 20 };

struct PdfAnnotPopup {
    PsObject rect[4];
    int32_t flags;
    int32_t open;
};

// One annotation as the device gets it (code 21). Texts are NUL-terminated copies the record
// owns; the value array, the ink paths, the pop-up and the state name are its allocations.
struct PdfAnnotRecord {
    int32_t kind;
    PsObject rect[4];
    int32_t flags;
    uint16_t colour[4];
    int32_t borderWidth;
    int32_t borderStyle;
    PdfAnnotPopup* popup;      // the consumer frees it and clears the field
    char* appearanceState;
    int32_t widgetRotation;
    char* date;                // after "D:"
    char* title;
    int32_t appearance;        // the appearance was found (and painted when a stream)
    // By kind.
    char* contents;
    int32_t open, icon;        // Text
    char* defaultAppearance;   // FreeText
    PsObject line[4];          // Line
    int32_t valueCount;        // Highlight, Underline, StrikeOut
    double* values;
    int32_t pathCount;         // Ink: each path its value count, then x y pairs
    double** paths;
    int32_t stamp;             // Stamp
};

// 0: the record goes to the device; 1: the annotation is skipped. n and g are the
// annotation's object.
int pdf_ReadAnnotation(const PsObject* dict, PdfAnnotRecord* record, PsContext* c, int32_t n, int32_t g);
void pdf_ReadAnnotPopup(const PsObject* dict, PdfAnnotRecord* record, PsContext* c);
void pdf_PaintAnnotAppearance(const PsObject* dict, PdfAnnotRecord* record, PsContext* c);
// Frees what the record allocated (a skipped one too) and clears it.
void pdf_FreeAnnotRecord(PdfAnnotRecord* record);
// The page's annotations read and handed to the device one by one.
void pdf_RunPageAnnotations(PsContext* c, const PsObject* page);
