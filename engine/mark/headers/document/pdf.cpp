// PDF page images: the text of a page's objects before its image data, and after it the
// stream's end, its length and palette objects and, after the last page, the
// cross-reference table and the trailer. The objects written so far form a tree that
// stays on the header record from page to page.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "mark_headers.h"
#include "os/clock.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kModule[] = "helpdf";
// The engine's version text; its first word that begins with a digit is the version.
constexpr const char kEngineVersion[] = "engine 1.0";
constexpr int64_t kMaxOffset = 9999999999LL;   // ten digits of a cross-reference entry

// Info and Catalog sit at the root level, Pages under Catalog, each Page under Pages, Content and
// Image under their Page, Length and Palette under their Image.
enum Kind : int32_t { kInfo = 2, kCatalog = 3, kPages = 4, kPage = 5, kContent = 8, kImage = 9, kLength = 10, kPalette = 11 };

// One PDF object. Siblings are chained by next, and child points to the first of the children.
// offset is the object's place in the file and is set when its text is built; page is 1-based, and
// 0 for objects of the whole document.
struct PdfNode {
    uint32_t number;
    int32_t kind;
    int32_t refs;
    int64_t offset;
    uint32_t page;
    PdfNode* next;
    PdfNode* child;
    PdfNode* parent;
};

// The page count and the image's placement, kept in the format area.
struct PdfArea {
    int32_t totalPages;
    int32_t reserved;
    double placeX, placeY;
};
PdfArea AreaOf(const Header* h) {
    PdfArea a;
    memcpy(&a, h->formatArea, sizeof a);
    // Only a NaN differs from itself, so an unusable placement falls back to 0 and never reaches
    // the page text.
    if (!(a.placeX == a.placeX)) a.placeX = 0;
    if (!(a.placeY == a.placeY)) a.placeY = 0;
    return a;
}

// Kinds from 12 up map to 0, which no search asks for and AttachObject gives no parent.
int32_t KindOf(const PdfNode* n) { return n->kind >= 12 ? 0 : n->kind; }

// Visits children before their node and reads next before calling f, so f may free the node it is
// given. ihel_DestroyPDFObjects relies on this.
template <class F> void Walk(PdfNode* n, F&& f) {
    while (n) {
        PdfNode* next = n->next;
        Walk(n->child, f);
        f(n);
        n = next;
    }
}

// Objects are numbered from 1 without gaps, so the count is also the highest number in use, and
// helpdf_WriteHeader resumes its numbering from it.
uint32_t CountObjects(PdfNode* tree) {
    uint32_t n = 0;
    Walk(tree, [&](PdfNode*) { ++n; });
    return n;
}

// Depth-first, parent before children; page 0 matches an object of any page.
PdfNode* FindObject(PdfNode* tree, int32_t kind, uint32_t page) {
    for (PdfNode* n = tree; n; n = n->next) {
        if (KindOf(n) == kind && (page == 0 || n->page == page)) return n;
        if (PdfNode* c = FindObject(n->child, kind, page)) return c;
    }
    return nullptr;
}

// Gives 0 both for a number not in the tree and for an object whose text has not been built yet;
// ihel_ReWritePDF treats both as an error.
int64_t ObjectOffset(PdfNode* tree, uint32_t number) {
    int64_t at = 0;
    Walk(tree, [&](PdfNode* n) {
        if (n->number == number) at = n->offset;
    });
    return at;
}

// Attaches a node under the first node of its parent kind, as the last child; a Catalog
// goes at the end of the root level. New nodes share the tree's reference count.
int32_t AttachObject(PdfNode** tree, PdfNode* node, uint32_t page) {
    if (!tree || !node) return -1;
    // The first node becomes the root whatever its kind. helpdf_WriteHeader creates Info first, so
    // Info heads the root level and Catalog follows it.
    if (!*tree) {
        *tree = node;
        return 0;
    }
    node->refs = (*tree)->refs;
    PdfNode* parent = nullptr;
    switch (KindOf(node)) {
    case kCatalog: {
        PdfNode* last = *tree;
        while (last->next) last = last->next;
        last->next = node;
        return 0;
    }
    case kPages: parent = FindObject(*tree, kCatalog, 0); break;
    case kPage: parent = FindObject(*tree, kPages, 0); break;
    case kContent: case kImage: parent = FindObject(*tree, kPage, page); break;
    case kLength: case kPalette: parent = FindObject(*tree, kImage, page); break;
    default: break;
    }
    // A node without a parent stays unlinked and still belongs to the caller, which has to free
    // it.
    if (!parent) return -1;
    node->parent = parent;
    PdfNode** slot = &parent->child;
    while (*slot) slot = &(*slot)->next;
    *slot = node;
    return 0;
}

// On success the tree owns the node; on failure it is freed here and the tree is unchanged.
PdfNode* NewObject(PdfNode** tree, int32_t kind, uint32_t number, uint32_t page) {
    auto* n = static_cast<PdfNode*>(RMM_CallocName(1, sizeof(PdfNode), kModule, __LINE__));
    if (!n) return nullptr;
    n->number = number;
    n->kind = kind;
    n->refs = 1;
    n->page = page;
    if (AttachObject(tree, n, page) != 0) {
        RMM_Free(n);
        return nullptr;
    }
    return n;
}

// The text under construction; each line ends with a line feed.
struct Text {
    std::string s;
    void Line(std::string_view v) {
        s.append(v);
        s.push_back('\n');
    }
    size_t size() const { return s.size(); }
};

// Numbers in the C locale, whatever the process's locale.
std::string Fixed2(double v) {
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 2);
    return std::string(b, r.ptr);
}
// Integers print alike in every locale; printf keeps the library's integer formatting in
// the C library rather than in template code of ours.
template <class T> std::string Num(T v) {
    char b[32];
    const int n = snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    return std::string(b, size_t(n > 0 ? n : 0));
}
std::string Padded(uint64_t v, int width) {
    std::string d = Num(v);
    return std::string(size_t(std::max<int>(0, width - int(d.size()))), '0') + d;
}
std::string Ref(uint32_t n) { return Num(n) + " 0 R"; }
std::string Obj(uint32_t n) { return Num(n) + " 0 obj"; }
// Pads the number to six places, so a placeholder and the final value have the same size: 0 and
// 1234 both give 14 characters. A seventh digit would make the text longer.
std::string Length6(int64_t n) {
    std::string d = Num(n);
    return "/Length " + std::string(size_t(std::max<int>(0, 6 - int(d.size()))), ' ') + d;
}

// A literal string's bytes with ( ) and \ escaped and control bytes in octal.
std::string Literal(std::string_view v) {
    std::string o;
    for (unsigned char c : v) {
        if (c == '(' || c == ')' || c == '\\') {
            o.push_back('\\');
            o.push_back(char(c));
        } else if (c < 0x20 || c == 0x7F) {
            // Holds the backslash, three octal digits and the terminator; a tab becomes a
            // backslash and 011. The unsigned loop variable keeps bytes from 0x80 up out of this
            // branch.
            char b[5];
            snprintf(b, sizeof b, "\\%03o", c);
            o.append(b);
        } else {
            o.push_back(char(c));
        }
    }
    return o;
}

// Drops words until one starts with a digit: "engine 1.0" loses "engine " and yields "1.0". Text
// without such a word yields an empty string.
std::string VersionNumber() {
    std::string_view v = kEngineVersion;
    while (!v.empty()) {
        const size_t end = std::min(v.find(' '), v.size());
        if (end > 0 && v[0] >= '0' && v[0] <= '9') return std::string(v.substr(0, end));
        v.remove_prefix(std::min(end + 1, v.size()));
    }
    return {};
}

enum class Mode { Bilevel, Grey, Indexed, Rgb };

// Converts pixels to points, 72 to the inch: 1700 pixels at 200 dpi give 612. A resolution that is
// zero, negative, NaN or 1e7 and above counts as 200.
double Points(int64_t pixels, double dpi) { return double(pixels) * 72.0 / (dpi > 0 && dpi < 1e7 ? dpi : 200.0); }

// Keeps the page's text on the header record. Its rawSize is what ihel_ReWritePDF later subtracts
// to find the length of the image data.
int32_t Store(Header* h, const Text& t) {
    if (!GrowRaw(h, uint32_t(t.size()))) return -1;
    memcpy(h->rawHeader, t.s.data(), t.size());
    h->rawSize = uint32_t(t.size());
    return 0;
}

// Appends the page, content and image objects to t and stops after the image's "stream" line, so
// that the image data can follow directly. base is the file position at which t will be written,
// so each offset is base plus the text built so far.
int32_t WritePage(Header* h, PdfNode** tree, uint32_t* counter, uint32_t p, int64_t base, Text& t) {
    const SEL_CLOR* m = h->colours;
    const int32_t compression = h->format & 0xFF;
    Mode mode = Mode::Bilevel;
    uint32_t bits = 0;
    const int32_t used = m ? m->coloursUsed : 0;
    // The order of the tests matters: 1-bit colours are bilevel before greyKind is looked at. A
    // 200-colour, 8-bit table without greyKind becomes Indexed, but Rgb under compression 35,
    // whose DCT data carry colour samples and no palette indexes.
    if (m && m->bits == 24) mode = Mode::Rgb, bits = 8;
    else if (m && m->bits == 1) mode = Mode::Bilevel, bits = 1;
    else if (m && m->bits <= 8 && m->greyKind && used <= 256) mode = Mode::Grey, bits = uint32_t(m->bits);
    else if (m && m->bits <= 8 && !m->greyKind && m->entries && used >= 1 && used <= 256)
        mode = compression == 35 ? Mode::Rgb : Mode::Indexed, bits = uint32_t(m->bits);
    // DCT data have 8-bit samples, whatever depth the colour table states.
    if (compression == 35 && bits != 8) bits = 8;
    if (!m) bits = 1;

    // Both nodes date from the first page's call, which creates the Page nodes for the whole
    // document in advance.
    PdfNode* page = FindObject(*tree, kPage, p);
    PdfNode* pages = FindObject(*tree, kPages, 0);
    if (!page || !pages) return -1;
    const double wpt = Points(h->width, h->xres), lpt = Points(h->length, h->yres);
    const PdfArea area = AreaOf(h);
    page->offset = base + int64_t(t.size());
    // Content and image need their numbers now, because the page text below refers to them before
    // their own text exists.
    PdfNode* content = NewObject(tree, kContent, ++*counter, p);
    if (!content) return -1;
    PdfNode* image = NewObject(tree, kImage, ++*counter, p);
    if (!image) return -1;
    const std::string im = "/Im" + Num(p);
    t.Line(Obj(page->number) + " <<");
    t.Line("/Type /Page");
    t.Line("/MediaBox [0 0 " + Fixed2(wpt) + " " + Fixed2(lpt) + "]");
    t.Line("/Parent " + Ref(pages->number));
    t.Line("/Contents " + Ref(content->number));
    // Brings the angle into 0 to 270 and down to a multiple of 90: -90 gives 270, and 100 gives
    // 90.
    t.Line("/Rotate " + Num(((h->rotation % 360) + 360) % 360 / 90 * 90));
    t.Line("/Resources <<");
    t.Line(mode == Mode::Indexed ? "/ProcSet [/PDF /ImageI]" : mode == Mode::Rgb ? "/ProcSet [/PDF /ImageC]"
                                                                                   : "/ProcSet [/PDF /ImageB]");
    t.Line("/XObject << " + im + " " + Ref(image->number) + " >>");
    t.Line(">>");
    t.Line(">> endobj");

    content->offset = base + int64_t(t.size());
    t.Line(Obj(content->number) + " <<");
    // The stream's length is known only after its text is built, so a padded 0 holds the place and
    // is overwritten below.
    const size_t lengthAt = t.size();
    t.Line(Length6(0));
    t.Line(">>");
    t.Line("stream");
    const size_t from = t.size();
    t.Line("q");
    t.Line(Fixed2(wpt) + " 0.00 0.00 " + Fixed2(lpt) + " " + Fixed2(area.placeX) + " " + Fixed2(area.placeY) + " cm");
    t.Line(im + " Do");
    // No line feed here: the one that separates Q from endstream is added after the length is
    // taken and is not part of the stream.
    t.s.push_back('Q');
    const size_t streamLength = t.size() - from;
    t.s.push_back('\n');
    t.Line("endstream");
    t.Line("endobj");
    const std::string length = Length6(int64_t(streamLength));
    // Only a text of exactly the placeholder's 14 characters may replace it. A longer one would
    // shift what follows and spoil the offsets computed from t.size().
    if (length.size() != 14) return -1;
    t.s.replace(lengthAt, length.size(), length);

    image->offset = base + int64_t(t.size());
    // The image data are not written yet, so their length becomes a separate object. Only its
    // number is fixed here; ihel_ReWritePDF writes its text, and the palette's, after the data. In
    // a one-page indexed file the numbers run Info 1, Catalog 2, Pages 3, Page 4, Content 5, Image
    // 6, Length 7, Palette 8.
    PdfNode* len = NewObject(tree, kLength, ++*counter, p);
    if (!len) return -1;
    PdfNode* palette = nullptr;
    if (mode == Mode::Indexed && !(palette = NewObject(tree, kPalette, ++*counter, p))) return -1;
    t.Line(Obj(image->number) + " <<");
    t.Line("/Type /XObject");
    t.Line("/Subtype /Image");
    t.Line("/Name " + im);
    switch (compression) {
    case 35: t.Line("/Filter [/DCTDecode]"); break;
    // The two fax codings differ only in K: -1 means pure two-dimensional coding, 0
    // one-dimensional.
    case 4: case 15:
        t.Line("/Filter /CCITTFaxDecode");
        // The filter gives black as 0; a negative page is turned by the Decode array below.
        t.Line(std::string("/DecodeParms << /K ") + (compression == 4 ? "-1" : "0") + " /Columns " + Num(h->width) +
               " /Rows " + Num(h->length) + " /BlackIs1 false >>");
        break;
    case 46: t.Line("/Filter [/FlateDecode]"); break;
    case 33: t.Line("/Filter [/LZWDecode]"); break;
    default: break;
    }
    t.Line("/Length " + Ref(len->number));
    t.Line("/Width " + Num(h->width));
    t.Line("/Height " + Num(h->length));
    t.Line("/BitsPerComponent " + Num(bits));
    switch (mode) {
    case Mode::Bilevel: case Mode::Grey: t.Line("/ColorSpace /DeviceGray"); break;
    case Mode::Indexed:
        // PDF wants the highest index and not the count, so 200 colours are written as 199.
        t.Line("/ColorSpace [/Indexed /DeviceRGB " + Num(used - 1) + " " + Ref(palette->number) + "]");
        break;
    case Mode::Rgb: t.Line("/ColorSpace /DeviceRGB"); break;
    }
    if (mode == Mode::Bilevel) {
        // Coded pages decode to black 0; plain bits are black 1 unless the page is negative.
        const bool coded = compression == 4 || compression == 15;
        // A coded page that is not negative gets [0 1], and so does a plain negative one; the
        // other two pairings get [1 0].
        t.Line(coded != (h->negative != 0) ? "/Decode [0 1]" : "/Decode [1 0]");
    } else if (mode == Mode::Grey) {
        t.Line(m && m->greyKind == 2 ? "/Decode [1 0]" : "/Decode [0 1]");
    } else if (mode == Mode::Rgb) {
        t.Line("/Decode [0 1 0 1 0 1]");
    }
    t.Line(">>");
    t.Line("stream");
    return 0;
}

int32_t WriteText(OBJ_Object* file, const Text& t) {
    return WriteAll(file, t.s.data(), uint32_t(t.size()), kModule, __LINE__);
}

} // namespace

extern "C" {

// Writes the text that goes before one page's image data; the data and then ihel_ReWritePDF follow
// for the same page. Pages must come in order from the first, because the first call builds the
// tree that later calls extend.
int32_t helpdf_WriteHeader(Header* h, OBJ_Object* file) {
    if (!h || !file) return -1;
    const int32_t compression = h->format & 0xFF;
    RMM_Free(h->rawHeader);
    h->rawHeader = nullptr;
    h->rawSize = 0;
    auto** tree = reinterpret_cast<PdfNode**>(&h->pdfObjects);
    uint32_t counter = CountObjects(*tree);
    PdfArea area = AreaOf(h);
    int32_t index = h->pageNumber;
    // pageNumber counts from 0. A negative one, or a page count that is not positive, is taken as
    // a single-page document.
    if (index < 0) index = 0, area.totalPages = 1;
    if (area.totalPages <= 0) area.totalPages = 1, index = 0;
    if (index >= area.totalPages) return -1;
    // Stores the corrected page count back, since ihel_ReWritePDF reads it again to recognise the
    // last page.
    memcpy(h->formatArea, &area, sizeof area);
    const int64_t base = Tell(file);
    if (base < 0 || base > kMaxOffset) return -1;
    Text t;
    if (index == 0) {
        // A tree left from an earlier document would mix its numbers and offsets into this one, so
        // it has to be released with ihel_DestroyPDFObjects first.
        if (*tree) return -1;
        t.Line("%PDF-1.4");
        PdfNode* info = NewObject(tree, kInfo, ++counter, 0);
        if (!info) return -1;
        info->offset = base + int64_t(t.size());
        const std::tm now = os::clock::LocalTime();
        char date[32];
        // The remainders bound each field to its width, so the text is 16 characters at most and
        // fits the buffer.
        snprintf(date, sizeof date, "D:%04u%02u%02u%02u%02u%02u", unsigned(now.tm_year + 1900) % 10000u,
                 unsigned(now.tm_mon + 1) % 100u, unsigned(now.tm_mday) % 100u, unsigned(now.tm_hour) % 100u,
                 unsigned(now.tm_min) % 100u, unsigned(now.tm_sec) % 100u);
        const char* product = MSG_GetProductName();
        t.Line(Obj(info->number) + " <<");
        t.Line("/Author ()");
        t.Line("/Creator ()");
        t.Line("/Producer (" + Literal(product ? product : "") + " " + Literal(VersionNumber()) + ")");
        t.Line(std::string("/CreationDate (") + date + ")");
        t.Line("/Title ()");
        t.Line("/Subject ()");
        t.Line(">> endobj");
        PdfNode* catalog = NewObject(tree, kCatalog, ++counter, 0);
        if (!catalog) return -1;
        catalog->offset = base + int64_t(t.size());
        t.Line(Obj(catalog->number) + " <<");
        t.Line("/Type /Catalog");
        // Pages has no node yet. It is the next object created and so takes counter + 1; creating
        // another object in between would break this reference.
        t.Line("/Pages " + Ref(counter + 1));
        t.Line("/PageMode /UseNone");
        t.Line(">> endobj");
        PdfNode* pages = NewObject(tree, kPages, ++counter, 0);
        if (!pages) return -1;
        pages->offset = base + int64_t(t.size());
        std::string kids = "/Kids [";
        // The Kids list must name every page up front, so all Page nodes are created now with
        // consecutive numbers: three pages get 4, 5 and 6. Their offsets stay unset until
        // WritePage reaches them.
        for (int32_t p = 1; p <= area.totalPages; ++p) {
            PdfNode* page = NewObject(tree, kPage, ++counter, uint32_t(p));
            if (!page) return -1;
            kids += Ref(page->number) + " ";
            if (p % 10 == 0) kids += "\n";
        }
        kids += "]";
        t.Line(Obj(pages->number) + " <<");
        t.Line("/Type /Pages");
        t.Line(kids);
        t.Line("/Count " + Num(area.totalPages));
        t.Line(">> endobj");
    } else if (!*tree) {
        // A later page cannot start a document: its Page node and the numbers already used are in
        // the tree.
        return -1;
    }
    if (WritePage(h, tree, &counter, uint32_t(index + 1), base, t) != 0) return -1;
    if (int32_t r = WriteText(file, t)) return r;
    if (Store(h, t) != 0) return -1;
    // A JPEG page without the source's own coded file gets a header of standard tables.
    if (compression == 35 && !(h->extraData && h->extraSize >= 7932)) {
        // The PDF text is already in the file, so the record's copy is dropped while
        // heljfif_WriteHeader uses the header. Storing it again afterwards sets rawSize back to
        // the PDF text alone, so JPEG tables written to the file count as stream data in
        // ihel_ReWritePDF.
        RMM_Free(h->rawHeader);
        h->rawHeader = nullptr;
        h->rawSize = 0;
        if (int32_t r = heljfif_WriteHeader(h, file)) return r;
        if (Store(h, t) != 0) return -1;
    }
    return 0;
}

// Closes the page that helpdf_WriteHeader opened. The file must stand at the end of the image
// data, and start is the position where that page's text began.
VX_EXPORT int32_t ihel_ReWritePDF(Header* h, OBJ_Object* file, int32_t start) {
    if (!h || !h->pdfObjects || !file) return -1;
    auto** tree = reinterpret_cast<PdfNode**>(&h->pdfObjects);
    const PdfArea area = AreaOf(h);
    int32_t index = h->pageNumber;
    if (index < 0 || area.totalPages <= 1) index = 0;
    const uint32_t p = uint32_t(index + 1);
    const int64_t at = Tell(file);
    // What lies between the stored text and the current position is image data: with start 0, a
    // rawSize of 900 and a position of 5900, the stream is 5000 bytes long.
    const int64_t dataLength = at - int64_t(uint32_t(start)) - int64_t(h->rawSize);
    if (at < 0 || dataLength < 0 || at > kMaxOffset) return -1;
    RMM_Free(h->rawHeader);
    h->rawHeader = nullptr;
    h->rawSize = 0;
    Text t;
    // The leading line feed sets endstream apart from the data. It comes after the position was
    // taken, so dataLength leaves it out.
    t.Line("\nendstream");
    t.Line("endobj");
    PdfNode* len = FindObject(*tree, kLength, p);
    if (!len) return -1;
    // The offset counts the 18 bytes just added that end the image object.
    len->offset = at + int64_t(t.size());
    t.Line(Obj(len->number));
    t.Line(Num(dataLength));
    t.Line("endobj");
    // WritePage creates a palette node only for an indexed page, so its presence decides whether a
    // table is due.
    if (PdfNode* palette = FindObject(*tree, kPalette, p)) {
        const SEL_CLOR* m = h->colours;
        if (!m || !m->entries || m->coloursUsed < 1 || m->coloursUsed > 256) return -1;
        palette->offset = at + int64_t(t.size());
        t.Line(Obj(palette->number) + " <<");
        // Three raw bytes per colour, so 200 colours give 600; the line feed after them is not
        // counted.
        t.Line(Length6(int64_t(m->coloursUsed) * 3));
        t.Line(">>");
        t.Line("stream");
        for (int32_t i = 0; i < m->coloursUsed; ++i) {
            t.s.push_back(char(m->entries[i].red));
            t.s.push_back(char(m->entries[i].green));
            t.s.push_back(char(m->entries[i].blue));
        }
        t.s.push_back('\n');
        t.Line("endstream");
        t.Line("endobj");
    }
    // Only the last page is followed by the table and trailer, as by then each object should have
    // its offset.
    if (index == std::max(area.totalPages, 1) - 1) {
        const uint32_t count = CountObjects(*tree);
        PdfNode* catalog = FindObject(*tree, kCatalog, 0);
        PdfNode* info = FindObject(*tree, kInfo, 0);
        if (!catalog || !info) return -1;
        // Every object must have been written before the table can name it.
        for (uint32_t n = 1; n <= count; ++n)
            if (ObjectOffset(*tree, n) <= 0) return -1;
        const int64_t xref = at + int64_t(t.size());
        t.Line("xref");
        // The count is one higher than the number of objects because entry 0, the head of the free
        // list, is included.
        t.Line("0 " + Num(count + 1));
        t.Line("0000000000 65535 f ");
        // Readers find entries by position, so each must be 20 bytes: ten offset digits, five
        // generation digits, n, three spaces and the line feed. Offset 1234 is written as
        // 0000001234, and the trailing space is needed.
        for (uint32_t n = 1; n <= count; ++n) t.Line(Padded(uint64_t(ObjectOffset(*tree, n)), 10) + " 00000 n ");
        t.Line("trailer");
        t.Line("<<");
        t.Line("/Size " + Num(count + 1));
        t.Line("/Root " + Ref(catalog->number));
        t.Line("/Info " + Ref(info->number));
        t.Line(">>");
        t.Line("startxref");
        t.Line(Num(xref));
        t.Line("%%EOF");
    }
    // Nothing reaches the file before this point, so a failed check above leaves it as it was.
    return WriteText(file, t);
}

// Adds a holder without duplicating anything: both headers then point to the same nodes, and each
// has to release them through ihel_DestroyPDFObjects.
VX_EXPORT int32_t ihel_CopyPDFObjects(void* tree) {
    Walk(static_cast<PdfNode*>(tree), [](PdfNode* n) { ++n->refs; });
    return 0;
}

// Gives up one holder's share and clears that holder's pointer in any case. The nodes are freed
// only when the last share goes; the root's count stands for all, because AttachObject copies it
// to new nodes.
VX_EXPORT int32_t ihel_DestroyPDFObjects(void** tree) {
    if (!tree || !*tree) return 0;
    auto* root = static_cast<PdfNode*>(*tree);
    Walk(root, [](PdfNode* n) { --n->refs; });
    if (root->refs < 1) Walk(root, [](PdfNode* n) { RMM_Free(n); });
    *tree = nullptr;
    return 0;
}

} // extern "C"
