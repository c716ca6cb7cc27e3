// The Word 97 piece table: which bytes of "WordDocument" hold each character position, in
// 8 or 16 bits, and the property word of each piece.
#include "wrd97.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace txt::w97 {
namespace {

// Modifier codes of the one-modifier property words, by their 7-bit index.
uint16_t SingleModifier(int index) {
    static const struct {
        uint8_t index;
        uint16_t code;
    } kTable[] = {{4, 0x2602},   {5, 0x2403},   {6, 0x2404},   {7, 0x2405},   {8, 0x2406},   {9, 0x2407},
                  {10, 0x2408},  {11, 0x2409},  {12, 0x260A},  {14, 0x240C},  {24, 0x2416},  {25, 0x2417},
                  {29, 0x261B},  {37, 0x2423},  {44, 0x242A},  {50, 0x2430},  {51, 0x2431},  {53, 0x2433},
                  {54, 0x2434},  {55, 0x2435},  {56, 0x2436},  {57, 0x2437},  {58, 0x2438},  {61, 0x243B},
                  {65, 0x0800},  {66, 0x0801},  {67, 0x0802},  {71, 0x0806},  {75, 0x080A},  {77, 0x2A0C},
                  {78, 0x0858},  {79, 0x2859},  {83, 0x2A33},  {85, 0x0835},  {86, 0x0836},  {87, 0x0837},
                  {88, 0x0838},  {89, 0x0839},  {90, 0x083A},  {91, 0x083B},  {92, 0x083C},  {94, 0x2A3E},
                  {98, 0x2A42},  {100, 0x2A44}, {102, 0x2A46}, {104, 0x2A48}, {115, 0x2A53}, {116, 0x0854},
                  {117, 0x0855}, {118, 0x0856}, {119, 0x2E00}, {120, 0x2640}, {126, 0xC63F}};
    for (const auto& e : kTable)
        if (e.index == index) return e.code;
    return 0;
}

uint32_t ByteLength(const PieceTable* t, int32_t i) {
    const uint32_t chars = t->cps[i + 1] - t->cps[i];
    return (t->pieces[i].flags & 2) ? chars * 2 : chars;
}

// The boundaries only grow (the table is cut at the first that does not): a binary search.
int32_t PieceIndex(const PieceTable* t, uint32_t cp) {
    // Boundaries 0, 10, 10, 25 put position 10 in piece 2, since an empty piece is passed over.
    // The last boundary belongs to no piece, so 25 gives -1, as does a table without pieces, whose
    // cps may be null.
    if (t->count < 1 || cp < t->cps[0]) return -1;
    const uint32_t* first = std::upper_bound(t->cps + 1, t->cps + t->count + 1, cp);
    if (first == t->cps + t->count + 1) return -1;
    return int32_t(first - (t->cps + 1));
}

uint32_t CpOf(const PieceTable* t, int32_t i, uint32_t fc) {
    // Callers must pass an offset at or past the piece's start, or the unsigned difference wraps.
    // The piece's end is not checked, and an odd distance into 16-bit text rounds down.
    const uint32_t d = fc - t->pieces[i].fc;
    return t->cps[i] + ((t->pieces[i].flags & 2) ? d / 2 : d);
}

bool Grow(PieceTable* t) {
    if (t->groupCount < t->groupRoom) return true;
    auto* more = static_cast<uint32_t*>(RMM_ReAlloc(t->groups, size_t(t->groupRoom + 5), sizeof(uint32_t)));
    if (!more) return false;
    t->groups = more;
    t->groupRoom += 5;
    return true;
}

// False means a failed allocation and makes the whole piece table fail; a length out of range or a
// short read returns true with count still 0. A table of n pieces takes 12n + 4 bytes: 28 bytes
// are three boundaries and two 8-byte descriptors.
bool ReadPieces(PieceTable* t, uint32_t at, uint32_t length) {
    if (length < 4 || length > 0x7FFFFFF0u) return true;
    const int32_t n = int32_t((length - 4) / 12);
    t->cps = static_cast<uint32_t*>(RMM_Calloc(size_t(n) + 1, sizeof(uint32_t)));
    t->pieces = static_cast<Piece*>(RMM_Calloc(size_t(n) + 1, sizeof(Piece)));
    if (!t->cps || !t->pieces) return false;
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(size_t(n) * 12 + 4, 1));
    if (!bytes) return false;
    const int32_t want = n * 12 + 4;
    const bool whole = ReadAt(t->table, at, bytes, want) == want;
    if (whole) {
        for (int32_t i = 0; i <= n; ++i) t->cps[i] = U32(bytes + 4 * i);
        const uint8_t* d = bytes + 4 * (n + 1);
        for (int32_t i = 0; i < n; ++i, d += 8) {
            Piece& p = t->pieces[i];
            // Only bit 0 comes from the file; bit 1 is set below for 16-bit text, so a stray file
            // bit cannot change the width.
            p.flags = U16(d) & 1;
            uint32_t fc = U32(d + 2);
            // Bit 30 marks 8-bit text whose offset is stored doubled: 0x40000800 means byte 0x400,
            // while a plain 0x800 is 16-bit text at 0x800.
            if (fc & 0x40000000u) fc = (fc & ~0x40000000u) / 2;
            else p.flags |= 2;
            p.fc = fc;
            p.prm = U16(d + 6);
        }
        // Boundaries that run backwards hold no text a reader could trust: none past the first.
        int32_t good = 0;
        while (good < n && t->cps[good + 1] >= t->cps[good]) ++good;
        t->count = good;
        int32_t named = -1;
        for (int32_t i = 0; i < good; ++i) {
            // Stored before the piece itself is tested, so it names a strictly earlier piece: if
            // only piece 1 of four names a group, the values are -1, -1, 1, 1.
            t->pieces[i].lastGroupPiece = named;
            if (t->pieces[i].prm & 1) named = i;
        }
    }
    RMM_Free(bytes);
    return true;
}

}  // namespace

// Walks entries that start with a kind byte: 1 is a property group with a 16-bit size, 2 the piece
// table with a 32-bit size. Broken or cut-off data ends the walk and keeps what was read; null
// comes back only when an allocation fails.
PieceTable* ReadPieceTable(OBJ_Object* table, OBJ_Object* document, uint32_t offset, uint32_t length) {
    auto* t = static_cast<PieceTable*>(RMM_Calloc(1, sizeof(PieceTable)));
    if (!t) return nullptr;
    t->table = table;
    t->document = document;
    uint32_t at = offset, left = length;
    bool pieces = false, ok = true;
    while (ok && left > 0) {
        uint8_t head[5];
        if (ReadAt(table, at, head, 1) != 1) break;
        if (head[0] == 1) {
            if (left < 3 || ReadAt(table, at + 1, head + 1, 2) != 2) break;
            const uint32_t size = 3u + U16(head + 1);
            if (!(ok = Grow(t))) break;
            // Records where the size word lies, not the bytes; PieceAt has ReadGroup fetch them
            // when a property word names the group by its index here.
            t->groups[t->groupCount++] = at + 1;
            if (size > left) break;
            at += size, left -= size;
        } else if (head[0] == 2) {
            if (left < 5 || ReadAt(table, at + 1, head + 1, 4) != 4) break;
            const uint32_t size = U32(head + 1);
            if (!pieces) ok = ReadPieces(t, at + 5, std::min(size, left - 5)), pieces = true;
            if (size > left - 5) break;
            at += 5 + size, left -= 5 + size;
        } else {
            break;   // no other kind of entry is known: nothing after it can be trusted
        }
    }
    if (!ok) {
        FreePieceTable(t);
        return nullptr;
    }
    return t;
}

void FreePieceTable(PieceTable* t) {
    if (!t) return;
    RMM_Free(t->groups);
    RMM_Free(t->cps);
    RMM_Free(t->pieces);
    RMM_Free(t);
}

int32_t PieceAt(PieceTable* t, uint32_t cp, uint32_t* end, Grpprl* group, int8_t* special, uint32_t paragraphEnd) {
    const int32_t i = PieceIndex(t, cp);
    if (i < 0) return -1;
    if (end) *end = t->cps[i + 1];
    uint16_t prm = t->pieces[i].prm;
    // A paragraphEnd of 0 turns this off, since no boundary is below 0. With pieces ending at 10,
    // 20 and 30, of which the second names a group, position 5 in a paragraph ending at 25 takes
    // the second piece's group.
    if (t->cps[i + 1] < paragraphEnd) {
        // A piece that ends inside the paragraph takes the group of the last earlier piece that
        // names a group, before the piece holding the paragraph end.
        const int32_t last = PieceIndex(t, paragraphEnd > 0 ? paragraphEnd - 1 : 0);
        const int32_t named = last < 0 ? (t->pieces[t->count - 1].prm & 1 ? t->count - 1 : t->pieces[t->count - 1].lastGroupPiece)
                                       : t->pieces[last].lastGroupPiece;
        if (named >= 0) prm = t->pieces[named].prm;
    }
    if (group) {
        *group = Grpprl{};
        if (!(prm & 1)) {
            // A property word of 0x010A has index 5, code 0x2403 and operand 1, which makes the
            // group bytes 03 24 01.
            const uint16_t code = SingleModifier((prm >> 1) & 0x7F);
            if (code) {
                group->bytes[0] = uint8_t(code), group->bytes[1] = uint8_t(code >> 8), group->bytes[2] = uint8_t(prm >> 8);
                group->length = 3;
            }
        } else {
            const int32_t index = prm >> 1;
            if (index < t->groupCount) ReadGroup(t->table, t->groups[index], 2, group);
        }
        if (special) *special = SpecialFlag(group->bytes, group->length);
    }
    return 0;
}

namespace {

constexpr int32_t kWindow = 64 * 1024;

// What ReadAt gives for these bytes of the document, from the story's window where it holds
// them all; `room` is what the window may take from `at`. A read the window cannot answer
// whole is made as it stands.
int32_t ReadDocument(OBJ_Object* document, TextWindow* w, uint32_t at, uint8_t* buffer, int32_t count, int32_t room) {
    if (!w || count <= 0 || count > kWindow / 2) return ReadAt(document, at, buffer, count);
    const auto holds = [&] { return w->bytes && at >= w->at && int64_t(at - w->at) + count <= w->got; };
    if (!holds()) {
        // The first miss is answered directly, so a story read with one call allocates no window.
        if (w->reads++ == 0) return ReadAt(document, at, buffer, count);
        if (!w->bytes) w->bytes = static_cast<uint8_t*>(RMM_Alloc(kWindow, 1));
        if (w->bytes) {
            w->at = at;
            // The count is at most half the window, so the clamp's limits stay in order. A short
            // fill fails the second test, and the read is then made directly.
            w->got = ReadAt(document, at, w->bytes, std::clamp(room, count, kWindow));
        }
        if (!holds()) return ReadAt(document, at, buffer, count);
    }
    std::memcpy(buffer, w->bytes + (at - w->at), size_t(count));
    return count;
}

}  // namespace

// Stops at the end of the piece and returns bytes, not characters, so a caller must go on from
// there. With a 16-bit piece for 100 to 150 at byte 0x800, reading 110 to 200 gives 40 characters
// from 0x814, which is 80 bytes.
int32_t ReadText(PieceTable* t, uint32_t cp, uint32_t end, uint8_t* buffer, bool* wide, TextWindow* window,
                 uint32_t limit) {
    const int32_t i = PieceIndex(t, cp);
    if (i < 0 || end <= cp) return 0;
    const uint32_t n = std::min(end, t->cps[i + 1]) - cp;
    const bool w = t->pieces[i].flags & 2;
    if (wide) *wide = w;
    const uint32_t at = t->pieces[i].fc + (w ? 2 : 1) * (cp - t->cps[i]);
    // The window takes no more than the story's text left in this piece.
    const uint32_t last = std::max(cp, std::min(limit, t->cps[i + 1]));
    const int64_t room = int64_t(w ? 2 : 1) * (last - cp);
    const int32_t got = ReadDocument(t->document, window, at, buffer, int32_t((w ? 2 : 1) * n),
                                     int32_t(std::min<int64_t>(room, kWindow)));
    return got < 0 ? 0 : got;
}

bool PieceIsWide(const PieceTable* t, uint32_t cp) {
    const int32_t i = PieceIndex(t, cp);
    return i >= 0 && (t->pieces[i].flags & 2);
}

// File offsets need not grow from piece to piece, so the pieces are tried in turn and the first
// match wins. The end offset counts as inside: an 8-bit piece for 0 to 10 at byte 1000 turns 1010
// into 10. No match gives the end of the text.
uint32_t FcToCpFirst(const PieceTable* t, uint32_t fc) {
    for (int32_t i = 0; i < t->count; ++i)
        if (fc >= t->pieces[i].fc && fc <= t->pieces[i].fc + ByteLength(t, i)) return CpOf(t, i, fc);
    return t->count > 0 ? t->cps[t->count] : 0;
}

// Takes the piece that starts nearest below fc. An equal start does not count, because FindRun
// passes the offset where a run ends, which belongs to the text before it. The result can lie past
// the piece's end, so FindRun also asks PieceEndAt.
uint32_t FcToCpNearest(const PieceTable* t, uint32_t fc) {
    int32_t best = -1;
    for (int32_t i = 0; i < t->count; ++i)
        if (t->pieces[i].fc < fc && (best < 0 || fc - t->pieces[i].fc < fc - t->pieces[best].fc)) best = i;
    if (best < 0) return t->count > 0 ? t->cps[t->count] : 0;
    return CpOf(t, best, fc);
}

uint32_t PieceEndAt(const PieceTable* t, uint32_t cp) {
    const int32_t i = PieceIndex(t, cp);
    return i < 0 ? cp + 1 : t->cps[i + 1];
}

// Uses the piece with the greatest start not above cp. A position past the text counts on from
// that piece, and one before the first boundary gives the start of the last piece.
uint32_t CpToFc(const PieceTable* t, uint32_t cp) {
    int32_t best = -1;
    for (int32_t i = 0; i < t->count; ++i)
        if (t->cps[i] <= cp && (best < 0 || t->cps[i] > t->cps[best])) best = i;
    if (best < 0) return t->count > 0 ? t->pieces[t->count - 1].fc : 0;
    const uint32_t d = cp - t->cps[best];
    return t->pieces[best].fc + ((t->pieces[best].flags & 2) ? d * 2 : d);
}

uint32_t NextParagraphPiece(const PieceTable* t, uint32_t cp) {
    for (int32_t i = 0; i < t->count; ++i)
        if (t->cps[i] > cp && !(t->pieces[i].flags & 1)) return t->cps[i];
    return t->count > 0 ? t->cps[t->count] : 0;
}

}  // namespace txt::w97
