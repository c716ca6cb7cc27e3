// The formatted text of a watermark: tokens, escaping and the cell layout.
#include "doc_watermark_text.h"
#include "doc_internal.h"

#include "os/never_destroyed.h"
#include "vx/mpl.h"
#include "vx/msg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vx::doc {

namespace {

// Builds the RTF text of a watermark from eight cell texts: three in a header row, three in a
// footer row and two laid along the diagonals. For each cell, buildWatermarkText() first expands
// the tokens and then escapes the result, so that inserted values such as file names cannot break
// the RTF. Token spellings come from message strings, loaded together on first use and kept in a
// shared table. The output goes through BoundedText, which stops at the first piece that does not
// fit the caller's buffer.
enum Token { kDate, kTime, kPage, kPages, kFileName, kTileRow, kTileCol, kUserId, kDocumentName, kFullFileName };

// In the order they are tried at each position.
struct TokenText {
    Token token;
    MSGID id;
    const char* fallback;
};
constexpr TokenText kTokens[] = {
    {kDate, 34227, "&[Date]"},           {kTime, 34233, "&[Time]"},
    {kPage, 34229, "&[Page]"},           {kPages, 34230, "&[Pages]"},
    {kFileName, 34228, "&[File Name]"},  {kTileRow, 34232, "&[TileRow]"},
    {kTileCol, 34231, "&[TileCol]"},     {kUserId, 34234, "&[UserID]"},
    {kDocumentName, 34235, "&[Document Name]"}, {kFullFileName, 34226, "&[Full File Name]"},
};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];
// Longest attribute name accepted between "&[" and "]"; longer ones stay as plain text.
constexpr size_t kAttributeNameMax = 62;

struct TokenTable {
    std::string text[kTokenCount];
    bool loaded = false;
};
os::BuiltAtLoad<TokenTable> g_tokensStore{};
TokenTable& g_tokens = g_tokensStore.value();

const std::string& tokenText(size_t i) {
    if (!g_tokens.loaded) {
        for (size_t k = 0; k < kTokenCount; k++) {
            // Starts empty so that a message which loads nothing selects the built-in spelling.
            char buffer[64] = "";
            MSG_LoadStringEx(0, kTokens[k].id, buffer, sizeof buffer);
            g_tokens.text[k] = buffer[0] ? buffer : kTokens[k].fallback;
        }
        g_tokens.loaded = true;
    }
    return g_tokens.text[i];
}

std::string valueOf(Token t, const WatermarkContext& c) {
    switch (t) {
    case kDate: return c.date;
    case kTime: return c.time;
    case kPage: return std::to_string(c.page);
    case kPages: return std::to_string(c.pages);
    case kFileName: return c.fileName;
    case kFullFileName: return c.fullFileName;
    case kDocumentName: return c.documentName;
    case kUserId: return c.userId;
    // The tile row and column have no value here, so their tokens simply disappear from the text.
    default: return std::string();
    }
}

void add(std::string& out, const std::string& piece, size_t capacity) {
    // Keeps the length at capacity - 1 or less, cutting the piece if necessary. With capacity 10
    // and 7 characters present, a piece of 5 contributes 2. The text must already be shorter than
    // capacity, or the subtraction would wrap.
    if (out.size() + piece.size() < capacity) out += piece;
    else out.append(piece, 0, capacity - 1 - out.size());
}

} // namespace

BoundedText::BoundedText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    // With capacity 0 the buffer is never touched, and append() refuses every piece.
    if (capacity_) buffer_[0] = 0;
}

bool BoundedText::append(const char* text, size_t n) {
    // A piece goes in whole or not at all, with one byte kept for the terminator: at capacity 10
    // with 6 used, 3 more fit and 4 do not. After one refusal everything is refused, so no later
    // piece can follow a gap.
    if (cut_ || n_ + n + 1 > capacity_) {
        cut_ = true;
        return false;
    }
    memcpy(buffer_ + n_, text, n);
    n_ += n;
    buffer_[n_] = 0;
    return true;
}

bool BoundedText::appendf(const char* format, ...) {
    char piece[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(piece, sizeof piece, format, ap);
    va_end(ap);
    if (n < 0) return false;
    // vsnprintf returns the full length even when it cut the text, so up to 511 characters are
    // complete in piece.
    if (size_t(n) < sizeof piece) return append(piece, size_t(n));
    // Longer pieces carry an inserted text: format again into a block of the right size.
    std::string big(size_t(n) + 1, '\0');
    // The first pass used up the argument list, so it has to be started again.
    va_start(ap, format);
    vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    return append(big.data(), size_t(n));
}

std::string expandWatermarkTokens(const char* text, const WatermarkContext& c) {
    std::string out;
    const size_t cap = kWatermarkCellSize;
    if (!text) return out;
    const size_t n = strlen(text);
    for (size_t i = 0; i < n && out.size() + 1 < cap;) {
        bool matched = false;
        if (text[i] == '&') {
            for (size_t k = 0; k < kTokenCount; k++) {
                const std::string& t = tokenText(k);
                // The length test keeps memcmp inside the text when a token would run past its
                // end.
                if (t.empty() || n - i < t.size() || memcmp(text + i, t.data(), t.size()) != 0) continue;
                // The value is not scanned again, so a file name containing "&[Page]" appears
                // literally.
                add(out, valueOf(kTokens[k].token, c), cap);
                i += t.size();
                matched = true;
                break;
            }
            if (!matched && i + 1 < n && text[i + 1] == '[') {
                // Searches 63 characters, enough for a 62-character name and its bracket. The test
                // above ensures n - i is at least 2, so the count cannot wrap.
                const char* close = static_cast<const char*>(memchr(text + i + 2, ']', std::min(n - i - 2, kAttributeNameMax + 1)));
                std::string value;
                if (close && size_t(close - (text + i + 2)) <= kAttributeNameMax && c.attribute) {
                    std::string name(text + i + 2, close);
                    // An attribute that the callback does not know stays in the text as it was
                    // typed.
                    if (c.attribute(c.user, name.c_str(), &value)) {
                        add(out, value, cap);
                        // Continues after the bracket: in "a&[X]b" the match starts at 1, the
                        // bracket is at 4 and i becomes 5.
                        i = size_t(close - text) + 1;
                        matched = true;
                    }
                }
            }
        }
        if (!matched) add(out, std::string(1, text[i++]), cap);
    }
    return out;
}

std::string escapeWatermarkText(const std::string& in, size_t capacity) {
    std::string out;
    if (capacity == 0) return out;
    for (size_t i = 0; i < in.size(); i++) {
        char ch = in[i];
        const char* piece = nullptr;
        char single[2] = {ch, 0};
        switch (ch) {
        // The trailing space ends the control word; without it a following letter would be read as
        // part of its name.
        case '\t': piece = "\\tab "; break;
        case '\n': piece = "\\par "; break;
        // Dropped, so that a CR LF pair gives one paragraph break.
        case '\r': continue;
        case '{': piece = "\\{"; break;
        case '}': piece = "\\}"; break;
        case '\\': {
            const char* rest = in.c_str() + i + 1;
            // A backslash before these RTF date and time words is left single, so that they still
            // act as fields. Any other backslash is doubled and shows as a character.
            bool field = !strncmp(rest, "chdate", 6) || !strncmp(rest, "chdpl", 5) || !strncmp(rest, "chtime", 6);
            piece = field ? "\\" : "\\\\";
            break;
        }
        default: piece = single; break;
        }
        size_t len = strlen(piece);
        if (ch == 0) len = 0;
        // Stops before a piece that does not fit, so that an escape is never cut in half and the
        // result stays below capacity.
        if (out.size() + len + 1 > capacity) break;
        out.append(piece, len);
    }
    return out;
}

int32_t watermarkDiagonal(double width, double height) {
    // The angle is in tenths of a degree: a square page gives 450. Below 100, as on a page 1000
    // wide and 100 high (about 57), 450 is used instead.
    int32_t a = toInt(std::atan2(height, width) * 1800.0 / M_PI);
    return a < 100 ? 450 : a;
}

size_t buildWatermarkText(const WatermarkLayout& layout, const WatermarkContext& context, double width,
                          double height, char* out, size_t capacity) {
    BoundedText t(out, capacity);
    // A width of 10200 becomes 612 + 1 = 613. The column edges are then 204, 408 and 613, the last
    // column taking what the division by 3 leaves over.
    const int32_t W = toInt(1 + std::floor(width * 72 / 1200));
    const int32_t H = toInt(1 + std::floor(height * 72 / 1200));
    const int32_t C = W / 3;
    int32_t fontSize;
    if (layout.fontUnit == MPL_UNIT_NONE) {
        // Without a unit the value is a percentage of the page height. The factor 2 is there
        // because the RTF font size counts half points: height 793 at 5 percent gives 79.
        fontSize = toInt(2.0 * H * layout.fontValue * 0.01);
    } else {
        MPL_Meas from{layout.fontUnit, layout.fontValue}, points{MPL_UNIT_POINTS, 0};
        MPL_XlatMEAStoMEAS(&from, &points, nullptr);
        fontSize = toInt(points.value * 2);
    }
    // Escaped because a brace in the font name would end the font table group early.
    std::string font = escapeWatermarkText(layout.font ? layout.font : "", kWatermarkCellSize);
    char fonts[kWatermarkCellSize + 128];
    snprintf(fonts, sizeof fonts, "{\\fonttbl{\\f1 %s;}}{\\colortbl\\red%d\\green%d\\blue%d;}\\cf0", font.c_str(),
             int((layout.colour >> 16) & 0xFF), int((layout.colour >> 8) & 0xFF), int(layout.colour & 0xFF));
    t.appendf("{\\rtf1%s\\quorelpgborder0\\quorelpgpresent1\\quorelspreadsht1\\quorelclvertalt\\quorelpgwsxnp%ld"
              "\\quorelpghsxnp%ld\\margl0\\margr0\\margt0\\margb0\\headery0\\footery0",
              fonts, long(W), long(H));
    char size[32];
    snprintf(size, sizeof size, "fs%d", fontSize);
    t.appendf("\\trowd\\trleft0\\quorelfillstyle1\\quorelclvertalt\\quorelcellxp%ld\\quorelfillstyle1"
              "\\quorelclvertalt\\quorelcellxp%ld\\quorelfillstyle1\\quorelclvertalt\\quorelcellxp%ld\\f1\\%s"
              "{\\header\\intbl",
              long(C), long(2 * C), long(W), size);
    static const char* const kAlign[3] = {"ql", "qc", "qr"};
    const int32_t angle = watermarkDiagonal(width, height);
    for (int cell = 0; cell < 8; cell++) {
        const char* text = layout.cells[cell];
        if (!text || !text[0]) {
            // An empty cell still needs its end mark, or the following cells would move one column
            // to the left.
            if (cell < 6) t.append("\\cell", 5);
        } else {
            std::string s = escapeWatermarkText(expandWatermarkTokens(text, context));
            if (cell < 6) {
                const char* q = kAlign[cell % 3];
                if (layout.outlined)
                    t.appendf(" \\%s\\outl\\quoreltextfillcolor0\\quoreltextfillstyle%d %s\\cell", q, 3, s.c_str());
                else
                    t.appendf(" \\%s %s\\cell", q, s.c_str());
            } else {
                // The two diagonal texts mirror each other: at 450 cell 6 gets 3150 and cell 7
                // gets 450.
                int32_t a = cell == 6 ? 3600 - angle : angle;
                if (layout.outlined)
                    t.appendf(" \\qc\\vertalc\\quoreltextrot%d\\outl\\quoreltextfillcolor0\\quoreltextfillstyle%d %s", a,
                              3, s.c_str());
                else
                    t.appendf(" \\qc\\vertalc\\quoreltextrot%d\\quoreltextfillcolor0\\quoreltextfillstyle%d %s", a, 1,
                              s.c_str());
            }
        }
        // Closes the header group after its third cell and opens the footer. The length is given
        // by hand and must match the literal.
        if (cell == 2) t.append("\\row}{\\footer\\intbl", 19);
        if (cell == 5) t.append("\\row}", 5);
    }
    // Closes the group opened by "{\rtf1" at the start.
    t.append("}", 1);
    return t.size();
}

} // namespace vx::doc
