// The Word 6 document tables: the FIB, the document properties, fonts, text and pieces, the
// property bin pages, sections, styles, notes, headers, drawn objects, text boxes and the
// picture descriptors, each read from its (position, length) pair of the FIB.
#include "wrd.h"
#include "wrd97.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace txt::wrd {
namespace {

using w97::ReadAt;
using w97::Within;


// Operand sizes of Word 6's modifiers; -1 a length byte follows, -2 the tab change's form.
int8_t kSizes[256];

// Runs its body once; later calls return at the flag. The fill has to come before the rows,
// because a code that no row names keeps -1 and so is stepped over by its own length byte.
void BuildSizes() {
    static bool built = false;
    if (built) return;
    built = true;
    std::fill(std::begin(kSizes), std::end(kSizes), int8_t(-1));
    const struct { uint8_t from, to; int8_t size; } rows[] = {
        {0, 0, 0},       {2, 2, 1},       {4, 11, 1},     {13, 14, 1},    {16, 22, 2},    {23, 23, -2},
        {24, 25, 1},     {26, 28, 2},     {29, 29, 1},    {30, 36, 2},    {37, 37, 1},    {38, 43, 2},
        {44, 44, 1},     {45, 49, 2},     {50, 51, 1},    {52, 52, 0},    {53, 63, 1},    {65, 67, 1},
        {69, 69, 2},     {70, 70, 4},     {71, 71, 1},    {72, 72, 2},    {73, 73, 3},    {75, 75, 1},
        {80, 80, 2},     {83, 83, 0},     {85, 92, 1},    {93, 93, 2},    {94, 94, 1},    {95, 95, 3},
        {96, 97, 2},     {98, 98, 1},     {99, 99, 2},    {100, 100, 1},  {101, 101, 2},  {102, 102, 1},
        {104, 104, 1},   {107, 107, 2},   {109, 112, 2},  {117, 119, 1},  {120, 120, 12}, {121, 124, 2},
        {131, 132, 1},   {136, 137, 3},   {138, 139, 1},  {140, 141, 2},  {142, 143, 1},  {144, 145, 2},
        {146, 147, 1},   {148, 149, 2},   {150, 153, 1},  {154, 157, 2},  {158, 159, 1},  {160, 161, 2},
        {162, 162, 1},   {163, 163, 0},   {164, 171, 2},  {182, 184, 2},  {185, 186, 1},  {187, 187, 12},
        {189, 189, 2},   {192, 192, 4},   {193, 193, 5},  {194, 194, 4},  {195, 195, 2},  {196, 196, 4},
        {197, 198, 2},   {199, 199, 5},   {200, 200, 4},
    };
    for (const auto& row : rows)
        for (int32_t s = row.from; s <= row.to; ++s) kSizes[s] = row.size;
}

// The stream position is put back after each table.
struct KeepPosition {
    OBJ_Object* stream;
    int32_t at;
    // A seek of 0 from the current place reports the position without moving. If that fails, at is
    // negative and the destructor leaves the stream where it is.
    explicit KeepPosition(OBJ_Object* s) : stream(s), at(FLR_Seek(s, 0, nullptr, FLR_SEEK_CUR)) {}
    ~KeepPosition() {
        if (at >= 0) FLR_Seek(stream, at, nullptr, FLR_SEEK_SET);
    }
};

// The table's bytes, cut to the stream; empty for a missing table.
std::vector<uint8_t> Table(OBJ_Object* s, uint32_t fc, uint32_t length) {
    std::vector<uint8_t> out;
    // The length comes from the file, so it is cut to the stream before the buffer is sized by it.
    // The second resize below drops whatever a short read did not deliver, and callers rely on
    // size() as the true byte count.
    length = Within(s, fc, length);
    if (length == 0) return out;
    out.resize(length);
    out.resize(size_t(ReadAt(s, fc, out.data(), int32_t(length))));
    return out;
}

// The pair lies in the FIB as two u32 values: at 0x150, for example, the position is read from
// 0x150 and the length from 0x154.
std::vector<uint8_t> TableAt(WrdDocument* d, const uint8_t* fib, uint32_t at) {
    KeepPosition keep(d->stream);
    return Table(d->stream, U32(fib + at), U32(fib + at + 4));
}

// Stops at the first zero byte or after n bytes and adds its own terminator, so the result holds
// at least one byte and size() - 1 is the character count, even for n of 0.
std::vector<char> Name(const uint8_t* p, size_t n) {
    size_t k = 0;
    while (k < n && p[k]) ++k;
    std::vector<char> out(p, p + k);
    out.push_back(0);
    return out;
}

// The leading word counts itself, so the table is read again from fc and the records start at 2.
// Each record is a length byte and that many bytes: five fixed ones, then the names. A record that
// is too short or runs past the table ends the loop, keeping the fonts read so far.
void ReadFonts(WrdDocument* d, uint32_t fc) {
    KeepPosition keep(d->stream);
    uint8_t head[2];
    if (ReadAt(d->stream, fc, head, 2) != 2) return;
    const std::vector<uint8_t> t = Table(d->stream, fc, U16(head));
    size_t at = 2;
    for (int32_t number = 0; at < t.size(); ++number) {
        const size_t length = t[at];
        if (length > t.size() - at - 1 || length < 5) break;
        const uint8_t* e = t.data() + at + 1;
        WrdFont f{};
        f.number = number;
        // One byte holds three values: 0x26 gives pitch 2, trueType 1 and family 2.
        f.pitch = e[0] & 3;
        f.trueType = (e[0] >> 2) & 1;
        f.family = (e[0] >> 4) & 7;
        f.weight = U16(e + 1);
        f.charset = e[3];
        if (f.family == 0 && f.charset == 177) f.family = 7;
        f.name = Name(e + 5, length - 5);
        const size_t alt = e[4];
        // alt is the second name's offset from the start of the first. The test also keeps length
        // - 5 - alt above zero, so the unsigned subtraction cannot wrap.
        if (alt > 0 && alt + 6 + f.name.size() - 1 < length) f.alternative = Name(e + 5 + alt, length - 5 - alt);
        d->fonts.push_back(std::move(f));
        at += 1 + length;
    }
}

// Splits a stretch into chunks of at most kChunk bytes: 70000 bytes become 32000, 32000 and 6000.
// A character is one byte here, so cp and fc advance together.
void ReadText(WrdDocument* d, uint32_t cp, uint32_t fc, uint32_t count, int32_t piece) {
    KeepPosition keep(d->stream);
    count = Within(d->stream, fc, count);
    while (count > 0) {
        const uint32_t n = std::min<uint32_t>(count, kChunk);
        WrdTextChunk c{cp, {}, piece};
        // The extra byte is room for the zero appended after the cut to what was read. That zero
        // is not text, which is why the length of a chunk is taken as bytes.size() - 1 elsewhere.
        c.bytes.resize(n + 1);
        const int32_t got = ReadAt(d->stream, fc, c.bytes.data(), int32_t(n));
        if (got <= 0) break;
        c.bytes.resize(size_t(got));
        c.bytes.push_back(0);
        d->text.push_back(std::move(c));
        cp += uint32_t(got), fc += uint32_t(got), count -= uint32_t(got);
        if (uint32_t(got) < n) break;
    }
}

// Walks tagged blocks: tag 1 is a modifier list with a 16-bit length, tag 2 the piece table with a
// 32-bit length. The lists must be stored before the piece table is reached, because pieces refer
// to them by index and take a copy. The piece table, an unknown tag or a cut block head ends the
// walk.
void ReadComplex(WrdDocument* d, const std::vector<uint8_t>& t) {
    size_t at = 0;
    while (at < t.size()) {
        if (t[at] == 1 && t.size() - at >= 3) {
            const size_t n = std::min<size_t>(U16(&t[at + 1]), t.size() - at - 3);
            WrdSprmList list;
            Wrd_ReadModifierList(&t[at + 3], int32_t(n), &list, d->stream, d, &list.classBits);
            d->complexLists.push_back(std::move(list));
            at += 3 + n;
        } else if (t[at] == 2 && t.size() - at >= 5) {
            const size_t length = std::min<size_t>(U32(&t[at + 1]), t.size() - at - 5);
            const uint8_t* p = &t[at + 5];
            // n pieces take n + 1 positions of 4 bytes and n entries of 8, so 12n + 4 bytes: a
            // length of 28 gives 2 pieces, with the entries starting at byte 12.
            const size_t n = length >= 4 ? (length - 4) / 12 : 0;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* pcd = p + 4 * (n + 1) + 8 * i;
                WrdPiece piece{U32(p + 4 * i), U32(p + 4 * (i + 1)), U32(pcd + 2), 0, {}};
                const uint16_t prm = U16(pcd + 6);
                // An odd word is an index into the lists, shifted left by one. An index past the
                // lists leaves the piece with an empty list.
                if (prm & 1) {
                    if ((prm >> 1) < d->complexLists.size()) piece.list = d->complexLists[prm >> 1];
                } else if (prm != 0) {
                    piece.kind = 1;
                    // An even, nonzero word packs one modifier: code in bits 1 to 7, operand in
                    // the high byte. 0x010A becomes code 5 with operand 1, passed on as a two-byte
                    // list.
                    const uint8_t single[2] = {uint8_t((prm >> 1) & 0x7F), uint8_t(prm >> 8)};
                    Wrd_ReadModifierList(single, 2, &piece.list, d->stream, d, &piece.list.classBits);
                }
                d->pieces.push_back(std::move(piece));
            }
            return;
        } else {
            return;
        }
    }
}

// The text position of a file position ending a run; false when no piece holds it.
bool RunEnd(const WrdDocument* d, uint32_t fc, uint32_t* cp) {
    // Without bit 1 in the flags the text is one stretch from fcMin, so a subtraction is enough.
    if (!(d->flags & 2)) {
        if (fc < d->fcMin) return false;
        *cp = fc - d->fcMin;
        return true;
    }
    // fc is the end of a run, one past its last byte, so a piece matches when fc is after its
    // start and up to and including its end. For a piece with cp 100, limit 150 and fc 2000, file
    // position 2050 gives 150, while 2000 is left to the piece that ends there.
    for (const WrdPiece& p : d->pieces)
        if (p.limit > p.cp && fc > p.fc && fc - p.fc <= p.limit - p.cp) {
            *cp = p.cp + (fc - p.fc);
            return true;
        }
    return false;
}

// A page holds its run count in the last byte, c + 1 file positions at the front, then one entry
// per run; the modifier groups are found through the entries. The runs appended here still carry
// file positions, which ReadRuns turns into text positions.
void ReadPage(WrdDocument* d, uint32_t page, bool paragraphs, std::vector<WrdRun>* out) {
    KeepPosition keep(d->stream);
    uint8_t b[512];
    // The bound on page keeps page * 512 within 31 bits.
    if (page > 0x7FFFFFFFu / 512 || ReadAt(d->stream, page * 512, b, 512) != 512) return;
    // The entries of the run count must fit the page with their fcs.
    const int32_t per = paragraphs ? 7 : 1;
    // At most 46 paragraph runs or 101 character runs: 47 positions and 46 seven-byte entries end
    // at byte 510, just before the count byte.
    const int32_t c = std::min<int32_t>(b[511], (511 - 4) / (4 + per));
    for (int32_t i = 0; i < c; ++i) {
        WrdRun run{};
        run.first = U32(b + 4 * i);
        run.limit = U32(b + 4 * (i + 1));
        const uint8_t* entry = b + 4 * (c + 1) + per * i;
        // The entry's first byte is an offset in 2-byte units, so 200 means byte 400. Zero means
        // the run has no group, and it is kept with an empty list.
        const int32_t k = 2 * entry[0];
        if (paragraphs) {
            std::memcpy(run.bx, entry, 7);
            if (k > 0 && k + 3 <= 511) {
                const int32_t w = b[k];
                run.style = b[k + 1];
                // The count byte is in words and covers the style byte and the one after it: a
                // count of 5 is 10 bytes, 8 of them modifiers. A count of 0 is raised to an empty
                // list, and the end is cut before the page's last byte.
                const int32_t n = std::min(std::max(2 * w - 2, 0), 511 - (k + 3));
                Wrd_ReadModifierList(b + k + 3, n, &run.list, d->stream, d, &run.list.classBits);
            }
        } else if (k > 0 && k + 1 <= 511) {
            // Character groups count in bytes, and the modifiers follow the count directly.
            const int32_t n = std::min<int32_t>(b[k], 511 - (k + 1));
            Wrd_ReadModifierList(b + k + 1, n, &run.list, d->stream, d, &run.list.classBits);
        }
        out->push_back(std::move(run));
    }
}

// Gathers the runs of all pages and turns them into ordered text runs. It needs fcMin and, for a
// complex document, the pieces, because RunEnd maps through them. The file positions in t are
// passed over, since the pages carry their own.
void ReadRuns(WrdDocument* d, const std::vector<uint8_t>& t, uint16_t count, bool paragraphs, std::vector<WrdRun>* out) {
    const size_t n = t.size() >= 4 ? (t.size() - 4) / 6 : 0;
    // Remembers the last listed page for the unlisted ones: with 3 pages listed, a count of 5 and
    // a last page of 40, pages 41 and 42 are read too.
    uint32_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        last = U16(&t[4 * (n + 1) + 2 * i]);
        ReadPage(d, last, paragraphs, out);
    }
    // Word 6 may list fewer pages than it wrote: the rest follow the last one listed.
    if (n > 0 && count > n)
        for (uint32_t k = 1; k <= count - n; ++k) ReadPage(d, last + k, paragraphs, out);
    // File positions become text positions, in text order.
    std::vector<WrdRun> moved;
    moved.reserve(out->size());
    for (WrdRun& r : *out) {
        uint32_t end = 0;
        // Runs that are empty or reversed, or whose end lies in no piece, are dropped. Just the
        // end is mapped; the start is rebuilt after the sort.
        if (r.limit > r.first && RunEnd(d, r.limit, &end)) {
            r.limit = end;
            moved.push_back(std::move(r));
        }
    }
    // Stability matters: of runs with the same end, the one read first stays first and is the one
    // that survives the removal of duplicates below.
    std::stable_sort(moved.begin(), moved.end(), [](const WrdRun& a, const WrdRun& b) { return a.limit < b.limit; });
    // Each run starts where the one before it ends, so the runs cover the text from 0 without
    // gaps, and a dropped run's text goes to its successor. Ends 10, 25, 25, 40 give starts 0, 10,
    // 25, 25; the second 25 is then empty and is erased, and the last run still starts at 25.
    uint32_t previous = 0;
    for (WrdRun& r : moved) {
        r.first = previous;
        previous = r.limit;
    }
    moved.erase(std::unique(moved.begin(), moved.end(), [](const WrdRun& a, const WrdRun& b) { return a.limit == b.limit; }),
                moved.end());
    *out = std::move(moved);
}

// n sections take n + 1 positions and n descriptors of 12 bytes, so 16n + 4 bytes. The file
// position of the modifiers is 2 bytes into a descriptor.
void ReadSections(WrdDocument* d, const std::vector<uint8_t>& t) {
    const size_t n = t.size() >= 4 ? (t.size() - 4) / 16 : 0;
    for (size_t i = 0; i < n; ++i) {
        WrdSection s{U32(&t[4 * i]), U32(&t[4 * (i + 1)]), {}};
        const uint32_t fc = U32(&t[4 * (n + 1) + 12 * i + 2]);
        // All ones means no group. Such a section, like one whose group cannot be read, is still
        // added with an empty list, so its text range is not lost.
        if (fc != 0xFFFFFFFFu) {
            KeepPosition keep(d->stream);
            uint8_t head[2];
            if (ReadAt(d->stream, fc, head, 2) == 2) {
                const std::vector<uint8_t> g = Table(d->stream, fc + 2, U16(head));
                Wrd_ReadModifierList(g.data(), int32_t(g.size()), &s.list, d->stream, d, &s.list.classBits);
            }
        }
        d->sections.push_back(std::move(s));
    }
}

// Each style is a length word and that many bytes: a fixed part, the name, then the modifier
// groups. An empty or damaged slot is still pushed, because a style's number is its index in the
// vector, and Style() depends on that.
void ReadStyles(WrdDocument* d, const std::vector<uint8_t>& t) {
    if (t.size() < 6) return;
    const size_t header = U16(&t[0]);
    const size_t count = U16(&t[2]), base = U16(&t[4]);
    // The header's length word does not count itself, hence the 2: a header of 18 bytes puts the
    // first style at 20.
    size_t at = header + 2;
    for (size_t i = 0; i < count && at + 2 <= t.size(); ++i) {
        const size_t length = U16(&t[at]);
        at += 2;
        WrdStyle s{int32_t(i), 0, 0, 0, {0}, {}};
        if (length > 0 && length <= t.size() - at && length >= 6) {
            const uint8_t* p = &t[at];
            const uint16_t kindBase = U16(p + 2), next = U16(p + 4);
            // The low 4 bits are the kind and the upper 12 the base style: 0x0021 is kind 1 based
            // on style 2.
            s.kind = kindBase & 15;
            s.base = kindBase >> 4;
            s.next = next >> 4;
            // The name follows a fixed part whose size the sheet gives. It is taken as at least 6
            // because the words up to byte 5 were just read from it.
            size_t k = std::max<size_t>(base, 6);
            if (k < length) {
                const size_t nameLength = p[k];
                s.name = Name(p + k + 1, std::min(nameLength, length - k - 1));
                // Steps over the length byte, the characters and the terminating zero, using the
                // stored length even when the name itself was cut. A value past the record makes
                // the tests below fail.
                k += 1 + nameLength + 1;
            }
            auto even = [](size_t v) { return (v + 1) & ~size_t(1); };
            // Adds the group at p + from to the style's list; a group that does not fit in the
            // record adds nothing.
            auto list = [&](size_t from, size_t n) {
                WrdSprmList part;
                if (from <= length && n <= length - from)
                    Wrd_ReadModifierList(p + from, int32_t(n), &part, d->stream, d, &part.classBits);
                s.list.Append(part);
            };
            k = even(k);
            // A paragraph style has two groups, each behind a size word and starting at an even
            // offset. The first size also counts 2 bytes that precede its modifiers, hence k + 4
            // and n - 2. Both groups end up in the one list, paragraph modifiers first.
            if (s.kind == 1 && k + 4 <= length) {
                const size_t n = U16(p + k);
                if (n >= 2) list(k + 4, n - 2);
                k = even(k + 2 + n);
                if (k + 2 <= length) list(k + 2, U16(p + k));
            } else if (s.kind == 2 && k + 2 <= length) {
                list(k + 2, U16(p + k));
            } else if (s.kind != 1 && s.kind != 2) {
                // Other kinds become an empty slot. A style of kind 1 or 2 that is cut short keeps
                // its kind and has an empty list.
                s.kind = 0;
            }
        }
        // Advances by the stored length, not by what was parsed, so a malformed style does not
        // shift those after it. The cut keeps at within the table.
        at += std::min(length, t.size() - at);
        d->styles.push_back(std::move(s));
    }
}

// Reads at most n positions, and fewer when the table is shorter; a caller that wants them all
// passes the largest size_t.
std::vector<uint32_t> Cps(const std::vector<uint8_t>& t, size_t n) {
    std::vector<uint32_t> out;
    n = std::min(n, t.size() / 4);
    for (size_t i = 0; i < n; ++i) out.push_back(U32(&t[4 * i]));
    return out;
}

// The number of notes comes from the text table, which holds n + 2 positions; the reference table
// must then hold n + 1 positions and n flag words. With 20 bytes of texts, n is 3 and refs needs
// 22 bytes. If the tables disagree, out stays untouched, with a count of 0.
void ReadNotes(const std::vector<uint8_t>& refs, const std::vector<uint8_t>& texts, uint32_t first, uint32_t length,
               WrdNoteTable* out) {
    if (texts.size() / 4 < 2 || length < 2) return;
    const size_t n = texts.size() / 4 - 2;
    if (refs.size() < 4 * (n + 1) + 2 * n) return;
    out->count = int32_t(n);
    out->refs = Cps(refs, n + 1);
    for (size_t i = 0; i < n; ++i) out->flags.push_back(U16(&refs[4 * (n + 1) + 2 * i]));
    out->texts = Cps(texts, n + 2);
    out->first = first;
    out->last = first + length - 2;
}

// n objects take n + 1 positions and n entries of 6 bytes, so 10n + 4 bytes. Positions in t are
// relative to their sub-document, and base makes them positions in the whole text.
void ReadDrawn(WrdDocument* d, const std::vector<uint8_t>& t, uint32_t base, std::vector<WrdDrawn>* out) {
    const size_t n = t.size() >= 4 ? (t.size() - 4) / 10 : 0;
    for (size_t i = 0; i < n; ++i) {
        KeepPosition keep(d->stream);
        const uint32_t fc = U32(&t[4 * (n + 1) + 6 * i]);
        uint8_t head[4];
        if (ReadAt(d->stream, fc, head, 4) != 4) continue;
        // The size in bytes 2 and 3 of the head is applied from fc itself, so data begins with the
        // head. An object whose head cannot be read is skipped.
        WrdDrawn o{base + U32(&t[4 * i]), Table(d->stream, fc, U16(head + 2))};
        out->push_back(std::move(o));
    }
}

}  // namespace

bool WrdSprmList::Has(uint16_t sprm) const {
    return std::any_of(sprms.begin(), sprms.end(), [sprm](const WrdSprm& s) { return s.sprm == sprm; });
}

void WrdSprmList::Append(const WrdSprmList& other) {
    // Taken before the insert, since it is where the other list's bytes will start: with 10 bytes
    // here, an operand at 4 over there moves to 14.
    const uint32_t shift = uint32_t(bytes.size());
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    for (WrdSprm s : other.sprms) {
        s.at += shift;
        sprms.push_back(s);
    }
    classBits |= other.classBits;
}

uint32_t WrdDocument::TextLength() const {
    // Summed in 64 bits, as eight 32-bit lengths from the file could wrap; a larger sum is held at
    // 0xFFFFFFFF.
    uint64_t n = 0;
    for (uint32_t l : lengths) n += l;
    return uint32_t(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

const WrdTextChunk* WrdDocument::ChunkAt(uint32_t cp) const {
    // The binary search needs the chunks in ascending cp order, which WrdDoc_Open keeps. It finds
    // the first chunk starting after cp, so the one before it is the candidate; the length test
    // then rejects a cp in a gap or past the end.
    auto it = std::upper_bound(text.begin(), text.end(), cp, [](uint32_t v, const WrdTextChunk& c) { return v < c.cp; });
    if (it == text.begin()) return nullptr;
    --it;
    return cp - it->cp < it->bytes.size() - 1 ? &*it : nullptr;
}

uint8_t WrdDocument::At(uint32_t cp) const {
    const WrdTextChunk* c = ChunkAt(cp);
    return c ? uint8_t(c->bytes[cp - c->cp]) : 0;
}

const WrdStyle* WrdDocument::Style(int32_t number) const {
    return number >= 0 && size_t(number) < styles.size() && styles[size_t(number)].kind ? &styles[size_t(number)] : nullptr;
}

// The pointer leads into the vector, so it holds just until another picture is registered.
const WrdPicture* WrdDocument::Picture(uint32_t fc) const {
    for (const WrdPicture& p : pictures)
        if (p.fc == fc) return &p;
    return nullptr;
}

// The size includes the length byte where the modifier has one, so a caller can advance by it
// directly. Too few bytes left gives -1.
int32_t Wrd_OperandSize(uint8_t sprm, const uint8_t* p, int32_t n) {
    BuildSizes();
    int32_t size = kSizes[sprm];
    if (size == -2) {
        if (n < 1) return -1;
        size = p[0] + 1;
        if (p[0] == 255) {
            // The long form: deleted positions and close zones, then added positions and descriptors.
            if (n < 2) return -1;
            const int32_t deleted = p[1];
            // The count of added tabs comes after the deleted ones, so it must be inside the
            // operand before it is read: with 2 deleted tabs it is p[10], which needs 11 bytes.
            if (n < 2 + 4 * deleted + 1) return -1;
            size = 1 + (1 + 4 * deleted + 3 * p[2 + 4 * deleted]);
        }
    } else if (size == -1) {
        if (n < 1) return -1;
        size = p[0] + 1;
    }
    return size <= n ? size : -1;
}

// Splits a group into modifiers, copying the operands into the list's own bytes so that the source
// buffer may go away. Calls add to out without clearing it. A null g, as an empty vector may give,
// reads nothing.
void Wrd_ReadModifierList(const uint8_t* g, int32_t length, WrdSprmList* out, OBJ_Object* stream, WrdDocument* pictures,
                          uint8_t* classBits) {
    int32_t at = 0;
    while (g && at < length) {
        const uint8_t code = g[at++];
        // A zero code is stepped over as a single byte and not recorded.
        if (code == 0) continue;
        const int32_t size = Wrd_OperandSize(code, g + at, length - at);
        // Without a size the next modifier cannot be found, so the rest is given up; those already
        // read stay in the list.
        if (size < 0) break;
        WrdSprm s{code, uint16_t(size), uint32_t(out->bytes.size())};
        out->bytes.insert(out->bytes.end(), g + at, g + at + size);
        out->sprms.push_back(s);
        // Code 15 sets both the paragraph and the tab bit; code 23 lies outside this range and
        // sets just the tab bit.
        if (code >= 5 && code <= 22) *classBits |= kParagraphClass;
        if (code >= 83 && code <= 118) *classBits |= kCharacterClass;
        if (code == 15 || code == 23) *classBits |= kTabClass;
        // Code 68 has no fixed size, so its operand starts with a length byte and the file
        // position follows at + 1; 5 bytes cover both. Each position is registered once, however
        // many runs name it.
        if (code == 68 && size >= 5 && pictures && stream) {
            const uint32_t fc = U32(g + at + 1);
            if (!pictures->Picture(fc)) {
                WrdPicture p{fc, {}, 0};
                KeepPosition keep(stream);
                if (ReadAt(stream, fc, p.pic, kPicLength) == kPicLength) {
                    p.source = 1;
                } else {
                    // An OLE object: its descriptor is the pool's, converted.
                    OBJ_Object *pool = nullptr, *object = nullptr, *pic = nullptr;
                    char name[16];
                    // The storage is named by the number, padded to nine digits: 1234 gives
                    // "_000001234".
                    std::snprintf(name, sizeof name, "_%9.9ld", long(fc));
                    uint8_t b[kPicLength] = {};
                    if (FLR_OpenOleStorageInStorageFile(stream, "ObjectPool", FLR_READ, &pool) == 0 && pool &&
                        FLR_OpenOleStorageInStorageFile(pool, name, FLR_READ, &object) == 0 && object &&
                        FLR_OpenOleStreamInStorage(object, "\x03PIC", FLR_READ, &pic) == 0 && pic &&
                        ReadAt(pic, 0, b, kPicLength) == kPicLength) {
                        // Clears what a partial read may have left in the descriptor, so it holds
                        // just the six fields copied below and zeros.
                        std::memset(p.pic, 0, kPicLength);
                        std::memcpy(p.pic + 28, b + 20, 2);
                        std::memcpy(p.pic + 30, b + 24, 2);
                        std::memcpy(p.pic + 32, b + 44, 2);
                        std::memcpy(p.pic + 34, b + 48, 2);
                        std::memcpy(p.pic + 36, b + 52, 2);
                        std::memcpy(p.pic + 38, b + 56, 2);
                        p.source = 2;
                    }
                    if (pic) FLR_Close(pic);
                    if (object) FLR_Close(object);
                    if (pool) FLR_Close(pool);
                }
                // A picture found in neither place is not registered, so Picture() returns null
                // for it.
                if (p.source) pictures->pictures.push_back(p);
            }
        }
        at += size;
    }
    out->classBits |= *classBits;
}

WrdDocument* WrdDoc_Open(OBJ_Object* stream) {
    if (!stream) return nullptr;
    WrdDocument* d = nullptr;
    try {
        uint8_t fib[kFibLength];
        {
            KeepPosition keep(stream);
            if (ReadAt(stream, 0, fib, 32) != 32 || ReadAt(stream, 32, fib + 32, 650) != 650) return nullptr;
        }
        // Value-initialised, so counts, lengths and the property bytes are zero where a table is
        // missing or short. The stream is set next because the table readers go through it.
        d = new WrdDocument{};
        d->stream = stream;
        const uint16_t fibFlags = U16(fib + 0x0A);
        // Bit 3 of the FIB word moves to bit 0 and bit 2 to bit 1: 0x04 gives 2, a complex
        // document without pictures.
        d->flags = uint8_t(((fibFlags >> 3) & 1) | (((fibFlags >> 2) & 1) << 1));
        d->charset = U16(fib + 0x16);
        d->fcMin = U32(fib + 0x18);
        d->version = U16(fib + 0x02);
        for (int32_t i = 0; i < 8; ++i) d->lengths[i] = U32(fib + 0x34 + 4 * i);
        d->chpFirst = U16(fib + 0x18A), d->papFirst = U16(fib + 0x18C);
        d->chpCount = U16(fib + 0x18E), d->papCount = U16(fib + 0x190);

        const std::vector<uint8_t> dop = TableAt(d, fib, 0x150);
        d->dopLength = int32_t(std::min<size_t>(dop.size(), kDopLength));
        if (d->dopLength > 0) std::memcpy(d->dop, dop.data(), size_t(d->dopLength));
        ReadFonts(d, U32(fib + 0xD0));
        // Must come before the text and the runs, which both use the pieces.
        if (d->flags & 2) ReadComplex(d, TableAt(d, fib, 0x160));
        // The text range, checked against the stream before anything is allocated for it.
        const uint32_t total = d->TextLength();
        if (!(d->flags & 2)) {
            ReadText(d, 0, d->fcMin, total, -1);
        } else {
            for (size_t i = 0; i < d->pieces.size(); ++i) {
                const WrdPiece& p = d->pieces[i];
                // Empty pieces and those starting before the end of the text already read are left
                // out; this keeps the chunks sorted and free of overlap for ChunkAt. The count is
                // held to the total length: with a total of 500, a piece from 450 to 600 reads 50
                // bytes.
                if (p.limit > p.cp && (d->text.empty() || p.cp >= d->text.back().cp + d->text.back().bytes.size() - 1))
                    ReadText(d, p.cp, p.fc, std::min(p.limit, total) - std::min(p.cp, total), int32_t(i));
            }
        }
        ReadRuns(d, TableAt(d, fib, 0xB8), d->chpCount, false, &d->characters);
        ReadRuns(d, TableAt(d, fib, 0xC0), d->papCount, true, &d->paragraphs);
        ReadSections(d, TableAt(d, fib, 0x88));
        ReadStyles(d, TableAt(d, fib, 0x60));
        {
            const std::vector<uint8_t> refs = TableAt(d, fib, 0x78), texts = TableAt(d, fib, 0x80);
            // Both lists get the length of the shorter table, so one index serves for both.
            const size_t n = std::min(refs.size(), texts.size()) / 4;
            d->annotationRefs = Cps(refs, n);
            d->annotationTexts = Cps(texts, n);
        }
        {
            const std::vector<uint8_t> t = TableAt(d, fib, 0xB0);
            d->headers = Cps(t, t.size() / 4);
        }
        // The sub-documents follow one another in the text, so the start of each is the sum of the
        // lengths before it: footnotes start at l[0], headers at l[0] + l[1], endnotes after the
        // first five.
        const uint32_t* l = d->lengths;
        ReadNotes(TableAt(d, fib, 0x68), TableAt(d, fib, 0x70), l[0], l[1], &d->footnotes);
        ReadNotes(TableAt(d, fib, 0x1D2), TableAt(d, fib, 0x1DA), l[0] + l[1] + l[2] + l[3] + l[4], l[5], &d->endnotes);
        ReadDrawn(d, TableAt(d, fib, 0x192), 0, &d->drawn);
        ReadDrawn(d, TableAt(d, fib, 0x19A), l[0] + l[1], &d->headerDrawn);
        d->boxes = Cps(TableAt(d, fib, 0x222), ~size_t(0));
        d->headerBoxes = Cps(TableAt(d, fib, 0x232), ~size_t(0));
        return d;
    } catch (const std::bad_alloc&) {
        // d is declared outside the try block so that a partly filled document can be freed here;
        // it is null if its own allocation failed.
        delete d;
        return nullptr;
    }
}

void WrdDoc_Free(WrdDocument* doc) { delete doc; }

}  // namespace txt::wrd
