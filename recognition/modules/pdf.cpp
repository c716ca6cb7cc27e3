// PDF by its header line near the start; Illustrator drawings by the creator entry of a
// PDF 1.4 information dictionary, or by the DSC creator comment of PostScript.
#include <memory>

#include "module_util.h"

namespace recog {
namespace {

// The header may start anywhere in the bytes read, not just at offset 0. One digit must stand on
// each side of the dot, then a space or line break: "%PDF-1.4\n" passes, "%PDF-1.10" does not. The
// furthest byte tested is i + 8, and the loop bound keeps it inside the n bytes read.
uint32_t Pdf(StreamSource& s) {
    if (s.Length() < 9) return 0;
    uint8_t b[509];
    int32_t n = s.Read(b, 509);
    if (n < 9) return 0;
    for (int32_t i = 0; i < n - 9; ++i) {
        if (memcmp(b + i, "%PDF-", 5) == 0 && isdigit(b[i + 5]) && b[i + 6] == '.' && isdigit(b[i + 7]) &&
            (b[i + 8] == ' ' || b[i + 8] == '\n' || b[i + 8] == '\r'))
            return 504;
    }
    return 0;
}

// Next() refills the one line_ buffer, so the text of a line has to be used before the next call.
// Callers take null as the end of the lines.
class Lines {
public:
    explicit Lines(StreamSource& s) : s_(s) {}
    const char* Next() { return ReadTextLine(s_, line_, sizeof line_); }

private:
    StreamSource& s_;
    char line_[256];
};

bool EndWord(const char* line) { return BeginsNoCase(line, "startxref") || BeginsNoCase(line, "%%EOF"); }

// A word whose first letter is lower-case and whose others may be of either case.
bool WordAt(const uint8_t* b, int32_t n, int32_t at, const char* word) {
    int32_t len = int32_t(strlen(word));
    return at + len <= n && b[at] == uint8_t(word[0]) && SameNoCase(b + at + 1, word + 1, size_t(len - 1));
}

// The Illustrator version of a PDF 1.4 file's information dictionary, -1 when it has none.
int64_t PdfCreatorVersion(StreamSource& s) {
    uint8_t head[8];
    if (s.Read(head, 8) < 8 || !SameNoCase(head, "%PDF-1.4", 8)) return -1;
    int64_t length = s.Length();
    int64_t trailer = -1, xref = 0;
    bool found = false;
    uint8_t b[256];
    // Searches backwards in 256-byte blocks, up to 1024 bytes from the end, and stops at the first
    // block that holds startxref. If the trailer word is not met on the way, trailer stays -1 and
    // is looked for from the xref table instead.
    for (int pass = 1; pass <= 4 && !found; ++pass) {
        int64_t p = length - 256 * pass;
        if (p < 0 || p > INT32_MAX || s.Seek(int32_t(p), kFromStart) != p) continue;
        int32_t n = s.Read(b, 256);
        for (int32_t i = 0; i < n; ++i) {
            if (WordAt(b, n, i, "trailer")) trailer = p + i;
            if (WordAt(b, n, i, "startxref")) {
                int64_t v = 0;
                // A number that cannot be read counts as offset 0. The line there is the
                // "%PDF-1.4" header and not "xref", so the check further down gives -1.
                if (!ScanInt(b, n, i + 9, v)) v = 0;
                xref = v;
                found = true;
                break;
            }
        }
    }
    if (!found || xref < 0 || xref > INT32_MAX) return -1;
    Lines lines(s);
    if (trailer >= 0) {
        if (s.Seek(int32_t(trailer), kFromStart) != trailer) return -1;
    } else {
        if (s.Seek(int32_t(xref), kFromStart) != xref) return -1;
        for (;;) {
            const char* l = lines.Next();
            if (!l || EndWord(l)) return -1;
            if (BeginsNoCase(l, "trailer")) break;
        }
    }
    int64_t k = 0;
    for (;;) {
        const char* l = lines.Next();
        if (!l || EndWord(l) || BeginsNoCase(l, "/Prev")) return -1;
        if (BeginsNoCase(l, "/Info")) {
            k = NumberAt(l + 5);
            break;
        }
    }
    if (s.Seek(int32_t(xref), kFromStart) != xref) return -1;
    const char* l = lines.Next();
    if (!l || !BeginsNoCase(l, "xref") || !lines.Next() || k <= 0) return -1;
    int64_t used = 0, offset = 0;
    // Finds the k-th entry marked 'n' and takes its offset. Free entries are not counted, so this
    // position equals the object number only while no free entry but the first precedes it; the
    // object's own number is compared with k below.
    while (used < k) {
        l = lines.Next();
        if (!l || BeginsNoCase(l, "trailer") || EndWord(l)) return -1;
        const char* space = strrchr(l, ' ');
        if (space && space[1] == 'n' && ++used == k) offset = NumberAt(l);
    }
    if (offset <= 0 || offset >= length || offset > INT32_MAX) return -1;
    if (s.Seek(int32_t(offset), kFromStart) != offset) return -1;
    l = lines.Next();
    if (!l || NumberAt(l) != k || !strstr(l, "obj")) return -1;
    for (;;) {
        l = lines.Next();
        if (!l || BeginsNoCase(l, "endobj") || BeginsNoCase(l, "xref")) return -1;
        if (BeginsNoCase(l, "/Creator")) break;
    }
    std::string creator = strlen(l) > 8 ? l + 8 : "";
    for (char& c : creator) c = char(tolower(uint8_t(c)));
    if (creator.find("illustrator") == std::string::npos) return -1;
    const char* space = strrchr(l, ' ');
    // "/Creator (Adobe Illustrator 9.0)" yields 9 from the text after the last space. Without a
    // space the result is 0, which still tells the caller that Illustrator was named.
    return space ? NumberAt(space) : 0;
}

uint32_t PostScriptCreator(StreamSource& s) {
    Lines lines(s);
    const char* l = lines.Next();
    if (!l || !BeginsNoCase(l, "%!PS-Adobe")) return 0;
    // "%!PS-Adobe-3.0 " is 15 characters long, so an EPSF mark stands at offset 15 and needs a
    // line of at least 19. Such files are left unmatched here.
    if (strlen(l) >= 19 && SameNoCase(reinterpret_cast<const uint8_t*>(l) + 15, "EPSF", 4)) return 0;
    for (int i = 0; i < 20; ++i) {
        l = lines.Next();
        if (!l) return 0;
        // "%%Creator: " takes 11 characters and the program name 17, hence the minimum of 28. A
        // line ending in " 7.0" gives 364; a version outside 5 to 8 gives 361.
        if (BeginsNoCase(l, "%%Creator:") && strlen(l) >= 28 &&
            SameNoCase(reinterpret_cast<const uint8_t*>(l) + 11, "Adobe Illustrator", 17)) {
            const char* space = strrchr(l, ' ');
            if (!space) continue;
            switch (NumberAt(space)) {
            case 5: return 362;
            case 6: return 363;
            case 7: return 364;
            case 8: return 365;
            default: return 361;
            }
        }
    }
    return 0;
}

uint32_t Illustrator(StreamSource& s) {
    if (s.Length() < 2048) return 0;
    int64_t v = PdfCreatorVersion(s);
    if (v >= 0) return v == 9 ? 366 : 361;
    // The dictionary search leaves the stream wherever it gave up, so the PostScript test needs it
    // rewound.
    s.Seek(0, kFromStart);
    return PostScriptCreator(s);
}

const FamilyRow kPdfRows[] = {{36, Pdf}, {20, Illustrator}};

} // namespace

RecognitionModule* NewPdfModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                std::vector<uint32_t>& formats) {
    return FamilyModule(kPdfRows, position, name, ext, formats);
}

} // namespace recog
