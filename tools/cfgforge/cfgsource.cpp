#include "cfgsource.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace cfgforge {
namespace {

constexpr uint8_t kHeader[7] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 'C', 1};
// Tag 8 ends an ordinary section. Tag 9 ends a button, both one nested in section 2 and a section
// 3 opened on its own.
constexpr int kTagEnd = 8, kTagEndButton = 9, kTagButton = 3;
constexpr int kTagResources = 80, kTagSource = 81;
constexpr size_t kMaxTopText = 128;     // the longest inline text of the tagged format
constexpr size_t kMaxMemberText = 98;   // what the engine's section readers take

// The map is built on the first call and returned by reference, so an iterator from one call can
// be compared with end() from another.
const std::map<std::string, int>& SectionNames() {
    static const std::map<std::string, int> names = {
        {"commands", 1}, {"box", 2}, {"button", 3}, {"api", 4}, {"menubar", 5}, {"switches", 6},
        {"names", 7}, {"accelerators", 114}, {"cursors", 116}, {"bitmaps", 117}, {"icons", 118},
        {"hotspots", 119}, {"switches2", 123},
    };
    return names;
}

// Appends to a vector it does not own, which must outlive it. Every tag is a tag byte and a type
// byte, followed by the value if there is one.
struct Writer {
    std::vector<uint8_t>* out;
    void Tag(int tag, int type) {
        out->push_back(uint8_t(tag));
        out->push_back(uint8_t(type));
    }
    void None(int tag) { Tag(tag, 0); }
    // Values from -32768 to 65535 take two bytes unless the long form is forced. 300 becomes type
    // 2 and the bytes 2C 01; 70000 becomes type 3 and 70 11 01 00, lowest byte first.
    void Number(int tag, int64_t v, bool forceLong) {
        bool shortForm = !forceLong && v >= -32768 && v <= 65535;
        Tag(tag, shortForm ? 2 : 3);
        uint32_t u = uint32_t(v);
        for (int i = 0; i < (shortForm ? 2 : 4); ++i) out->push_back(uint8_t(u >> (8 * i)));
    }
    void Text(int tag, const std::string& s) {
        // An empty text is kept as one NUL byte: the format has no empty inline text.
        std::string t = s.empty() ? std::string(1, '\0') : s;
        out->push_back(uint8_t(tag));
        // The type byte of a text is its negated length: 5 characters give 0xFB, which reads back
        // as -5. A signed byte reaches down to -128, so callers must keep texts to 128 bytes.
        out->push_back(uint8_t(-int(t.size())));
        out->insert(out->end(), t.begin(), t.end());
    }
};

struct Line {
    std::vector<std::string> words;   // quoted words keep their quote mark in front
};

// Splits a line into words; a quoted word becomes "\"" + its text.
bool Split(const std::string& line, Line* out, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Outside quotes a # drops the rest of the line, even directly after a word; inside quotes
        // it is ordinary text.
        if (c == '#') break;
        if (c == '"') {
            // The quote mark kept in front lets later code tell the text "12" from the number 12,
            // and a quoted "end" from the keyword. It also means that an empty text is still a
            // word of one character.
            std::string w = "\"";
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last character leaves the text open, so it is reported as
                    // not closed.
                    if (i >= line.size()) break;
                    char e = line[i++];
                    if (e == 'n') w += '\n';
                    else if (e == 't') w += '\t';
                    else if (e == '\\' || e == '"') w += e;
                    else {
                        *error = std::string("unknown escape \\") + e;
                        return false;
                    }
                    continue;
                }
                w += d;
            }
            if (!closed) {
                *error = "text not closed by a quote";
                return false;
            }
            out->words.push_back(w);
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '#') ++j;
        out->words.push_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

// Accepts decimal or 0x numbers with an optional minus sign, from -0x80000000 to 0xFFFFFFFF, the
// span that fits 32 bits as signed or unsigned. Quoted words are refused, and *v is written only
// on success.
bool ParseNumber(const std::string& w, int64_t* v) {
    if (w.empty() || w[0] == '"') return false;
    const char* s = w.c_str();
    bool neg = *s == '-';
    if (neg) ++s;
    if (!*s) return false;
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
        if (!*s) return false;
    }
    uint64_t r = 0;
    for (; *s; ++s) {
        int d;
        if (*s >= '0' && *s <= '9') d = *s - '0';
        else if (base == 16 && isxdigit(uint8_t(*s))) d = tolower(uint8_t(*s)) - 'a' + 10;
        else return false;
        r = r * uint64_t(base) + uint64_t(d);
        // Testing after every digit keeps r within 32 bits before the next multiplication, so a
        // long run of digits cannot wrap the 64-bit value.
        if (r > 0xFFFFFFFFull) return false;
    }
    if (neg && r > 0x80000000ull) return false;
    if (!neg && r > 0xFFFFFFFFull) return false;
    *v = neg ? -int64_t(r) : int64_t(r);
    return true;
}

// Returns false so that callers can report and leave in one statement. The diagnostic pointer may
// be null.
bool Fail(Diagnostic* e, int line, const std::string& m) {
    if (e) {
        e->line = line;
        e->message = m;
    }
    return false;
}

} // namespace

bool Compile(const std::string& text, const std::string& sourceName, std::vector<uint8_t>* out, Diagnostic* error) {
    std::vector<uint8_t> bytes(kHeader, kHeader + sizeof kHeader);
    Writer w{&bytes};
    std::string stored = sourceName;
    // A source name over 128 bytes first loses its folders, and is cut only if the bare file name
    // is still too long. An empty name writes no source tag.
    if (stored.size() > kMaxTopText) {
        size_t slash = stored.find_last_of("/\\");
        stored = slash == std::string::npos ? stored : stored.substr(slash + 1);
        if (stored.size() > kMaxTopText) stored.resize(kMaxTopText);
    }
    if (!stored.empty()) w.Text(kTagSource, stored);
    int section = 0, sectionLine = 0;   // 0: top level
    bool inButton = false;
    int buttonLine = 0;
    size_t pos = 0;
    int lineNo = 0;
    // The bound includes text.size() so that a last line without a newline is handled too. For
    // "a\nb", pos goes 0, 2, 4, and 4 is past the size of 3 and ends the loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string raw = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        // A single NUL is the stored form of an empty text, so a NUL in the source could not be
        // told apart from it.
        if (raw.find('\0') != std::string::npos) return Fail(error, lineNo, "NUL byte in the source");
        Line line;
        std::string why;
        if (!Split(raw, &line, &why)) return Fail(error, lineNo, why);
        if (line.words.empty()) continue;
        const std::string& head = line.words[0];
        if (head == "end") {
            if (line.words.size() != 1) return Fail(error, lineNo, "\"end\" takes nothing after it");
            // The button is tested first because it is the inner of the two: the first "end"
            // closes it and the next one closes section 2.
            if (inButton) {
                w.None(kTagEndButton);
                inButton = false;
            } else if (section) {
                w.None(section == kTagButton ? kTagEndButton : kTagEnd);
                section = 0;
            } else {
                return Fail(error, lineNo, "\"end\" without a section");
            }
            continue;
        }
        if (section == 0) {
            if (head == "resources") {
                if (line.words.size() != 2 || line.words[1][0] != '"')
                    return Fail(error, lineNo, "resources needs one quoted file name");
                std::string name = line.words[1].substr(1);
                if (name.empty() || name.size() > kMaxTopText) return Fail(error, lineNo, "resources: the name must have 1 to 128 characters");
                // Refuses any path or drive separator, and also two dots in a row anywhere, so
                // "a..b" fails as well.
                if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
                    return Fail(error, lineNo, "resources: a plain file name in the engine folder is expected");
                w.Text(kTagResources, name);
                continue;
            }
            if (head == "section") {
                if (line.words.size() != 2) return Fail(error, lineNo, "section needs a number or a name");
                int64_t n;
                // Names are tried before numbers, so "section box" and "section 2" write the same
                // tag. The match is case-sensitive.
                auto named = SectionNames().find(line.words[1]);
                if (named != SectionNames().end()) n = named->second;
                else if (!ParseNumber(line.words[1], &n)) return Fail(error, lineNo, "unknown section \"" + line.words[1] + "\"");
                // At the top level 80 and 81 mean the resources and source tags, so a section with
                // either number would be read back as one of those.
                if (n < 1 || n > 255 || n == kTagResources || n == kTagSource)
                    return Fail(error, lineNo, "section number must be 1 to 255 and not 80 or 81");
                section = int(n);
                sectionLine = lineNo;
                w.None(section);
                continue;
            }
            return Fail(error, lineNo, "expected \"section\", \"resources\" or a comment, found \"" + head + "\"");
        }
        if (head == "button") {
            if (section != 2) return Fail(error, lineNo, "\"button\" belongs in section 2 (box)");
            if (inButton) return Fail(error, lineNo, "\"button\" inside a button: close it with \"end\"");
            if (line.words.size() != 1) return Fail(error, lineNo, "\"button\" takes nothing after it");
            w.None(kTagButton);
            inButton = true;
            buttonLine = lineNo;
            continue;
        }
        if (head == "section" || head == "resources")
            return Fail(error, lineNo, "\"" + head + "\" inside section " + std::to_string(section) + " (opened at line " +
                                           std::to_string(sectionLine) + "): close it with \"end\" first");
        int64_t tag;
        if (!ParseNumber(head, &tag) || tag < 1 || tag > 255) return Fail(error, lineNo, "expected a tag number 1 to 255, found \"" + head + "\"");
        // Closing and opening tags must be written as words, so that the state here stays in step
        // with the bytes. A plain 8 would end the section for a reader while this loop still held
        // it open. Tag 9 is refused only where it would close a button; in section 5, for
        // instance, it is an ordinary tag.
        if (tag == kTagEnd) return Fail(error, lineNo, "tag 8 ends a section: write \"end\"");
        if ((inButton || section == kTagButton) && tag == kTagEndButton) return Fail(error, lineNo, "tag 9 ends a button: write \"end\"");
        if (section == 2 && !inButton && tag == kTagButton) return Fail(error, lineNo, "tag 3 starts a button: write \"button\"");
        bool forceLong = false;
        size_t v = 1;
        // "12 long 5" stores 5 in four bytes, where "12 5" would use two.
        if (line.words.size() == 3 && line.words[1] == "long") {
            forceLong = true;
            v = 2;
        } else if (line.words.size() != 2) {
            return Fail(error, lineNo, "a tag takes one value: a number, \"long\" and a number, or a quoted text");
        }
        const std::string& value = line.words[v];
        if (value[0] == '"') {
            if (forceLong) return Fail(error, lineNo, "\"long\" takes a number");
            // The size less one leaves out the quote mark. Escapes are already resolved, so \n
            // counts as one character.
            if (value.size() - 1 > kMaxMemberText) return Fail(error, lineNo, "text longer than 98 characters");
            w.Text(int(tag), value.substr(1));
        } else {
            int64_t n;
            if (!ParseNumber(value, &n)) return Fail(error, lineNo, "bad number \"" + value + "\"");
            w.Number(int(tag), n, forceLong);
        }
    }
    // The inner block is reported first, and both messages point to the line that opened the
    // block, not to the end of the text.
    if (inButton) return Fail(error, buttonLine, "button not closed by \"end\"");
    if (section) return Fail(error, sectionLine, "section " + std::to_string(section) + " not closed by \"end\"");
    *out = std::move(bytes);
    return true;
}

// Unlike in Compile, the error string is written without a null test, so callers must pass one.
bool Decompile(const uint8_t* data, size_t size, std::string* out, std::string* error) {
    if (size < sizeof kHeader || memcmp(data, kHeader, 5) != 0 || data[5] != 'C') {
        *error = "not a compiled UI configuration";
        return false;
    }
    std::string text = "# compiled UI configuration\n";
    size_t p = sizeof kHeader;
    int section = 0;
    bool inButton = false;
    // Undoes Writer::Text and the escapes of Split. One NUL at the very end is dropped, so the
    // single NUL stored for an empty text comes back as "".
    auto quote = [](const uint8_t* s, size_t n) {
        std::string q = "\"";
        for (size_t i = 0; i < n; ++i) {
            char c = char(s[i]);
            if (c == '\0' && i + 1 == n) break;
            if (c == '"' || c == '\\') q += '\\', q += c;
            else if (c == '\n') q += "\\n";
            else if (c == '\t') q += "\\t";
            else q += c;
        }
        return q + "\"";
    };
    while (p < size) {
        if (size - p < 2) {
            *error = "the file ends inside a tag";
            return false;
        }
        int tag = data[p];
        // Read as signed: 0xFB is -5, a text of 5 bytes, and 0x80 is the longest text at 128.
        int type = int8_t(data[p + 1]);
        p += 2;
        std::string value;
        if (type < 0) {
            size_t n = size_t(-type);
            // Since p never passes size, size - p cannot wrap, whereas p + n could for a large
            // count. The checks below use the same form.
            if (n > size - p) {
                *error = "the file ends inside a text";
                return false;
            }
            value = quote(data + p, n);
            p += n;
        } else if (type == 0) {
        } else if (type >= 1 && type <= 4) {
            size_t n = type == 1 ? 1 : type == 2 ? 2 : 4;
            if (n > size - p) {
                *error = "the file ends inside a number";
                return false;
            }
            uint32_t v = 0;
            // Numbers are put together unsigned, so a stored two-byte -1 prints as 65535. Compile
            // turns that into the same bytes again.
            for (size_t i = 0; i < n; ++i) v |= uint32_t(data[p + i]) << (8 * i);
            p += n;
            // The word "long" keeps the width: without it a small value such as 5 would be
            // compiled back into two bytes.
            value = type == 3 ? "long " + std::to_string(v) : std::to_string(v);
        } else if (type >= 6 && type <= 9) {
            // These types carry a length of two bytes, or four for type 9, and then that many
            // bytes of data. The data is stepped over and only its size is printed, behind a #
            // mark.
            size_t c = type == 9 ? 4 : 2;
            if (c > size - p) {
                *error = "the file ends inside a count";
                return false;
            }
            uint64_t n = 0;
            for (size_t i = 0; i < c; ++i) n |= uint64_t(data[p + i]) << (8 * i);
            p += c;
            if (n > size - p) {
                *error = "the file ends inside a data tag";
                return false;
            }
            p += size_t(n);
            value = "# data of " + std::to_string(n) + " bytes";
        } else {
            *error = "unknown data type " + std::to_string(type);
            return false;
        }
        std::string indent = inButton ? "    " : section ? "  " : "";
        // At the top level any tag other than 80 and 81 opens a section, printed by number even
        // where Compile knows a name for it.
        if (section == 0) {
            if (tag == kTagResources) text += "resources " + value + "\n";
            else if (tag == kTagSource) text += "# compiled from " + value + "\n";
            else {
                section = tag;
                text += "section " + std::to_string(tag) + "\n";
            }
            continue;
        }
        // The same tag is read differently by context. In section 2, tag 3 opens a button, 9
        // closes it and 8 then ends the section; inside a button, 8 is printed as an ordinary tag.
        if (inButton && tag == kTagEndButton) {
            inButton = false;
            text += "  end\n";
        } else if (section == 2 && !inButton && tag == kTagButton) {
            inButton = true;
            text += "  button\n";
        } else if ((section == kTagButton && tag == kTagEndButton) || (section != kTagButton && !inButton && tag == kTagEnd)) {
            section = 0;
            text += "end\n";
        } else {
            text += indent + std::to_string(tag) + " " + value + "\n";
        }
    }
    *out = std::move(text);
    return true;
}

} // namespace cfgforge
