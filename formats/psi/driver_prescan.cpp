// The pre-scan of a PDF file's image objects: each found by its text, its dictionary read
// with the scanner, its raster kept on demand by the core raster engine from the document's
// file, so that page loads take those rasters instead of reading the images again.
#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstring>

#include "driver.h"
#include "pdfimage.h"
#include "scan.h"
#include "vx/obj.h"
#include "vx/rmm.h"

namespace {
constexpr int32_t kLineBytes = 256, kWindowLines = 20, kDictionaryEntries = 20, kTokensMax = 600;
constexpr int32_t kTableMax = 32767;  // the table counts in 16 bits

bool contains(const char* line, int32_t n, const char* what) {
    return n > 0 && memmem(line, size_t(n), what, std::strlen(what)) != nullptr;
}

struct Tokens {
    PsStream* s;
    int32_t left = kTokensMax;
    unsigned char buf[264];
    // The next token's kind, comments passed over; PST_END when the budget is spent.
    int next() {
        while (left-- > 0) {
            const int kind = PS_ScanToken(s, buf, 0);
            if (kind != PST_COMMENT) return kind;
            s->skipToLineEnd(s);
        }
        return PST_END;
    }
    // Past the array or dictionary just opened; false at a string or the end of the budget.
    bool skipNested() {
        for (int depth = 1; depth > 0;) {
            const int kind = next();
            if (kind == PST_END || kind == PST_STRING || kind == PST_HEX || kind == PST_A85 || kind == PST_SYNTAX) return false;
            if (kind == PST_ARRAYOPEN || kind == PST_DICTOPEN) ++depth;
            if (kind == PST_ARRAYCLOSE || kind == PST_DICTCLOSE) --depth;
        }
        return true;
    }
    const char* text() const { return reinterpret_cast<const char*>(buf); }
    int32_t integer() const { return PS_GetInt32Low(buf); }
    float real() const {
        float f;
        std::memcpy(&f, buf, 4);
        return f;
    }
};

void putValue(PsObject* dict, const char* key, const PsObject& v) {
    PsObject k;
    PS_MakeName(&k, key);
    PS_DictPut(PS_DictOf(dict), &k, &v);
}
bool numberOf(const Tokens& t, int kind, PsObject* out) {
    if (kind == PST_INT) PS_MakeInteger(out, t.integer());
    else if (kind == PST_REAL) PS_MakeReal(out, t.real());
    else return false;
    return true;
}
bool booleanOf(const Tokens& t, int kind, PsObject* out) {
    if (kind != PST_EXECNAME || (std::strcmp(t.text(), "true") != 0 && std::strcmp(t.text(), "false") != 0)) return false;
    PS_MakeBoolean(out, std::strcmp(t.text(), "true") == 0);
    return true;
}
int32_t filterCode(const char* name) {
    if (std::strcmp(name, "FlateDecode") == 0) return PDF_COMP_FLATE;
    if (std::strcmp(name, "LZWDecode") == 0) return PDF_COMP_LZW;
    if (std::strcmp(name, "CCITTFaxDecode") == 0) return PDF_COMP_G4;
    if (std::strcmp(name, "DCTDecode") == 0) return PDF_COMP_DCT;
    return 0;
}

// The DecodeParms dictionary's integers and booleans; false when it cannot be read.
bool readParms(Tokens& t, PsObject* parms) {
    static const char* const kIntegers[] = {"Predictor", "BitsPerComponent", "Colors", "Columns", "K", "Rows"};
    static const char* const kBooleans[] = {"EndOfLine", "EncodedByteAlign", "EndOfBlock", "BlackIs1"};
    if (PS_MakeDict(parms, 12) != 0) return false;
    for (;;) {
        int kind = t.next();
        if (kind == PST_DICTCLOSE) return true;
        if (kind != PST_LITNAME) return false;
        char key[64];
        std::snprintf(key, sizeof key, "%s", t.text());
        kind = t.next();
        PsObject v;
        bool known = false;
        for (const char* k : kIntegers)
            if (std::strcmp(key, k) == 0 && kind == PST_INT && numberOf(t, kind, &v)) known = true;
        for (const char* k : kBooleans)
            if (std::strcmp(key, k) == 0 && booleanOf(t, kind, &v)) known = true;
        if (known) putValue(parms, key, v);
        else if (kind != PST_INT && kind != PST_REAL && kind != PST_LITNAME && kind != PST_EXECNAME) return false;
    }
}

// The image dictionary from "N G obj <<" to "stream": the entries the raster load reads, its
// compression code and the data position. False when the object is not one the scan takes.
bool readImageDictionary(PsStream* s, PsObject* dict, int32_t* compression, int64_t* data) {
    Tokens t{s};
    int kind = PST_END;
    for (int i = 0; i < 4 && (kind = t.next()) != PST_DICTOPEN; ++i) {
    }
    if (kind != PST_DICTOPEN || PS_MakeDict(dict, kDictionaryEntries) != 0) return false;
    int32_t filters = 0, code = PDF_COMP_NONE;
    // A number taken for the last key may be a reference's object number: its generation and
    // R follow where a key would.
    char numbered[64] = {};
    int32_t followers = 0;
    for (;;) {
        kind = t.next();
        if (kind == PST_DICTCLOSE) break;
        if (kind == PST_INT || kind == PST_REAL || kind == PST_EXECNAME) {
            if (kind == PST_INT && followers == 0) followers = 1;
            else if (kind == PST_EXECNAME && followers == 1 && std::strcmp(t.text(), "R") == 0 && numbered[0]) {
                PsObject k;
                PS_MakeName(&k, numbered);
                PS_DictUndef(PS_DictOf(dict), &k);
                followers = 2;
            } else {
                followers = 2;
            }
            continue;
        }
        if (kind != PST_LITNAME) return false;
        char key[64];
        std::snprintf(key, sizeof key, "%s", t.text());
        numbered[0] = 0;
        followers = 0;
        kind = t.next();
        PsObject v;
        if ((kind == PST_INT || kind == PST_REAL) && std::strlen(key) < sizeof numbered) std::strcpy(numbered, key);
        if (std::strcmp(key, "Name") == 0 || std::strcmp(key, "ColorSpace") == 0 || std::strcmp(key, "Type") == 0) {
            if (kind == PST_LITNAME) {
                PS_MakeName(&v, t.text());
                putValue(dict, key, v);
            } else if ((kind == PST_ARRAYOPEN || kind == PST_DICTOPEN) && !t.skipNested()) {
                // A colour space array is not taken.
                return false;
            }
        } else if (std::strcmp(key, "Width") == 0 || std::strcmp(key, "Height") == 0 ||
                   std::strcmp(key, "BitsPerComponent") == 0 || std::strcmp(key, "Length") == 0) {
            if (numberOf(t, kind, &v)) putValue(dict, key, v);
        } else if (std::strcmp(key, "ImageMask") == 0) {
            if (booleanOf(t, kind, &v)) putValue(dict, key, v);
        } else if (std::strcmp(key, "Decode") == 0) {
            if (kind != PST_ARRAYOPEN) return false;
            int32_t values[8], n = 0;
            bool whole = true;
            while ((kind = t.next()) == PST_INT || kind == PST_REAL) {
                // A value no integer holds (or not a number at all) leaves the image to the
                // interpreter's own read.
                const double r = kind == PST_INT ? double(t.integer()) : double(t.real());
                if (!(r > -2147483648.0 && r < 2147483648.0)) whole = false;
                else if (n < 8) values[n++] = int32_t(r);
            }
            if (kind != PST_ARRAYCLOSE || !whole) return false;
            if (n >= 2 && PS_MakeArray(&v, 0, n) == 0) {
                for (int32_t i = 0; i < n; ++i) {
                    PsObject e;
                    PS_MakeInteger(&e, values[i]);
                    PS_ArrayPut(&v, i, &e);
                }
                putValue(dict, key, v);
            }
        } else if (std::strcmp(key, "Filter") == 0) {
            const bool array = kind == PST_ARRAYOPEN;
            if (array) kind = t.next();
            for (; kind == PST_LITNAME; kind = array ? t.next() : PST_ARRAYCLOSE) {
                // Filters the engine does not decode, and chains of them, are not taken.
                code = filterCode(t.text());
                if (code == 0 || ++filters > 1) return false;
            }
            if (array && kind != PST_ARRAYCLOSE) return false;
            if (!array && filters == 0) return false;
        } else if (std::strcmp(key, "DecodeParms") == 0) {
            if (kind == PST_DICTOPEN) {
                if (filters > 1 || !readParms(t, &v)) return false;
                putValue(dict, key, v);
            } else if (kind == PST_ARRAYOPEN) {
                return false;
            }
        } else if (kind == PST_STRING || kind == PST_HEX || kind == PST_A85 || kind == PST_SYNTAX ||
                   kind == PST_END || kind == PST_PROCOPEN) {
            return false;
        } else if ((kind == PST_ARRAYOPEN || kind == PST_DICTOPEN) && !t.skipNested()) {
            return false;
        }
    }
    // "stream" and its line end (CR LF, LF or CR): the data follows.
    int ch = s->getc(s);
    for (int32_t i = 0; i < 64 && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == 0); ++i)
        ch = s->getc(s);
    for (const char* k = "stream"; *k; ++k, ch = s->getc(s))
        if (ch != *k) return false;
    if (ch == '\r' && s->peek(s) == '\n') s->advance(s);
    else if (ch != '\r' && ch != '\n') return false;
    *compression = code;
    *data = s->tell(s);
    return true;
}

// The length of the data from `data` to the "endstream" after it (the line end before the
// keyword counted in); the stream is left after the keyword. -1 when the file ends first.
int64_t dataLength(PsStream* s, int64_t data) {
    static const char kEnd[] = "endstream";
    constexpr int32_t k = sizeof kEnd - 1;
    char last[k] = {};
    for (int64_t at = data;; ++at) {
        const int ch = s->getc(s);
        if (ch < 0) return -1;
        std::memmove(last, last + 1, k - 1);
        last[k - 1] = char(ch);
        if (at - data + 1 >= k && std::memcmp(last, kEnd, k) == 0) return at + 1 - k - data;
    }
}

bool addEntry(PsDriver* d, const PsObject& dict, int32_t w, int32_t h, int64_t position, OBJ_Object* raster) {
    if (d->prescanCount >= kTableMax) return false;
    // The room doubles when the count reaches a power of two: a file of many small images
    // is not copied over once per image.
    const int32_t n = d->prescanCount;
    if ((n & (n - 1)) == 0) {
        auto* grown = static_cast<PdfPrescanEntry*>(
            RMM_ReAllocName(d->prescanned, size_t(n == 0 ? 1 : 2 * n), sizeof(PdfPrescanEntry), "driver", __LINE__));
        if (!grown) return false;
        d->prescanned = grown;
    }
    PdfPrescanEntry* grown = d->prescanned;
    d->ownsPrescan = 1;
    PdfPrescanEntry& e = grown[d->prescanCount++];
    std::memset(&e, 0, sizeof e);
    PsObject name;
    if (PS_DictGetStr(PS_DictOf(&dict), "Name", &name) == 0 && name.type == PS_TNAME)
        std::snprintf(e.name, sizeof e.name, "%s", name.v.text);
    e.width = w, e.height = h, e.position = position, e.raster = raster;
    return true;
}

int32_t side(const PsObject& dict, const char* key) {
    PsObject v;
    if (PS_DictGetStr(PS_DictOf(&dict), key, &v) != 0) return 0;
    if (v.type == PS_TINT) return v.v.i;
    if (v.type == PS_TREAL && v.v.r > 0 && v.v.r < 2.0e9f) return int32_t(v.v.r);
    return 0;
}
}  // namespace

int psdrv_ScanPdfImage(PsStream* file, PsStream* dictionary) {
    PsDriver* d = g_ps ? psdrv_Driver(g_ps) : nullptr;
    if (!file || !d || !d->storage) return -1;
    if (!dictionary) dictionary = file;
    int64_t window = -1;
    int32_t linesLeft = 0;
    for (;;) {
        const int64_t lineStart = file->tell(file);
        char line[kLineBytes];
        int32_t n = 0;
        int ch = 0;
        while (n < kLineBytes && (ch = file->getc(file)) >= 0 && ch != '\n' && ch != '\r') line[n++] = char(ch);
        if (ch < 0 && n == 0) return -1;
        if (contains(line, n, "%%EOF")) return -1;
        if (contains(line, n, " obj")) window = lineStart, linesLeft = kWindowLines;
        if (linesLeft > 0 && (contains(line, n, "/Subtype/Image") || contains(line, n, "/Subtype /Image"))) break;
        if (linesLeft > 0 && --linesLeft == 0) window = -1;
        if (ch < 0) return -1;
    }
    // The object from the start of its line; the scan goes on after what was read of it.
    const int64_t resume = file->tell(file);
    dictionary->seek(dictionary, window, 0);
    const int32_t mode = g_ps->mode, nesting = g_ps->dictNesting;
    g_ps->mode = 2;
    PsObject dict;
    int32_t compression = PDF_COMP_NONE;
    int64_t data = -1;
    const bool read = readImageDictionary(dictionary, &dict, &compression, &data);
    g_ps->mode = mode;
    g_ps->dictNesting = nesting;
    PsObject cs, mask;
    const int32_t w = read ? side(dict, "Width") : 0, h = read ? side(dict, "Height") : 0;
    int64_t next = read && data > resume ? data : resume;
    if (!read || w <= 0 || h <= 0 || PS_DictGetStr(PS_DictOf(&dict), "ColorSpace", &cs) != 0) {
        file->seek(file, next, 0);
        return 0;
    }
    if (compression == PDF_COMP_G4) compression = pdf_CcittCompression(&dict, 1);
    // The data's length bounds what the engine reads of the file: a Length given as a number,
    // else up to the "endstream" that ends the data.
    PsObject given;
    if (PS_DictGetStr(PS_DictOf(&dict), "Length", &given) != 0 || given.type != PS_TINT || given.v.i <= 0) {
        const int64_t found = dataLength(dictionary, data);
        if (found <= 0 || found > INT32_MAX) {
            file->seek(file, next, 0);
            return 0;
        }
        PsObject n;
        PS_MakeInteger(&n, int32_t(found));
        putValue(&dict, "Length", n);
        if (dictionary == file) next = file->tell(file);
    }
    const bool stencil = PS_DictGetStr(PS_DictOf(&dict), "ImageMask", &mask) == 0 && mask.type == PS_TBOOL && mask.v.i;
    g_pdfImage = PdfImageRequest{&dict, stencil ? 1 : 0, nullptr, nullptr, 0, nullptr, 0, 0, 0};
    // The raster engine reads the document's storage under the scan's stream.
    dictionary->seek(dictionary, data, 0);
    OBJ_Object* raster = psdrv_PrescanLoadRaster(d->storage, &dict, compression);
    g_pdfImage = PdfImageRequest{};
    file->seek(file, next, 0);
    if (raster && !addEntry(d, dict, w, h, data, raster)) {
        OBJ_DestroyObjectTrace(raster, "driver", __LINE__);
        return -1;
    }
    return 0;
}
