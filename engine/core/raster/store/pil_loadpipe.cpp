// The load pipeline: the stages that read a raster file's image, decode it into one of the
// engine's working forms and put it into a new store. Fax, JPEG and VAD data stay coded in
// the store unless a rule asks for them decoded.
#include "pil_load_shared.h"

#include <algorithm>
#include <cstring>

#include "os/bitmap.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include "../codecs/fax_tiles.h"
#include "rsl_internal.h"

// The hidden forwarders (the tiled PackBits decoder's among them) with their typed prototypes.
#include "platform/imh_internal.h"

namespace {

constexpr const char* kModule = "pilhtran";
constexpr int32_t kTextLoading = 301;
constexpr int32_t kMsgUnsupported = 2350;
constexpr int32_t kNoColourTail = 255;

// Each value is a multiple of 256, so it compares directly with the second byte of the header's
// format word once the low byte is masked off: 5120 is 0x1400, 32768 is 0x8000.
enum Family : int32_t {
    kTiffLsb = 768, kTiffMsb = 5120, kFamily5888 = 5888, kFamily6144 = 6144, kFamily8704 = 8704,
    kFamily9728 = 9728, kFamily11264 = 11264, kTiffO = 12544, kTarga = 13568, kTiffFixed = 14336, kGif = 15360,
    kFamily15872 = 15872, kPdf = 32768,
};

bool TiffFamily(int32_t f) { return f == kTiffLsb || f == kTiffMsb || f == kTiffO || f == kTiffFixed; }

// Relabels what the current stage hands on without adding a stage. With no current stage it does
// nothing.
void SetForm(PipeLine* p, int32_t form) {
    if (Trans* t = ICL_GetCurTrans(p)) t->outputForm = form;
}

// Depth is planes times bits per pixel, so 1 plane of 8 bits and 8 planes of 1 bit both give 8.
// The max keeps a device that reports no planes from making the depth 0.
int32_t ScreenBits() {
    os::bitmap::HDC dc = os::bitmap::GetDC(0);
    int bits = os::bitmap::GetDeviceCaps(dc, os::bitmap::BITSPIXEL);
    int planes = os::bitmap::GetDeviceCaps(dc, os::bitmap::PLANES);
    os::bitmap::ReleaseDC(0, dc);
    return std::max(planes, 1) * bits;
}

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

const CFG_FileSettings* FileSettings() {
    return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
}

// Reads the index-th 32-bit word of the format area, so index 0 covers bytes 0 to 3. The copy
// avoids assuming the bytes are aligned for an int. The word's meaning depends on the compression
// and family: a turn in FileNetTail, a count of lines to skip in CcittTail, a coding number in
// Ioca.
int32_t FormatWord(const Header* h, int index) {
    int32_t v = 0;
    memcpy(&v, h->formatArea + 4 * index, 4);
    return v;
}

// Views the same bytes that FormatWord reads as the TIFF layout, so the answer has meaning only
// where the format keeps that layout in the area.
int32_t Predictor(const Header* h) {
    HEL_TiffArea area;
    memcpy(&area, h->formatArea, sizeof area);
    return area.predictor;
}

// One build: what every row reads, and the result of the openings ORed.
struct Build {
    OBJ_Object* file = nullptr;
    Header* h = nullptr;
    PipeLine* p = nullptr;
    RSL_Rect* rect = nullptr;
    // The caller's own length and width, changed in place when a tail clips the image. Store reads
    // them at the moment it is called, so a clip must write its new size here before the store
    // writer is added.
    int32_t* length = nullptr;
    int32_t* width = nullptr;
    int32_t flags = 0;
    OBJ_Object** store = nullptr;
    int32_t* cancel = nullptr;
    // The low byte of the format word is comp and the next byte is family: 5166 splits into 46 and
    // 5120. The depth in bits starts as the colour map's and drops to 8 when some rows widen
    // smaller samples to a byte each.
    int32_t comp = 0, family = 0, bits = 0;
    // paletteScreen is a direct-colour image meeting an 8-bit screen. Together with rgbTo8 it
    // turns such an image into 8-bit pixels; alone it keeps the planes and adds a palette stage.
    bool paletteScreen = false, rgbTo8 = false;
    char baseName[FLR_NAME_SIZE] = {};
    int32_t failed = 0;

    // A failed opening does not stop the row: the following stages are still added, and any
    // nonzero result makes the whole build answer -1 at the end.
    void Add(int32_t r) { failed |= r; }
    bool Several() const { return h->stripCount > 1; }
    int32_t TileLength() const { return int32_t(h->tileLength); }
    int32_t TileWidth() const { return int32_t(h->tileWidth); }

    // Several strips need the reader that takes the header and follows its strips; a single one is
    // read straight through. The unsigned byte count is capped to fit the int32_t parameter, and a
    // header without counts passes 0.
    void Source() {
        if (Several())
            Add(TRL_OpenCals2Read(p, file, h));
        else
            Add(TRL_OpenReadDisk(p, file, h->stripByteCounts ? int32_t(std::min<uint32_t>(h->stripByteCounts[0], INT32_MAX)) : 0));
    }

    // Uses the plain reader even when the header lists several strips, and then passes only the
    // first strip's count. Rows whose decoder takes one continuous stream call this instead of
    // Source.
    void DiskSource() {
        Add(TRL_OpenReadDisk(p, file, h->stripByteCounts ? int32_t(std::min<uint32_t>(h->stripByteCounts[0], INT32_MAX)) : 0));
    }

    // The store writer on a branch: the node before it stays current for the caller.
    void Store(int32_t tileLength, int32_t tileWidth) {
        if (!store) return;
        // Stages added after the writer must hang on the node before it: CcittTail relies on this
        // when it stores coded data and then decodes it as well.
        Trans* before = ICL_GetCurTrans(p);
        Add(TRL_OpenRSLWrite(p, *length, *width, tileLength, tileWidth, store));
        ICL_SetCurTrans(p, before);
    }
    // Decoded images go into the store as one tile the size of the whole image, so the lengths
    // must be final by now.
    void StoreWhole() { Store(*length, *width); }

    void Progress() {
        Add(TRL_OpenUpdateBox(p, kTextLoading, *length, 1, cancel, baseName, nullptr, 1));
    }

    // The first stage decodes tile by tile and the second joins the tiles into page lines, so the
    // two belong together in this order. The size comes from the header, not from the caller's
    // possibly smaller length and width.
    void Decode(int32_t form) {
        Add(TRL_OpenG4G3toTBL(p, h->width, h->length, TileWidth(), TileLength(), form, nullptr));
        Add(TRL_OpenG4G3Combine(p));
    }

    // Ends the rows whose data may stay coded. The lines are decoded before storing when the tiles
    // are short, the page is negative or leading lines must be skipped; otherwise the coded tiles
    // themselves are stored. Answers TRL_TBL whenever a decoder was added and 0 when only coded
    // data was stored.
    int32_t CcittTail(int32_t form) {
        SetForm(p, form);
        Add(TRL_OpenUpdateBoxLoad(p, h, cancel, baseName, nullptr));
        // Tiles of 15 lines or fewer are not kept coded; from 16 lines up they may be. A negative
        // page has to be decoded because the negation works on lines.
        if (h->tileLength <= 15 || h->negative) {
            Decode(form);
            // The store holds the lines turned positive: the header says so from now on.
            if (h->negative) {
                Add(TRL_OpenNegate(p));
                h->negative = 0;
            }
            StoreWhole();
            return TRL_TBL;
        }
        // With nowhere to store, the decoded lines are the pipeline's only product, so the decoder
        // is added here whatever the flags say.
        if (!store) {
            Decode(form);
            return TRL_TBL;
        }
        if (family == kFamily8704 && FormatWord(h, 0) > 0) {
            int32_t skip = FormatWord(h, 0);
            Decode(form);
            RSL_Rect clip{0, int32_t(h->imageWidth) - 1, skip, int32_t(h->imageLength) + skip - 1};
            int32_t outLength = 0, outWidth = 0;
            Add(TRL_OpenClip(p, &clip, h->length, h->width, &outLength, &outWidth));
            h->length = outLength;
            h->width = outWidth;
            *length = outLength;
            *width = outWidth;
            StoreWhole();
            return TRL_TBL;
        }
        Store(TileLength(), TileWidth());
        // The coded store is already a branch at this point, so the decoder continues from the
        // coded source beside it, and the caller receives lines as well as a coded store.
        if (flags & PIL_BUILD_DECODE_TOO) {
            Decode(form);
            return TRL_TBL;
        }
        return 0;
    }

    int32_t WhiteIndex() const { return SEL_CLOR_GetNearestIndex(h->colours, 0xFFFFFF, 0); }
    // A bilevel page's table: black and white.
    int32_t BilevelColours() {
        // The new map is allocated and checked before the old one is released, so a failure leaves
        // the header's colours as they were. Index 0 is black and index 1 white.
        SEL_CLOR* m = SEL_CLOR_Alloc(2);
        if (!m || !m->entries) {
            if (m) SEL_CLOR_Free(m);
            return -1;
        }
        m->coloursUsed = 2;
        m->entries[0] = SEL_CLOR_Entry{0, 0, 0, 0};
        m->entries[1] = SEL_CLOR_Entry{255, 255, 255, 0};
        m->greyKind = 1;
        SEL_CLOR_Free(h->colours);
        h->colours = m;
        return 0;
    }

    // Clips when the working size differs from the true image size: a working width of 1000 with
    // an image width of 997 keeps pixels 0 to 996. The caller's size and rectangle are reset to
    // the clip's result before the store takes them.
    int32_t EightBit() {
        SetForm(p, TRL_8BIT);
        if (int32_t(h->imageLength) != *length || int32_t(h->imageWidth) != *width) {
            RSL_Rect clip{0, int32_t(h->imageWidth) - 1, 0, int32_t(h->imageLength) - 1};
            int32_t outLength = 0, outWidth = 0;
            Add(TRL_OpenClip8Bit(p, &clip, *length, *width, &outLength, &outWidth, WhiteIndex()));
            *length = outLength;
            *width = outWidth;
            *rect = RSL_Rect{0, outWidth - 1, 0, outLength - 1};
        }
        StoreWhole();
        return TRL_8BIT;
    }

    // The 8-bit way out is tested first because it replaces the planes altogether and ends in
    // EightBit. Otherwise the pixels are split into planes, with CMYK going through its own
    // converter.
    int32_t Planes(bool cmyk) {
        if (paletteScreen && rgbTo8) {
            Add(TRL_OpenRGBTo8Bit(p, h->colours, 0));
            return EightBit();
        }
        if (cmyk)
            Add(TRL_OpenCMYKtoRGB(p, bits, *width));
        else
            Add(TRL_OpenRGBtoBitPlanes(p, bits, *width, family, 0));
        // Whatever depth came in, 15, 16 or 32 bits included, the planes that leave are described
        // as 24-bit. Only the header's map changes; the builder's own bits keeps the input depth.
        if (h->colours) h->colours->bits = 24;
        SetForm(p, TRL_PLANES);
        // On a palette screen the planes pass through one more stage before they are stored, so
        // this has to precede StoreWhole.
        if (paletteScreen) Add(TRL_Open24BitToPal(p, h->colours));
        StoreWhole();
        return TRL_PLANES;
    }

    // Only ever shrinks the size to the true image and pulls the rectangle's last pixel and line
    // inside it. This comes first because the converter to TBL is given the width. A negative page
    // is turned positive and its flag cleared, so that it is not inverted again.
    int32_t Bilevel() {
        if (int32_t(h->imageWidth) < *width) *width = int32_t(h->imageWidth);
        if (int32_t(h->imageLength) < *length) *length = int32_t(h->imageLength);
        rect->lastPixel = std::min(rect->lastPixel, *width - 1);
        rect->lastLine = std::min(rect->lastLine, *length - 1);
        Add(TRL_OpenMSBtoTBL(p, *width));
        if (h->negative) {
            Add(TRL_OpenNegate(p));
            h->negative = 0;
        }
        StoreWhole();
        return TRL_TBL;
    }

    // Chooses the ending by depth. 2- and 4-bit samples are widened to a byte, and both the
    // header's map and the builder's bits are set to 8 before EightBit stores them.
    int32_t ColourTail(bool cmyk) {
        switch (bits) {
        case 2: case 4:
            Add(TRL_OpenNBitTo8Bit(p, bits, 0, h->colours ? h->colours->greyKind : 0, h->negative, *width));
            if (h->colours) h->colours->bits = 8;
            bits = 8;
            return EightBit();
        case 8: return EightBit();
        case 15: case 16: case 24: case 32: return Planes(cmyk);
        case 1: return Bilevel();
        // Not counted as a failure: no error is added and nothing is stored, so the caller
        // receives 255 rather than -1.
        default: return kNoColourTail;
        }
    }

    // Handles data that needs at most a run-length or bit-order step before it is lines of
    // samples. It works out the bytes in a line and the padding to cut, opens the reader, adds the
    // stages for the compression, and lets ColourTail finish by depth.
    int32_t Raw() {
        int64_t lineLength = *width;
        if (bits > 8) {
            // The packed families have no padding between lines, the others round up to a multiple
            // of 4 bytes: 101 pixels of 24 bits take 303 bytes packed and 304 otherwise. The
            // 64-bit sum keeps a wide line from overflowing before the limit is checked.
            lineLength = int64_t(bits) * *width / 8;
            bool packed = family == kTiffLsb || family == kTiffMsb || family == kFamily11264 ||
                          family == kTiffO || family == kTiffFixed || family == kFamily15872 || family == kTarga;
            if (!packed) lineLength = (lineLength + 3) & ~int64_t(3);
        }
        // A longer line length stated by the file wins over the computed one, since the reader
        // must step by the file's lines; the surplus is cut off later.
        if (int64_t(h->bytesPerLine) > lineLength) lineLength = h->bytesPerLine;
        if (lineLength > INT32_MAX) return -1;
        const int32_t line = int32_t(lineLength);
        bool stripReader = Several() && (TiffFamily(family) || family == kFamily5888 || family == kFamily6144);
        if (stripReader)
            Add(TRL_OpenCals2Read(p, file, h));
        else
            DiskSource();
        // Bytes of padding at the end of each file line.
        int64_t used = bits > 8 ? int64_t(bits / 8) * *width : (int64_t(bits) * *width + 7) / 8;
        // With 100 bilevel pixels the samples use 13 bytes, so a 16-byte file line has 3 to cut. A
        // file line shorter than its samples gives 0, not a negative cut.
        int32_t cut = int32_t(std::max<int64_t>(int64_t(h->bytesPerLine) - used, 0));
        // The cut must follow the split into lines, because the padding is at the right end of
        // each one.
        auto rawLines = [&] {
            Add(TRL_OpenRAWtoMSB(p, line, bits));
            Add(TRL_OpenClipRight(p, cut));
        };
        switch (comp) {
        case 11: case 67:
            // The bytes are swapped while the data is still a raw stream, ahead of the line
            // splitting.
            if (family == kFamily9728 && FormatWord(h, 0) == 3) Add(TRL_OpenByteSwap(p, line, bits));
            rawLines();
            break;
        case 64:
            Add(TRL_OpenVDSTagRemove(p));
            rawLines();
            break;
        case 9: case 28: case 69: rawLines(); break;
        case 12:
            if (Several())
                Add(TRL_OpenTilePBITtoMSB(p, *width, TileWidth(), TileLength(), bits));
            else
                Add(TRL_OpenPBITtoMSB(p, *width, bits, nullptr));
            break;
        case 38:
            if (Several()) {
                Add(TRL_OpenFlipBits(p, 0));
                Add(TRL_OpenTilePBITtoMSB(p, *width, TileWidth(), TileLength(), bits));
            } else {
                Add(TRL_OpenPBITtoMSB(p, *width, bits, nullptr));
            }
            Add(TRL_OpenFlipBits(p, 0));
            break;
        case 13: case 68:
            Add(TRL_OpenRAWtoMSB(p, line, bits));
            Add(TRL_OpenFlipBits(p, 0));
            break;
        case 27: case 70: Add(TRL_OpenTiletoMSB(p, h)); break;
        case 34:
            Add(TRL_OpenRAWtoMSB(p, line, bits));
            Add(TRL_OpenFlipBytes(p));
            break;
        case 42:
            Add(TRL_OpenRLE8to8BIT(p, *width));
            rawLines();
            break;
        case 43:
            Add(TRL_OpenRLE4to8BIT(p, *width));
            // The decoder has already spread the 4-bit pixels to one byte each, so map and builder
            // switch to 8 here, before the lines are split; ColourTail then does not widen them a
            // second time.
            if (h->colours) h->colours->bits = 8;
            bits = 8;
            rawLines();
            break;
        case 48:
            Add(TRL_OpenTARGARLEtoRAW(p, bits, *width));
            rawLines();
            break;
        case 50:
            Add(TRL_OpenWPGtoRAW(p, bits, *width, *length));
            rawLines();
            break;
        default: break;
        }
        Progress();
        // Compressions 67 to 70 carry CMYK samples. The flag matters only at the direct-colour
        // depths, which go to Planes.
        return ColourTail(comp >= 67 && comp <= 70);
    }

    int32_t Lzw() {
        Source();
        // Bit 1 marks a GIF, bit 2 a stream with a predictor, bit 4 compression 66. A GIF skips
        // the predictor test, so its format area is not read as the TIFF layout.
        int32_t lzwFlags = family == kGif ? 1 : (Predictor(h) ? 2 : 0);
        if (comp == 66) lzwFlags |= 4;
        // A GIF's codes start at its root code size, which its header keeps as the map's
        // maximum bits; the pixels still come out a byte each.
        int32_t codeBits = bits;
        // A root size outside 2 to 8 is ignored and the pixel depth is used instead.
        if (family == kGif && h->colours->allocBits >= 2 && h->colours->allocBits <= 8) codeBits = h->colours->allocBits;
        Add(TRL_OpenLZWtoRAW(p, *width, *length, TileWidth(), TileLength(), codeBits, lzwFlags, nullptr));
        // Rows can only be put back in order once they are decoded, and this must happen before
        // any stage that stores them.
        if (comp == 55) Add(TRL_OpenDeInterlace(p, *length, *width));
        Progress();
        // A GIF with exactly two colours joins the bilevel path: its byte pixels are packed to
        // bits first, while data that is already 1-bit goes straight to TBL.
        bool twoColours = family == kGif && h->colours && h->colours->coloursUsed == 2;
        if (bits == 1 || twoColours) {
            if (family == kGif) Add(TRL_Open8Bit2MSB(p, *width, 128, h->colours));
            Add(TRL_OpenMSBtoTBL(p, *width));
            if (h->negative) Add(TRL_OpenNegate(p));
            // The lines are bilevel now, dark as ink: the page is described so, or its display
            // (with no grey levels for a reduced view) and its save read them by the file's
            // 8-bit table and show paper.
            if (twoColours) Add(BilevelColours());
            StoreWhole();
            return TRL_TBL;
        }
        if (bits == 32 && comp == 66 && family != kGif) {
            Add(TRL_OpenCMYKtoRGB(p, bits, *width));
            SetForm(p, TRL_PLANES);
            if (paletteScreen) Add(TRL_Open24BitToPal(p, h->colours));
            StoreWhole();
            return TRL_PLANES;
        }
        if (bits == 24 || bits == 32) return Planes(false);
        // The builder's bits stays 4 here, which does no harm because EightBit does not look at
        // it; the header's map is what must say 8.
        if (bits == 4 && family != kGif) {
            Add(TRL_OpenNBitTo8Bit(p, 4, 0, h->colours ? h->colours->greyKind : 0, h->negative, *width));
            if (h->colours) h->colours->bits = 8;
            return EightBit();
        }
        if (bits == 8) return EightBit();
        return kNoColourTail;
    }

    int32_t Deflate(bool interlaced) {
        // The size of a whole pixel in the file, extra samples included, where bits is the depth
        // of the working form. An image worked at 24 bits may have a sample of 32: 24 of colour
        // and 8 of alpha.
        int32_t sample = h->colours ? h->colours->reserved + h->colours->word7 : bits;
        if (interlaced) {
            // The passes' columns follow the true width; rows leave that wide.
            *width = std::min(*width, int32_t(h->imageWidth));
            rect->lastPixel = std::min(rect->lastPixel, *width - 1);
            const int32_t compressed = h->stripByteCounts ? int32_t(std::min<uint32_t>(h->stripByteCounts[0], INT32_MAX)) : 0;
            // This one stage is the source and also does the unpacking, so the disk, chunk,
            // inflate and line filter stages of the other branch are not added.
            Add(TRL_OpenLZ77InterlacedRead(p, file, compressed, *length, *width, sample,
                                           h->colours ? h->colours->greyKind : 0, h->negative));
            if (sample == 24) SetForm(p, TRL_RGB);
        } else {
            DiskSource();
            // PDF data is a bare compressed stream with no chunks around it, so the stage that
            // strips them is left out.
            if (family != kPdf) Add(TRL_OpenChunktoLZ77(p));
            Add(TRL_OpenLZ77toRAW(p, *width, sample, nullptr));
            // Set only for a PDF whose header names no predictor, to tell the filter stage that
            // the lines carry no prediction.
            int32_t noPrediction = family == kPdf && !Predictor(h) ? 1 : 0;
            Add(TRL_OpenFilterLine(p, *length, *width, sample, 0, noPrediction));
        }
        Progress();
        if (bits == 1 && !interlaced) {
            Add(TRL_OpenMSBtoTBL(p, *width));
            if (h->negative) Add(TRL_OpenNegate(p));
            StoreWhole();
            return TRL_TBL;
        }
        // Four-bit pixels can stay packed in the store. Interlaced images are left out because
        // their reader has already widened them to bytes.
        if (bits == 8 && sample == 4 && !interlaced) {
            SetForm(p, TRL_4BIT);
            StoreWhole();
            return TRL_4BIT;
        }
        if (bits == 8) {
            // The interlaced reader has widened samples of fewer bits already.
            const int32_t in = interlaced && sample < 8 ? 8 : sample;
            // Grey with 16-bit alpha: the alpha samples are dropped (8-bit alpha comes out of
            // the 16-bit rule already, its grey being the high byte of each pair).
            const int32_t grey = in == 32 ? 16 : in;
            // The third argument is the number of bits to drop: a sample of 32 passes 16 and 16,
            // while a sample of 8 passes 8 and 0.
            Add(TRL_OpenNBitTo8Bit(p, grey, in - grey, h->colours ? h->colours->greyKind : 0, h->negative, *width));
            return EightBit();
        }
        if (bits == 24) {
            // Colour with alpha keeps the colour samples, its alpha dropped.
            const int32_t colour = sample >= 48 ? 48 : 24;
            // A sample of 32 becomes 24 colour bits with 8 dropped; 64 becomes 48 with 16 dropped.
            // Planes then receives plain 24-bit pixels.
            Add(TRL_OpenNBitTo24Bit(p, colour, sample - colour, *width));
            return Planes(false);
        }
        return kNoColourTail;
    }

    // A turned FileNet file holds its remainders in the first column (90, 180) and the first
    // row (180, 270): its tiles are decoded at once, since stored coded tiles are read back as
    // if the remainders came last.
    int32_t FileNetTail(int32_t tileLength) {
        // Brings the turn into 0 to 359 even when it is negative: -90 gives 270.
        const int32_t turn = ((FormatWord(h, 0) % 360) + 360) % 360;
        const int32_t tw = TileWidth();
        // A width of 1700 in tiles of 512 leaves 164, which at a turn of 90 becomes the width of
        // the first column. When the size divides evenly, or one tile covers it, the remainder has
        // no place to be wrong and stays 0.
        const int32_t restWidth = h->width % tw, restRows = tileLength > 0 ? h->length % tileLength : 0;
        const int32_t firstWidth = (turn == 90 || turn == 180) && h->width > tw && restWidth ? restWidth : 0;
        const int32_t firstRows = (turn == 180 || turn == 270) && h->length > tileLength && restRows ? restRows : 0;
        // Without a leading remainder the tiles are in the usual order, so they may stay coded
        // like any other strips.
        if (!firstWidth && !firstRows) return CcittTail(TRL_G4STRIP);
        SetForm(p, TRL_G4STRIP);
        Add(TRL_OpenUpdateBoxLoad(p, h, cancel, baseName, nullptr));
        Add(vx::fax::OpenTileDecoderFrom(p, h->width, h->length, tw, TileLength(), TRL_G4STRIP, firstWidth, firstRows));
        Add(TRL_OpenG4G3Combine(p));
        if (h->negative) {
            Add(TRL_OpenNegate(p));
            h->negative = 0;
        }
        StoreWhole();
        return TRL_TBL;
    }

    // Maps the compression number to its row of stages. A row opens a source, adds bit flips or
    // tag removal ahead of the decoder that needs them, and ends in a tail that stores the image
    // and answers its form. The order of calls within a row is the order in which data flows.
    int32_t Run() {
        switch (comp) {
        case 3: DiskSource(); Add(TRL_OpenFlipBits(p, 0)); return CcittTail(TRL_G4);
        case 4: DiskSource(); return CcittTail(TRL_G4);
        case 7: {
            Add(TRL_OpenFileNetRead(p, file, h));
            Add(TRL_OpenFlipBits(p, 0));
            const int32_t tileLength = TileLength();
            // The reader was opened with the file's own tile length; from here on the header says
            // 64, which also keeps CcittTail off its short-tile path. The original value is passed
            // along to work out the remainder rows.
            h->tileLength = 64;
            return FileNetTail(tileLength);
        }
        case 10:
            Add(TRL_OpenBandedRead(p, file, h));
            Add(TRL_OpenFlipBits(p, 0));
            return CcittTail(TRL_G4STRIP);
        case 21: case 23:
            Add(TRL_OpenCals2Read(p, file, h));
            Add(TRL_OpenFlipBits(p, 0));
            return CcittTail(TRL_G4STRIP);
        case 22: case 24: Add(TRL_OpenCals2Read(p, file, h)); return CcittTail(TRL_G4STRIP);
        case 30: Add(TRL_OpenReadS6(p, file)); return CcittTail(TRL_G4);
        case 15: case 20: {
            Source();
            if (comp == 20) Add(TRL_OpenFlipBits(p, 0));
            // Tiles smaller than the page in either direction make the data tiled; one tile
            // covering the whole page is treated as a single G3 stream.
            bool tiled = h->tileLength < uint32_t(h->length) || h->tileWidth < uint32_t(h->width);
            return CcittTail(tiled ? TRL_G3TILE : TRL_G3);
        }
        case 16: case 51: case 36: case 37: {
            Source();
            if (comp == 51 || comp == 37) Add(TRL_OpenFlipBits(p, 0));
            int32_t one = comp == 16 || comp == 51 ? TRL_MH : TRL_G32D;
            if (!Several()) return CcittTail(one);
            // Strips in a one-stream coding are recoded as G3 tiles, so the tail sees a single
            // tiled form for all of them.
            Add(TRL_OpenRetileCCITT(p, h->length, h->width, TileLength(), TileWidth(), one, TRL_G3TILE));
            return CcittTail(TRL_G3TILE);
        }
        case 56: return Ioca();
        case 17:
            DiskSource();
            Add(TRL_OpenG4G3toTBL(p, h->width, h->length, TileWidth(), TileLength(), TRL_G4, nullptr));
            // Added whatever the header's negative flag says: for this compression the inversion
            // belongs to the decoding.
            Add(TRL_OpenNegate(p));
            StoreWhole();
            return TRL_TBL;
        // Nothing is decoded in this row or the next: the bytes go into the store as read, and
        // only the form label tells them apart.
        case 52: DiskSource(); SetForm(p, TRL_NTBL); StoreWhole(); return TRL_NTBL;
        case 53: DiskSource(); SetForm(p, TRL_G4SS); StoreWhole(); return TRL_G4SS;
        case 35: case 54: {
            // The map is filled with the stock cube and its lookup built before any stage is
            // added, so the coded image already has its screen colours when it is decoded later.
            if (paletteScreen && h->colours) {
                SEL_CLOR_SetDefault(h->colours, SEL_CLOR_DEFAULT_STOCK_CUBE);
                SEL_CLOR_Build15BitHistogram(h->colours);
            }
            int32_t form = Several() ? TRL_JPEGSTRIP : TRL_JPEG;
            if (Several())
                Add(TRL_OpenCals2Read(p, file, h));
            else
                DiskSource();
            SetForm(p, form);
            Add(TRL_OpenUpdateBoxLoad(p, h, cancel, baseName, nullptr));
            StoreWhole();
            // The tables kept outside the coded strips must travel with the store for later
            // decoding. This can happen only after StoreWhole, when *store has been filled in.
            if (store && *store && h->extraData && h->extraSize > 0)
                RSL_SetJpegTables(vx::rsl::AsRast(*store), h->extraData, int32_t(h->extraSize));
            return form;
        }
        case 5: DiskSource(); Add(TRL_OpenCIMtoTBL(p)); Progress(); StoreWhole(); return TRL_TBL;
        case 6: DiskSource(); Add(TRL_OpenCMPtoTBL(p, *width)); Progress(); StoreWhole(); return TRL_TBL;
        case 14: case 32:
            DiskSource();
            Add(TRL_OpenRLCtoTBL(p, *width, *length));
            Progress();
            if (comp == 14) Add(TRL_OpenMirror(p, *width));
            StoreWhole();
            return TRL_TBL;
        case 39:
            DiskSource();
            Add(TRL_OpenDXtoTBL(p, *width, *length, h->extraData));
            Progress();
            StoreWhole();
            return TRL_TBL;
        case 29:
            DiskSource();
            Add(TRL_OpenRLE9toTBL(p, *width, *length, FormatWord(h, 0)));
            Progress();
            StoreWhole();
            return TRL_TBL;
        case 18:
            DiskSource();
            Add(TRL_OpenGEMtoMSB(p, *width, FormatWord(h, 0)));
            Add(TRL_OpenMSBtoTBL(p, *width));
            Progress();
            StoreWhole();
            return TRL_TBL;
        case 19:
            Source();
            Add(TRL_OpenRLEtoMSB(p, *width, *length));
            Add(TRL_OpenMSBtoTBL(p, *width));
            Progress();
            StoreWhole();
            return TRL_TBL;
        case 25:
            DiskSource();
            Add(TRL_OpenCCRFtoMSB(p, *width));
            Add(TRL_OpenMSBtoTBL(p, *width));
            Progress();
            StoreWhole();
            return TRL_TBL;
        case 31: case 65:
            // The two compressions differ only in reader and unpacking; both then deliver tiles,
            // which are joined into lines and turned into TBL by the same stages.
            if (comp == 31) {
                Add(TRL_OpenCals2Read(p, file, h));
                Add(TRL_OpenRLEtoTILE(p, h));
            } else {
                Source();
                Add(TRL_OpenFtkToRaw(p));
            }
            Add(TRL_OpenTiletoMSB(p, h));
            Add(TRL_OpenMSBtoTBL(p, *width));
            Progress();
            StoreWhole();
            return TRL_TBL;
        case 8: return Pcx();
        case 41: return Rles();
        case 46: return Deflate(false);
        case 47: return Deflate(true);
        case 33: case 55: case 66: case 76: return Lzw();
        case 9: case 11: case 12: case 13: case 27: case 28: case 34: case 38: case 42: case 43:
        case 48: case 50: case 64: case 67: case 68: case 69: case 70:
            return Raw();
        default:
            MSG_DispError_Named(0, kMsgUnsupported, kMsgUnsupported, 0, 0, kModule, 0);
            // Cleared after the message has been shown, so this one is seen and the show bit stays
            // off when the function returns.
            MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
            return -1;
        }
    }

    // Tiled data goes to the store as it is, without tag removal. A single image picks its coding
    // by the first format word; value 3 is uncompressed and must be bilevel, and an unknown value
    // answers -1.
    int32_t Ioca() {
        Source();
        bool tiled = h->tileLength < uint32_t(h->length) || h->tileWidth < uint32_t(h->width);
        if (tiled) return CcittTail(TRL_G3TILE);
        switch (FormatWord(h, 0)) {
        case 0x80: Add(TRL_OpenIOCATagRemove(p)); return CcittTail(TRL_G3);
        case 0x81: Add(TRL_OpenIOCATagRemove(p)); return CcittTail(TRL_G32D);
        case 0x82: Add(TRL_OpenIOCATagRemove(p)); return CcittTail(TRL_G4);
        case 3:
            Add(TRL_OpenIOCATagRemove(p));
            if (bits != 1) return -1;
            if (int32_t(h->imageWidth) < *width) *width = int32_t(h->imageWidth);
            rect->lastPixel = std::min(rect->lastPixel, *width - 1);
            Add(TRL_OpenMSBtoTBL(p, *width));
            StoreWhole();
            return TRL_TBL;
        default: return -1;
        }
    }

    int32_t Pcx() {
        // The file is one run of lines, so the header's tile is made the whole page before
        // anything is opened.
        h->tileLength = uint32_t(h->length);
        h->tileWidth = uint32_t(h->width);
        DiskSource();
        Add(TRL_OpenPCXtoMSB(p, *length, int32_t(h->bytesPerLine), h->colours));
        Progress();
        int32_t planes = h->colours ? h->colours->reserved : 1;
        if (bits == 1) {
            Add(TRL_OpenMSBtoTBL(p, *width));
            if (h->negative) {
                Add(TRL_OpenNegate(p));
                h->negative = 0;
            }
            StoreWhole();
            return TRL_TBL;
        }
        if (bits == 8) {
            // Eight-bit output may come from fewer bits spread over planes. Two planes are widened
            // as 2-bit samples, three or four are merged by the deplaning stage, and other counts
            // are taken as finished bytes.
            if (planes == 2)
                Add(TRL_OpenNBitTo8Bit(p, 2, 0, h->colours ? h->colours->greyKind : 0, h->negative, *width));
            else if (planes == 3 || planes == 4)
                Add(TRL_OpenDePlane(p, planes, int32_t(h->bytesPerLine), *length, *width));
            return EightBit();
        }
        if (bits == 24 && planes == 3) {
            // The decoder gives each line's red, green and blue planes one after another;
            // the colour tail takes pixels, blue first for this family.
            Add(TRL_OpenLineRGBtoPlanes(p, int32_t(h->bytesPerLine), *width, 1));
            Add(TRL_OpenBitPlanestoRGB(p, *width, 2));
        }
        if (bits == 24) return Planes(false);
        return ColourTail(false);
    }

    int32_t Rles() {
        // The runs fill the file's lines, padding and all: bytes, not pixels.
        int64_t lineBytes = h->bytesPerLine;
        // Without a stated line length, lines are rounded up to 16 bits: 101 pixels of 8 bits are
        // 808 bits, which gives 51 words or 102 bytes.
        if (lineBytes <= 0) lineBytes = (int64_t(bits) * h->width + 15) / 16 * 2;
        if (lineBytes > INT32_MAX) return -1;
        DiskSource();
        Add(TRL_OpenRLEStoMSB(p, int32_t(lineBytes), *length));
        if (bits == 24) {
            // The same choices as in Planes, written out here so that the progress stage comes
            // after the colour conversion and before the store.
            if (paletteScreen && rgbTo8) {
                Add(TRL_OpenRGBTo8Bit(p, h->colours, 0));
                Progress();
                return EightBit();
            }
            Add(TRL_OpenRGBtoBitPlanes(p, 24, *width, family, 0));
            SetForm(p, TRL_PLANES);
            if (paletteScreen) Add(TRL_Open24BitToPal(p, h->colours));
            Progress();
            StoreWhole();
            return TRL_PLANES;
        }
        if (bits == 8) {
            Progress();
            return EightBit();
        }
        if (bits == 1) {
            Progress();
            return Bilevel();
        }
        return -1;
    }
};

} // namespace

// Fills the build from the header, applies the configured overrides, lets Run add the stages, and
// tidies up after a failed opening. The header is changed on the way: rotation, the negative flag,
// sizes, tile length and colour map may all differ afterwards, so callers must read them after
// this call. A header without a colour map is refused because the rows use the map freely.
int32_t pil_BuildLoadPipeline(OBJ_Object* file, OBJ_Object* header, PipeLine* p, RSL_Rect* rect,
                              int32_t* length, int32_t* width, int32_t flags, OBJ_Object** store,
                              int32_t* cancel) {
    Header* h = HEL_Data(header);
    if (!h || !p || !rect || !length || !width || !h->colours) return -1;
    Build b;
    b.file = file;
    b.h = h;
    b.p = p;
    b.rect = rect;
    b.length = length;
    b.width = width;
    b.flags = flags;
    b.store = store;
    b.cancel = cancel;
    b.comp = h->format & 0xFF;
    b.family = h->format & 0xFF00;
    b.bits = h->colours->bits;
    FLR_GetBaseFilename(file, b.baseName);
    const CFG_SystemSettings* sys = System();
    // True only for direct-colour images that have no lookup yet, on a screen of exactly 8 bits.
    b.paletteScreen = b.bits > 8 && !h->colours->lookup && ScreenBits() == 8;
    b.rgbTo8 = sys && (sys->optMode & 0x20);
    if (CFG_UIconfigured(98)) h->rotation = 0;
    if (TiffFamily(b.family)) {
        const CFG_FileSettings* fs = FileSettings();
        // Setting 1 forces positive, 2 forces negative, 3 inverts what the file says, and anything
        // else keeps it. This has to precede Run, whose tails read the flag to decide whether to
        // negate and whether data may stay coded.
        switch (fs ? fs->tiffPhotometricInterpretation : 0) {
        case 1: h->negative = 0; break;
        case 2: h->negative = 1; break;
        case 3: h->negative = !h->negative; break;
        default: break;
        }
    }
    // The caller may ask for less than the header's size but not for more. Zero tile sizes are
    // refused below, as FileNetTail divides by the tile width.
    if (*length > h->length) *length = h->length;
    if (*width > h->width) *width = h->width;
    if (*length <= 0 || *width <= 0 || h->tileWidth == 0 || h->tileLength == 0) return -1;
    int32_t result = b.Run();
    // A source that could not be opened leaves the stages added after it as the head, and
    // the pipeline's close reaches only a source head: the stages are closed here, or their
    // contexts (a tile decoder's line buffers among them) would outlive the pipeline.
    if (b.failed && p->head && p->head->kind != ICL_KIND_SOURCE && p->head->procedure) {
        Trans* head = p->head;
        p->current = head;
        head->procedure(p, head->context, ICL_MSG_CLOSE);
        // With both procedures cleared, a later close of the pipeline cannot send this stage the
        // close message a second time.
        head->procedure = head->savedProcedure = nullptr;
    }
    // A failed opening outweighs any form the row answered, so a caller that gets a form knows
    // that each opening succeeded.
    return b.failed ? -1 : result;
}
