// Text search across a document: the search object, the walk over pages and their shown edit
// layers, the current page's matches, replacement, the highlight and bringing a match into
// view. The search inside one layer is the element library's.
#include "isl_search_internal.h"

#include "vx/isl_edit_data.h"
#include "platform/imh_internal.h"
#include "vx/later.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/isl_search.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include "os/window.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Finds a text pattern page by page and keeps one page's matches at a time, as a linked list
// inside a counted search object. Opening copies the pattern and runs the first search; stepping
// moves along the list and, at its end, goes through the neighbouring pages until one holds a
// match. For each layer shown, a callback copies matches into a temporary list, which replaces the
// held one only when it isn't empty. Replacing, highlighting and scrolling all work on the current
// match, and drawing falls back on the search in a window property when the caller passes none.
constexpr uint32_t kStepFlags = ISL_SEARCH_FORWARD | ISL_SEARCH_WRAP | ISL_SEARCH_BLINK;
constexpr uint32_t kMatchTimer = 4662;
constexpr int32_t kPropSearch = 110, kPropPage = 107, kPropRedraw = 108, kPropClient = 128;
constexpr int32_t kViewShown = 11, kViewMap = 24, kViewDisplay = 35;

// One match in a page's doubly linked list; prev is null at the first entry and next at the last.
// The layer is only pointed to, while the entry owns its match copy.
struct MatchEntry {
    MatchEntry* prev;
    MatchEntry* next;
    OBJ_Object* layer;
    EEL_MATCH* match;  // an owned copy of the count and every run
};

// The search object's private data. It owns the pattern and the list; page, window and each
// entry's layer are borrowed pointers that DestroySearch leaves alone.
struct SearchRecord {
    char* pattern;
    uint32_t flags;
    OBJ_Object* page;  // whose matches are held
    // Points into list, so it has to be replaced whenever the list is freed. Null means no match
    // has been found yet.
    MatchEntry* current;
    // Nonzero lets the highlight be drawn; ISL_SearchUndrawHighlight sets it to 0 for the length
    // of one repaint.
    int32_t highlight;
    OBJ_Object* window;
    uint32_t colour;
    MatchEntry* list;
};

const vx::later::Elements& Eel() { return vx::later::Get().elements; }

// Reads the private data only after checking the object's type, so null or an object of another
// kind yields null and the callers fall back to -1, 0 or null.
SearchRecord* RecordOf(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_TEXTSEARCH) return nullptr;
    return static_cast<SearchRecord*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

// Follows next only, so it must be given the first entry; starting from a later one would leave
// the earlier entries allocated. A null list is fine.
void FreeList(MatchEntry* e) {
    while (e) {
        MatchEntry* next = e->next;
        RMM_Free(e->match);
        RMM_Free(e);
        e = next;
    }
}

// Runs as the destroy hook that ISL_SearchOpen registers. Resetting the record afterwards leaves
// no pointer to freed memory behind.
VXSTATUS DestroySearch(OBJ_Object* o) {
    if (SearchRecord* r = RecordOf(o)) {
        FreeList(r->list);
        RMM_Free(r->pattern);
        *r = SearchRecord{};
    }
    return 0;
}

// The struct already holds one run, so the block adds runs - 1 more: a count of 3 allocates the
// struct plus 2 runs, and a count of 0 still gets room for 1. A null match, a negative count or a
// failed allocation gives null.
EEL_MATCH* CopyMatch(const EEL_MATCH* m) {
    if (!m || m->count < 0) return nullptr;
    const size_t runs = size_t(std::max<int16_t>(m->count, 1));
    auto* c = static_cast<EEL_MATCH*>(
        RMM_CallocName(1, sizeof(EEL_MATCH) + (runs - 1) * sizeof(EEL_MATCHRUN), "islsrch", 0));
    if (!c) return nullptr;
    c->count = m->count;
    c->open = 0;
    // Capacity is the number of runs allocated, so it is 1 rather than 0 for an empty match.
    c->capacity = uint32_t(runs);
    memcpy(c->runs, m->runs, size_t(m->count) * sizeof(EEL_MATCHRUN));
    return c;
}

// The matches of one page, gathered into a new list.
struct Gathered {
    MatchEntry* first = nullptr;
    MatchEntry* last = nullptr;
    // Set by SearchPage before each layer is searched, because the callback isn't told which layer
    // a match came from.
    OBJ_Object* layer = nullptr;
    int32_t count = 0;
    // Set when a match couldn't be copied; it stops both the callback's work and the layer loop.
    bool failed = false;
};

// Callback handed to the searching libraries, with the address of a Gathered in user. Entries are
// appended as they arrive, so the order of arrival is the order Step follows.
void Collect(VXLPARAM user, EEL_MATCH* match) {
    auto* g = reinterpret_cast<Gathered*>(user);
    if (g->failed) return;
    auto* e = static_cast<MatchEntry*>(RMM_CallocName(1, sizeof(MatchEntry), "islsrch", 0));
    EEL_MATCH* copy = e ? CopyMatch(match) : nullptr;
    if (!copy) {
        // The entry may exist without its match copy. It hasn't been linked into the list yet, so
        // nothing else would free it.
        RMM_Free(e);
        g->failed = true;
        return;
    }
    *e = MatchEntry{g->last, nullptr, g->layer, copy};
    (g->last ? g->last->next : g->first) = e;
    g->last = e;
    ++g->count;
}

// Every layer the window shows that is not raster: edit layers through the element library,
// layers of kind 12 through the PDF extension library.
Gathered SearchPage(OBJ_Object* window, OBJ_Object* page, const char* pattern, uint32_t flags) {
    Gathered g;
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    // A page whose first child isn't a layer ends here with an empty result; further along,
    // children of other types are merely skipped.
    if (!layer || OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) return g;
    // Forward, wrap and blink steer this search object alone, so they are taken out before the
    // remaining flags reach the libraries.
    const uint32_t options = flags & ~kStepFlags;
    for (; layer && !g.failed; layer = OBJ_GetNextSiblingTrace(layer, VX_HERE)) {
        if (OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) continue;
        if (ISL_GetViewProperty(window, layer, kViewShown) == 0) continue;
        const VXLPARAM kind = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND);
        if (kind == 1) continue;
        g.layer = layer;
        if (kind == 12) {
            PdfExH_SearchLayer(window, layer, pattern, options, Collect, VXLPARAM(&g));
            continue;
        }
        EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
        if (!d || !d->root) continue;
        OBJ_Object* view = DOC_NewView(window, layer);
        // The layer's view in this window is passed where there is one, and the layer itself
        // otherwise.
        Eel().searchText(view ? view : layer, d->root, pattern, options, Collect, VXLPARAM(&g));
    }
    // A page is reported whole or not at all: after a failure the entries gathered so far are
    // freed and the result is empty, with only failed set.
    if (g.failed) {
        FreeList(g.first);
        g = Gathered{};
        g.failed = true;
    }
    return g;
}

// Walks pages from `from` on (in the direction the selector gives) until one holds a match,
// which becomes the current page with its first (forward) or last match current.
int32_t Walk(SearchRecord* r, OBJ_Object* from, bool forward) {
    const int32_t step = forward ? DOC_GET_NEXT_PAGE : DOC_GET_PREV_PAGE;
    for (OBJ_Object* page = from; page; page = reinterpret_cast<OBJ_Object*>(DOC_Get(page, step, 0, 0))) {
        // Loading the data and making the window's view come first, since SearchPage reads the
        // page's layers and their view properties.
        DOC_LoadAllData(page);
        DOC_NewView(r->window, page);
        Gathered g = SearchPage(r->window, page, r->pattern, r->flags);
        // A page without matches, or one whose gathering failed, is passed over with the held list
        // untouched. If the walk runs off the document, the old page and current match therefore
        // stay in place and the result is -1.
        if (g.count == 0) continue;
        FreeList(r->list);
        r->list = g.first;
        r->page = page;
        r->current = forward ? g.first : g.last;
        return 0;
    }
    return -1;
}

// The held page leads to the document through the root of the object tree; the window's own page
// is used only when the record has none.
OBJ_Object* DocumentOf(SearchRecord* r) {
    OBJ_Object* page = r->page ? r->page : reinterpret_cast<OBJ_Object*>(ISL_GetProperty(r->window, kPropPage));
    return page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
}

// Moves one match on or back. With three matches on page 2 and the third one current, a forward
// step searches from page 3; with the first one current, a backward step searches from page 1. If
// nothing is found, the current match stays.
int32_t Step(OBJ_Object* search, bool forward) {
    SearchRecord* r = RecordOf(search);
    if (!r) return -1;
    if (r->current) {
        MatchEntry* next = forward ? r->current->next : r->current->prev;
        if (next) {
            r->current = next;
            return 0;
        }
        if (!r->page) return -1;
        auto* after = reinterpret_cast<OBJ_Object*>(
            DOC_Get(r->page, forward ? DOC_GET_NEXT_PAGE : DOC_GET_PREV_PAGE, 0, 0));
        return after ? Walk(r, after, forward) : -1;
    }
    // Without a current match the starting page itself is searched first. ISL_SearchOpen relies on
    // this to include the page the window shows.
    return r->page ? Walk(r, r->page, forward) : -1;
}

const MPL_Map* LayerMap(OBJ_Object* window, OBJ_Object* layer) {
    return reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(window, layer, kViewMap));
}

OBJ_Object* WindowPage(OBJ_Object* window) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, kPropPage));
}

} // namespace

namespace vx::isl {

// Run counts of 3, 4 and 2 become 3, 2 and 0 for a length of 5, and 3, 4 and 5 for a length of 12.
// A negative length counts as 0, and a match without runs is left as it is.
void FitRuns(EEL_MATCH* match, int32_t length) {
    if (!match || match->count <= 0) return;
    int32_t left = std::max(length, 0);
    for (int32_t i = 0; i + 1 < match->count; ++i) {
        EEL_MATCHRUN& run = match->runs[i];
        if (run.count <= left) {
            left -= run.count;
        } else {
            run.count = int16_t(left);
            left = 0;
        }
    }
    // The last run takes the rest whatever it held before, capped at the largest value its 16-bit
    // count can hold: a remainder of 40000 becomes 32767.
    match->runs[match->count - 1].count = int16_t(std::min(left, int32_t(INT16_MAX)));
}

} // namespace vx::isl

// Returns a search only if a match was found, so a non-null result has a current match. The
// pattern is copied, and the caller may release its own string afterwards.
OBJ_Object* ISL_SearchOpen(OBJ_Object* docwin, const char* pattern, uint32_t flags) {
    if (!docwin || !pattern) return nullptr;
    // Registered before the object is created, so that the failure paths below can free the
    // pattern and list just by destroying the object.
    OBJ_SetDestroyHook(OBJ_TYPE_TEXTSEARCH, DestroySearch);
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_TEXTSEARCH, OBJ_CREATE_COUNTED, int32_t(sizeof(SearchRecord)),
                                          &priv, VX_HERE);
    if (!o || !priv) return nullptr;
    auto* r = static_cast<SearchRecord*>(priv);
    *r = SearchRecord{};
    const size_t n = strlen(pattern);
    // The allocation is zeroed and one byte longer than the text, which ends the string although
    // only n bytes are copied.
    r->pattern = static_cast<char*>(RMM_CallocName(n + 1, 1, "islsrch", 0));
    if (!r->pattern) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    memcpy(r->pattern, pattern, n);
    r->flags = flags;
    r->page = WindowPage(docwin);
    r->highlight = 1;
    r->window = docwin;
    const auto* s = static_cast<const CFG_TextSearchSettings*>(CFG_GetDefaults(CFG_TEXT_SEARCH, 0));
    r->colour = s ? s->highlightColour : 0xFFFF00;
    int32_t found = -1;
    if (flags & ISL_SEARCH_FORWARD) {
        found = ISL_SearchNext(o);
        // Wrapping restarts at the document's first page: opened on page 7 of 10, the search
        // covers 7 to 10 and then goes on from page 1. It applies only to a forward opening; later
        // steps don't wrap by themselves.
        if (found != 0 && (flags & ISL_SEARCH_WRAP)) found = ISL_SearchFirst(o);
    } else {
        found = ISL_SearchPrev(o);
    }
    if (found != 0) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    return o;
}

// Searches from the start of the document whatever match is current, and the position changes only
// if a match is found.
int32_t ISL_SearchFirst(OBJ_Object* search) {
    SearchRecord* r = RecordOf(search);
    OBJ_Object* doc = r ? DocumentOf(r) : nullptr;
    auto* first = doc ? reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_FIRST_PAGE, 0, 0)) : nullptr;
    return first ? Walk(r, first, true) : -1;
}

// Walks back from the last page, so the document's last match becomes current.
int32_t ISL_SearchLast(OBJ_Object* search) {
    SearchRecord* r = RecordOf(search);
    OBJ_Object* doc = r ? DocumentOf(r) : nullptr;
    auto* last = doc ? reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_LAST_PAGE, 0, 0)) : nullptr;
    return last ? Walk(r, last, false) : -1;
}

int32_t ISL_SearchNext(OBJ_Object* search) { return Step(search, true); }
int32_t ISL_SearchPrev(OBJ_Object* search) { return Step(search, false); }

// The order matters: the library gets the match with its old runs, FitRuns then gives the runs the
// new length, and only after that is the match area worked out from the new counts. The page isn't
// searched again.
int32_t ISL_SearchReplace(OBJ_Object* search, const char* text, int32_t length) {
    SearchRecord* r = RecordOf(search);
    if (!r || !r->current || !r->current->match || !text || length < 0) return -1;
    const MPL_Map* map = LayerMap(r->window, r->current->layer);
    Eel().replaceText(r->current->match, text, length, map);
    vx::isl::FitRuns(r->current->match, length);
    Eel().calcMatchArea(r->current->match, map);
    return 0;
}

OBJ_Object* ISL_SearchQueryLayer(OBJ_Object* search) {
    SearchRecord* r = RecordOf(search);
    return r && r->current ? r->current->layer : nullptr;
}

// Gives the middle of the match's first run as the mean of its corners: x values of 100, 300, 300
// and 100 give 200. A match without runs gives -1 and leaves the point alone.
int32_t ISL_SearchGetPoint(OBJ_Object* search, EEL_POINT* point) {
    SearchRecord* r = RecordOf(search);
    if (!r || !point || !r->current || !r->current->match || r->current->match->count < 1) return -1;
    const EEL_MATCHRUN& run = r->current->match->runs[0];
    int64_t x = 0, y = 0;
    // Each corner is divided before it is added, so the sum fits back into 32 bits; the remainders
    // are dropped.
    for (const EEL_POINT& c : run.corners) x += c.x / 4, y += c.y / 4;
    point->x = int32_t(x);
    point->y = int32_t(y);
    return 0;
}

// The pointer is the search's own copy and becomes invalid when the object is destroyed, so the
// caller mustn't free or keep it.
const char* ISL_SearchGetPattern(OBJ_Object* search) {
    SearchRecord* r = RecordOf(search);
    return r ? r->pattern : nullptr;
}

uint32_t ISL_SearchGetFlags(OBJ_Object* search) {
    SearchRecord* r = RecordOf(search);
    return r ? r->flags : 0;
}

OBJ_Object* ISL_SearchGetMatchPage(OBJ_Object* search) {
    SearchRecord* r = RecordOf(search);
    return r ? r->page : nullptr;
}

uint32_t ISL_SearchGetHighlightColour(OBJ_Object* search) {
    SearchRecord* r = RecordOf(search);
    return r ? r->colour : 0;
}

// New flags take hold at the next page searched, and matches already held stay as they are. The
// blink flag is read again at each ISL_SearchDrawHighlight.
OBJ_Object* ISL_SearchSetFlags(OBJ_Object* search, uint32_t flags) {
    if (SearchRecord* r = RecordOf(search)) r->flags = flags;
    return search;
}

OBJ_Object* ISL_SearchSetHighlightColour(OBJ_Object* search, uint32_t colour) {
    if (SearchRecord* r = RecordOf(search)) r->colour = colour;
    return search;
}

// Returns the earlier setting so that a caller can put it back later.
int32_t ISL_SearchAllowMatchHighlight(OBJ_Object* search, int32_t allowed) {
    SearchRecord* r = RecordOf(search);
    if (!r) return 0;
    const int32_t was = r->highlight;
    r->highlight = allowed;
    return was;
}

// Draws only if the window shows the page the matches belong to, and draws nothing when a needed
// piece is absent. A zero search means the one held in the window's property.
void ISL_DrawTextHighlight(OBJ_Object* docwin, COM_GUI* gui, VXLPARAM search) {
    OBJ_Object* o = search ? reinterpret_cast<OBJ_Object*>(search)
                           : reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kPropSearch));
    SearchRecord* r = RecordOf(o);
    if (!r || !gui || !r->highlight || !r->current || !r->current->match) return;
    OBJ_Object* page = WindowPage(docwin);
    if (!page || page != r->page) return;
    auto* display = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, kViewDisplay));
    const MPL_Map* map = LayerMap(docwin, r->current->layer);
    if (!display || !map) return;
    Eel().drawMatch(gui, display, map, r->current->match, r->colour);
}

// A result of -1 means there is no search, page or display to draw with. A window on another page
// or a switched-off highlight is a normal case and gives 0.
int32_t ISL_SearchDrawHighlight(OBJ_Object* docwin, COM_GUI* gui, OBJ_Object* search) {
    if (!search) search = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kPropSearch));
    SearchRecord* r = RecordOf(search);
    OBJ_Object* page = WindowPage(docwin);
    if (!r || !page || !ISL_GetViewProperty(docwin, page, kViewDisplay)) return -1;
    if (page != r->page || !r->highlight) return 0;
    // Blinking is left to a timer, while a steady highlight first stops the timer and then draws
    // at once.
    if (r->flags & ISL_SEARCH_BLINK) {
        Eel().startTimer(gui, docwin, page, kMatchTimer);
    } else {
        Eel().killTimer(gui, docwin, page);
        ISL_DrawTextHighlight(docwin, gui, VXLPARAM(search));
    }
    return 0;
}

int32_t ISL_SearchUndrawHighlight(OBJ_Object* docwin, OBJ_Object* search) {
    if (!search) search = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kPropSearch));
    SearchRecord* r = RecordOf(search);
    if (!r) return 0;
    const int32_t allowed = r->highlight;
    // Drawing is barred while the window repaints; otherwise a paint that calls
    // ISL_DrawTextHighlight would put the highlight straight back.
    r->highlight = 0;
    const MPL_Map* map = r->current ? LayerMap(docwin, r->current->layer) : nullptr;
    const auto hwnd = os::window::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    if (map && hwnd && r->current->match && r->current->match->count > 0) {
        // Every corner counts, whatever order the runs' corners come in.
        int32_t x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
        const EEL_MATCH* m = r->current->match;
        for (int32_t i = 0; i < m->count; ++i)
            for (const EEL_POINT& c : m->runs[i].corners) {
                const MPL_Point xw{c.x, c.y};
                MPL_Point d{};
                MPL_PT_XWORKtoDISP(&xw, &d, map);
                x1 = std::min(x1, d.x), x2 = std::max(x2, d.x);
                y1 = std::min(y1, d.y), y2 = std::max(y2, d.y);
            }
        // The rectangle's right and bottom edges are exclusive, so 1 is added to take in the
        // outermost pixel: corners from 10 to 20 invalidate 10 to 21. At INT_MAX the addition is
        // left out because it would overflow.
        const os::window::Rect area{x1, y1, x2 == INT_MAX ? x2 : x2 + 1, y2 == INT_MAX ? y2 : y2 + 1};
        os::window::InvalidateRect(hwnd, &area, false);
        // The repaint has to happen here, before the highlight setting is restored below.
        os::window::UpdateWindow(hwnd);
    }
    r->highlight = allowed;
    return 0;
}

// Makes the matched page the window's page, then scrolls if the middle of the match's first run
// lies outside the display's page rectangle. The page is switched even when the scrolling can't be
// worked out.
void ISL_SearchShowMatchedPage(OBJ_Object* docwin) {
    auto* search = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kPropSearch));
    SearchRecord* r = RecordOf(search);
    if (!r || !r->page) return;
    OBJ_Object* matched = r->page;
    OBJ_Object* shown = WindowPage(docwin);
    // A page this window wasn't showing needs its data, a view and maps before it is displayed;
    // its view takes over three properties from the page shown until now.
    if (ISL_GetProperty(docwin, kPropClient) && shown && shown != matched) {
        if (!ISL_GetProperty(matched, DOC_PROP_DATA_PRESENT)) DOC_LoadAllData(matched);
        DOC_NewView(docwin, matched);
        for (int32_t id : {5, 6, 20}) ISL_SetViewProperty(docwin, matched, id, ISL_GetViewProperty(docwin, shown, id));
        DOC_Set(matched, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    }
    ISL_SetProperty(docwin, kPropPage, VXLPARAM(matched));
    VIW_DisplayComponent(docwin);

    EEL_POINT at{};
    if (ISL_SearchGetPoint(search, &at) != 0) return;
    // The active raster layer is preferred, then the active edit layer, then the page's first
    // child. Its map is what turns the match point into page coordinates.
    OBJ_Object* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, matched, DOC_VIEW_ACTIVE_RASTER_LAYER));
    if (!layer) layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, matched, DOC_VIEW_ACTIVE_EDIT_LAYER));
    if (!layer) layer = OBJ_GetFirstChildTrace(matched, VX_HERE);
    const MPL_Map* map = layer ? LayerMap(docwin, layer) : nullptr;
    auto* display = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, matched, kViewDisplay));
    if (!map || !display) return;
    const MPL_Point xw{at.x, at.y};
    MPL_Point work{}, p{};
    MPL_PT_XWORKtoWORK(&xw, &work);
    MPL_PT_WORKtoPAGE(&work, &p, map);
    // The page rectangle is x1, x2, y1, y2; a point outside it centres it, width kept.
    int32_t* rect = display->pageRect;
    bool moved = false;
    // A value strictly inside the range changes nothing. For a range of 0 to 1000 and a value of
    // 1500, the middle is 500, the shift 1000 and the new range 1000 to 2000. A value of 1000 sits
    // on the edge, so it also moves the range, to 500 to 1500.
    auto centre = [&moved](int32_t* lo, int32_t* hi, int32_t v) {
        if (v > *lo && v < *hi) return;
        const int64_t shift = int64_t(v) - (int64_t(*lo) / 2 + int64_t(*hi) / 2);
        *lo = int32_t(std::clamp<int64_t>(*lo + shift, INT_MIN, INT_MAX));
        *hi = int32_t(std::clamp<int64_t>(*hi + shift, INT_MIN, INT_MAX));
        moved = moved || shift != 0;
    };
    centre(&rect[0], &rect[1], p.x);
    centre(&rect[2], &rect[3], p.y);
    // The display's rectangle was edited in place, so the new placement and the repaint are needed
    // only if it really changed.
    if (!moved) return;
    ISL_SetProperty(docwin, kPropRedraw, 1);
    VDS_Func(docwin, VDS_CENTRE, matched, 0);
    VDS_Func(docwin, VDS_PLACE, matched, 0);
    if (const auto hwnd = os::window::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW))) {
        os::window::InvalidateRect(hwnd, nullptr, false);
        os::window::UpdateWindow(hwnd);
    }
}
