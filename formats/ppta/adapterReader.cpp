// The adapter object: it asks the reader for one slide, keeps what the records carry in the
// slide model and writes the slide's RTF when the slide's shapes end.
#include "ppta.h"

#include "vx/rmm.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace ppta {

namespace {
// Countdown to a forced allocation failure, shared by all threads. Zero or less means off.
std::atomic<int32_t> gFailAt{0};

// With the counter at 3, the first two calls return false and leave 2, then 1. The third returns
// true and sets 0, so later allocations run normally again.
bool Failing() {
    const int32_t n = gFailAt.load();
    if (n <= 0) return false;
    if (n == 1) {
        gFailAt = 0;
        return true;
    }
    gFailAt = n - 1;
    return false;
}
}  // namespace

void* Alloc(size_t count, size_t size, const char* name) {
    if (Failing()) return nullptr;
    (void)name;
    return RMM_CallocName(count, size, __FILE__, __LINE__);
}

void* Grow(void* block, size_t size, const char* name) {
    if (Failing()) return nullptr;
    (void)name;
    return RMM_ReAllocName(block, size, 1, __FILE__, __LINE__);
}

void Free(void* block) {
    if (block) RMM_Free(block);
}

// Arms the countdown that Alloc, Grow, NewRtf and NewModel check: 1 fails the next of them, 0
// disarms it. Returns the value that was still pending, so a caller can put it back.
int32_t FailAllocation(int32_t n) {
    const int32_t had = gFailAt.exchange(n);
    return had;
}

// Any negative value switches the filling off. Otherwise memset uses the low byte as the pattern.
std::atomic<int32_t> gFill{-1};

int32_t FillNewBlocks(int32_t pattern) { return gFill.exchange(pattern); }

void FillUnwritten(void* at, size_t size) {
    const int32_t fill = gFill.load();
    if (fill >= 0) memset(at, fill, size);
}

// The block is exactly kRtfStart bytes and is not zeroed. PptAdapter_BuildPage takes that size as
// the capacity of any buffer it is handed, so the two must stay in step.
char* NewRtf() {
    if (Failing()) return nullptr;
    auto* p = static_cast<char*>(RMM_AllocName(1, kRtfStart, __FILE__, __LINE__));
    if (p) FillUnwritten(p, kRtfStart);
    return p;
}

// The line slots (most of the model) are not cleared: a line is written whole when it is
// taken and read only up to its count, and clearing them cost a page fault per 4 KB at
// every open. The shape slots are cleared as a slide reaches them, for the same reason.
SlideModel* NewModel() {
    if (Failing()) return nullptr;
    auto* m = static_cast<SlideModel*>(RMM_AllocName(1, sizeof(SlideModel), __FILE__, __LINE__));
    if (!m) return nullptr;
    FillUnwritten(m, sizeof *m);
    // Clears only the members declared before `lines`. A member placed at or after it starts with
    // indeterminate bytes and needs its own initialisation.
    memset(m, 0, offsetof(SlideModel, lines));
    return m;
}

// Extends the cleared run of shape slots up to and including `through`. With 3 slots ready and
// through = 5, it clears slots 3, 4 and 5 and leaves shapeSlotsReady at 6. A slot that is already
// ready is left alone, so its contents survive.
void ClearShapeSlots(Adapter* a, uint32_t through) {
    const uint32_t from = a->shapeSlotsReady;
    if (through < from || through >= kShapeSlots) return;
    memset(&a->model->shapes[from], 0, (through + 1 - from) * sizeof(ShapeSlot));
    a->shapeSlotsReady = through + 1;
}

Adapter::~Adapter() {
    Free(table);
    Free(pendingPicture);
    // Slots from shapeSlotsReady onwards were never cleared, so their picture pointers are garbage
    // and must not reach Free. The pictures go before the model that holds the pointers.
    if (model)
        for (uint32_t k = 0; k < shapeSlotsReady && k < kShapeSlots; ++k) Free(model->shapes[k].picture);
    Free(model);
}

namespace {

void FreePictures(Adapter* a) {
    // Slot 0 can own a picture without pictureSlotsUsed being raised, hence the lower bound of 1.
    // The outer min keeps the loop off slots not yet cleared, and gives 0 for a fresh model.
    const uint32_t used = std::min(std::clamp<uint32_t>(a->pictureSlotsUsed, 1, kShapeSlots), a->shapeSlotsReady);
    for (uint32_t k = 0; k < used; ++k) {
        ShapeSlot& s = a->model->shapes[k];
        Free(s.picture);
        // Nulling the pointer makes a second call harmless: a finished slide comes through here at
        // its end and again when PptAdapter_BuildPage winds up.
        s.picture = nullptr;
        s.pictureSize = 0;
    }
    a->pictureSlotsUsed = 0;
    Free(a->pendingPicture);
    a->pendingPicture = nullptr;
    a->pendingPictureSize = 0;
}

// Returns a block the caller owns, or null when there is no data, the size is 0 or above
// kPictureCap, or the allocation fails. Callers then record a size of 0, so pointer and size
// agree.
uint8_t* CopyPicture(const void* data, uint32_t size) {
    if (!data || size == 0 || size > kPictureCap) return nullptr;
    auto* p = static_cast<uint8_t*>(Alloc(1, size, "adapterReader"));
    if (p) memcpy(p, data, size);
    return p;
}

// Only the slots a slide filled are put back: resetting all 256 twice a slide cost more than
// the rest of the model's work.
void DefaultSlots(Adapter* a) {
    SlideModel* m = a->model;
    static const ParagraphSlot paragraph = [] {
        ParagraphSlot p{};
        p.run.start = 1;
        p.run.length = 1;
        p.run.bulletSize = 100;
        p.run.bulletChar = 95;
        return p;
    }();
    static const CharacterSlot character = [] {
        CharacterSlot c{};
        c.run.length = 1024;
        c.run.colour = {255, 255, 255, 0};
        c.run.shadow = 1;
        c.run.fontSize = 20;
        return c;
    }();
    // runSlotsUsed is the high-water mark of both run arrays, not the current count: the counts
    // can be rewound mid-slide while slots beyond them are still filled.
    const uint32_t used = std::min<uint32_t>(a->runSlotsUsed, kRunSlots);
    for (uint32_t k = 0; k < used; ++k) {
        m->paragraphs[k] = paragraph;
        m->characters[k] = character;
    }
    a->runSlotsUsed = 0;
}

// Slot 0: the slide itself, filled with the background.
void SlideRectangle(PPTH_Shape& s, const PPTH_SlideHeader& h) {
    s = PPTH_Shape{};
    s.anchorBottom = h.height;
    s.anchorRight = h.width;
    s.shapeType = 1;
    s.scaleX = s.scaleY = 100;
    s.fillType = 1;
    s.flipVertical = s.flipHorizontal = 1;
    s.fillShape = 1;
    s.filled = -1;
    s.lineColour = {0, 0, 0, 0};
    s.lineWidth = 0.75;
    // A picture kind without data falls back to the plain background colour, so the slide still
    // gets a fill.
    if (h.pictureKind == PPTH_PICTURE_NONE || !h.pictureData) {
        s.fillColour = s.fillBackColour = h.background;
        s.filled = 1;
        s.fillType = 0;
    } else {
        s.pictureKind = h.pictureKind;
        s.pictureSize = h.dataSize;
        s.uncompressedSize = h.uncompressedSize;
        s.compressedSize = h.compressedSize;
        s.metafile = h.compressed;
    }
}

void SlideHeader(Adapter* a, const PPTH_SlideHeader& h) {
    a->inMaster = true;
    a->shapes = a->paragraphs = a->characters = a->lines = a->texts = 0;
    a->masterShapes = a->masterParagraphs = a->masterCharacters = a->masterLines = 0;
    a->cjk = a->firstLineOfShape = false;
    a->haveBackground = false;
    DefaultSlots(a);
    a->widthInches = h.width;
    a->heightInches = h.height;
    a->slideWidth = h.width * 4915200.0;
    a->slideHeight = h.height * 4915200.0;
    // The spacing of the first body level is taken for the whole slide. The margins further down
    // are kept for each of the five levels.
    const PPTH_Style& b = h.body[0];
    a->lineSpacing = b.lineSpacing;
    a->spaceBefore = b.spaceBefore;
    a->spaceAfter = b.spaceAfter;
    a->lineSpacingAbsolute = b.lineSpacingAbsolute;
    a->spaceBeforeAbsolute = b.spaceBeforeAbsolute;
    a->spaceAfterAbsolute = b.spaceAfterAbsolute;
    ShapeSlot& slide = ShapeAt(a, 0);
    SlideRectangle(slide.shape, h);
    Free(slide.picture);
    slide.picture = nullptr;
    slide.pictureSize = 0;
    if (h.pictureData && h.pictureKind != PPTH_PICTURE_NONE) {
        slide.picture = CopyPicture(h.pictureData, h.dataSize);
        slide.pictureSize = slide.picture ? h.dataSize : 0;
    }
    // For a left margin of 0.5 and an indent of 0.25, hangingLeft is 0.5 * 1440 - 360 = 360 and
    // firstLine is 0.25 * 1440 - 360 = 0. Values under 0.25 come out negative.
    for (int l = 0; l < 5; ++l) {
        a->leftEdge[l] = (h.body[l].leftMargin - h.body[l].indent) * 720;
        a->hangingLeft[l] = h.body[l].leftMargin * 1440 - 360;
        a->firstLine[l] = h.body[l].indent * 1440 - 360;
    }
}

// Replaces the shape in slot 0 with the stored background, set 0.001 inside each slide edge: a 10
// by 7.5 slide gives right 9.999 and bottom 7.499. It needs the sizes from SlideHeader. The slot's
// picture stays, because Record has already copied it there.
void Background(Adapter* a) {
    if (!a->haveBackground) return;
    ShapeSlot& slot = ShapeAt(a, 0);
    PPTH_Shape s = a->background;
    s.anchorTop = 0.001;
    s.anchorLeft = 0.001;
    s.anchorBottom = a->heightInches - 0.001;
    s.anchorRight = a->widthInches - 0.001;
    if (s.fillType == 3) s.line = 1;
    s.number = s.shapeNumber = 0;
    s.child = 0;
    s.scaleX = s.scaleY = 100;
    s.noScale = s.group = 0;
    const uint8_t* data = static_cast<const uint8_t*>(s.pictureData);
    s.pictureData = nullptr;
    slot.shape = s;
    if (data) {
        Free(slot.picture);
        slot.picture = CopyPicture(data, s.pictureSize);
        slot.pictureSize = slot.picture ? s.pictureSize : 0;
    }
    a->haveBackground = false;
}

// Returns 1 for every kind it knows, even when a record is too short or a table is full and the
// record is dropped. Only an unknown kind gives an error.
int32_t Record(Adapter* a, HReaderRecord* record) {
    SlideModel* m = a->model;
    switch (record->kind) {
    case PPTH_KIND_FONT_LIST: {
        // `size` counts the bytes after the common HReaderRecord header, so that header is taken
        // off the structure's size before comparing.
        if (record->size < sizeof(PPTH_FontList) - sizeof(HReaderRecord)) return 1;
        const auto* f = reinterpret_cast<const PPTH_FontList*>(record);
        a->fontCount = f->fonts ? std::min<uint32_t>(f->count, PPTH_MAX_FONTS) : 0;
        // The table is not copied: the adapter keeps the reader's pointer, and the loop below
        // rewrites face names in that memory.
        a->fonts = f->fonts;
        a->doubleByte = false;
        for (uint32_t i = 0; i < a->fontCount; ++i) {
            PPTH_Font& font = a->fonts[i];
            if (DoubleByteCharset(font.charSet)) {
                a->doubleByte = true;
                continue;
            }
            // Keeps the low byte of up to 31 characters and writes the name back as a
            // zero-terminated byte string. Fonts with a double-byte charset skip this and keep
            // their name as delivered.
            char narrow[64] = {};
            for (int k = 0; k < 31 && font.faceName[k]; ++k) narrow[k] = char(font.faceName[k] & 0xFF);
            if (strcmp(narrow, "Lucida Sans Unicode") == 0) snprintf(narrow, sizeof narrow, "Arial");
            memset(font.faceName, 0, sizeof font.faceName);
            memcpy(font.faceName, narrow, std::min(sizeof font.faceName - 1, strlen(narrow)));
        }
        return 1;
    }
    case PPTH_KIND_SLIDE_HEADER:
        if (record->size < sizeof(PPTH_SlideHeader) - sizeof(HReaderRecord)) return 1;
        SlideHeader(a, *reinterpret_cast<const PPTH_SlideHeader*>(record));
        return 1;
    case PPTH_KIND_SHAPE_BEGIN:
        Free(a->pendingPicture);
        a->pendingPicture = nullptr;
        a->pendingPictureSize = 0;
        ShapeAt(a, std::min<uint32_t>(a->shapes + 1, kShapeSlots - 1)).hasText = 0;
        return 1;
    case PPTH_KIND_SHAPE: {
        if (record->size < sizeof(PPTH_Shape) - sizeof(HReaderRecord)) return 1;
        const auto* s = reinterpret_cast<const PPTH_Shape*>(record);
        // Slot 0 is the slide, so the first shape goes to slot 1. Once the slots run out, each
        // further shape overwrites the last one.
        const uint32_t n = std::min<uint32_t>(a->shapes + 1, kShapeSlots - 1);
        ShapeSlot& slot = ShapeAt(a, n);
        slot.shape = *s;
        slot.shape.pictureData = nullptr;
        slot.firstLine = a->lines;
        slot.lineCount = 0;
        // a->shapes rises only at the shape's end, so the text and character records in between
        // find their shape through currentShape.
        a->currentShape = n;
        if (s->pictureData) {
            Free(a->pendingPicture);
            a->pendingPicture = CopyPicture(s->pictureData, s->pictureSize);
            a->pendingPictureSize = a->pendingPicture ? s->pictureSize : 0;
        }
        if (a->inMaster) a->lastMasterShapeNumber = s->number;
        return 1;
    }
    case PPTH_KIND_SHAPE_END: {
        const uint32_t n = std::min<uint32_t>(a->shapes + 1, kShapeSlots - 1);
        ShapeSlot& slot = ShapeAt(a, n);
        Free(slot.picture);
        // Ownership moves from pendingPicture to the slot. The pending pointer must then be
        // nulled, or the picture would be freed twice.
        slot.picture = a->pendingPicture;
        slot.pictureSize = a->pendingPictureSize;
        if (slot.picture) a->pictureSlotsUsed = std::max(a->pictureSlotsUsed, n + 1);
        a->pendingPicture = nullptr;
        a->pendingPictureSize = 0;
        if (a->shapes + 1 < kShapeSlots - 1) ++a->shapes;
        return 1;
    }
    case PPTH_KIND_TEXT_BEGIN:
        ++a->texts;
        a->emptyText = false;
        return 1;
    case PPTH_KIND_TEXT: {
        if (record->size < offsetof(PPTH_TextRecord, text) - sizeof(HReaderRecord)) return 1;
        // Only the bytes the record holds are read, and never the text's last two: the
        // header is copied, the text read where it lies (a copy of the whole text slot cost
        // more than splitting it).
        const size_t have = std::min<size_t>(sizeof(PPTH_TextRecord), sizeof(HReaderRecord) + record->size);
        const size_t textAt = offsetof(PPTH_TextRecord, text);
        TextHeader t;
        memcpy(&t, record, textAt);
        m->textType = uint8_t(t.textType);
        // A count of 1 or less is treated as empty text. The flag then zeroes the length of the
        // runs that follow, until the next text begins.
        if (t.count > 1) {
            ShapeAt(a, a->currentShape).hasText = 1;
        } else {
            a->emptyText = true;
        }
        for (int k = 0; k < 4; ++k) m->margins[k] = t.unused[k];
        SplitText(a, t, reinterpret_cast<const char*>(record) + textAt,
                  std::min<size_t>(have - textAt, PPTH_TEXT_BYTES - 2));
        return 1;
    }
    case PPTH_KIND_PARAGRAPH_RUN: {
        if (record->size < sizeof(PPTH_ParagraphRun) - sizeof(HReaderRecord)) return 1;
        if (a->paragraphs >= kRunSlots) return 1;
        a->runSlotsUsed = std::max(a->runSlotsUsed, a->paragraphs + 1);
        ParagraphSlot& p = m->paragraphs[a->paragraphs++];
        p.run = *reinterpret_cast<const PPTH_ParagraphRun*>(record);
        p.text = a->texts;
        if (a->emptyText) p.run.length = 0;
        return 1;
    }
    case PPTH_KIND_CHARACTER_RUN: {
        if (record->size < sizeof(PPTH_CharacterRun) - sizeof(HReaderRecord)) return 1;
        // Stops one short of the array, so the last character slot keeps its default run.
        if (a->characters >= kRunSlots - 1) return 1;
        a->runSlotsUsed = std::max(a->runSlotsUsed, a->characters + 1);
        CharacterSlot& c = m->characters[a->characters++];
        c.run = *reinterpret_cast<const PPTH_CharacterRun*>(record);
        c.text = a->texts;
        if (a->emptyText) c.run.length = 0;
        const PPTH_Shape& s = ShapeAt(a, a->currentShape).shape;
        // Keeps text from vanishing into a fill of the same colour: black on black turns white and
        // white on white turns black. Other matching colours stay as they are.
        if (s.filled == 1 && c.run.colour.r == s.fillColour.r && c.run.colour.g == s.fillColour.g &&
            c.run.colour.b == s.fillColour.b) {
            PPTH_Colour& k = c.run.colour;
            if (k.r == 0 && k.g == 0 && k.b == 0) k.r = k.g = k.b = 255;
            else if (k.r == 255 && k.g == 255 && k.b == 255) k.r = k.g = k.b = 0;
        }
        return 1;
    }
    case PPTH_KIND_TEXT_END:
        m->textType = 0;
        return 1;
    // Remembers where the master's entries end. With 3 master shapes, the slide's own begin at
    // slot 4, because the next case rewinds the counts to these marks.
    case PPTH_KIND_MASTER_SHAPES_END:
        a->inMaster = false;
        a->masterShapes = a->shapes;
        a->masterParagraphs = a->paragraphs;
        a->masterCharacters = a->characters;
        a->masterLines = a->lines;
        return 1;
    case PPTH_KIND_SLIDE_SHAPES_BEGIN:
        a->inMaster = false;
        a->shapes = a->masterShapes;
        a->paragraphs = a->masterParagraphs;
        a->characters = a->masterCharacters;
        a->lines = a->masterLines;
        return 1;
    case PPTH_KIND_BACKGROUND: {
        if (record->size < sizeof(PPTH_Shape) - sizeof(HReaderRecord)) return 1;
        a->background = *reinterpret_cast<const PPTH_Shape*>(record);
        a->haveBackground = true;
        // The data is the reader's until this callback returns: it is copied now.
        if (a->background.pictureData) {
            ShapeSlot& slide = ShapeAt(a, 0);
            Free(slide.picture);
            slide.picture = CopyPicture(a->background.pictureData, a->background.pictureSize);
            slide.pictureSize = slide.picture ? a->background.pictureSize : 0;
            a->background.pictureData = nullptr;
        }
        return 1;
    }
    case PPTH_KIND_BACKGROUND_END:
        Background(a);
        return 1;
    case PPTH_KIND_SLIDE_SHAPES_END:
        // The document must be written before FreePictures, while the slots still hold their
        // pictures.
        PptRtf_Document(a);
        ++a->written;
        FreePictures(a);
        return 1;
    default:
        return HREADER_ERR_KIND;
    }
}

}  // namespace

// Exceptions are turned into an error code here so that none unwinds into the reader that makes
// the call.
int32_t PptAdapter_RecordCallback(HReaderRecord* record) try {
    if (!record || !record->userData) return HREADER_ERR_BLOCK;
    auto* a = static_cast<Adapter*>(record->userData);
    if (!a->model) return HREADER_ERR_BLOCK;
    return Record(a, record);
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

// Runs one slide through the reader and hands the RTF back in `b`. The buffer is on loan: it may
// have moved while growing, so pointer, length and capacity are returned even when the call fails,
// and the adapter then drops its own pointer.
int32_t PptAdapter_BuildPage(PageBuild* b) {
    auto* a = static_cast<Adapter*>(b->adapter);
    for (int l = 0; l < 5; ++l) a->leftEdge[l] = a->hangingLeft[l] = a->firstLine[l] = 0;
    a->slideWidth = a->slideHeight = 0;
    a->paragraphs = a->characters = 0;
    a->rtf.data = b->rtf;
    a->rtf.length = 0;
    a->rtf.capacity = b->rtf ? kRtfStart : 0;
    a->rtf.failed = false;
    HReaderEnumBlock e{};
    if (b->selector[0]) snprintf(e.selector, sizeof e.selector, "%s", b->selector);
    else {
        // "Slide N" without the formatted print, which cost more than the rest of the call.
        memcpy(e.selector, "Slide ", 6);
        *std::to_chars(e.selector + 6, e.selector + sizeof e.selector - 1, int32_t(uint32_t(b->slideIndex) + 1u)).ptr = 0;
    }
    // The model is made once and kept: a slide fills every slot it reads (the shape and line
    // counts say which), and what a slide leaves unfilled is reset here.
    if (!a->model) {
        a->model = NewModel();
        // A new model has no defaults yet, so every run slot is marked as used and DefaultSlots
        // below fills them all.
        a->runSlotsUsed = kRunSlots;
        a->shapeSlotsReady = 0;
    }
    if (!a->model) return HREADER_ERR_MEMORY;
    a->model->textType = 0;
    for (double& m : a->model->margins) m = 0;
    // Overwriting the whole slot loses no picture, since FreePictures released slot 0 at the end
    // of the previous call.
    ShapeAt(a, 0) = ShapeSlot{};
    a->shapes = a->lines = a->texts = 0;
    DefaultSlots(a);
    e.handle = a->reader;
    e.file = b->storage;
    e.userData = a;
    e.callback = &PptAdapter_RecordCallback;
    int32_t rc = PPtHandler_EnumerateData(&e);
    // An error from the reader takes precedence. A failed RTF buffer is reported only when the
    // enumeration itself returned 0.
    if (rc == 0 && a->rtf.failed) rc = HREADER_ERR_MEMORY;
    b->rtf = a->rtf.data;
    b->rtfLength = int32_t(std::min<size_t>(a->rtf.length, INT32_MAX));
    b->result = int32_t(std::min<size_t>(a->rtf.capacity, INT32_MAX));
    // Also covers an enumeration that stopped before the slide's shapes ended, when pictures are
    // still held.
    FreePictures(a);
    a->rtf.data = nullptr;
    a->rtf.length = a->rtf.capacity = 0;
    return rc;
}

}  // namespace ppta
