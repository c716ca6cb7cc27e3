// Loose text tests, run after every other family: 8-bit and UTF-16 text, HTML and XML
// with the engine's markup session files, and printer job tickets.
#include <memory>

#include "module_util.h"

namespace recog {
namespace {

bool Utf16(const uint8_t* b, int32_t n, bool little, int32_t from = 2) {
    for (int32_t at = from; at + 2 <= n; at += 2) {
        uint16_t u = little ? GetU16LittleEndian(b + at) : GetU16BigEndian(b + at);
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0C && u != 0x0D) return false;
        if ((u >= 0x7F && u <= 0x9F) || u == 0xFFFE || u == 0xFEFF) return false;
    }
    return true;
}

uint32_t Text(StreamSource& s) {
    auto b = std::make_unique<uint8_t[]>(4096);
    if (s.Length() >= 2) {
        int32_t n = s.Read(b.get(), 4096);
        if (n >= 2) {
            if (b[0] == 0xFE && b[1] == 0xFF && Utf16(b.get(), n, false)) return 382;
            if (b[0] == 0xFF && b[1] == 0xFE && Utf16(b.get(), n, true)) return 381;
            // Without a mark (iconv's UTF-16LE and UTF-16BE): zero bytes on one side only, the
            // high bytes of Latin text, in three units of four at least; a few bytes prove nothing.
            if (n >= 16) {
                const int32_t units = n / 2;
                int32_t zeroHigh[2] = {}, zeroAny[2] = {};
                for (int32_t i = 0; i < units * 2; ++i)
                    if (b[i] == 0) ++zeroAny[i & 1];
                zeroHigh[0] = zeroAny[1], zeroHigh[1] = zeroAny[0];
                for (int little = 1; little >= 0; --little) {
                    const int32_t high = zeroHigh[little ? 0 : 1], low = zeroAny[little ? 0 : 1];
                    if (low == 0 && high * 4 >= units * 3 && Utf16(b.get(), units * 2, little != 0, 0))
                        return little ? 381 : 382;
                }
            }
        }
    }
    s.Seek(0, kFromStart);
    if (s.Length() < 1) return 0;
    int32_t n = s.Read(b.get(), 2048);
    if (n <= 0) return 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t c = b[i];
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D && c != 0x1A) return 0;
    }
    return 318;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first '<' of a line when only white space stands before it.
const char* TagStart(const char* line) {
    const char* lt = strchr(line, '<');
    if (!lt) return nullptr;
    for (const char* p = line; p < lt; ++p)
        if (!Blank(*p)) return nullptr;
    return lt;
}

bool MarkupSession(StreamSource& s) {
    if (s.Length() < 100) return false;
    static const char* const kMarks[] = {"<?xml version=", "<?XMS version=", "<MarkupDataFile>", "<MarkupSession"};
    bool seen[4] = {};
    char line[256];
    for (int i = 0; i < 10; ++i) {
        if (!ReadTextLine(s, line, sizeof line)) return false;
        const char* lt = strchr(line, '<');
        if (!lt) continue;
        for (int m = 0; m < 4; ++m) {
            if (!seen[m] && BeginsNoCase(lt, kMarks[m])) {
                seen[m] = true;
                break;
            }
        }
        if (seen[0] && seen[1] && seen[2] && seen[3]) return true;
    }
    return false;
}

uint32_t Sgml(StreamSource& s) {
    bool xml = false;
    char line[256];
    for (int i = 0; i < 50; ++i) {
        if (!ReadTextLine(s, line, sizeof line)) break;
        const char* lt = TagStart(line);
        if (!lt) continue;
        if (BeginsNoCase(lt, "<!DOCTYPE HTML PUBLIC") || BeginsNoCase(lt, "<HTML XMLNS")) return 313;
        if (BeginsNoCase(lt, "<HTML")) {
            if (lt[5] == '>') return 313;
            if (lt[5] == ' ' && strchr(lt + 6, '>')) return 313;
        }
        if (BeginsNoCase(lt, "<?XML ")) {
            const char* rest = lt + 6;
            const char* v = strchr(rest, 'v');
            if (!v) v = strchr(rest, 'V');
            if (v && BeginsNoCase(v, "version") && strstr(v + 7, "?>")) xml = true;
        }
    }
    if (!xml) return 0;
    s.Seek(0, kFromStart);
    return MarkupSession(s) ? 249 : 264;
}

uint32_t JobTicket(StreamSource& s) {
    uint8_t b[40];
    if (!ReadExact(s, b, 40)) return 0;
    for (int i = 0; i <= 27; ++i) {
        if (!SameNoCase(b + i, "*ZelJobBegin", 12)) continue;
        uint8_t e[40];
        if (s.Seek(-41, kFromEnd) < 0 || s.Read(e, 40) != 40) return 0;
        for (int j = 0; j <= 30; ++j)
            if (SameNoCase(e + j, "*ZelJobEnd", 10)) return 269;
        return 0;
    }
    return 0;
}

const FamilyRow kTextRows[] = {{110, Text}, {108, Sgml}, {101, JobTicket}};

} // namespace

RecognitionModule* NewTextModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                 std::vector<uint32_t>& formats) {
    return FamilyModule(kTextRows, position, name, ext, formats);
}

} // namespace recog
