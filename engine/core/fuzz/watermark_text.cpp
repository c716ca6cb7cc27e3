// Watermark settings texts from outside (the settings file): token expansion, escaping and
// the formatted-text document, every output inside its buffer. Cells are separated by
// 0x1E; the first field is the font name, the last one the value of every user attribute.
#include "document/doc/doc_watermark_text.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool attribute(void* user, const char* name, std::string* value) {
    if (!name[0]) return false;
    *value = *static_cast<const std::string*>(user);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i <= in.size(); i++)
        if (i == in.size() || in[i] == '\x1e') {
            fields.push_back(in.substr(start, i - start));
            start = i + 1;
        }
    while (fields.size() < 10) fields.emplace_back();
    vx::doc::WatermarkContext c;
    c.page = 2;
    c.pages = 5;
    c.fileName = fields[9];
    c.fullFileName = fields[9] + fields[9];
    c.documentName = fields[9];
    c.date = "1.2.2026";
    c.time = "12:00:00";
    c.userId = fields[9];
    c.attribute = attribute;
    c.user = &fields[9];
    vx::doc::WatermarkLayout layout;
    layout.font = fields[0].c_str();
    layout.colour = size ? data[0] * 0x10101u : 0;
    layout.fontUnit = size > 1 ? data[1] % 20 : 12;
    layout.fontValue = size > 2 ? data[2] * 1.5 : 10;
    layout.outlined = size > 3 && (data[3] & 1);
    for (int i = 0; i < 8; i++) layout.cells[i] = fields[size_t(i) + 1].c_str();
    for (int i = 0; i < 8; i++) {
        std::string e = vx::doc::expandWatermarkTokens(layout.cells[i], c);
        if (e.size() >= vx::doc::kWatermarkCellSize) __builtin_trap();
        std::string s = vx::doc::escapeWatermarkText(e);
        if (s.size() >= vx::doc::kWatermarkCellSize) __builtin_trap();
    }
    static char text[vx::doc::kWatermarkTextSize];
    double w = size > 4 ? data[4] * 100.0 : 1000, h = size > 5 ? data[5] * 100.0 : 2000;
    size_t n = vx::doc::buildWatermarkText(layout, c, w, h, text, sizeof text);
    if (n >= sizeof text || strlen(text) != n) __builtin_trap();
    return 0;
}
