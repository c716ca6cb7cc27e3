// The reader object and the four exports: open, enumerate one slide, the slide count, close.
// Every entry catches whatever its work raises (-5201).
#include "ppth_internal.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ppth {

// Turns one slide of an open deck into an ordered run of records handed to the caller's callback.
// Opening builds a Reader and fills it from the current user and the persist layer; the handle
// carries it through the later calls, and closing destroys it. An enumeration sends the fonts
// first, then works out styles and slide settings, and sends the header and shapes last. What
// holds for the whole deck stays in the Reader, tied to the document stream's generation, and is
// read again once that changes.
int32_t gFailRecordAt = 0;
time_t gNow = 0;
const char kRecordOwner[] = "handlerreader";

Reader::Reader() = default;

Reader::~Reader() {
    StreamClose(doc);
    StreamClose(pictures);
    if (fonts) RMM_Free(fonts);
    if (blips) RMM_Free(blips);
    if (persist) RMM_Free(persist);
    if (masters) RMM_Free(masters);
}

namespace {

// A return of 0 does not prove that a slide was delivered: a slide that cannot be selected, or
// whose atom cannot be read, also ends with 0 after the font list has gone out.
int32_t Enumerate(Reader* r, HReaderEnumBlock* b) {
    r->block = b;
    r->storage = b->file;
    StreamHold hold(r->doc, r->storage, "PowerPoint Document");
    if (!hold.ok()) return 0;
    // "Pictures" is opened by the call's first picture and closed with the call.
    struct ClosePictures {
        Stream& s;
        ~ClosePictures() { StreamClose(s); }
    } pictures{r->pictures};
    r->documentKnown = false;
    // The kept places are offsets into the stream's bytes, so they are dropped as soon as the
    // generation differs.
    if (r->placesGeneration != r->doc.generation) {
        r->drawingCount = 0;
        r->listCount = 0;
        r->placesGeneration = r->doc.generation;
    }
    // 1. The slide number from the seventh character on.
    uint32_t n = 0;
    // "Slide 12" gives 12. The buffer's end bounds the scan, so no terminator is needed. Digits
    // are ignored once n exceeds 100000000; the largest result, 1000000009, still fits 32 bits.
    for (const char* p = b->selector + 6; p < b->selector + HREADER_SELECTOR_SIZE && *p >= '0' && *p <= '9'; ++p)
        n = n > 100000000 ? n : n * 10 + uint32_t(*p - '0');
    // In a shorter selector the scan began beyond the terminator, so whatever digits it found
    // there do not count.
    if (strnlen(b->selector, HREADER_SELECTOR_SIZE) < 6) n = 0;
    r->slideNumber = n;
    r->fieldCounter = 3;
    r->textHeaderCount = 0;
    // 2. Fonts.
    const bool deckKnown = r->deckGeneration == r->doc.generation;
    // The flag is taken once, before deckGeneration is updated below, so every deck step in this
    // call takes the same branch.
    if (deckKnown) {
        memcpy(r->fonts, r->deckFonts, r->deckFontCount * sizeof(PPTH_Font));
        r->fontCount = r->deckFontCount;
        r->doubleByte = r->deckDoubleByte;
    } else {
        if (const int32_t rc = ReadFonts(r); rc != 0) return rc;
        // The copy is made before the callback sees the fonts, and is capped at the size of the
        // fixed deckFonts array.
        r->deckFontCount = std::min<uint32_t>(r->fontCount, PPTH_MAX_FONTS);
        memcpy(r->deckFonts, r->fonts, r->deckFontCount * sizeof(PPTH_Font));
        r->deckDoubleByte = r->doubleByte;
        r->deckStylesKnown = false;
    }
    PPTH_FontList list{};
    list.count = r->fontCount;
    list.fonts = r->fonts;
    // Only the list structure is copied into the record; its pointer still leads to the reader's
    // own fonts, so edits by the callback stay in effect for this slide.
    if (!Send(r, PPTH_KIND_FONT_LIST, &list, sizeof list)) return HREADER_ERR_MEMORY;
    // 3-4. The design template and the master styles.
    if (!deckKnown) {
        FindMainMaster(r);
        ReadTemplateName(r);
    }
    // The styles start from defaults that read the fonts as the callback left them.
    const bool symbolFont = SymbolSecondFont(r);
    // Kept styles serve only while the font count and the symbol font answer match those they were
    // read with; a callback that renames the second font can force a new read.
    if (r->deckStylesKnown && r->deckStylesFontCount == r->fontCount && r->deckStylesSymbolFont == symbolFont) {
        r->title = r->deckTitle;
        memcpy(r->body, r->deckBody, sizeof r->body);
        r->centreTitle = r->deckCentreTitle;
        r->centreBody = r->deckCentreBody;
    } else {
        ReadStyles(r);
        // Saved before ResolveStyles runs, so the kept copy carries no slide's colours.
        r->deckTitle = r->title;
        memcpy(r->deckBody, r->body, sizeof r->body);
        r->deckCentreTitle = r->centreTitle;
        r->deckCentreBody = r->centreBody;
        r->deckStylesFontCount = r->fontCount;
        r->deckStylesSymbolFont = symbolFont;
        r->deckStylesKnown = true;
    }
    // 5. The slide and its text headers.
    if (!SelectSlide(r, n)) return 0;
    // 6-8. Headers and footers, the slide atom, the colour scheme.
    if (deckKnown) {
        r->hf = r->deckHf;
    } else {
        ReadDocumentHeadersFooters(r);
        r->deckHf = r->hf;
        // Set last: a call that returns earlier leaves the deck unknown, and the next one reads it
        // all again.
        r->deckGeneration = r->doc.generation;
    }
    r->slideFlags = 0;
    r->masterId = 0;
    if (!ReadSlideAtom(r)) return 0;
    ReadColourScheme(r);
    // 9-10. Styles resolved, pictures, the background colour.
    ResolveStyles(r);
    if (r->picturesGeneration != r->doc.generation) {
        if (const int32_t rc = ReadPictureStore(r); rc != 0) return rc;
        // Recorded only after success, so a failed read of the store is tried again by the next
        // call.
        r->picturesGeneration = r->doc.generation;
    }
    ReadBackgroundColour(r);
    // 11. The master part.
    uint64_t master = 0;
    if (r->masterId == r->firstMasterId && r->mainMasterFound) master = r->mainMaster;
    else master = MasterOffset(r, r->masterId);
    if (!master) return HREADER_ERR_NO_MASTER;
    static PPTH_SlideHeader header;
    // The header is static and would otherwise still hold the previous slide's values.
    memset(&header, 0, sizeof header);
    header.background = r->background;
    header.width = r->width;
    header.height = r->height;
    header.title = r->title;
    memcpy(header.body, r->body, sizeof header.body);
    header.pictureKind = PPTH_PICTURE_NONE;
    MasterBackgroundPicture(r, master, &header);
    // Frees the background picture on every way out. Records carry only its pointer, so a callback
    // that needs the bytes after the enumeration must copy them.
    struct Free {
        void** p;
        ~Free() {
            if (*p) RMM_Free(*p);
            *p = nullptr;
        }
    } picture{&header.pictureData};
    if (!Send(r, PPTH_KIND_SLIDE_HEADER, &header, sizeof header)) return HREADER_ERR_MEMORY;
    if (const int32_t rc = DeliverDrawing(r, master, false); rc != 0) return rc;
    // The master's shapes have no opening marker: they are the ones between the slide header and
    // this record.
    if (!SendMarker(r, PPTH_KIND_MASTER_SHAPES_END)) return HREADER_ERR_MEMORY;
    // 12. The slide part.
    if (!SendMarker(r, PPTH_KIND_SLIDE_SHAPES_BEGIN)) return HREADER_ERR_MEMORY;
    if (const int32_t rc = DeliverDrawing(r, r->slideOffset, true); rc != 0) return rc;
    if (!SendMarker(r, PPTH_KIND_SLIDE_SHAPES_END)) return HREADER_ERR_MEMORY;
    return 0;
}

} // namespace

} // namespace ppth

using namespace ppth;

extern "C" VX_EXPORT int32_t PPtHandler_OpenReader(HReaderOpenBlock* block) try {
    if (!block) return HREADER_ERR_BLOCK;
    void* at = RMM_Alloc(1, sizeof(Reader));
    if (!at) {
        block->handle = nullptr;
        return HREADER_ERR_MEMORY;
    }
    Reader* r = new (at) Reader;
    // The handle is handed out before anything is read, so after a failed read the caller still
    // has a reader to close.
    block->handle = r;
    r->storage = block->file;
    if (ReadCurrentUser(r) != 0) return -1;
    return ReadPersistLayer(r);
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

extern "C" VX_EXPORT int32_t PPtHandler_EnumerateData(HReaderEnumBlock* block) try {
    if (!block || !block->handle || !block->callback || !block->file) return HREADER_ERR_BLOCK;
    auto* r = static_cast<Reader*>(block->handle);
    if (!r->cuValid) return 0;
    const int32_t rc = Enumerate(r, block);
    // The block belongs to the caller, so the reader does not keep its address past the call.
    r->block = nullptr;
    return rc;
} catch (...) {
    if (block && block->handle) static_cast<Reader*>(block->handle)->block = nullptr;
    return HREADER_ERR_EXCEPTION;
}

extern "C" VX_EXPORT int32_t PPtHandler_QueryProperty(HReaderPropertyBlock* block) try {
    if (!block || !block->handle) return HREADER_ERR_BLOCK;
    if (block->propertyId != HREADER_PROPERTY_PAGE_COUNT) return HREADER_ERR_PROPERTY;
    auto* r = static_cast<Reader*>(block->handle);
    // A storage given here replaces the remembered one; without it the one from the last call is
    // used.
    r->storage = block->file ? block->file : r->storage;
    const int32_t count = r->cuValid ? CountSlides(r) : 0;
    block->valueType = HREADER_VALUE_COUNT;
    block->length = uint32_t(count);
    return 0;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

extern "C" VX_EXPORT int32_t PPtHandler_CloseReader(void** handle) try {
    if (!handle) return HREADER_ERR_BLOCK;
    if (*handle) {
        auto* r = static_cast<Reader*>(*handle);
        // The reader was built by placement new in RMM memory, so its destructor is called by hand
        // before the memory is returned.
        r->~Reader();
        RMM_Free(r);
    }
    return 0;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}
