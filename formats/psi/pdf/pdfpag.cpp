// The PDF file record, the search for "startxref", classic cross-reference tables with their
// chain of earlier sections, and the repair scan over the objects' header lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "FFs.h"
#include "pdf.h"

// Locates a PDF's cross-reference data and fills g_pdf.table, which is indexed by object number.
// pdf_OpenFileRecord follows "startxref" and leaves in the record either a cross-reference
// stream's position or a trailer's extent; when the offset leads to neither form, pdf_RepairXref
// rebuilds the table from the object headers. pdf_ReadXrefTable fills the table from classic text
// sections, and pdf_FillXrefFromRows from binary rows that the predictor functions have restored.
// They share one global table that pdf_GrowTable may move, so a pointer to an entry holds only
// until the next growth. pdf_ComputeEnds needs the starts in place first, and pdf_FreeLayer
// releases the shared state.
PdfLayerState g_pdf = {};

namespace {
// Reads at most n bytes at pos; the count read.
int32_t readAt(PsStream* s, int64_t pos, unsigned char* buf, int32_t n) {
    if (pos < 0 || n <= 0) return 0;
    // Each read seeks first, so the helpers can be called in any order on the shared stream; none
    // relies on where the last one stopped.
    s->seek(s, pos, 0);
    return s->read(s, buf, n);
}

// A line of at most max bytes from pos (LF, CR or CR LF end it); *next is where the following
// one begins. False at the end of the file with nothing read.
bool lineAt(PsStream* s, int64_t pos, int64_t size, int32_t max, std::string* line, int64_t* next) {
    line->clear();
    if (pos >= size) {
        *next = size;
        return false;
    }
    unsigned char buf[1030];
    // Two bytes past max are read so that a CR LF right after a line of full length is still seen.
    // A longer line is cut at max and its rest comes back as the next line.
    const int32_t want = max + 2 < int32_t(sizeof buf) ? max + 2 : int32_t(sizeof buf);
    const int32_t got = readAt(s, pos, buf, want);
    int32_t k = 0;
    while (k < got && k < max && buf[k] != '\n' && buf[k] != '\r') ++k;
    line->assign(reinterpret_cast<char*>(buf), size_t(k));
    int64_t after = pos + k;
    if (k < got && buf[k] == '\r') {
        ++after;
        if (k + 1 < got && buf[k + 1] == '\n') ++after;
    } else if (k < got && buf[k] == '\n') {
        ++after;
    }
    *next = after > size ? size : after;
    return got > 0;
}

// Where pattern ends within the n bytes from pos, or -1.
int64_t findWithin(PsStream* s, int64_t pos, int32_t n, const char* pattern) {
    // Callers pass size - 40 and the like, which is negative for a tiny file; the search then
    // starts at the first byte.
    if (pos < 0) pos = 0;
    std::vector<unsigned char> buf(size_t(n > 0 ? n : 0));
    const int32_t got = readAt(s, pos, buf.data(), n);
    const size_t m = std::strlen(pattern);
    // The bound is on the bytes really read, so a short read near the end of the file never
    // compares stale buffer content.
    for (int32_t k = 0; k + int32_t(m) <= got; ++k)
        if (std::memcmp(buf.data() + k, pattern, m) == 0) return pos + k + int64_t(m);
    return -1;
}

bool has(const std::string& line, const char* what) { return line.find(what) != std::string::npos; }
bool begins(const std::string& line, const char* what) { return line.compare(0, std::strlen(what), what) == 0; }

// Skips blanks and reads decimal digits up to the first other character: " 6" gives 6, "12 0 obj"
// gives 12, and text without a leading digit, "-5" included, gives -1.
int64_t leadingNumber(const std::string& t) {
    size_t k = 0;
    while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
    int64_t v = 0;
    bool any = false;
    for (; k < t.size() && t[k] >= '0' && t[k] <= '9'; ++k) {
        any = true;
        // Once the value reaches 2^40 further digits are passed over, so a long run of digits
        // cannot overflow and still yields a number too large for the callers' limits.
        if (v < (int64_t(1) << 40)) v = v * 10 + (t[k] - '0');
    }
    return any ? v : -1;
}

// Where the "startxref" found from the end ends; -1 when there is none. withXref also stops
// at a lone "xref" (its *xrefOnly is set then).
int64_t findStartxref(PsStream* s, int64_t size, bool withXref, bool* xrefOnly) {
    if (xrefOnly) *xrefOnly = false;
    int64_t at = findWithin(s, size - 40, 40, "startxref");
    if (at >= 0) return at;
    // Windows of 120 bytes step back by 100, so neighbours share 20 bytes and the nine-letter
    // keyword cannot be lost across a border. With size 1000 they cover 860 to 980, then 760 to
    // 880.
    for (int64_t w = size - 140;; w -= 100) {
        const int64_t from = w < 0 ? 0 : w;
        at = findWithin(s, from, 120, "startxref");
        if (at >= 0) return at;
        // "startxref" itself contains "xref", so this test is only meaningful after the search
        // above has failed for the same window. A caller that sets withXref must also pass a
        // non-null xrefOnly.
        if (withXref && findWithin(s, from, 120, "xref") >= 0) {
            *xrefOnly = true;
            return -1;
        }
        if (from == 0) return -1;
    }
}

// The number on the line after "startxref" (a second line when the first is empty); -1 none.
int64_t startxrefOffset(PsStream* s, int64_t size, int64_t after) {
    std::string line;
    int64_t next;
    // Skipping one byte passes a single LF or CR. After CR LF the read starts on the LF and gives
    // an empty line, which is why a second line is tried.
    lineAt(s, after + 1, size, 12, &line, &next);
    if (line.empty()) lineAt(s, next, size, 12, &line, &next);
    if (line.empty()) return -1;
    return leadingNumber(line);
}
// Whether the classic table's keyword "xref" begins at pos, blanks before it allowed.
bool xrefKeywordAt(PsStream* s, int64_t pos) {
    unsigned char buf[24];
    const int32_t got = readAt(s, pos, buf, int32_t(sizeof buf));
    int32_t k = 0;
    while (k < got && (buf[k] == ' ' || buf[k] == '\r' || buf[k] == '\n' || buf[k] == '\t' || buf[k] == '\f')) ++k;
    return got - k >= 4 && std::memcmp(buf + k, "xref", 4) == 0;
}
}  // namespace

// The highest object number accepted for a file of this size: 100 bytes allow numbers up to 116.
// It keeps a forged or damaged number from forcing a huge table.
int32_t pdf_ObjectLimit(int64_t fileSize) {
    // Every object the file holds takes at least one of its bytes.
    const int64_t bound = fileSize + 16;
    return bound < PDF_MAX_OBJECT ? int32_t(bound) : PDF_MAX_OBJECT;
}

// Makes index n usable and raises count to at least n. Here count is the highest index, not a
// number of entries, so the table always needs more than count slots. On failure the old table
// stays valid and unchanged.
bool pdf_GrowTable(int32_t n) {
    if (n < 0 || n > PDF_MAX_OBJECT) return false;
    if (n >= g_pdf.tableRoom) {
        // The 501 extra slots save a reallocation for each new number: n = 600 gives room for 1101
        // entries. The cap leaves index PDF_MAX_OBJECT itself valid.
        int64_t room = int64_t(n) + 501;
        if (room > int64_t(PDF_MAX_OBJECT) + 1) room = int64_t(PDF_MAX_OBJECT) + 1;
        auto* t = static_cast<PdfXrefEntry*>(std::realloc(g_pdf.table, size_t(room) * sizeof(PdfXrefEntry)));
        if (!t) return false;
        // New slots must be zero, because start 0 and kind 0 are how the readers recognise an
        // entry that is not yet set.
        std::memset(t + g_pdf.tableRoom, 0, size_t(room - g_pdf.tableRoom) * sizeof(PdfXrefEntry));
        g_pdf.table = t;
        g_pdf.tableRoom = int32_t(room);
    }
    if (n > g_pdf.count) g_pdf.count = n;
    return true;
}

namespace {
// A fresh zeroed table for count + 1 entries (the count bounded by the file).
bool makeTable(int32_t count, int64_t fileSize) {
    // An existing table is kept with its entries, so a reader can add to what a repair or an
    // earlier read has put there.
    if (g_pdf.table) return true;
    const int32_t limit = pdf_ObjectLimit(fileSize);
    if (count > limit) count = limit;
    if (count < 0) count = 0;
    g_pdf.count = 0;
    g_pdf.tableRoom = 0;
    if (!pdf_GrowTable(count)) return false;
    g_pdf.count = count;
    return true;
}
}  // namespace

// Returns null for a stream that cannot be read or sought, or when memory runs out. Damaged
// cross-reference data does not make it fail: the record then carries what the repair scan found.
PdfFileRecord* pdf_OpenFileRecord(PsStream* s) {
    if (!s || !s->readable(s) || !s->seekable(s)) return nullptr;
    auto* r = new (std::nothrow) PdfFileRecord();
    if (!r) return nullptr;
    r->stream = s;
    r->fileSize = s->size(s);
    if (r->fileSize < 0) r->fileSize = 0;
    const int64_t size = r->fileSize;
    bool xrefOnly = false;
    const int64_t after = findStartxref(s, size, true, &xrefOnly);
    int64_t offset = after >= 0 ? startxrefOffset(s, size, after) : -1;
    if (offset < 0 || offset >= size) {
        pdf_RepairXref(s, &r->extentStart, &r->extentLength);
        return r;
    }
    int32_t number = 0;
    if (pdf_FindXrefStreamAt(s, offset, &number)) {
        r->xrefStream = 1;
        // pdf_ReadXrefStreams starts from this offset and number. extentLength is not set here,
        // and pdf_GetStreamExtent takes a length of 0 as everything up to the end of the file.
        r->extentStart = offset;
        r->xrefStreamNumber = number;
        return r;
    }
    if (!xrefKeywordAt(s, offset)) {
        // startxref points at something else (bytes added or lost before it): the objects'
        // header lines tell where they are.
        pdf_RepairXref(s, &r->extentStart, &r->extentLength);
        return r;
    }
    std::string line;
    int64_t pos = offset, next;
    for (;;) {
        const bool got = lineAt(s, pos, size, 256, &line, &next);
        if (!got) break;
        const int64_t lineStart = pos;
        pos = next;
        if (begins(line, "trailer") || begins(line, "%%EOF")) {
            r->extentStart = pos;
            // The dictionary may share the keyword's line: for "trailer<</Size 5>>" the extent
            // begins at "<<", seven bytes in, while a bare "trailer" makes it begin on the next
            // line.
            if (line.size() > 7 && begins(line, "trailer")) r->extentStart = lineStart + 7;
            break;
        }
        if (line.empty() && pos >= size) break;
    }
    if (r->extentStart == 0) r->extentStart = pos;
    // Carries the extent on through the next "%%EOF" line, that line included, or to the end of
    // the file when there is none.
    while (lineAt(s, pos, size, 256, &line, &next)) {
        pos = next;
        if (begins(line, "%%EOF")) break;
    }
    r->extentLength = pos - r->extentStart;
    return r;
}

// Accepts null and does not release the stream. A record that is still attached must go through
// pdf_FreeLayer first, since pdf_FreeObjectCache reaches the container cache through
// g_pdfReader.record.
void pdf_FreeFileRecord(PdfFileRecord* r) {
    if (!r) return;
    pdf_DropContainerCache(r);
    std::free(r->block);
    delete r;
}

int pdf_GetStreamExtent(const PdfFileRecord* r, int64_t* start, int64_t* length) {
    *start = r->extentStart;
    *length = r->extentLength > 0 ? r->extentLength : r->fileSize - r->extentStart;
    if (*length < 0) *length = 0;
    return 0;
}

// Object parsing calls this for each entry and so overwrites the extent that pdf_OpenFileRecord
// stored. Whoever needs the trailer or stream position must copy it before the first fetch, as
// pdf_ReadXrefStreams does.
void pdf_SetObjectExtent(PdfFileRecord* r, int64_t start, int64_t length) {
    r->extentStart = start < 0 ? 0 : start;
    r->extentLength = length;
}

// Returns 1 and the object number when a line near offset names /XRef, else 0. The scan ends after
// 21 lines, so a wrong offset costs little.
int pdf_FindXrefStreamAt(PsStream* s, int64_t offset, int32_t* objectNumber) {
    const int64_t size = s->size(s);
    if (offset < 0 || offset >= size) return 0;
    std::string line;
    int64_t pos = offset, next;
    for (int k = 0; k < 21; ++k) {
        const bool got = lineAt(s, pos, size, 256, &line, &next);
        // The comparison is case-sensitive, so "/XRef" does not contain "xref". A classic table's
        // first line, or a "startxref" reached from a wrong offset, ends the search here.
        if (has(line, "xref") && !has(line, "/XRef")) return 0;
        if (has(line, "/XRef")) {
            const int64_t at = findWithin(s, offset, 40, "obj");
            if (at < 0) return 0;
            unsigned char head[40];
            // findWithin gives the position after "obj", so taking off 3 leaves the text before
            // it: for "12 0 obj" these are the five bytes "12 0 ", and the number is 12.
            const int32_t got2 = readAt(s, offset, head, int32_t(at - offset - 3));
            const int64_t n = leadingNumber(std::string(reinterpret_cast<char*>(head), size_t(got2 > 0 ? got2 : 0)));
            if (n < 0 || n > PDF_MAX_OBJECT) return 0;
            *objectNumber = int32_t(n);
            return 1;
        }
        if (has(line, "trailer") || has(line, "%%EOF") || (!got) || (line.empty() && next >= size)) return 0;
        pos = next;
    }
    return 0;
}

namespace {
// The next word of at most 12 bytes from pos (ended by space, LF, CR or FF); leading blanks
// skipped. Its end in *next.
std::string wordAt(PsStream* s, int64_t pos, int64_t size, int64_t* next) {
    // The 64 bytes hold leading blanks as well as the word; an empty result means no word was
    // found in them and ends the caller's section.
    unsigned char buf[64];
    const int32_t got = readAt(s, pos, buf, int32_t(sizeof buf));
    int32_t k = 0;
    auto blank = [](unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\f' || c == '\t'; };
    while (k < got && blank(buf[k])) ++k;
    const int32_t from = k;
    while (k < got && k - from < 12 && !blank(buf[k])) ++k;
    *next = pos + k;
    if (*next > size) *next = size;
    return std::string(reinterpret_cast<char*>(buf + from), size_t(k - from));
}
}  // namespace

namespace {
// The number after key in the trailer dictionary from pos (up to its startxref); -1 none.
int64_t trailerNumber(PsStream* s, int64_t pos, const char* key) {
    unsigned char buf[2048];
    const int32_t got = readAt(s, pos, buf, int32_t(sizeof buf));
    std::string text(reinterpret_cast<char*>(buf), size_t(got > 0 ? got : 0));
    const size_t end = text.find("startxref");
    // Cutting at "startxref" keeps a key that belongs to a following section from being taken for
    // this trailer's.
    if (end != std::string::npos) text.resize(end);
    const size_t m = std::strlen(key);
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // The key itself, not a longer name that begins with it.
        const char c = at + m < text.size() ? text[at + m] : 0;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) continue;
        size_t k = at + m;
        while (k < text.size() && (text[k] == ' ' || text[k] == '\r' || text[k] == '\n' || text[k] == '\t')) ++k;
        // The first exact match decides, even when no number follows it and the result is -1.
        return leadingNumber(text.substr(k, 20));
    }
    return -1;
}
}  // namespace

// Returns 1 only when the table cannot be allocated; without a usable startxref it returns 0 and
// adds no entries. Offsets found under /XRefStm go to hybrid, if given, for pdf_ReadHybridStreams
// to load afterwards.
int pdf_ReadXrefTable(PsStream* s, std::vector<int64_t>* hybrid) {
    const int64_t size = s->size(s);
    if (!makeTable(g_pdf.count, size)) return 1;
    const int32_t limit = pdf_ObjectLimit(size);
    const int64_t after = findStartxref(s, size, false, nullptr);
    int64_t offset = after >= 0 ? startxrefOffset(s, size, after) : -1;
    std::vector<int64_t> visited;
    std::string line;
    while (offset >= 0 && offset < size) {
        // A chain that comes back to a section already read ends there.
        for (int64_t v : visited)
            if (v == offset) offset = -1;
        if (offset < 0) break;
        visited.push_back(offset);
        int64_t pos = offset + 4, next;
        lineAt(s, pos, size, 100, &line, &next);
        pos = next;
        for (;;) {
            const std::string word = wordAt(s, pos, size, &next);
            // pos is not advanced past "trailer", so the trailerNumber calls after the loop start
            // at the dictionary's keyword.
            if (word.empty() || begins(word, "trailer")) break;
            pos = next;
            const int64_t first = leadingNumber(word);
            // wordAt stops before the blank, so for a subsection line "0 6" the word is "0" and
            // the rest of the line, " 6", gives the count.
            lineAt(s, pos, size, 10, &line, &next);
            pos = next;
            const int64_t count = leadingNumber(line);
            if (first < 0) break;
            if (count < 1) continue;
            // A count larger than the file can hold ends with the file, since pos moves forward
            // with each entry.
            for (int64_t k = 0; k < count && pos < size; ++k) {
                const int64_t n = first + k;
                unsigned char entry[20];
                const int32_t got = readAt(s, pos, entry, 18);
                // The order of these tests matters: the limit comes before the narrowing cast, and
                // the growth before the entry is touched. An entry whose start is already set
                // keeps it, so the section read first decides its offset.
                if (n <= limit && pdf_GrowTable(int32_t(n)) && g_pdf.table[n].start == 0 && got == 18) {
                    PdfXrefEntry& e = g_pdf.table[n];
                    e.start = leadingNumber(std::string(reinterpret_cast<char*>(entry), 10));
                    if (e.start < 0 || e.start >= size) e.start = 0;
                    // In "0000000016 00000 n" the offset fills bytes 0 to 9, the generation bytes
                    // 11 to 15, and the letter is byte 17.
                    const int64_t g = leadingNumber(std::string(reinterpret_cast<char*>(entry + 11), 5));
                    e.generation = g < 0 ? 0 : int32_t(g);
                    e.kind = entry[17] == 'n' || entry[17] == 'f' ? entry[17] : 'f';
                    // In a free entry the first field is not a byte position, so it must not stay
                    // as a start.
                    if (e.kind == 'f') e.start = 0;
                }
                // The rest of the entry line, or the whole line when it was filled before.
                lineAt(s, pos, size, 30, &line, &next);
                // No progress means the read failed; without this the loop could run through a
                // huge count on the same spot.
                if (next <= pos) break;
                pos = next;
            }
        }
        const int64_t stm = trailerNumber(s, pos, "/XRefStm");
        if (hybrid && stm >= 0 && stm < size) hybrid->push_back(stm);
        offset = trailerNumber(s, pos, "/Prev");
    }
    pdf_ComputeEnds(size);
    return 0;
}

// Takes the end from the next object number, not from the next position in the file. With object 4
// at 100 and object 5 at 250, entry 4 ends at 249; with object 5 at 50 it gets the file size. Such
// an end may be too far, which is tolerable because parsing stops at "endobj".
void pdf_ComputeEnds(int64_t fileSize) {
    if (!g_pdf.table) return;
    const int32_t c = g_pdf.count;
    g_pdf.table[c].end = fileSize;
    for (int32_t n = c - 1; n >= 0; --n) {
        PdfXrefEntry& e = g_pdf.table[n];
        const PdfXrefEntry& f = g_pdf.table[n + 1];
        e.end = f.start > e.start ? f.start - 1 : fileSize;
    }
}

// Reads the whole file line by line and takes each line that starts with a number and contains "
// obj" as a header. A later header for the same number replaces the earlier one, so the last copy
// in the file counts. Entries whose headers are not found keep their values. Returns 1 only when
// no table can be made.
int pdf_RepairXref(PsStream* s, int64_t* trailerStart, int64_t* trailerLength) {
    const int64_t size = s->size(s);
    if (!g_pdf.table && !makeTable(g_pdf.count > 0 ? g_pdf.count : 2048, size)) return 1;
    const int32_t limit = pdf_ObjectLimit(size);
    std::string line;
    int64_t pos = 0, next;
    int32_t previous = -1;
    bool trailerSeen = false, confirmed = false, lengthSet = false;
    while (pos < size) {
        if (!lineAt(s, pos, size, 1024, &line, &next)) break;
        if (next <= pos) break;
        const int64_t p = pos;
        pos = next;
        if (has(line, " obj")) {
            const int64_t n = leadingNumber(line);
            if (n < 0 || n > limit || !pdf_GrowTable(int32_t(n))) continue;
            PdfXrefEntry& e = g_pdf.table[n];
            e.start = p;
            // With kind 0, pdf_FetchObject checks the header against the generation its caller
            // asks for instead of the one stored here.
            e.kind = 0;
            e.generation = 0;
            {
                // The generation follows the number.
                size_t k = line.find_first_not_of(" \t");
                // For "12 3 obj" this finds the blank at index 2, and the number read from " 3
                // obj" is 3.
                k = line.find_first_of(" \t", k == std::string::npos ? 0 : k);
                if (k != std::string::npos) {
                    const int64_t g = leadingNumber(line.substr(k));
                    if (g >= 0 && g < 65536) e.generation = int32_t(g);
                }
            }
            // The new header closes the object before it. When the same number follows directly,
            // the entry's start has just moved to p, and an end of p - 1 would lie before it.
            if (previous >= 0 && previous != int32_t(n)) g_pdf.table[previous].end = p - 1;
            previous = int32_t(n);
        } else if (has(line, "Root")) {
            if (trailerSeen) confirmed = true;
        } else if (has(line, "trailer")) {
            trailerSeen = true;
            // A trailer counts as confirmed once a later line names Root before "%%EOF". Until
            // then another "trailer" may replace the start; afterwards it is fixed.
            if (!confirmed && trailerStart) *trailerStart = pos;
        } else if (has(line, "%%EOF")) {
            trailerSeen = false;
            // The length takes in the five characters of "%%EOF": a start of 900 and a marker at
            // 980 give 85. Only the first marker after confirmation sets it.
            if (confirmed && !lengthSet && trailerStart && trailerLength) {
                *trailerLength = p - *trailerStart + 5;
                lengthSet = true;
            }
        }
    }
    if (previous >= 0) g_pdf.table[previous].end = size;
    return 0;
}

void pdf_FreeLayer() {
    // This must come first: it needs both the attached record and the table to find the cached
    // objects and release their streams.
    pdf_FreeObjectCache();
    pdf_AttachReader(nullptr);
    // Clears the key and the repaired flag too, so the next document gets its own single repair.
    g_pdfReader = PdfReaderState{};
    std::free(g_pdf.table);
    std::free(g_pdf.pageList);
    pdf_FreePageWalk();
    pdf_FreeOutlines(g_pdf.outlines);
    g_pdf = PdfLayerState{};
}

// Bytes 01 F4 give 500, and width 0 gives 0. More than eight bytes would push the high ones out,
// so callers limit the width to 8.
uint64_t pdf_BigEndianValue(const unsigned char* p, int32_t width) {
    uint64_t v = 0;
    for (int32_t k = 0; k < width; ++k) v = v << 8 | p[k];
    return v;
}

// Works in place by adding to each byte the one a pixel earlier, modulo 256: with one byte per
// pixel, 10 5 5 becomes 10 15 20. Returns the number of whole rows; a partial last row is left as
// it is, and samples under 8 bits give 0.
int32_t pdf_UndoTiffPredictor(unsigned char* data, int32_t length, int32_t columns, int32_t bits,
                              int32_t components) {
    const int32_t bpp = (bits / 8) * components;
    if (bpp < 1 || columns < 1 || length < 0) return 0;
    const int64_t rowBytes = int64_t(bpp) * columns;
    const int32_t rows = int32_t(length / rowBytes);
    for (int32_t r = 0; r < rows; ++r) {
        unsigned char* row = data + int64_t(r) * rowBytes;
        for (int64_t k = bpp; k < rowBytes; ++k) row[k] = static_cast<unsigned char>(row[k] + row[k - bpp]);
    }
    return rows;
}

// Each input row is a filter byte plus w data bytes, and the output is packed without the filter
// bytes: 30 bytes with 5 columns of one component become 5 rows, 25 bytes in all. The unnamed
// parameter is not needed because every row names its own filter. Components are taken as one byte
// each.
int32_t pdf_UndoPngPredictors(unsigned char* data, int32_t length, int32_t, int32_t columns, int32_t components) {
    if (columns < 1 || components < 1 || length < 0) return 0;
    const int64_t w = int64_t(components) * columns;
    // Checked before the two row buffers are allocated, so an absurd column count cannot demand
    // huge memory.
    if (w > (int64_t(1) << 28)) return 0;
    const int32_t rows = int32_t(length / (w + 1));
    const int32_t bpp = components;
    std::vector<unsigned char> prev(size_t(w), 0), cur(size_t(w), 0);
    for (int32_t r = 0; r < rows; ++r) {
        const unsigned char* in = data + int64_t(r) * (w + 1);
        const int type = in[0];
        std::memcpy(cur.data(), in + 1, size_t(w));
        unsigned char* x = cur.data();
        const unsigned char* up = prev.data();
        // One loop per filter type; the first pixel's left neighbours are zero.
        const int64_t lead = std::min<int64_t>(bpp, w);
        switch (type) {
            case 0: break;
            case 1:
                for (int64_t k = bpp; k < w; ++k) x[k] = static_cast<unsigned char>(x[k] + x[k - bpp]);
                break;
            case 2:
                for (int64_t k = 0; k < w; ++k) x[k] = static_cast<unsigned char>(x[k] + up[k]);
                break;
            case 3:
                for (int64_t k = 0; k < lead; ++k) x[k] = static_cast<unsigned char>(x[k] + up[k] / 2);
                // The sum is formed as an int, so it does not wrap at 256 before it is halved. x[k
                // - bpp] is already decoded, which is why the loop must run upwards.
                for (int64_t k = bpp; k < w; ++k) x[k] = static_cast<unsigned char>(x[k] + (x[k - bpp] + up[k]) / 2);
                break;
            case 4:
                // With a and c zero the predictor is b.
                for (int64_t k = 0; k < lead; ++k) x[k] = static_cast<unsigned char>(x[k] + up[k]);
                for (int64_t k = bpp; k < w; ++k) {
                    const int a = x[k - bpp], b = up[k], c = up[k - bpp];
                    const int p = a + b - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    // Ties go to a, then b, then c, and the order must stay so to match the
                    // encoder. With a = 10, b = 20 and c = 15, p is 15 and the distances are 5, 5
                    // and 0, so c is added.
                    x[k] = static_cast<unsigned char>(x[k] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
                }
                break;
            default: std::memset(x, 0, size_t(w)); break;
        }
        // Writing in place is possible because output row r ends at (r + 1) * w, never beyond the
        // start of the next unread input row at (r + 1) * (w + 1).
        std::memcpy(data + int64_t(r) * w, cur.data(), size_t(w));
        prev.swap(cur);
    }
    return rows;
}

// Row r describes object first + r. The caller guarantees rows * rowWidth bytes at data. With
// widths 1, 2, 1 the row 01 01 F4 00 means offset 500, generation 0, and 02 00 0C 03 means index 3
// in object stream 12.
void pdf_FillXrefFromRows(const unsigned char* data, int32_t rows, int32_t rowWidth, const int32_t widths[3],
                          int32_t first) {
    if (!data || rows < 1 || first < 0) return;
    for (int k = 0; k < 3; ++k)
        if (widths[k] < 0 || widths[k] > 8) return;
    if (widths[0] + widths[1] + widths[2] > rowWidth || rowWidth < 1) return;
    for (int32_t r = 0; r < rows; ++r) {
        const int64_t n = int64_t(first) + r;
        if (n > PDF_MAX_OBJECT) return;
        const unsigned char* row = data + int64_t(r) * rowWidth;
        // A zero-width type field means type 1 for every row, the default the PDF format defines.
        const uint64_t type = widths[0] == 0 ? 1 : pdf_BigEndianValue(row, widths[0]);
        const uint64_t f2 = pdf_BigEndianValue(row + widths[0], widths[1]);
        const uint64_t f3 = pdf_BigEndianValue(row + widths[0] + widths[1], widths[2]);
        if (type > 2) return;
        // Entries already set stay, so streams must be read from the newest back along /Prev; the
        // stream's own entry, set before its rows, is kept in the same way.
        if (n < g_pdf.tableRoom && g_pdf.table[n].kind != 0) continue;
        if (type == 0) continue;
        if (n > g_pdf.count && n >= g_pdf.tableRoom) continue;  // beyond what the table may hold
        if (!pdf_GrowTable(int32_t(n))) return;
        PdfXrefEntry& e = g_pdf.table[n];
        if (type == 1) {
            e.kind = 'n';
            // The mask keeps the offset non-negative as a signed value. It is not compared with
            // the file size here; parseEntry refuses a start outside the file.
            e.start = int64_t(f2 & 0x7fffffffffffULL);
            e.generation = int32_t(f3 & 0xffff);
        } else {
            if (f2 > uint64_t(PDF_MAX_OBJECT)) continue;
            // start stays 0 for a compressed object; pdf_FetchObject tests for 's' together with
            // start 0 before it goes to the object stream.
            e.kind = 's';
            e.streamObject = int32_t(f2);
            e.streamIndex = int32_t(f3 & 0x7fffffff);
        }
    }
}
