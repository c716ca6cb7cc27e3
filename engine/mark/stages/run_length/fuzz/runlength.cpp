// The run-length decoders and the tag removers in random message cuts: the first byte picks the decoder, the
// next three its width and line count, one more the cuts; the rest is the code. The RTL
// pair decoder runs over the same pieces into a small destination.
#include "fuzz_cuts.h"
#include "runlength.h"
#include "vx/hel.h"
#include "vx/trl.h"

// The five leading bytes are settings and the code starts after them. One decoder runs in a pipe
// per input, then the pair decoder goes over the same pieces whatever the pipe returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // Values 0 to 15; 13 has no case of its own and reaches the default branch, the tile decoder.
    const int32_t which = data[0] % 16;
    const int32_t width = 1 + ((data[1] | data[2] << 8) % 5000);
    const int32_t lines = 1 + data[3] % 64;
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 5, data[4]);
    // The DX stage reads this table through the pointer while the pipe runs, so it must outlast
    // the switch. Its 64 entries match the largest line count, 1 + 63.
    static int16_t counts[64];
    // Filled from the start of the input, settings included, and with 0 beyond its end. Counts are
    // thus 0 to 255, which brings in lines of no bytes but no negative counts.
    for (int32_t i = 0; i < 64; ++i) counts[i] = int16_t(size > size_t(i) ? data[i] : 0);
    OBJ_Object* header = nullptr;
    if (PipeLine* p = ICL_OpenPipeLine()) {
        int32_t r = ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_MSB);
        switch (which) {
        case 0: r |= iTRL_OpenRLEtoMSB(p, width, lines); break;
        case 1: r |= iTRL_OpenRLEStoMSB(p, width, lines); break;
        case 2: r |= iTRL_OpenRLE8to8BIT(p, width); break;
        case 3: r |= iTRL_OpenRLE4to8BIT(p, width); break;
        case 4: r |= iTRL_OpenTARGARLEtoRAW(p, 1 + data[3] % 32, width); break;
        case 5: r |= iTRL_OpenWPGtoRAW(p, int16_t(1 + data[3] % 24), width, lines); break;
        case 6: r |= iTRL_OpenGEMtoMSB(p, width, 1 + data[3] % 8); break;
        case 7: r |= iTRL_OpenFtkToRaw(p); break;
        case 8: r |= iTRL_OpenRLE9toTBL(p, width, lines, data[3] & 1); break;
        case 9: r |= iTRL_OpenRLCtoTBL(p, width, lines); break;
        case 10: r |= iTRL_OpenDXtoTBL(p, width, lines, counts); break;
        case 11: r |= iTRL_OpenCIMtoTBL(p); break;
        case 12: r |= iTRL_OpenCMPtoTBL(p, width); break;
        case 14: r |= iTRL_OpenIOCATagRemove(p); break;
        case 15: r |= iTRL_OpenVDSTagRemove(p); break;
        default:
            // The tile decoder takes its sizes from a header rather than from arguments: tile
            // widths are multiples of 8 from 8 to 512, lengths 1 to 128.
            header = HEL_AllocateHeader();
            if (Header* h = HEL_Data(header)) {
                h->width = width;
                h->tileWidth = uint32_t(8 * (1 + data[3] % 64));
                h->tileLength = uint32_t(1 + data[2] % 128);
                r |= iTRL_OpenRLEtoTILE(p, h);
            } else {
                r = -1;
            }
            break;
        }
        // Results are gathered with |, so one failed opening leaves r nonzero and the copy is
        // skipped, while the pipe is still closed below.
        if ((r | ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0) ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    }
    // Destroyed after the pipe is closed, because the tile stage was given a pointer into it.
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    uint8_t dst[61];
    // Carried from piece to piece, so a run can go on across a cut. Each piece gets a single call,
    // and what it leaves unread is passed over.
    int32_t carry = 0;
    for (const std::string& part : pieces.parts) {
        int32_t used = 0, made = 0;
        iTRL_RTL_RLE_to_MSB(reinterpret_cast<const uint8_t*>(part.data()), dst, int32_t(part.size()),
                            int32_t(sizeof dst), &used, &made, &carry);
    }
    return 0;
}
