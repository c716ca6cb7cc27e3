// Footnotes (text object kind 19): the note text, its settings and its reference mark. In the
// body a footnote shows its mark, the automatic number in a superscript font once the layout
// has made it; every footnote whose mark lands on a page is queued, and the page's notes are
// gathered into the footnote area, a frame at the bottom of the page or under the text.
#pragma once

#include "etxobj.h"
#include "etxofld.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

struct EtxLayoutContext;
struct EtxLayoutState;
struct EtxFramePage;

void FillFootnoteRoutines(KindRoutines* table);

// A footnote over `text` (one more reference; NULL: an empty list) with a document object of
// the reader state's note settings; `automatic` (or \chftn in force) makes its mark the
// automatic number, in the current font with superscript set. NULL when memory fails.
EtxObject* etxoftn_Create(EtxReaderState* state, EtxObject* text, int32_t automatic);
// Frees a reader state's kept note page setup.
void etxoftn_FreeSetupMemo(EtxNoteSetupMemo* memo);

// Makes an automatic mark not made yet: the context's next note number in the document's
// style, put first into the note text. 0, or -1.
int32_t etxoftn_MakeMark(EtxObject* footnote, EtxLayoutContext* context);

// An endnote whose settings keep it for the end, met by a page walk: its mark made, its text
// (mark first) goes once after the last text of the document, or (\aendnotes) of the first
// section from its own on that asks for its endnotes (\endnhere), and 1 tells that the note is
// not queued on its page. 0 for every other note, or when that end is not read yet or the text
// cannot be copied (the note is then queued as a footnote).
int32_t etxoftn_KeptForTheEnd(EtxObject* footnote, EtxLayoutContext* context);

// The number of a note in a numbering style (the token of \ftnnar, \ftnnalc, \ftnnauc,
// \ftnnrlc, \ftnnruc or \ftnnchi); decimal for any other.
void etxoftn_NumberText(uint16_t style, int32_t number, char* out, int32_t size);

// Queue flag of a footnote: read, set, clear.
int32_t etxoftn_Queued(EtxObject* footnote);
void etxoftn_SetQueued(EtxObject* footnote, int32_t queued);

// The footnote area of the page from the context's queued notes: a frame of the page's width
// whose height is the room from the mark queued last to the bottom margin, less 250 twips,
// laid out and placed at the bottom margin (or under the last line with \ftntj). Its
// elements, at their place on the page, are appended to `front` when given. The queue is
// emptied. 0 with an area, 1 without notes, -1 when it could not be made.
int32_t etxoftn_LayoutArea(EtxLayoutContext* context, EtxLayoutState* state, const EtxFramePage* page,
                           EEL_OBJECT* front, EtxObject** area);

}  // namespace etx
