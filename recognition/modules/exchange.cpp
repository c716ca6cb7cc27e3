// Engineering exchange files: IGES by its Start and Global records and the version flag
// among the global parameters, STEP by its clear-text header or the binary form's header,
// and ACIS SAT by its header line, entity records and end marker.
#include "module_util.h"

namespace recog {
namespace {

// A decimal number of the text from `at` on (white space, sign, digits); 0 without a digit.
int64_t DecimalAt(const char* text, size_t length, size_t at) {
    int64_t v = 0;
    return at < length && ScanInt(reinterpret_cast<const uint8_t*>(text), int32_t(length), int32_t(at), v) ? v : 0;
}

// The global parameters, walked by their delimiters and Hollerith lengths up to the 23rd,
// the version flag. Every move is checked against the text: one that would leave it, or
// not move on, ends the walk without a version.
uint32_t IgesVersion(const char* text, size_t length) {
    char d = ',', r = ';';
    size_t at = 0;
    int64_t flag = -1;
    for (int j = 0; j + 1 < 25 && flag < 0; ++j) {
        while (at < length && text[at] == ' ') ++at;
        if (at >= length) break;
        char c = text[at];
        if (c == d) {
            ++at;
            continue;
        }
        if (c == r) break;
        int64_t move = 0;
        switch (j) {
        case 0:
        case 1:
            if (at + 2 < length && text[at] == '1' && text[at + 1] == 'H') {
                (j == 0 ? d : r) = text[at + 2];
                move = 4;
            }
            break;
        case 2: case 3: case 4: case 5: case 11: case 14: case 17: case 20: case 21: {
            int64_t n = DecimalAt(text, length, at);
            size_t digits = 0;
            while (at + digits < length && digits < 3 && text[at + digits] >= '0' && text[at + digits] <= '9') ++digits;
            bool hollerith = digits > 0 && at + digits < length && text[at + digits] == 'H';
            move = n + (hollerith ? int64_t(digits) + 2 : 2);
            if (move <= 0) return 640;
            break;
        }
        case 22: flag = DecimalAt(text, length, at); break;
        default: {
            const void* next = memchr(text + at, d, length - at);
            if (!next) return 640;
            move = static_cast<const char*>(next) - (text + at) + 1;
            break;
        }
        }
        if (move > int64_t(length - at)) return 640;
        at += size_t(move);
    }
    switch (flag) {
    case 4: return 641;
    case 6: return 642;
    case 8: return 643;
    case 9: return 644;
    case 10: return 645;
    case 11: return 646;
    default: return 640;
    }
}

uint32_t Iges(StreamSource& s) {
    if (s.Length() < 240) return 0;
    // 28 records of 72 columns and the terminator; later Global records are read for their
    // order only.
    constexpr size_t kGlobalRoom = 2048;
    char global[kGlobalRoom];
    size_t globalLength = 0;
    bool start = false, seenGlobal = false;
    int64_t last = 0;
    char record[86];
    for (int k = 0; k < 50; ++k) {
        if (!ReadTextLine(s, record, 2)) break;
        if (record[0] == '\0') {
            if (!ReadTextLine(s, record, 85)) break;
        } else if (!ReadTextLine(s, record + 1, 84)) {
            break;
        }
        size_t length = strlen(record);
        if (length < 80) break;
        char section = record[72];
        if (section == 'S') {
            if (!start) {
                start = true;
                last = 0;
            }
        } else if (section == 'G') {
            if (!start) break;
            if (!seenGlobal) {
                seenGlobal = true;
                last = 0;
            }
            if (globalLength + 72 < kGlobalRoom) {
                memcpy(global + globalLength, record, 72);
                globalLength += 72;
            }
        } else {
            break;
        }
        // The sequence number fills columns 74-80; what follows them belongs to the next record.
        int64_t sequence = DecimalAt(record, 80, 73);
        if (sequence <= last) break;
        last = sequence;
        if (length > 80 && s.Seek(int32_t(80 - length), kFromCurrent) < 0) break;
    }
    if (!start || !seenGlobal) return 0;
    return IgesVersion(global, globalLength);
}

bool ContainsNoCase(const uint8_t* bytes, size_t count, const char* word) {
    size_t n = strlen(word);
    for (size_t i = 0; i + n <= count; ++i)
        if (SameNoCase(bytes + i, word, n)) return true;
    return false;
}

// The last 128 bytes as text (up to a NUL), searched for a word.
bool TailHas(StreamSource& s, const char* word, bool ignoreCase) {
    uint8_t b[129];
    if (!SeekTo(s, s.Length() - 128) || s.Read(b, 128) != 128) return false;
    b[128] = 0;
    size_t n = strlen(reinterpret_cast<const char*>(b));
    return ignoreCase ? ContainsNoCase(b, n, word) : strstr(reinterpret_cast<const char*>(b), word) != nullptr;
}

uint32_t StepText(StreamSource& s) {
    if (s.Length() < 128) return 0;
    bool iso = false, header = false, description = false, name = false, schema = false;
    std::string schemaText;
    char line[256];
    bool complete = false;
    for (int k = 0; k < 25 && !complete; ++k) {
        if (!ReadTextLine(s, line, sizeof line)) break;
        if (BeginsNoCase(line, "ISO-10303-21")) {
            iso = true;
        } else if (BeginsNoCase(line, "HEADER;")) {
            if (!iso) return 0;
            header = true;
        } else if (BeginsNoCase(line, "FILE_DESCRIPTION")) {
            if (!header) break;
            description = true;
        } else if (BeginsNoCase(line, "FILE_NAME")) {
            if (!description) break;
            name = true;
        } else if (BeginsNoCase(line, "FILE_SCHEMA")) {
            if (!name) break;
            schemaText = line;
            schema = true;
        } else if (BeginsNoCase(line, "ENDSEC;")) {
            if (!schema) break;
            complete = true;
        }
    }
    if (!complete) {
        if (!iso || !TailHas(s, "end-iso-10303-21", true)) return 0;
        if (!schema) return 635;
    }
    for (char& c : schemaText) c = char(toupper(uint8_t(c)));
    if (schemaText.find("CONFIG_CONTROL_DESIGN") != std::string::npos) return 636;
    if (schemaText.find("AUTOMOTIVE_DESIGN") != std::string::npos) return 637;
    return 635;
}

uint32_t StepBinary(StreamSource& s) {
    uint8_t b[20];
    if (s.Length() < 20 || s.Seek(0, kFromStart) != 0 || s.Read(b, 20) != 20) return 0;
    if (memcmp(b + 8, "SBD", 3) != 0 || GetU32BigEndian(b) != 15 || GetU32BigEndian(b + 4) != 3) return 0;
    return GetU32BigEndian(b + 11) >= 0 && GetU32BigEndian(b + 15) >= 1 ? 638 : 0;
}

uint32_t Step(StreamSource& s) {
    if (uint32_t n = StepText(s)) return n;
    return StepBinary(s);
}

// Four integers as "%d%d%d%d" reads them; values saturate.
bool FourIntegers(const char* line, int64_t v[4]) {
    int32_t length = int32_t(strlen(line)), at = 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(line);
    for (int i = 0; i < 4; ++i) {
        if (!ScanInt(b, length, at, v[i])) return false;
        while (at < length && isspace(b[at])) ++at;
        if (at < length && (b[at] == '+' || b[at] == '-')) ++at;
        while (at < length && isdigit(b[at])) ++at;
    }
    return true;
}

uint32_t Sat(StreamSource& s) {
    if (s.Length() < 128) return 0;
    char line[256];
    if (!ReadTextLine(s, line, sizeof line)) return 0;
    if (BeginsNoCase(line, "ACIS BinaryFile")) return 655;
    int64_t v[4];
    if (!FourIntegers(line, v) || v[0] <= 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) return 0;
    int entities = 0;
    bool body = false, end = false;
    for (int k = 0; k < 10; ++k) {
        if (!ReadTextLine(s, line, sizeof line)) break;
        // The program's own 3D markup is left to its module.
        if (strstr(line, "QUOREL Vexilor (C) S3D") && strstr(line, "ACIS")) return 0;
        if (char* dollar = strchr(line, '$')) {
            size_t length = strlen(line);
            if (line[length - 1] == '#') {
                dollar[1] = '\0';
                if (strstr(line, "body $") || strstr(line, "face $")) body = true;
                ++entities;
            }
        } else if (strstr(line, "End-of-ACIS-data")) {
            end = true;
        }
    }
    if (entities < 1) return 0;
    if (!end && !body && !TailHas(s, "End-of-ACIS-data", false)) return 0;
    int64_t version = v[0];
    if (version >= 100 && version < 800) {
        static const uint32_t kByHundreds[] = {626, 627, 628, 629, 630, 631, 649};
        return kByHundreds[version / 100 - 1];
    }
    return 625;
}

const FamilyRow kExchangeRows[] = {{11, Iges}, {25, Step}, {24, Sat}};

} // namespace

RecognitionModule* NewExchangeModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                     std::vector<uint32_t>& formats) {
    return FamilyModule(kExchangeRows, position, name, ext, formats);
}

} // namespace recog
