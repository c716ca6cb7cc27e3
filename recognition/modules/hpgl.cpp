// HP-GL, HP-GL/2 and PCL XL: plotter data is read as commands over one window that moves
// forward only; the counts of parsed, unparsed and dialect-only commands decide.
#include "hpgl.h"

#include <cstring>

#include "module_util.h"

namespace recog {
namespace {

// Judges plotter data by parsing it as a run of commands and weighing good against bad. Run fills
// the window, then loops: Command reads two letters, looks them up in a table and sends the data
// after them to the parser named there, while escapes and job language lines have parsers of their
// own. On success the command start moves up to the read position; on failure it moves on at least
// one byte and parsing resumes. Parsers return 1 for a command that parsed and 0 otherwise, and
// share the window, its two positions and endFlag, which ends the scan.
enum Parser : uint8_t { kNone, kNumeric, kStringOrNumeric, kComment, kPicture, kEncoded, kTerminatorDef, kLabel, kMessage, kSymbol };
// Says which dialect count a parsed mnemonic raises; kUncounted ones still add to the good
// commands.
enum Counter : uint8_t { kUncounted, kHpgl, kHpgl2 };

struct Mnemonic {
    // kNone marks a pair of letters that the table does not list; Command rejects it.
    Parser parser = kNone;
    Counter counter = kUncounted;
};

struct MnemonicTable {
    Mnemonic cell[26][26];
    void Add(const char* list, Parser p, Counter c) {
        // Steps three characters past a pair and its blank, or two at the end of the list, so "AF
        // AH" ends exactly on the terminator. Pairs must be capitals, as they index the table
        // directly.
        for (const char* m = list; m[0] && m[1]; m += (m[2] ? 3 : 2)) cell[m[0] - 'A'][m[1] - 'A'] = {p, c};
    }
    MnemonicTable() {
        Add("AF AH CA CM CS CV DS FS IM PT", kNumeric, kHpgl);
        Add("AC AD AS AT CF CR FI FN IR LA MC MT NP PC PW QL RF RT SB SD ST SV TD TR UL WU", kNumeric, kHpgl2);
        Add("AA AR BE BR BZ CI CP CT CW DC DF DI DL DP DR DV EA EC EP ER ES EW FP FR FT IN IP IW LM LO LT NR OD OE "
            "OH OP OS PA PD PG PM PP PR PS PU QM RA RO RP RR SA SC SI SL SP SR SS VS WG",
            kNumeric, kUncounted);
        Add("BP", kPicture, kHpgl2);
        Add("PE", kEncoded, kHpgl2);
        Add("CO", kComment, kUncounted);
        Add("DT", kTerminatorDef, kUncounted);
        Add("LB", kLabel, kUncounted);
        Add("MG", kMessage, kUncounted);
        Add("SM", kSymbol, kUncounted);
    }
};

const MnemonicTable& Table() {
    static const MnemonicTable table;
    return table;
}

constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kEscape = 0x1B;

bool Upper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
bool Lower(uint8_t b) { return b >= 'a' && b <= 'z'; }
uint8_t ToUpper(uint8_t b) { return Lower(b) ? uint8_t(b - 'a' + 'A') : b; }
// Zero counts as blank, and At gives zero outside the valid bytes, so loops that pass blanks need
// endFlag to stop them.
bool Blank(uint8_t b) { return b == 0x00 || b == 0x0A || b == 0x0D || b == 0x20; }
bool NumberByte(uint8_t b) { return Blank(b) || b == '+' || b == ',' || b == '-' || b == '.' || Digit(b); }
// The letters that begin some listed mnemonic; Symbol also uses them to tell a new command from a
// symbol.
bool CommandLetter(uint8_t b) {
    return (b >= 'A' && b <= 'F') || b == 'I' || (b >= 'L' && b <= 'W');
}

// The first 255 bytes of a text; bytes beyond them are passed over.
struct Collected {
    char text[256];
    int32_t size = 0;
    void Add(uint8_t b) {
        if (size < 255) text[size++] = char(b);
    }
    // The text has no terminator, so size bounds the search; from lets a second search go on
    // behind an earlier match.
    const char* Find(const char* word, const char* from = nullptr) const {
        const char* begin = from ? from : text;
        size_t n = strlen(word);
        for (const char* p = begin; p + n <= text + size; ++p)
            if (memcmp(p, word, n) == 0) return p;
        return nullptr;
    }
};

} // namespace

// Brings in more data while keeping the command being read. With commandStart at 4000 and
// readPosition at 4096, the last 96 bytes move to the front, up to 4000 new ones follow and
// readPosition becomes 96. A command that starts at 0 and fills the window keeps nothing: its
// bytes are replaced.
void HpglScanner::Refill() {
    if (endFlag) return;
    // A window left partly filled means that the last read came up short, which is taken as the
    // end of the source.
    if (valid > 0 && valid < kWindow) {
        endFlag = 1;
        valid = 0;
        return;
    }
    ++refillCount;
    int32_t kept = 0;
    if (commandStart > 0 && commandStart < kWindow) {
        kept = kWindow - commandStart;
        memmove(window, window + commandStart, size_t(kept));
    }
    int32_t got = source->Read(window + kept, kWindow - kept);
    if (got < 0) got = 0;
    readPosition -= kWindow - kept;
    if (readPosition < 0) readPosition = 0;
    commandStart = 0;
    if (got == 0) endFlag = 1;
    valid = kept + got;
}

// Can call Refill, which shifts the bytes and both positions, so a window index taken before this
// call must not be used after it.
void HpglScanner::Advance(int32_t k) {
    readPosition += k;
    if (readPosition >= valid) Refill();
}

void HpglScanner::AdvanceStart(int32_t k) {
    commandStart += k;
    if (commandStart >= valid) Refill();
}

// Steps over data bytes that follow an escape. Data reaching past the window moves the
// source by a 64-bit distance; data reaching the end of the source ends the scan.
void HpglScanner::SkipData(uint64_t count) {
    if (count == 0 || endFlag) return;
    uint64_t inWindow = uint64_t(kWindow - readPosition);
    if (readPosition >= 0 && readPosition < kWindow && count <= inWindow) {
        Advance(int32_t(count));
        return;
    }
    // Only a full window has more data behind it.
    if (valid != kWindow || readPosition < 0 || readPosition > kWindow) {
        endFlag = 1;
        return;
    }
    // The source already stands behind the window, so only the excess is sought: 5000 bytes from
    // position 4000 take 96 in the window and 4904 in the source.
    uint64_t excess = count - inWindow;
    int64_t here = source->Seek(0, kFromCurrent);
    int64_t length = source->Length();
    if (here < 0 || length <= here || excess >= uint64_t(length - here)) {
        endFlag = 1;
        return;
    }
    while (excess > 0) {
        int32_t step = excess > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(excess);
        if (source->Seek(step, kFromCurrent) < 0) {
            endFlag = 1;
            return;
        }
        excess -= uint64_t(step);
    }
    // These values make Refill see a full window with no command to keep, so it reads a whole new
    // one.
    commandStart = 0;
    readPosition = 0;
    valid = kWindow;
    Refill();
}

// Ends at ';', which it consumes, or at a byte that cannot belong to numbers, which it leaves as
// the start of the next command: in "PU10,20PD" it stops on the second P. Ctrl-Z gives 0.
int32_t HpglScanner::Numeric() {
    if (endFlag) return 0;
    while (!endFlag) {
        uint8_t b = Here();
        if (b == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        if (b > ';') return 1;
        if (b == ';') {
            Advance(1);
            return 1;
        }
        if (!NumberByte(b)) return 1;
        Advance(1);
    }
    // The end of the data ends the last command as a terminator would: plots often stop
    // without one.
    return 1;
}

// CO: a quoted string or numbers, or, as plotting programs also write it, unquoted text after
// a blank that runs to the next ';' (its words are no commands).
int32_t HpglScanner::Comment() {
    int64_t at = readPosition;
    while (At(at) == ' ') ++at;
    const uint8_t b = At(at);
    if (at > readPosition && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) {
        // Set without Advance, since a letter from At proves that the position is inside the valid
        // bytes.
        readPosition = int32_t(at);
        return Message();
    }
    return StringOrNumeric();
}

// Data not starting with a quote goes to Numeric and is accepted whatever that returns. Otherwise
// the second quote closes the string; the loop then passes blanks and one ';' and leaves another
// byte for the next command. Data that ends before such a byte gives 0.
int32_t HpglScanner::StringOrNumeric() {
    if (Here() != '"') {
        Numeric();
        return 1;
    }
    if (endFlag) return 0;
    int32_t quotes = 0;
    while (!endFlag) {
        uint8_t b = Here();
        if (b == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        if (Blank(b)) {
            Advance(1);
            continue;
        }
        if (quotes >= 2) {
            if (b == ';') Advance(1);
            return 1;
        }
        if (b == '"') ++quotes;
        Advance(1);
    }
    return 0;
}

// A digit from 1 to 5 opens the parameters; other bytes except Ctrl-Z end the command without
// them. In BP1,"A"; Numeric takes the 1 and the comma and stops at the quote, and StringOrNumeric
// reads the string.
int32_t HpglScanner::Picture() {
    uint8_t b = Here();
    if (b == kCtrlZ) {
        endFlag = 1;
        return 0;
    }
    if (endFlag) return 0;
    if (b < '1' || b > ';') return 1;
    if (b == ';') {
        Advance(1);
        return 1;
    }
    if (b >= '6') return 1;
    if (!Numeric()) return 0;
    return StringOrNumeric();
}

// Takes bytes other than Ctrl-Z as data up to and including ';'. Terminator uses it too, to pass
// the rest of its command.
int32_t HpglScanner::EncodedPolyline() {
    while (!endFlag) {
        uint8_t b = Here();
        if (b == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        Advance(1);
        if (b == ';') return 1;
    }
    return 0;
}

// A bare ';' restores the default 0x03; another byte becomes the terminator until the next such
// command, so after DT#; the label LBabc# ends at its '#'.
int32_t HpglScanner::Terminator() {
    if (endFlag) return 0;
    uint8_t b = Here();
    if (b == kCtrlZ) {
        endFlag = 1;
        return 0;
    }
    if (b == ';') {
        labelTerminator = 0x03;
        Advance(1);
        return 1;
    }
    labelTerminator = b;
    return EncodedPolyline();
}

// A ';' is plain text here, because Terminator never makes it the label terminator.
int32_t HpglScanner::Label() {
    if (endFlag) return 0;
    while (!endFlag) {
        uint8_t b = Here();
        if (b == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        Advance(1);
        if (b == labelTerminator) return 1;
    }
    return 0;
}

int32_t HpglScanner::Message() {
    if (Here() == '"') return StringOrNumeric() ? 1 : 0;
    // The text runs to a ';' within the bytes already in the window.
    for (int32_t at = readPosition; at >= 0 && at < valid; ++at) {
        if (window[at] == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        if (window[at] == ';') {
            // The ';' stays unread; SkipStart passes it before the next command.
            readPosition = at;
            return 1;
        }
    }
    return 0;
}

// Accepts a symbol that ends within three bytes. In "SM*;" the '*' is passed and ';' ends it; in
// "SM*PU" the P ends it and stays for the next command. Three bytes without an end give 0.
int32_t HpglScanner::Symbol() {
    if (endFlag) return 0;
    for (int i = 0; i < 3 && !endFlag; ++i) {
        uint8_t b = Here();
        if (b == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        if (b == 0x00 || b == 0x05 || b == kEscape) return 1;
        if (b == ';') {
            Advance(1);
            return 1;
        }
        if (Upper(b) && CommandLetter(b)) return 1;
        Advance(1);
    }
    return 0;
}

// Entered with the read position on the byte after the escape and its blanks. Data that a sequence
// announces is passed by count, since its bytes could look like commands.
int32_t HpglScanner::Escape() {
    uint8_t kind = Here();
    switch (kind) {
    case '%':
    case '&':
    case '*': {
        Advance(1);
        uint8_t group = 0, final = 0;
        uint64_t number = 0;
        int32_t digits = 0;
        bool fresh = false;
        while (!endFlag) {
            uint8_t b = Here();
            if (b == kCtrlZ) {
                endFlag = 1;
                break;
            }
            if (Lower(b)) {
                // The first small letter is the group. A later one makes the next digit start a
                // new number, so the last value counts: in "*b3m100W" 3 gives way to 100, and 100
                // data bytes are skipped.
                if (!group) group = b;
                else fresh = true;
            } else if (Digit(b)) {
                if (fresh) {
                    number = 0;
                    digits = 0;
                    fresh = false;
                }
                // Nineteen digits fit in 64 bits unsigned; the sequence ends there.
                number = number * 10 + uint64_t(b - '0');
                if (++digits == 19) break;
            } else if (Upper(b)) {
                final = b;
                Advance(1);
                break;
            }
            Advance(1);
        }
        bool data = (kind == '&' && group == 'b' && final == 'W') ||
                    (kind == '*' && ((group == 'b' && (final == 'V' || final == 'W')) ||
                                     (group == 'c' && final == 'W') || (group == 'v' && final == 'W')));
        if (data && number >= 1) SkipData(number);
        return 1;
    }
    case '(':
    case ')': {
        // Passes the bracket and the byte after it: "(s3W" leaves 3 as the run and skips three
        // data bytes, while "(8U" leaves an empty run whose value is 0.
        Advance(2);
        char run[20];
        int32_t n = 0;
        while (!endFlag && n < 19) {
            uint8_t b = Here();
            if (!(Digit(b) || b == '.' || b == '-')) break;
            run[n++] = char(b);
            Advance(1);
        }
        // The signed value of the run up to its first '.', saturating.
        bool negative = false;
        int32_t i = 0;
        if (i < n && run[i] == '-') {
            negative = true;
            ++i;
        }
        uint64_t value = 0;
        for (; i < n && run[i] >= '0' && run[i] <= '9'; ++i) value = value * 10 + uint64_t(run[i] - '0');
        if (negative && value > 0) {
            Advance(2);
            return 0;
        }
        if (value == 0) {
            Advance(1);
            return 1;
        }
        uint8_t end = Here();
        Advance(1);
        if (end == 'W' || end == 'w') SkipData(value);
        return 1;
    }
    case '.': {
        uint8_t b1 = At(int64_t(readPosition) + 1), b2 = At(int64_t(readPosition) + 2);
        if (b1 == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        // strchr also finds the terminator of its list, so a zero byte has to be ruled out.
        bool longForm = strchr("CFHIMNPQST", b1) != nullptr && b1 != 0;
        longForm = longForm || (b1 == '@' && b2 != ';') || (b1 == 'B' && b2 == 'Y') || (b1 == 'R' && b2 == 'E');
        // The short form is the '.', one character and perhaps a ';'. The long form runs through
        // ':' or up to the next escape, which is left unread.
        if (!longForm) {
            Advance(2);
            if (b2 == ';') Advance(1);
            return 1;
        }
        Advance(1);
        if (endFlag) return 1;
        while (!endFlag) {
            uint8_t b = Here();
            if (b == kCtrlZ) {
                endFlag = 1;
                return 0;
            }
            if (b == kEscape) return 1;
            Advance(1);
            if (b == ':') return 1;
        }
        return 1;
    }
    case '9':
    case '=':
    case 'E':
    case 'Y':
    case 'Z': Advance(1); return 1;
    case ';': {
        Advance(1);
        if (endFlag || Here() != '@') return 0;
        Advance(1);
        if (endFlag || Here() != ':') return 0;
        Advance(1);
        static const char kEnd[] = "END";
        int32_t matched = 0;
        while (!endFlag) {
            uint8_t b = Here();
            if (b == kCtrlZ) {
                endFlag = 1;
                return 0;
            }
            Advance(1);
            // After a mismatch an 'E' counts as a new first letter, so EEND is still found.
            matched = b == uint8_t(kEnd[matched]) ? matched + 1 : (b == 'E' ? 1 : 0);
            if (matched == 3) {
                Advance(1);
                return 1;
            }
        }
        return 0;
    }
    default: return 0;
    }
}

// Entered after the '@'. Once PJL opens it, a line up to a line end or an escape is accepted
// whatever it holds. One that enters PCLXL leads on to the bytes before 0xD1; the header text
// among the first 255 of them settles the dialect and ends the scan.
int32_t HpglScanner::JobLanguage() {
    char pjl[3];
    for (int i = 0; i < 3; ++i) {
        if (endFlag) return 0;
        pjl[i] = char(Here());
        Advance(1);
    }
    if (memcmp(pjl, "PJL", 3) != 0 || endFlag) return 0;
    Collected line;
    for (;;) {
        if (endFlag) return 0;
        uint8_t b = Here();
        if (b == kCtrlZ) {
            endFlag = 1;
            return 0;
        }
        if (b == 0x0A || b == 0x0D || b == kEscape) break;
        line.Add(b);
        Advance(1);
    }
    const char* enter = line.Find("ENTER LANGUAGE");
    if (enter && line.Find("PCLXL", enter + 14) && !endFlag) {
        Collected header;
        bool closed = false;
        while (!endFlag) {
            uint8_t b = Here();
            if (b == 0xD1) {
                closed = true;
                break;
            }
            header.Add(b);
            Advance(1);
        }
        if (closed && header.Find(") HP-PCL XL;")) {
            endFlag = 1;
            pclxlFlag = 1;
        }
    }
    Advance(1);
    return 1;
}

// Letters may be small and may be parted by blanks, so "p u" reads as PU. The second byte is
// looked at but not consumed until the pair is found in the table, because escapes and job lines
// start their own reading on it.
int32_t HpglScanner::Command() {
    uint8_t first = ToUpper(Here());
    Advance(1);
    while (!endFlag) {
        uint8_t b = Here();
        if (b == kCtrlZ) {
            endFlag = 1;
            break;
        }
        if (!Blank(b)) break;
        Advance(1);
    }
    uint8_t second = ToUpper(Here());
    if (endFlag) return 0;
    if (first == kCtrlZ) {
        endFlag = 1;
        return 1;
    }
    if (first == kEscape) return Escape();
    if (first == '@') return JobLanguage();
    if (!CommandLetter(first) || !Upper(second)) return 0;
    const Mnemonic& m = Table().cell[first - 'A'][second - 'A'];
    if (m.parser == kNone) return 0;
    Advance(1);
    int32_t r = 0;
    switch (m.parser) {
    case kNumeric: r = Numeric(); break;
    case kStringOrNumeric: r = StringOrNumeric(); break;
    case kComment: r = Comment(); break;
    case kPicture: r = Picture(); break;
    case kEncoded: r = EncodedPolyline(); break;
    case kTerminatorDef: r = Terminator(); break;
    case kLabel: r = Label(); break;
    case kMessage: r = Message(); break;
    case kSymbol: r = Symbol(); break;
    case kNone: break;
    }
    if (r == 1) {
        if (m.counter == kHpgl) ++hpglCount;
        else if (m.counter == kHpgl2) ++hpgl2Count;
    }
    return r;
}

// Moves the command start over separators; after an unparsed command also over the
// numbers and punctuation it left behind.
void HpglScanner::SkipStart(bool afterBad) {
    while (!endFlag) {
        uint8_t b = At(commandStart);
        if (b == kCtrlZ) {
            endFlag = 1;
            return;
        }
        // After a parsed command numbers are not passed over, so stray ones count as a bad
        // command.
        bool over = afterBad ? (NumberByte(b) || b == ':' || b == ';') : (Blank(b) || b == ';' || b == labelTerminator);
        if (!over) return;
        AdvanceStart(1);
    }
}

uint32_t HpglScanner::Run() {
    Refill();
    if (valid == 0) return 0;
    while (!endFlag) {
        readPosition = commandStart;
        if (Command() == 1) {
            commandStart = readPosition;
            ++goodCount;
        } else {
            ++badCount;
            // Restarts one byte on, so that a true command inside the misread bytes can still be
            // found.
            AdvanceStart(1);
            SkipStart(true);
        }
        if (badCount >= 40) endFlag = 1;
        // The first fill counts too, so a refillCount above 1 means that a second window was
        // wanted; until then more than three bad commands keep the scan going.
        if (goodCount > 25 && (badCount <= 3 || refillCount > 1)) endFlag = 1;
        SkipStart(false);
    }
    if (goodCount < 3 || goodCount <= badCount || badCount > 40) return 0;
    // At least four fifths must parse: 12 good and 3 bad pass with 60 against 60, while 12 and 4
    // fail with 60 against 64.
    if (int64_t(goodCount) * 5 < int64_t(goodCount + badCount) * 4) return 0;
    // Reached only after the count tests, so PCL XL too needs three good commands.
    if (pclxlFlag) return 266;
    // Data without a counted command of either dialect falls through to 243.
    if (hpglCount > 0 && hpgl2Count == 0) return 242;
    return 243;
}

uint32_t HpglFormat(StreamSource& source) {
    HpglScanner scanner(source);
    return scanner.Run();
}

namespace {
const FamilyRow kHpglRows[] = {{105, HpglFormat}};
}

RecognitionModule* NewHpglModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                 std::vector<uint32_t>& formats) {
    return FamilyModule(kHpglRows, position, name, ext, formats);
}

} // namespace recog
