// The reader state on random operations: property writes by id, pushes and pops past the
// nesting limit, bursts of cell definitions, style recording, style-sheet depth, resets and
// slots, styles defined and applied, snapshots, and the break searches of the font
// description in force over the input's bytes. The state's own invariants are checked after every operation.
#include "etxofont.h"
#include "etxostyl.h"
#include "etxstate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include "vx/fmt.h"

using namespace etx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, FMT_RTF);
    if (!s) return 0;
    size_t i = 0;
    // Past the end this gives 0, so an operation cut short still gets all its operands. Every pass
    // of the loop takes at least its operation byte, so the loop ends.
    auto byte = [&]() -> uint32_t { return i < size ? data[i++] : 0; };
    auto word = [&]() -> uint32_t { return byte() | byte() << 8; };
    while (i < size) {
        // Operation 8 has no case of its own and is the one value that reaches the default.
        switch (byte() % 12) {
        case 0: {
            const int32_t id = int32_t(word() % kPropertyCount);
            EtxSetProperty(s, id, uint16_t(word()));
            break;
        }
        case 1:
            // One to 64 pushes, with their results ignored: going past the limit is allowed here,
            // and the depth check after the switch tells whether the limit held.
            for (uint32_t n = byte() % 64 + 1; n; --n) EtxPushLevel(s);
            break;
        case 2:
            for (uint32_t n = byte() % 64 + 1; n; --n) EtxPopLevel(s);
            break;
        case 3: {
            static const int32_t kCellx = 174;
            // Up to 255 writes of the same property in a row. The cell count check below is what
            // they are aimed at.
            for (uint32_t n = byte(); n; --n) EtxSetProperty(s, kCellx, uint16_t(word()));
            break;
        }
        case 4:
            EtxBeginStyleDefinition(s, int32_t(byte() & 1));
            break;
        case 5:
            s->styleSheetDepth = int32_t(byte() % 8);
            // The field is written directly, so the harness itself keeps it below the current
            // depth: at depth 1, a value of 5 becomes 0.
            if (s->styleSheetDepth >= s->depth) s->styleSheetDepth = s->depth - 1;
            break;
        case 6:
            switch (byte() % 6) {
            case 0: EtxResetCharacter(s); break;
            case 1: EtxResetParagraph(s); break;
            case 2: EtxResetPictureBorders(s); break;
            case 3: EtxResetRow(s); break;
            case 4: EtxResetCell(s); break;
            default: EtxResetTabs(s); break;
            }
            break;
        case 7: {
            // Slots run from -4 to 43, negative ones included, both for the read and for the write
            // that follows. What was read goes into an unrelated slot.
            const int32_t slot = int32_t(byte() % 48) - 4;
            EtxObject* o = EtxGetSlot(s, slot);
            EtxSetSlot(s, int32_t(byte() % 48) - 4, o);
            break;
        }
        case 9: {
            char name[48];
            // The name is 0 to 47 bytes with no terminator, so its length has to travel with it.
            const uint32_t n = byte() % sizeof name;
            for (uint32_t k = 0; k < n; ++k) name[k] = char(byte());
            if (EtxObject* style = etxostyl_Create(s, name, int32_t(n))) etxostyl_Add(EtxGetSlot(s, 2), style);
            break;
        }
        case 10: {
            const uint32_t type = byte() % 4;
            const uint16_t number = uint16_t(word());
            EtxApplyStyle(s, type, number, 0, byte());
            // The snapshot is taken after the style is applied, put back onto the same state, and
            // released at once.
            if (EtxPropertySet* snap = (byte() & 1) ? EtxSnapshot(s) : nullptr) {
                EtxApplySnapshot(s, snap, byte());
                EtxSnapshotRelease(snap);
            }
            break;
        }
        case 11: {
            EtxObject* d = EtxGetSlot(s, 6 + int32_t(byte() & 1));
            const int32_t n = int32_t(std::min<size_t>(byte(), size - i));
            // The text is not consumed. The width and the operations that follow read the same
            // bytes again.
            const char* text = reinterpret_cast<const char*>(data + i);
            const double width = double(word());
            EtxBreakState st{int32_t(byte() & 1), 0};
            // The initialisers run in order and the first two share the break state, so the
            // decimal search starts from what the break search left in it.
            const int32_t got[3] = {etxofont_BreakSearch(d, text, n, width, &st),
                                    etxofont_DecimalSearch(d, text, n, width, &st),
                                    etxofont_FirstWord(d, text, n, width)};
            // A search result is an offset into the text, and n itself, the end, is allowed.
            for (int32_t g : got)
                if (g < 0 || g > n) abort();
            EtxBox x;
            etxofont_RunExtent(d, text, n, &x);
            break;
        }
        default: {
            EtxCharFormat f;
            EtxCopyCharFormat(s, &f, int32_t(byte() & 1));
            if (f.charset < 0 || f.charset > 255) abort();
            break;
        }
        }
        // Checked after each operation, so a broken count is caught at the step that caused it and
        // not at some later one.
        if (s->depth < 1 || s->depth > kMaxLevels) abort();
        if (s->top->cellCount < 0 || s->top->cellCount > kMaxCellDefs) abort();
        if (s->top->indents.tabCount < 0 || s->top->indents.tabCount > kMaxTabStops) abort();
    }
    EtxReaderStateRelease(s);
    return 0;
}
