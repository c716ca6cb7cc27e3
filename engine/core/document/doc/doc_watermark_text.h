// The formatted text of a watermark: token expansion and escaping of the cell texts, and
// the document of header, footer and diagonal cells (doc_watermark_text.cpp). Every
// output is cut at its buffer's end, never in the middle of an escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::doc {

constexpr size_t kWatermarkCellSize = 4096;
constexpr size_t kWatermarkTextSize = 65536;

// What the tokens of a cell text stand for.
struct WatermarkContext {
    int32_t page = 0, pages = 0;
    std::string fullFileName, fileName, documentName, date, time, userId;
    // A user attribute by name (page, then root document, then engine-wide); false when none.
    bool (*attribute)(void* user, const char* name, std::string* value) = nullptr;
    void* user = nullptr;
};

// A bounded text buffer: pieces that do not fit whole are dropped.
class BoundedText {
public:
    BoundedText(char* buffer, size_t capacity);
    bool append(const char* text, size_t n);
    bool append(const std::string& s) { return append(s.data(), s.size()); }
    bool appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    size_t size() const { return n_; }
    bool cut() const { return cut_; }

private:
    char* buffer_;
    size_t capacity_, n_ = 0;
    bool cut_ = false;
};

// Replaces the tokens of a cell text; the result holds at most kWatermarkCellSize - 1 bytes.
std::string expandWatermarkTokens(const char* text, const WatermarkContext& context);
// Escapes a text for the formatted-text document: tab and line feed become control words,
// carriage returns go, and backslashes and braces are escaped (a backslash before a date or
// time field word passes single). At most `capacity - 1` bytes, whole escapes only.
std::string escapeWatermarkText(const std::string& text, size_t capacity = kWatermarkCellSize);

// The watermark's settings as the document builder needs them.
struct WatermarkLayout {
    const char* font = "";
    uint32_t colour = 0;
    int32_t fontUnit = 12;
    double fontValue = 0; // a percentage of the page height for unit 12, else points
    const char* cells[8] = {};
    bool outlined = false; // the page has a dynamic layer and the watermark is not topmost
};

// The diagonal's angle in tenths of a degree for a page of this size.
int32_t watermarkDiagonal(double width, double height);
// Writes the whole document for a page of width x height 1200-dpi units into out (of
// `capacity` bytes, NUL-terminated); its length.
size_t buildWatermarkText(const WatermarkLayout& layout, const WatermarkContext& context, double width,
                          double height, char* out, size_t capacity);

} // namespace vx::doc
