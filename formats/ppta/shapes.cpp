// Shapes and pictures of a slide: shape groups, shapes with their properties in the RTF
// shape syntax, WordArt and pictures with their bytes.
#include "ppta.h"

#include "vx/stubs.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ppta {

namespace {

// Writes one shape slot at a time into the Adapter's RTF buffer. PptRtf_Shape opens the shape,
// places it through Position, writes its line, fill and other properties, and ends with a picture
// or a text group, or with neither for WordArt. Picture bytes go from the slot, through Inflate
// when they are a metafile, into a binary run in the buffer. PptRtf_Shape may change the slot's
// type to 75 halfway, so the order of its steps matters: code before that point sees the old type,
// code after it the new one.
long long Int(double v) { return ToInt(v); }
// An inch is 1440 twips or 914400 EMU, so half an inch is 720 or 457200. ToInt limits the result
// to 32 bits.
long long Twips(double inches) { return Int(inches * 1440); }
long long Emu(double inches) { return Int(inches * 914400); }

bool LineType(int t) { return t == 20 || (t >= 32 && t <= 40); }
bool ArrowType(int t) { return t == 0 || t == 13 || t == 14 || t == 19 || t == 20 || (t >= 32 && t <= 40); }
bool WordArtType(int t) { return (t >= 136 && t <= 155) || (t >= 160 && t <= 175); }

void Position(Adapter* a, const PPTH_Shape& s, uint32_t slot) {
    Rtf& r = a->rtf;
    // A child is placed by relative properties inside its group and gets no wrapping or stacking
    // words of its own.
    if (s.child) {
        r.Property("relLeft", Twips(s.anchorLeft));
        r.Property("relTop", Twips(s.anchorTop));
        r.Property("relRight", Twips(s.anchorRight));
        r.Property("relBottom", Twips(s.anchorBottom));
        r.Property("fRelFlipH", s.flipHorizontal);
        r.Property("fRelFlipV", s.flipVertical);
        return;
    }
    r.Word("shpleft", Twips(s.anchorLeft));
    r.Word("shptop", Twips(s.anchorTop));
    r.Word("shpright", Twips(s.anchorRight));
    r.Word("shpbottom", Twips(s.anchorBottom));
    // The words every shape writes alike go out as one piece.
    r.Text("\\shpfhdr0\\shpbxcolumn\\shpbyparap\\shpwr3\\shpwrk0\\shpfblwtxt1");
    long long z = s.number;
    // Slots past the master's shapes are numbered on from the last master shape, which stacks them
    // above it: with a last master number of 7, shape 2 gets 9.
    if (slot > a->masterShapes) z += a->lastMasterShapeNumber;
    r.Word("shpz", z);
}

void ShadeColours(Rtf& r, const PPTH_Shape& s) {
    char b[64];
    r.Text("{\\sp{\\sn fillShadeColors}{\\sv   ");
    const uint32_t n = std::min<uint32_t>(s.shadeCount, PPTH_SHADE_COLOURS);
    snprintf(b, sizeof b, "%u;%u;", s.shadeElementSize, s.shadeCount);
    r.Text(b);
    // The entries start at index 1, and the separator stands before every pair but the first:
    // (255,0);(0,65536).
    for (uint32_t k = 1; k <= n; ++k) {
        snprintf(b, sizeof b, "%s(%u,%u)", k > 1 ? ";" : "", s.shadeColours[k], s.shadePositions[k]);
        r.Text(b);
    }
    r.Text("}}");
}

void WordArt(Adapter* a, const PPTH_Shape& s) {
    Rtf& r = a->rtf;
    r.Text("{\\sp{\\sn gtextUNICODE}{\\sv ");
    if (s.wordArtWide) {
        const size_t units = sizeof s.wordArtText / 2;
        for (size_t i = 0; i < units; ++i) {
            // Both bytes go through uint8_t first; a negative char would otherwise spread its sign
            // over the other half of the unit.
            const uint16_t u = uint16_t(uint8_t(s.wordArtText[2 * i]) | uint8_t(s.wordArtText[2 * i + 1]) << 8);
            if (u == 0) break;
            if (u == 13) {
                r.Word("par");
                // A carriage return followed by a line feed makes one paragraph break, not two.
                // The bound is tested first, so the look ahead stays inside the text.
                if (i + 1 < units && uint8_t(s.wordArtText[2 * i + 2]) == 10 && s.wordArtText[2 * i + 3] == 0) ++i;
                continue;
            }
            // Units go out one by one, each with its own byte count, so that \par can stand
            // between them.
            r.Unicode(&u, 1);
        }
    } else {
        r.Escaped(s.wordArtText, strnlen(s.wordArtText, sizeof s.wordArtText));
    }
    r.Text("}}");
    r.Text("{\\sp{\\sn gtextFont}{\\sv ");
    if (s.wordArtWide) {
        uint16_t units[32];
        size_t n = 0;
        while (n < 32 && (s.wordArtFont[2 * n] || s.wordArtFont[2 * n + 1])) {
            units[n] = uint16_t(uint8_t(s.wordArtFont[2 * n]) | uint8_t(s.wordArtFont[2 * n + 1]) << 8);
            ++n;
        }
        r.Unicode(units, n);
    } else {
        r.Escaped(s.wordArtFont, strnlen(s.wordArtFont, sizeof s.wordArtFont));
    }
    r.Text("}}");
    r.Property("fGtext", 1);
    r.Property("gtextFVertical", s.wordArtVertical);
    r.Property("gtextFKern", 1);
    r.Property("gtextFStretch", 1);
    r.Property("gtextFShrinkFit", 1);
    r.Property("gtextFBestFit", 1);
    r.Property("gtextFBold", s.wordArtBold);
    r.Property("gtextFItalic", s.wordArtItalic);
}

}  // namespace

uint8_t* Inflate(const uint8_t* data, uint32_t compressed, uint32_t size) {
    // Refuses a declared size above the cap or out of proportion to the compressed bytes before
    // anything is allocated. The product is taken in 64 bits so that it cannot wrap.
    if (!data || compressed == 0 || size == 0 || size > kPictureCap || uint64_t(size) > uint64_t(compressed) * kInflateRatio)
        return nullptr;
    // Zeroed: a stream that ends early leaves no heap bytes of its own in the picture.
    auto* out = static_cast<uint8_t*>(Alloc(1, size, "adapterReader"));
    if (!out) return nullptr;
    z_stream z{};
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = compressed;
    z.next_out = out;
    z.avail_out = size;
    int32_t result = PNG_InflateInitialize(&z, 15, "1.0", int32_t(sizeof z));
    if (result == Z_OK) {
        // The whole output block is there from the start, so one finishing call does all the work.
        result = PNG_Inflate(&z, Z_FINISH);
        PNG_InflateEnd(&z);
    }
    // A stream holding more than `size` bytes does not reach its end and is refused. One that ends
    // after fewer bytes is accepted, provided it gave at least one, and the rest of the block
    // stays zero. The caller frees the result.
    if (result != Z_STREAM_END || z.total_out == 0) {
        Free(out);
        return nullptr;
    }
    return out;
}

bool PptRtf_Picture(Adapter* a, uint32_t slot) {
    ShapeSlot& ss = a->model->shapes[slot];
    const PPTH_Shape& s = ss.shape;
    // Both false returns come before any text is written, so a picture left out leaves no
    // half-open group.
    if (!ss.picture || ss.pictureSize == 0) return false;
    const uint8_t* bytes = ss.picture;
    uint32_t size = ss.pictureSize;
    uint8_t* inflated = nullptr;
    if (s.metafile) {
        // A compressed size of 0 means all the stored bytes, and a larger one is cut to what is
        // held: 500 declared with 300 stored reads 300.
        inflated = Inflate(ss.picture, std::min(s.compressedSize ? s.compressedSize : ss.pictureSize, ss.pictureSize),
                           s.uncompressedSize);
        // A picture that does not inflate is left out; the shape is still written.
        if (!inflated) return false;
        bytes = inflated;
        size = s.uncompressedSize;
    }
    Rtf& r = a->rtf;
    r.Text("{\\sp{\\sn ");
    // The type is read after PptRtf_Shape may have set it to 75, so a shape turned into a picture
    // frame takes the first name.
    r.Text(s.shapeType == 75 || !s.fillBlipNameSet ? "pib" : "fillBlip");
    r.Text("}{\\sv {\\pict");
    // The absolute value keeps the goal size positive when the anchor's edges are swapped.
    r.Word("picwgoal", Twips(std::fabs(s.anchorLeft - s.anchorRight)));
    r.Word("pichgoal", Twips(std::fabs(s.anchorTop - s.anchorBottom)));
    r.Word("picscalex", s.noScale ? 100 : (long long)s.scaleX);
    r.Word("picscaley", s.noScale ? 100 : (long long)s.scaleY);
    switch (s.pictureKind) {
    case PPTH_PICTURE_EMF: r.Word("emfblip"); break;
    case PPTH_PICTURE_WMF: r.Word("wmetafile", 8); break;
    case PPTH_PICTURE_PICT: r.Word("macpict"); break;
    case PPTH_PICTURE_JPEG: r.Word("jpegblip"); break;
    case PPTH_PICTURE_PNG: r.Word("pngblip"); break;
    case PPTH_PICTURE_DIB: r.Word("dibitmap"); break;
    default: break;
    }
    r.Text(" ");
    // The count must match the bytes exactly, as they go out raw and may contain braces. The
    // single space after it ends the number and is not part of the data.
    r.Word("bin", size);
    r.Text(" ");
    r.Text(reinterpret_cast<const char*>(bytes), size);
    r.Text("}}}");
    // Freed after the bytes are in the buffer, since `bytes` points into this block for a
    // metafile. The slot's own picture is left alone.
    Free(inflated);
    return true;
}

void PptRtf_ShapeGroup(Adapter* a, const ShapeSlot& ss) {
    Rtf& r = a->rtf;
    const PPTH_Shape& s = ss.shape;
    // Both groups stay open on return; the matching group-end slot closes them.
    r.Text("{\\shpgrp{\\shpinst");
    if (s.child) {
        // The slot number is not used for a child, because Position returns before it reaches the
        // stacking order.
        Position(a, s, 0);
    } else {
        // The slot is worked out from the address, so `ss` must be an element of the model's own
        // shapes array and not a copy.
        Position(a, s, uint32_t(&ss - a->model->shapes));
        r.Property("fFlipH", s.flipHorizontal);
        r.Property("fFlipV", s.flipVertical);
    }
    r.Property("groupLeft", Twips(s.groupLeft));
    r.Property("groupTop", Twips(s.groupTop));
    r.Property("groupRight", Twips(s.groupRight));
    r.Property("groupBottom", Twips(s.groupBottom));
}

void PptRtf_Shape(Adapter* a, uint32_t slot) {
    Rtf& r = a->rtf;
    ShapeSlot& ss = a->model->shapes[slot];
    // Read in place: of the shape only its type is changed, in the slot, where the picture
    // reads it.
    const PPTH_Shape& s = ss.shape;
    r.Text("{\\shp{\\shpinst");
    Position(a, s, slot);
    bool hasText = ss.hasText;
    a->wordArt = WordArtType(s.shapeType);
    // WordArt carries its text in the gtext properties, so no text lines are written for it.
    if (a->wordArt) hasText = false;
    uint8_t line = s.line;
    // Slot 0 and shapes with arrowheads get a line whatever their own flag says, but type 75 on
    // the next line overrides both.
    if (slot == 0 || s.arrowheadsOK) line = 1;
    if (s.shapeType == 75) line = 0;
    r.Property("fLine", line);
    if (line) {
        PPTH_Colour lc = s.lineColour;
        // A white outline on slot 0 is turned black; other slots keep their colour.
        if (slot == 0 && lc.r == 255 && lc.g == 255 && lc.b == 255) lc = {0, 0, 0, lc.set};
        r.Property("lineColor", ColourValue(lc));
        r.Property("lineDashing", s.lineDashing);
        r.Property("lineStyle", s.lineStyle);
        // The width is in points, at 12700 EMU each: 0.75 gives 9525.
        r.Property("lineWidth", Int(s.lineWidth * 12700));
        if (ArrowType(s.shapeType)) {
            r.Property("lineStartArrowhead", s.startArrow);
            r.Property("lineEndArrowhead", s.endArrow);
            r.Property("lineStartArrowWidth", s.startArrowWidth);
            r.Property("lineStartArrowLength", s.startArrowLength);
            r.Property("lineEndArrowWidth", s.endArrowWidth);
            r.Property("lineEndArrowLength", s.endArrowLength);
            r.Property("fArrowheadsOK", 1);
        }
    }
    static const char* const adjusts[10] = {"adjustValue", "adjust2Value", "adjust3Value", "adjust4Value", "adjust5Value",
                                            "adjust6Value", "adjust7Value", "adjust8Value", "adjust9Value", "adjust10Value"};
    for (int k = 0; k < 10; ++k)
        if (s.adjustSet[k]) r.Property(adjusts[k], s.adjust[k]);
    r.Property("cxStyle", s.connectorStyle);
    if (s.shapeType == 202 || s.shapeType == 1) {
        r.Property("dxTextLeft", Emu(s.textLeft));
        r.Property("dxTextRight", Emu(s.textRight));
        r.Property("dyTextTop", Emu(s.textTop));
        r.Property("dyTextBottom", Emu(s.textBottom));
    }
    const bool picture = ss.picture && ss.pictureSize;
    // `s` refers to this same slot, so the new type is seen by everything below: the fill colours
    // are skipped and the picture is named accordingly. The line and the WordArt flag were already
    // settled from the old type.
    if (slot == 0 && picture && s.fillType != 1 && s.fillType != 2) ss.shape.shapeType = 75;
    if ((s.pictureKind == PPTH_PICTURE_EMF || s.pictureKind == PPTH_PICTURE_WMF) && picture && !hasText) ss.shape.shapeType = 75;
    r.Property("shapeType", s.shapeType);
    const uint32_t fillShadeType = s.fillType <= 2 ? 0 : s.fillShadeType;
    r.Property("fFlipV", s.flipVertical);
    r.Property("fFlipH", s.flipHorizontal);
    if (s.fillType < 9) r.Property("fillType", s.fillType);
    if (s.shapeType != 75) {
        r.Property("fillColor", ColourValue(s.fillColour));
        r.Property("fillBackColor", ColourValue(s.fillBackColour));
        r.Property("fillFocus", s.fillFocus);
        if (s.fillShadeSet && s.shadeCount) {
            r.Property("fillShadePreset", s.fillShadePreset);
            ShadeColours(r, s);
        }
        r.Property("fillShadeType", fillShadeType);
        r.Property("fillAngle", s.fillAngle);
        // A negative value counts as filled; 0 and above are written as they are.
        r.Property("fFilled", s.filled < 0 ? 1 : s.filled);
        r.Property("fillShape", s.fillShape);
    }
    r.Text("{\\sp{\\sn fLayoutInCell}{\\sv 1}}");
    if (s.fillOpacitySet) r.Property("fillOpacity", s.fillOpacity);
    if (a->wordArt) WordArt(a, s);
    r.Property("rotation", Int(s.rotation));
    r.Property("anchorText", s.anchorText);
    r.Property("QuorelInShapeWrap", s.wrap == 2 ? 0 : 1);
    r.Property("cdirFont", s.textDirection);
    r.Text("{\\sp{\\sn fFitShapeToText}{\\sv 0}}");
    bool textGroup = false;
    // A picture replaces the text when the shape has none, and on slot 0 even when it has. A
    // WordArt shape that comes here writes no picture.
    if ((!hasText && picture) || (slot == 0 && picture)) {
        // The order of the tests matters: PptRtf_Picture writes the picture as it is evaluated,
        // and the name follows only if that succeeded.
        if (!a->wordArt && PptRtf_Picture(a, slot) && s.fillBlipNameSet && s.fillType == 3) {
            // One byte longer than the field and zeroed, so a name that fills the field is still
            // terminated for strlen.
            char name[sizeof s.fillBlipName + 1] = {};
            memcpy(name, s.fillBlipName, sizeof s.fillBlipName);
            r.Text("{\\sp{\\sn fillBlipName}{\\sv ");
            r.Escaped(name, strlen(name));
            r.Text("}}");
        }
    } else if (!a->wordArt) {
        r.Text("{");
        if (!LineType(s.shapeType)) r.Word("shptxt");
        textGroup = true;
        // Set before WriteLines runs, so that it starts with the flag raised for this shape.
        a->firstLineOfShape = true;
        WriteLines(a, ss);
    }
    r.Text("\\pard\\plain\\alang1");
    // The paragraph reset above belongs inside the text group, so that group is closed after it;
    // the last two braces close the shape itself.
    if (textGroup) r.Text("}");
    r.Text("}}");
}

}  // namespace ppta
