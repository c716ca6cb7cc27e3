// The system font reader: the families the operating system layer lists, one record per
// face name and character set, their metrics for the font rows, and embedded TrueType data
// registered for this process from memory.
#include "fonts/readers/fnt_reader.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "os/bitmap.h"
#include "os/font.h"
#include "vx/cfg.h"

namespace vx::fnt {

namespace {

namespace of = os::font;

struct SysRecord {
    uint8_t kind = kSystem;
    uint32_t typeBits = 0;
    of::LogFontA lf;
    of::TextMetricA tm;
    of::FontSignature signature;
    std::string family;      // the face name without its script
    std::string display;     // face name " <" script ">"
    uint32_t hash = 0;
    int32_t row = -1;
    int32_t embeddedKind = 0;   // 1: registered from a document's data
    os::Handle resource = 0;
};

struct SysReader {
    FontPool* pool = nullptr;
    bool listed = false;
    std::vector<std::unique_ptr<SysRecord>> families;
    std::vector<os::Handle> resources;   // registered for this process, removed on destroy
};

bool WindowsFontsOnly() {
    auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return !s || s->useWindowsFonts != 0;
}

bool TrueType(const SysRecord& r) { return (r.typeBits & of::TRUETYPE_FONTTYPE) != 0; }

std::string DisplayName(const std::string& face, int32_t charset) {
    const char* script = ScriptNameOfCharset(charset);
    return script ? face + " <" + script + ">" : face;
}

int Collect(const of::EnumLogFontExA* elf, const of::NewTextMetricExA* ntm, uint32_t type, intptr_t context) {
    auto* out = reinterpret_cast<std::vector<std::unique_ptr<SysRecord>>*>(context);
    auto r = std::make_unique<SysRecord>();
    r->typeBits = type;
    r->lf = elf->logFont;
    r->tm = ntm->tm;
    r->signature = ntm->signature;
    r->family = elf->logFont.faceName;
    r->display = DisplayName(r->family, elf->logFont.charSet);
    r->hash = FontNameHash(r->display.c_str());
    out->push_back(std::move(r));
    return 1;
}

std::vector<std::unique_ptr<SysRecord>> Enumerate() {
    std::vector<std::unique_ptr<SysRecord>> list;
    of::LogFontA all;
    all.charSet = 1;
    of::EnumFontFamiliesExA(0, &all, Collect, reinterpret_cast<intptr_t>(&list), 0);
    return list;
}

SysReader* Listed(void* reader) {
    auto* r = static_cast<SysReader*>(reader);
    if (r && !r->listed) {
        r->listed = true;
        r->families = Enumerate();
        const bool only = WindowsFontsOnly();
        for (auto& f : r->families)
            if (TrueType(*f) || !only) MarkScriptAvailable(f->lf.charSet);
    }
    return r;
}

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) SysReader;
    if (r) r->pool = pool;
    return r;
}

void Destroy(void* reader) {
    auto* r = static_cast<SysReader*>(reader);
    if (!r) return;
    for (os::Handle h : r->resources) of::RemoveFontMemResourceEx(h);
    delete r;
}

int32_t EnumFamilies(void* reader, FamilyProc proc, void* context) {
    SysReader* r = Listed(reader);
    if (!r || !proc) return 0;
    const bool only = WindowsFontsOnly();
    for (auto& f : r->families) {
        if (f->embeddedKind != 0 || (only && !TrueType(*f))) continue;
        uint8_t bytes[of::kLogFontBytes];
        of::WriteLogFont(f->lf, bytes);
        if (proc(bytes, f->typeBits + 0x10000, context) != 0) break;
    }
    return 0;
}

int32_t EnumGroups(void* reader, ScriptProc proc, void* context) {
    Listed(reader);
    return EnumAvailableScripts(proc, context);
}

int32_t IsEmpty(void* reader) {
    SysReader* r = Listed(reader);
    return !r || r->families.empty() ? 1 : 0;
}

// The display name a request stands for: a national suffix names its script, otherwise
// the character set's script is added.
std::string Derive(const char* name, uint8_t charset) {
    struct Suffix {
        const char* tail;
        int32_t charset;
    } const kSuffixes[] = {{"CE", 238}, {"Baltic", 186}, {"Greek", 161}, {"Cyr", 204}, {"Tur", 162}};
    const size_t n = strlen(name);
    if (n >= 4) {
        for (const Suffix& s : kSuffixes) {
            size_t t = strlen(s.tail);
            if (n > t && strcmp(name + n - t, s.tail) == 0)
                return DisplayName(std::string(name, n - t - 1), s.charset);
        }
    }
    if (strchr(name, '<')) return name;
    int32_t cs = charset == 1 || charset == 36 ? 0 : charset;
    return DisplayName(name, cs);
}

void* Find(void* reader, const char* name, uint8_t charset) {
    SysReader* r = Listed(reader);
    if (!r || !name) return nullptr;
    std::string d = Derive(name, charset);
    if (d.size() > FNT_MAX_NAME) return nullptr;
    const uint32_t h = FontNameHash(d.c_str());
    const uint32_t plain = FontNameHash(name);
    const bool only = WindowsFontsOnly();
    for (auto& f : r->families) {
        if (!TrueType(*f)) {
            if (only) continue;
            if (FontNameHash(f->family.c_str()) == plain && strcasecmp(f->family.c_str(), name) == 0) return f.get();
        }
        if (f->hash == h && strcasecmp(f->display.c_str(), d.c_str()) == 0) return f.get();
    }
    return nullptr;
}

void* DefaultFont(void* reader, uint8_t charset) {
    SysReader* r = Listed(reader);
    if (!r) return nullptr;
    SysRecord* unicode = nullptr;
    for (auto& f : r->families) {
        if (!TrueType(*f) || f->lf.charSet != charset || f->family.empty() || f->family[0] == '@') continue;
        if (f->family == "Arial Unicode MS") {
            if (!unicode) unicode = f.get();
            continue;
        }
        return f.get();
    }
    return unicode;
}

const char* Face(void*, void* record) { return static_cast<SysRecord*>(record)->display.c_str(); }

void* FindExact(void* reader, const char* name) {
    SysReader* r = Listed(reader);
    if (!r || !name || strlen(name) > FNT_MAX_NAME) return nullptr;
    const bool only = WindowsFontsOnly();
    SysRecord* hit = nullptr;
    int32_t count = 0;
    for (auto& f : r->families) {
        if (!TrueType(*f)) {
            if (!only && strcasecmp(f->family.c_str(), name) == 0) return f.get();
            continue;
        }
        if (strcasecmp(f->family.c_str(), name) == 0) {
            ++count;
            hit = f.get();
        }
    }
    return count == 1 ? hit : nullptr;
}

void Put8(MetricsProc proc, void* c, int32_t tag, uint8_t v) { proc(c, tag, &v, 1); }
void Put16(MetricsProc proc, void* c, int32_t tag, int32_t v) {
    int16_t s = int16_t(v);
    uint8_t b[2] = {uint8_t(s), uint8_t(uint16_t(s) >> 8)};
    proc(c, tag, b, 2);
}

void WidthRange(os::gdi::HDC dc, uint32_t first, uint32_t last, uint32_t defaultChar, MetricsProc proc, void* c) {
    std::vector<int32_t> w(last - first + 1);
    if (!of::GetCharWidth32A(dc, first, last, w.data())) return;
    bool same = true;
    for (int32_t v : w) same = same && v == w[0];
    proc(c, same ? FNT_GROUP_FIXED : FNT_GROUP_PROPORTIONAL, nullptr, 0);
    if (defaultChar >= first && defaultChar <= last) Put16(proc, c, 75, w[defaultChar - first] * 100);
    Put16(proc, c, 78, int32_t(first));
    Put16(proc, c, 79, int32_t(last));
    if (same) {
        Put16(proc, c, 80, w[0] * 100);
        return;
    }
    std::vector<uint8_t> bytes;
    for (int32_t v : w) {
        int16_t s = int16_t(v * 100);
        bytes.push_back(uint8_t(s));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    proc(c, 80, bytes.data(), int32_t(bytes.size()));
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) {
    auto* f = static_cast<SysRecord*>(record);
    if (!f || !proc) return -1;
    of::LogFontA lf = f->lf;
    if (f->embeddedKind == 0 && lf.weight >= 700) {
        lf.weight = 400;
        lf.width = 0;
    }
    of::HFONT font = of::CreateFontIndirectA(&lf);
    os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
    if (!font || !dc) {
        if (font) os::bitmap::DeleteObject(font);
        if (dc) os::bitmap::DeleteDC(dc);
        return -1;
    }
    os::Handle old = os::bitmap::SelectObject(dc, font);
    of::TextMetricA tm{};
    of::GetTextMetricsA(dc, &tm);
    proc(c, 10, nullptr, 0);
    Put8(proc, c, 59, 1);
    Put8(proc, c, 74, tm.pitchAndFamily);
    Put8(proc, c, 53, f->lf.charSet);
    const int32_t height = tm.height ? tm.height : 1;
    uint8_t match[9] = {0, 0, 0, uint8_t(f->lf.weight / 4), 0, uint8_t(f->lf.italic ? 120 : 100),
                        uint8_t(tm.aveCharWidth * 100 / height), 0, 0};
    proc(c, 52, match, 9);
    proc(c, 65, nullptr, 0);
    Put16(proc, c, 72, f->lf.height * 100);
    Put16(proc, c, 73, f->lf.width * 100);
    Put16(proc, c, 67, tm.height * 100);
    Put16(proc, c, 68, tm.ascent * 100);
    Put16(proc, c, 69, tm.descent * 100);
    Put16(proc, c, 70, tm.externalLeading * 100);
    Put16(proc, c, 71, tm.internalLeading * 100);
    if (f->lf.charSet == 128) {
        WidthRange(dc, 32, 127, tm.defaultChar, proc, c);
        WidthRange(dc, 161, 223, tm.defaultChar, proc, c);
        for (uint32_t lead = 0x81; lead <= 0xEF; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            WidthRange(dc, lead * 256 + 0x40, lead * 256 + 0xFF, tm.defaultChar, proc, c);
        }
    } else {
        WidthRange(dc, 0, 255, tm.defaultChar, proc, c);
    }
    proc(c, 66, nullptr, 0);
    proc(c, 11, nullptr, 0);
    os::bitmap::SelectObject(dc, old);
    os::bitmap::DeleteObject(font);
    os::bitmap::DeleteDC(dc);
    return 0;
}

int32_t MetricsOf(void* record, MetricsProc proc, void* context) { return EnumMetrics(nullptr, record, proc, context); }

int32_t QueryRow(void* reader, void* record) {
    auto* r = static_cast<SysReader*>(reader);
    auto* f = static_cast<SysRecord*>(record);
    if (!f) return -1;
    if (f->row >= 0) return f->row;
    if (!r || !r->pool) return -1;
    FontNameTable* names = PoolNames(r->pool);
    int32_t row = FindName(names, f->display.c_str());
    if (row < 0 && AddName(names, f->display.c_str(), &row) != 0) return -1;
    if (BuildInfoRow(r->pool, f, MetricsOf, row) != 0) return -1;
    f->row = row;
    return row;
}

// The families a registration added, appended as fonts of a document.
int32_t RegisterAdded(SysReader* r, os::Handle resource, std::string* family) {
    auto fresh = Enumerate();
    int32_t added = 0;
    int32_t charset = -1;
    for (auto& f : fresh) {
        if (!TrueType(*f)) continue;
        bool known = false;
        for (auto& have : r->families)
            if (have->hash == f->hash && have->display == f->display && have->lf.weight == f->lf.weight) known = true;
        if (known) continue;
        f->embeddedKind = 1;
        f->resource = resource;
        if (++added == 1) {
            *family = f->family;
            charset = f->lf.charSet;
        }
        r->families.push_back(std::move(f));
    }
    return added == 1 ? charset : -1;
}

void* InstallEmbedded(void* reader, FontInfoRow* row, const char* name, uint8_t charset) {
    SysReader* r = Listed(reader);
    if (!r || !row || !name) return nullptr;
    std::string face(name);
    size_t emb = face.find("_Emb_");
    if (emb != std::string::npos) face.resize(emb);
    if (void* f = Find(r, face.c_str(), charset)) return f;
    if (row->descFlags & (1u << 18)) return FindExact(r, face.c_str());
    if (!row->embedded || row->embeddedLength == 0) return nullptr;
    row->descFlags |= 1u << 18;
    // The data stay in this process's memory: nothing is written to disk, and no other
    // process sees the face.
    uint32_t count = 0;
    os::Handle h = of::AddFontMemResourceEx(row->embedded, row->embeddedLength, nullptr, &count);
    if (!h) return nullptr;
    std::string family;
    int32_t cs = RegisterAdded(r, h, &family);
    void* found = nullptr;
    if (cs >= 0) {
        found = Find(r, family.c_str(), uint8_t(cs));
        if (!found && family.size() != face.size()) found = Find(r, face.c_str(), uint8_t(cs));
    } else {
        found = FindExact(r, family.c_str());
        if (!found) found = FindExact(r, face.c_str());
        // A face listed for several sets is no exact family: take it for the set asked.
        if (!found && !family.empty()) found = Find(r, family.c_str(), charset);
        if (!found) found = Find(r, face.c_str(), charset);
    }
    if (!found) {
        of::RemoveFontMemResourceEx(h);
        for (size_t i = r->families.size(); i-- > 0;)
            if (r->families[i]->resource == h) r->families.erase(r->families.begin() + long(i));
        return nullptr;
    }
    r->resources.push_back(h);
    return found;
}

// Fonts of documents carry their own widths; only installed faces are measured.
int32_t LogFontOf(void*, void* record, uint8_t* out) {
    auto* f = static_cast<SysRecord*>(record);
    if (!f || !out || f->embeddedKind != 0) return -1;
    of::WriteLogFont(f->lf, out);
    return 0;
}

} // namespace

const FontReaderOps* SystemReaderOps() {
    static FontReaderOps ops = [] {
        FontReaderOps o{};
        o.create = Create;
        o.destroy = Destroy;
        o.enumFamilies = EnumFamilies;
        o.enumLanguageGroups = EnumGroups;
        o.isEmpty = IsEmpty;
        o.findFont = Find;
        o.defaultFont = DefaultFont;
        o.faceName = Face;
        o.queryRow = QueryRow;
        o.enumMetrics = EnumMetrics;
        o.findFamilyExact = FindExact;
        o.installEmbedded = InstallEmbedded;
        o.logFont = LogFontOf;
        return o;
    }();
    return &ops;
}

} // namespace vx::fnt
