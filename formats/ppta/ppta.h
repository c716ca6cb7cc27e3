// The presentation adapter: one slide of a presentation becomes one RTF document, which the
// formatted-text library lays out as the page. The reader (vx/ppth.h) sends the slide as
// records; the adapter keeps them in a slide model and writes the RTF when the slide ends.
#pragma once

#include "vx/hreader.h"
#include "vx/obj.h"
#include "vx/ppth.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ppta {

// Every block of the library comes from here; the tests fail them one by one.
void* Alloc(size_t count, size_t size, const char* name);
void* Grow(void* block, size_t size, const char* name);
void Free(void* block);
int32_t FailAllocation(int32_t n);
// A page's RTF buffer of kRtfStart bytes, not cleared (only what is written is read), or NULL.
char* NewRtf();
// Tests fill the bytes the library leaves unwritten (the model's line slots, the RTF buffer's
// grown part) with a pattern, -1 for none: output that depends on them shows as a difference.
int32_t FillNewBlocks(int32_t pattern);
void FillUnwritten(void* at, size_t size);

enum { kShapeSlots = 300, kRunSlots = 128, kLineSlots = 256, kLineChars = 1024, kRtfStart = 32768 };
// Pictures larger than this, or inflating past zlib's own ratio, are refused before allocation.
constexpr uint64_t kPictureCap = 256ull << 20;
constexpr uint64_t kInflateRatio = 1032;

struct ParagraphSlot {
    PPTH_ParagraphRun run;
    uint32_t text;       // the text counter when it arrived
};
struct CharacterSlot {
    PPTH_CharacterRun run;
    uint32_t text;
};
struct LineSlot {
    uint8_t verticalTab, wide;
    uint32_t count;      // characters kept
    uint32_t text;       // the text counter of the text it came from
    uint32_t start;      // its first character's position in that text
    uint16_t chars[kLineChars + 1];
};
struct ShapeSlot {
    PPTH_Shape shape;
    uint8_t* picture;    // the adapter's own copy
    uint32_t pictureSize;
    uint8_t hasText;
    uint32_t firstLine, lineCount;
};

struct SlideModel {
    uint8_t textType;
    double margins[4];
    ParagraphSlot paragraphs[kRunSlots];
    CharacterSlot characters[kRunSlots];
    LineSlot lines[kLineSlots];
    ShapeSlot shapes[kShapeSlots];
};

// A model with its run slots cleared, or NULL: its line slots are written whole when taken
// and its shape slots cleared when first used (ShapeAt).
SlideModel* NewModel();

// The record handed to the page builder.
struct PageBuild {
    void* adapter;
    OBJ_Object* storage;
    char selector[HREADER_SELECTOR_SIZE];
    int32_t slideIndex;
    OBJ_Object* editData;
    OBJ_Object* view;
    char* rtf;
    int32_t result;      // out: the RTF capacity
    int32_t rtfLength;   // out
};

// The RTF being written: one growing buffer.
struct Rtf {
    char* data = nullptr;
    size_t length = 0, capacity = 0;
    bool failed = false;
    // The room-left test is inline: the emitters call these for every few bytes they write.
    void Reserve(size_t more) {
        if (failed || length + more + 1 > capacity) GrowFor(more);
    }
    void Text(const char* s, size_t n) {
        if (!failed && length + n + 1 <= capacity) {
            memcpy(data + length, s, n);
            length += n;
        } else {
            TextGrowing(s, n);
        }
    }
    void Text(const char* s) { Text(s, strlen(s)); }
    void Number(long long number) {
        if (!Room(kNumberDigits)) return;
        length += size_t(Digits(data + length, number) - (data + length));
    }
    // Inline, so that the words' lengths are known where they are written.
    void Word(const char* word, long long number) {   // "\word" and the number
        const size_t n = strlen(word);
        if (!Room(n + 1 + kNumberDigits)) return;
        char* at = data + length;
        *at++ = '\\';
        memcpy(at, word, n);
        length = size_t(Digits(at + n, number) - data);
    }
    void Word(const char* word) {                     // "\word"
        Text("\\", 1);
        Text(word);
    }
    void Hex(uint32_t v);
    void Unicode(const uint16_t* units, size_t count);   // "\quorelunicodebin" run
    void Escaped(const char* s, size_t n);               // file text: \\ { } and high bytes escaped
    void Property(const char* name, long long value) {
        const size_t n = strlen(name);
        if (!Room(n + 17 + kNumberDigits)) return;
        char* at = data + length;
        memcpy(at, "{\\sp{\\sn ", 9);
        memcpy(at + 9, name, n);
        memcpy(at + 9 + n, "}{\\sv ", 6);
        at = Digits(at + 15 + n, value);
        memcpy(at, "}}", 2);
        length = size_t(at + 2 - data);
    }
    void PropertyText(const char* name, const char* value);

private:
    enum { kNumberDigits = 20 };   // a 64-bit number with its sign
    // True when `more` bytes fit, the buffer grown if need be.
    bool Room(size_t more) {
        if (failed || length + more + 1 > capacity) GrowFor(more);
        return !failed;
    }
    // The number's decimal digits at `at`; returns their end.
    static char* Digits(char* at, long long number) {
        if (number >= 0 && number < 100) {
            if (number < 10) {
                *at = char('0' + number);
                return at + 1;
            }
            at[0] = char('0' + number / 10);
            at[1] = char('0' + number % 10);
            return at + 2;
        }
        return DigitsLong(at, number);
    }
    static char* DigitsLong(char* at, long long number);
    void GrowFor(size_t more);
    void TextGrowing(const char* s, size_t n);
};

class Adapter {
public:
    virtual ~Adapter();
    void* reader = nullptr;
    Rtf rtf;
    uint32_t fontCount = 0;
    PPTH_Font* fonts = nullptr;
    bool doubleByte = false;
    SlideModel* model = nullptr;
    uint32_t shapes = 0, paragraphs = 0, characters = 0, lines = 0, texts = 0;
    uint32_t masterShapes = 0, masterParagraphs = 0, masterCharacters = 0, masterLines = 0;
    // Run slots below this may hold a run of the last slide (a new model holds zeros: all).
    uint32_t runSlotsUsed = kRunSlots;
    // Shape slots below this may hold a picture (slot 0, the slide's, always may).
    uint32_t pictureSlotsUsed = kShapeSlots;
    bool inMaster = false, emptyText = false;
    uint32_t currentShape = 0;
    double slideWidth = 0, slideHeight = 0;   // extended work units
    double widthInches = 0, heightInches = 0;
    double leftEdge[5] = {}, hangingLeft[5] = {}, firstLine[5] = {};
    // The body style's level-0 spacing.
    double lineSpacing = 1, spaceBefore = 0, spaceAfter = 0;
    uint32_t lineSpacingAbsolute = 0, spaceBeforeAbsolute = 0, spaceAfterAbsolute = 0;
    uint32_t lastMasterShapeNumber = 0;
    uint8_t* pendingPicture = nullptr;
    uint32_t pendingPictureSize = 0;
    PPTH_Shape background{};
    bool haveBackground = false;
    bool wordArt = false;
    bool cjk = false;
    bool firstLineOfShape = false;
    int32_t written = 0;   // slides written, for the tests
    // Shape slots below this have been cleared (a new model's are not: a slide uses few).
    uint32_t shapeSlotsReady = 0;
    // The last font table written and the fonts it was written from: every slide of a deck
    // has the same fonts, so the table is written once and copied after.
    PPTH_Font tableFonts[PPTH_MAX_FONTS] = {};
    uint32_t tableFontCount = 0;
    char* table = nullptr;
    size_t tableLength = 0;
};

// The model's shape slot `n` (below kShapeSlots), cleared with those before it when first used.
void ClearShapeSlots(Adapter* a, uint32_t through);
inline ShapeSlot& ShapeAt(Adapter* a, uint32_t n) {
    if (n >= a->shapeSlotsReady) ClearShapeSlots(a, n);
    return a->model->shapes[n];
}

// The adapter.
int32_t PptAdapter_BuildPage(PageBuild* build);
int32_t PptAdapter_RecordCallback(HReaderRecord* record);
int32_t PptAdapter_Open(HReaderOpenBlock* block);
int32_t PptAdapter_Property(HReaderPropertyBlock* block);
int32_t PptAdapter_Page(PageBuild* build);
int32_t PptAdapter_Close(void** handle);

// The RTF document.
void PptRtf_FontTable(Adapter* a);
void PptRtf_ColourTable(Adapter* a);
void PptRtf_Document(Adapter* a);
// Slide text.
// A text record up to its text.
struct TextHeader {
    HReaderRecord head;
    double unused[4];
    int32_t textType;
    uint32_t count;
    uint32_t wide;
};
static_assert(offsetof(TextHeader, wide) == offsetof(PPTH_TextRecord, wide) &&
              offsetof(TextHeader, wide) + sizeof(uint32_t) == offsetof(PPTH_TextRecord, text));
// `bytes` of `text` are the record's; the text reads as zeros past them.
void SplitText(Adapter* a, const TextHeader& t, const char* text, size_t bytes);
void PptRtf_Paragraph(Adapter* a, const PPTH_ParagraphRun& p, const PPTH_CharacterRun& c, bool first);
void PptRtf_Bullet(Adapter* a, uint32_t paragraphSlot, const PPTH_CharacterRun& c);
void PptRtf_CharacterRun(Adapter* a, uint32_t characterSlot, const LineSlot& line, uint32_t from, uint32_t count);
void WriteLines(Adapter* a, const ShapeSlot& s);
// Shapes and pictures.
void PptRtf_ShapeGroup(Adapter* a, const ShapeSlot& s);
void PptRtf_Shape(Adapter* a, uint32_t slot);
bool PptRtf_Picture(Adapter* a, uint32_t slot);
// A metafile's bytes inflated into a new block of `size` bytes, NULL when they do not inflate whole.
uint8_t* Inflate(const uint8_t* data, uint32_t compressed, uint32_t size);
uint32_t ColourValue(const PPTH_Colour& c);
// A file's number as a 32-bit integer: truncated, saturated, 0 for one that is not finite.
int32_t ToInt(double v);
bool DoubleByteCharset(uint32_t charset);

int32_t PptDyna_Callback(int32_t operation, void* context, intptr_t argument);
void* CreateContext(OBJ_Object* file, uint32_t formatId);   // NULL when no resource is made
void* CreateResource(OBJ_Object* file, uint32_t formatId);
// Test hooks: the count of file opens made by page loads, and a fault raised in the next build.
int32_t PageReads();
void InjectFault(int32_t faults);
int32_t PageSlots(const void* context);

}  // namespace ppta

extern "C" VX_EXPORT void* iPowerPoint_CreateDynaLoadResource(OBJ_Object* file, uint32_t formatId);
