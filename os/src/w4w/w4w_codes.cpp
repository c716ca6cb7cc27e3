// CSV cells to W4W codes: what the spreadsheet filters hand the bridge.
#include "os/w4w.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace os::w4w {
namespace {

constexpr char kEsc = 0x1B, kBegin = 0x1D, kEnd = 0x1E, kField = 0x1F;
constexpr size_t kWidestColumn = 60;   // characters: a long cell wraps rather than widening its column

// Code points of the Windows Western code page's 0x80-0x9F row.
constexpr uint16_t kHighRow[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToWestern(uint32_t cp) {
    if (cp < 0x80) return char(cp);
    if (cp >= 0xA0 && cp <= 0xFF) return char(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighRow[i] && kHighRow[i] == cp) return char(0x80 + i);
    return '?';
}

// UTF-8 to the Western code page; a malformed sequence gives '?' per byte. Control bytes
// other than tab are left out, so no cell can begin, end or split a code.
std::string Western(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        uint32_t cp = '?';
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
            const size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            uint32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                const auto b = uint8_t(s[i + k]);
                ok = (b & 0xC0) == 0x80;
                v = (v << 6) | (b & 0x3F);
            }
            if (ok) cp = v, n = len;
        }
        i += n;
        if (cp < 0x20 && cp != '\t') continue;
        out += ToWestern(cp);
    }
    return out;
}

void Code(std::string& out, const char* name, const std::vector<std::string>& fields = {}) {
    out += kEsc;
    out += kBegin;
    out += name;
    for (const std::string& f : fields) {
        out += kField;
        out += f;
    }
    out += kEsc;
    out += kEnd;
}

bool LooksNumeric(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

}  // namespace

Sheet ParseCsv(const std::string& text) {
    Sheet rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
            continue;
        }
        if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string TableCodes(const std::vector<Sheet>& sheets) {
    std::string out;
    // One font, 10 points: the table reader takes a size in tenths of half points.
    Code(out, "FDT", {"1", "2", "0", "Arial"});
    Code(out, "SPF", {"0", "0", "0", "0", "200"});
    bool first = true;
    for (const Sheet& sheet : sheets) {
        if (!first) Code(out, "HNP");
        first = false;
        size_t columns = 0;
        for (const auto& r : sheet) columns = std::max(columns, r.size());
        if (columns == 0) continue;
        std::vector<size_t> widths(columns, 8);
        for (const auto& r : sheet)
            for (size_t c = 0; c < r.size(); ++c) widths[c] = std::max(widths[c], std::min(r[c].size() + 2, kWidestColumn));
        // Column fields hold a width in characters less one; each is followed by the
        // columns still to come.
        std::vector<std::string> cds = {"0", std::to_string(columns), "0"};
        for (size_t c = 0; c < columns; ++c) {
            cds.push_back(std::to_string(widths[c] - 1));
            cds.push_back(std::to_string(columns - c - 1));
        }
        Code(out, "CDS", cds);
        for (const auto& r : sheet) {
            Code(out, "BRO");
            for (size_t c = 0; c < columns; ++c) {
                const std::string cell = c < r.size() ? r[c] : std::string();
                Code(out, "BCO", {"1", "0", "0", "0", LooksNumeric(cell) ? "3" : "0"});
                out += Western(cell);
                Code(out, "HCB");
            }
        }
        Code(out, "ECG");
    }
    return out;
}

}  // namespace os::w4w
