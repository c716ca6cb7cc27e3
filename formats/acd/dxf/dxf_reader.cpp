// The DXF reader frame: recognising the file kind, the three passes over the sections and
// the order in which the driver is called.
#include "dxf_reader.h"

#include "driver/acd_driver.h"
#include "entities/acd_layouts.h"
#include "vx/flr.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// Reads a DXF drawing by going over the file several times, with dxf_ReadDrawing running the steps
// and stopping at the first failure. Recognition settles the encoding; scanFile then notes where
// the sections start, counts the tables, measures blocks and entities and begins the drawing.
// readTablesPass and readBlocksAndEntities go back to the noted offsets and hand the converted
// data to the driver. The steps share one DxfReader, whose entity and body are refilled by each
// entity read, so their contents must be used before the next read. freeReader releases the reader
// on success and failure alike.
int32_t g_windowFlag = 0;
// Nonzero only while readViewports runs, so that code called from there can tell the early pass
// over the viewports from the ordinary one.
int32_t g_viewportPrepass = 0;

const uint8_t kSentinel[22] = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'B', 'i', 'n',
                               'a', 'r', 'y', ' ', 'D', 'X', 'F', 0x0D, 0x0A, 0x1A, 0x00};

bool seekTo(DxfReader* r, uint64_t offset) {
    // FLR_Seek takes the offset in two halves, the upper one through a pointer.
    int32_t high = int32_t(offset >> 32);
    FLR_Seek(r->file, int32_t(uint32_t(offset)), &high, FLR_SEEK_SET);
    return true;
}

// Leaves the file positioned at its end; recognise seeks back to the start. The low half is taken
// as unsigned, otherwise a size with bit 31 set would spoil the upper half.
int32_t fileSizeOf(OBJ_Object* file, uint64_t* size) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_END);
    if (high < 0) return DXF_FAILED;
    *size = (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
    return 0;
}

// Ten lines at most, in pairs: comments, then a group 0 SECTION, and seven lines at least.
bool isAsciiDxf(DxfReader* r) {
    dxf_FillWindow(r, 0);
    char line[1025];
    int32_t lines = 0;
    bool found = false;
    // Each turn takes a code line and its value. Five comment pairs use up the ten lines without a
    // SECTION, and the file is still accepted.
    while (lines < 10) {
        if (dxf_ReadLine(r, line, sizeof line) < 0) return false;
        ++lines;
        // strtol gives 0 for text that is no number, which would pass for group code 0, so the
        // line is checked first.
        if (!dxf_IsIntegerLine(line)) return false;
        const long code = strtol(line, nullptr, 10);
        if (dxf_ReadLine(r, line, sizeof line) < 0) return false;
        ++lines;
        if (code == 999) continue;
        if (code != 0) return false;
        // The value line as the reader sees it: trailing blanks are not part of the word.
        size_t n = strlen(line);
        while (n && (line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = 0;
        if (strcmp(line, "SECTION") != 0) return false;
        found = true;
        break;
    }
    if (!found && lines < 10) return false;
    while (lines < 7) {
        if (dxf_ReadLine(r, line, sizeof line) < 0) return false;
        if (!dxf_IsIntegerLine(line)) return false;
        ++lines;
        if (dxf_ReadLine(r, line, sizeof line) < 0) return false;
        ++lines;
    }
    return true;
}

int32_t recognise(DxfReader* r) {
    uint8_t head[24] = {};
    seekTo(r, 0);
    const int32_t n = FLR_Read(r->file, head, 24);
    if (n >= 22 && memcmp(head, kSentinel, 22) == 0) {
        // The first group after the sentinel has code 0. With 16-bit codes that is two zero bytes;
        // with 8-bit codes the second byte is already the first letter of the value.
        if (n >= 24 && head[22] == 0 && head[23] == 0) r->bin16 = 1;
        else r->bin8 = 1;
        return 0;
    }
    // Set for the trial reading and withdrawn if the lines do not look like DXF.
    r->ascii = 1;
    if (isAsciiDxf(r)) return 0;
    r->ascii = 0;
    return DXF_FAILED;
}

// Looks for the letters anywhere in the last ten bytes, which leaves room for up to seven bytes of
// line ends or blanks after them. A shorter file is searched whole.
bool hasEofMarker(DxfReader* r) {
    const uint64_t from = r->fileSize > 10 ? r->fileSize - 10 : 0;
    char tail[11] = {};
    seekTo(r, from);
    const int32_t n = FLR_Read(r->file, tail, int32_t(r->fileSize - from));
    for (int32_t i = 0; i + 2 < n; ++i)
        if (tail[i] == 'E' && tail[i + 1] == 'O' && tail[i + 2] == 'F') return true;
    return false;
}

// The names must match in full apart from case, so a name such as *PAPER_SPACE0 counts as an
// ordinary block. scanBlocks and readBlocks both use this test, which keeps their block numbers in
// step.
bool isSpaceBlock(const char* name) {
    return strcasecmp(name, "*MODEL_SPACE") == 0 || strcasecmp(name, "*PAPER_SPACE") == 0;
}

bool isEnd(const char* value) { return strcmp(value, "ENDSEC") == 0 || strcmp(value, "EOF") == 0; }

// What the extents scans keep of a circle, arc or ellipse: its points alone would leave
// out all that it sweeps (and an ellipse's second point is an axis, not a point).
struct CurveScan {
    enum Kind { NONE, CIRCLE, ARC, ELLIPSE } kind = NONE;
    double centre[3], axis[3], normal[3], size, ratio, t0, t1;

    // The defaults describe a full turn in the plane of x and y, so a circle, which gives no
    // angles, needs only its centre and radius. An unknown name sets NONE and turns the other
    // methods off.
    void begin(const char* name) {
        kind = strcmp(name, "CIRCLE") == 0 ? CIRCLE : strcmp(name, "ARC") == 0 ? ARC
             : strcmp(name, "ELLIPSE") == 0 ? ELLIPSE : NONE;
        for (int i = 0; i < 3; ++i) centre[i] = axis[i] = normal[i] = 0;
        normal[2] = 1;
        size = 0, ratio = 1, t0 = 0, t1 = 6.283185307179586;
    }
    // Takes the group's value when it is one of the curve's; false otherwise (value unread).
    bool group(DxfReader* r, int16_t code) {
        if (kind == NONE) return false;
        double* to = nullptr;
        double unit = 1;
        // The same code means different things by kind: 40 is the ratio of an ellipse but the
        // radius of a circle or arc. Ellipse parameters in 41 and 42 are kept as they come, while
        // arc angles in 50 and 51 are degrees, so 90 becomes about 1.5708.
        switch (code) {
        case 10: case 20: case 30: to = &centre[code / 10 - 1]; break;
        case 11: case 21: case 31: to = kind == ELLIPSE ? &axis[code / 10 - 1] : nullptr; break;
        case 210: case 220: case 230: to = &normal[(code - 210) / 10]; break;
        case 40: to = kind == ELLIPSE ? &ratio : &size; break;
        case 41: to = kind == ELLIPSE ? &t0 : nullptr; break;
        case 42: to = kind == ELLIPSE ? &t1 : nullptr; break;
        case 50: to = kind == ARC ? &t0 : nullptr, unit = 0.017453292519943295; break;
        case 51: to = kind == ARC ? &t1 : nullptr, unit = 0.017453292519943295; break;
        default: break;
        }
        // The value must be consumed exactly once; on false the caller still has to read or skip
        // it.
        if (!to) return false;
        const double v = dxf_ReadDouble(r) * unit;
        // A value that is not finite is consumed, but the earlier or default one stays.
        if (isfinite(v)) *to = v;
        return true;
    }
    // The curve's box in x and y as (least x, greatest x, least y, greatest y); false when
    // it is no curve or sweeps nothing.
    bool box(double* e) const {
        if (kind == NONE) return false;
        double c[3] = {centre[0], centre[1], centre[2]}, u[3], v[3];
        if (kind == ELLIPSE) {
            acd_EllipseAxes(normal, axis, ratio, u, v);
        } else {
            // The negated test turns away NaN as well as zero and negative radii.
            if (!(size > 0)) return false;
            acd_CircleAxes(normal, size, c, u, v);
        }
        // Least x, y and z come first, then the greatest, starting inverted so that a box nothing
        // has widened fails the test below.
        double b[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
        acd_WidenByCurve(b, c, u, v, t0, t1);
        if (!(b[0] <= b[3]) || !(b[1] <= b[4])) return false;
        e[0] = b[0], e[1] = b[3], e[2] = b[1], e[3] = b[4];
        return true;
    }
};

// Block names and the extents of each block's points about its base point.
int32_t scanBlocks(DxfReader* r) {
    char value[1025];
    int32_t result = 0;
    int32_t current = -1;   // the entry being widened, -1 outside a kept block
    bool inBlock = false, named = false, haveX = false, haveY = false;
    double baseX = 0, baseY = 0;
    CurveScan curve;
    curve.begin("");
    // Takes a box in drawing coordinates and stores it relative to the base point; it needs a kept
    // block, so current must not be -1.
    auto widenBy = [&](const double* b) {
        double* e = r->blockExtents[current];
        if (b[0] - baseX < e[0]) e[0] = b[0] - baseX;
        if (b[1] - baseX > e[1]) e[1] = b[1] - baseX;
        if (b[2] - baseY < e[2]) e[2] = b[2] - baseY;
        if (b[3] - baseY > e[3]) e[3] = b[3] - baseY;
    };
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) {
            double b[4];
            // A group 0 ends the entity before it, so a pending curve is added here, before begin
            // overwrites it with the next name.
            if (current >= 0 && haveX && haveY && curve.box(b)) widenBy(b);
            dxf_ReadString(r, value, sizeof value);
            // Curves are followed only once the base point is known, since their extents are
            // stored relative to it.
            curve.begin(inBlock && haveX && haveY ? value : "");
            if (isEnd(value)) break;
            if (strcmp(value, "BLOCK") == 0) {
                // After a failed allocation the scan runs on without a kept block and stops at the
                // next BLOCK or at the section's end.
                if (result != 0) break;
                inBlock = true, named = false, haveX = false, haveY = false, current = -1;
            } else if (strcmp(value, "ENDBLK") == 0) {
                inBlock = false, current = -1;
            }
            continue;
        }
        if (!inBlock) {
            dxf_SkipValue(code, r);
            continue;
        }
        // Only the first group 2 after BLOCK names the block; later ones, such as the block name
        // in an INSERT, are skipped.
        if (code == 2 && !named) {
            dxf_ReadString(r, value, sizeof value);
            named = true;
            // current stays -1 for model and paper space, so their points are read but not kept.
            if (isSpaceBlock(value)) continue;
            const int32_t index = r->blocks.count;
            if (dxf_AddName(&r->blocks, index, value) != 0) {
                result = DXF_NO_MEMORY;
                continue;
            }
            // blockExtents shares its index with the names and must grow with them;
            // readerCounts[1] holds the number of entries allocated. If realloc fails, the old
            // array is still owned by the reader and freed with it.
            if (r->blocks.capacity > r->info.readerCounts[1]) {
                auto* grown = static_cast<double(*)[4]>(realloc(r->blockExtents, size_t(r->blocks.capacity) * sizeof *r->blockExtents));
                if (!grown) {
                    result = DXF_NO_MEMORY;
                    continue;
                }
                r->blockExtents = grown;
                r->info.readerCounts[1] = r->blocks.capacity;
            }
            // Inverted extents mark a block without points; scanExtents checks for least not above
            // greatest before using them.
            r->blockExtents[index][0] = r->blockExtents[index][2] = 1.7976931348623157e308;
            r->blockExtents[index][1] = r->blockExtents[index][3] = -1.7976931348623157e308;
            current = index;
            continue;
        }
        // The curve gets the first chance at a group, so that a centre or an ellipse axis is not
        // counted as a point of the drawing.
        if (curve.group(r, code)) continue;
        if ((code >= 10 && code <= 13) || (code >= 20 && code <= 23)) {
            const double v = dxf_ReadDouble(r);
            if (!isfinite(v)) continue;
            const bool isX = code <= 13;
            bool& have = isX ? haveX : haveY;
            double& base = isX ? baseX : baseY;
            // The first finite x and the first finite y of the block are its base point and do not
            // widen the extents. With a base x of 5, a later x of 12 is kept as 7.
            if (!have) {
                have = true;
                base = v;
                continue;
            }
            if (current < 0) continue;
            double* e = r->blockExtents[current];
            const double d = v - base;
            const int lo = isX ? 0 : 2;
            if (d < e[lo]) e[lo] = d;
            if (d > e[lo + 1]) e[lo + 1] = d;
            continue;
        }
        dxf_SkipValue(code, r);
    }
    return result;
}

// The index found also selects the entry in blockExtents. Without a match, -1 makes scanExtents
// count the insertion point alone.
int32_t findBlockNoCase(const DxfReader* r, const char* name) {
    for (int32_t i = 0; i < r->blocks.count; ++i)
        if (strcasecmp(r->blocks.items[i], name) == 0) return i;
    return -1;
}

// The extents of the entities from here to the section's end, model and paper space apart.
void scanExtents(DxfReader* r) {
    AcdHeaderVars& h = r->header;
    double model[4] = {1.7976931348623157e308, -1.7976931348623157e308, 1.7976931348623157e308,
                       -1.7976931348623157e308};
    double paper[4] = {model[0], model[1], model[2], model[3]};
    // Compared before subtracting, since the unsigned difference would wrap if the position were
    // past the size.
    const uint64_t rest = r->fileSize > dxf_Position(r) ? r->fileSize - dxf_Position(r) : 0;
    // These bytes are read again by the later passes, so the extra scan is added to the progress
    // figures.
    r->progressTotal += rest;
    r->progressBase += int64_t(rest);
    double e[4] = {model[0], model[1], model[2], model[3]};
    bool isInsert = false, inEntity = false, paperSpace = false;
    int32_t block = -1;
    uint32_t count = 0;
    char value[1025];
    CurveScan curve;
    curve.begin("");
    // Merges the entity just ended into the totals of its space. It reads the state that the next
    // group 0 resets, so it must run before that reset.
    auto finish = [&]() {
        if (!inEntity) return;
        // A curve's box replaces the points collected in e; for other entities e stays as it is.
        curve.box(e);
        double off[4] = {0, 0, 0, 0};
        if (block >= 0) {
            // An insert covers its insertion point widened by the block's extents: with x at 100
            // and a block reaching from -2 to 7, it covers 98 to 107. A block without points adds
            // nothing.
            const double* b = r->blockExtents[block];
            if (b[0] <= b[1]) off[0] = b[0], off[1] = b[1];
            if (b[2] <= b[3]) off[2] = b[2], off[3] = b[3];
        }
        double* t = paperSpace ? paper : model;
        if (e[0] <= e[1]) {
            if (e[0] + off[0] < t[0]) t[0] = e[0] + off[0];
            if (e[1] + off[1] > t[1]) t[1] = e[1] + off[1];
        }
        if (e[2] <= e[3]) {
            if (e[2] + off[2] < t[2]) t[2] = e[2] + off[2];
            if (e[3] + off[3] > t[3]) t[3] = e[3] + off[3];
        }
    };
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) {
            // Called before the check for the section's end, so that the last entity counts too.
            finish();
            dxf_ReadString(r, value, sizeof value);
            if (isEnd(value)) break;
            inEntity = true;
            isInsert = strcmp(value, "INSERT") == 0;
            curve.begin(value);
            // An entity belongs to model space unless its own group 67 says 1.
            paperSpace = false;
            block = -1;
            e[0] = e[2] = 1.7976931348623157e308;
            e[1] = e[3] = -1.7976931348623157e308;
            if (++count % 150 == 0) dxf_UpdateProgress(r);
            continue;
        }
        if (curve.group(r, code)) continue;
        if ((code >= 10 && code <= 13) || (code >= 20 && code <= 23)) {
            const double v = dxf_ReadDouble(r);
            if (!isfinite(v)) continue;
            const int lo = code <= 13 ? 0 : 2;
            if (v < e[lo]) e[lo] = v;
            if (v > e[lo + 1]) e[lo + 1] = v;
        } else if (code == 2 && isInsert) {
            dxf_ReadString(r, value, sizeof value);
            block = findBlockNoCase(r, value);
        } else if (code == 67) {
            paperSpace = dxf_ReadInt16(r) == 1;
        } else {
            dxf_SkipValue(code, r);
        }
    }
    // An axis without any coordinate keeps the header's empty extents (1e20, -1e20), which
    // the page mapping knows, rather than the scan's starting values.
    if (model[0] <= model[1]) h.extMin[0] = model[0], h.extMax[0] = model[1];
    if (model[2] <= model[3]) h.extMin[1] = model[2], h.extMax[1] = model[3];
    if (paper[0] <= paper[1]) h.pExtMin[0] = paper[0], h.pExtMax[0] = paper[1];
    if (paper[2] <= paper[3]) h.pExtMin[1] = paper[2], h.pExtMax[1] = paper[3];
    // Keeps scanFile from scanning the same entities a second time.
    r->extentsScanned = 1;
}

int32_t scanFile(DxfReader* r) {
    // Only ASCII files are checked for a closing EOF, before any section is read.
    if (r->ascii && !hasEofMarker(r)) return DXF_BAD_FILE;
    // A binary file starts after its sentinel of 22 bytes.
    dxf_FillWindow(r, r->ascii ? 0 : 22);
    dxf_InitHeader(r);
    int32_t last = 0;
    for (;;) {
        const int32_t s = dxf_NextSection(r);
        if (s == DXF_END) break;
        // Section numbers must rise strictly, so a repeated or misplaced section fails the file.
        // The scan relies on the order: BLOCKS has to be measured before the inserts in ENTITIES
        // look blocks up.
        if (s <= last) return DXF_FAILED;
        last = s;
        int32_t result = 0;
        switch (s) {
        case DXF_HEADER: result = dxf_ReadHeader(r); break;
        case DXF_TABLES:
            // The offset is taken before counting, which moves the reader on; readTablesPass
            // returns to it.
            r->tablesOffset = dxf_Position(r);
            result = dxf_CountTables(r);
            break;
        case DXF_BLOCKS:
            r->blocksOffset = dxf_Position(r);
            result = scanBlocks(r);
            break;
        case DXF_ENTITIES:
            r->entitiesOffset = dxf_Position(r);
            if (!r->headerExtents) scanExtents(r);
            break;
        default: break;
        }
        if (result != 0) return result;
        // Nothing past the start of ENTITIES is needed in this loop; OBJECTS is looked for
        // separately below.
        if (s >= DXF_ENTITIES) break;
    }
    AcdHeaderVars& h = r->header;
    // Second chance for a header that gave extents with neither width nor height. ENTITIES has
    // then only been located, so the reader still stands at its first entity.
    if (!r->extentsScanned && !(h.extMax[0] > h.extMin[0]) && !(h.extMax[1] > h.extMin[1])) scanExtents(r);
    // The objects come after the entities in the file and are read before them; R12 has none.
    if (r->entitiesOffset && r->info.versionCode >= 5) {
        // Starts again from the known offset, because the reader may be at the start or the end of
        // ENTITIES depending on whether the extents were scanned.
        dxf_FillWindow(r, r->entitiesOffset);
        for (;;) {
            const int32_t s = dxf_NextSection(r);
            if (s == DXF_END) break;
            if (s == DXF_OBJECTS) {
                r->objectsOffset = dxf_Position(r);
                break;
            }
        }
    }
    // One slot more for the default layer, linetype and text style.
    AcdFileInfo& f = r->info;
    f.layerCount += 1, f.styleCount += 1, f.linetypeCount += 1;
    f.blockCount = r->blocks.count;
    // A count of zero or less is a success without an array; calloc gives the other tables empty
    // names.
    auto size = [](DxfNames* n, int32_t count) {
        if (count <= 0) return true;
        n->items = static_cast<DxfName*>(calloc(size_t(count), sizeof(DxfName)));
        if (!n->items) return false;
        n->capacity = count;
        return true;
    };
    if (!size(&r->layers, f.layerCount) || !size(&r->linetypes, f.linetypeCount) || !size(&r->styles, f.styleCount) ||
        !size(&r->shapeFiles, f.styleCount) || !size(&r->dimStyles, f.dimStyleCount))
        return DXF_NO_MEMORY;
    if (f.layerCount > 0) {
        // These three arrays run parallel to the layer table and start at zero.
        r->layerHandles = static_cast<Handle*>(calloc(size_t(f.layerCount), sizeof(Handle)));
        r->viewportFrozen = static_cast<int16_t*>(calloc(size_t(f.layerCount), sizeof(int16_t)));
        r->frozenStamp = static_cast<uint32_t*>(calloc(size_t(f.layerCount), sizeof(uint32_t)));
        if (!r->layerHandles || !r->viewportFrozen || !r->frozenStamp) return DXF_NO_MEMORY;
    }
    // The driver receives the counts and the header here, so both have to be final, with the
    // scanned extents and the extra slots included.
    const int32_t begun = acd_BeginDrawing(&r->info, &r->header);
    if (begun != 0) return begun;
    return 0;
}

int32_t readTablesPass(DxfReader* r) {
    r->linetypeArray = acd_NewLinetypeArray(r->info.linetypeCount);
    if (!r->linetypeArray) return DXF_NO_MEMORY;
    if (r->tablesOffset) {
        dxf_FillWindow(r, r->tablesOffset);
        const int32_t result = dxf_ReadTables(r);
        if (result != 0) return result;
    } else {
        // Without a TABLES section the drawing is read from its entities alone;
        // readBlocksAndEntities then creates the default linetype, layer and style.
        r->entitiesOnly = 1;
    }
    // The page mapping is set up with or without tables, and the linetypes are converted only
    // after it has succeeded.
    const int32_t mapped = acd_SetupPageMapping();
    if (mapped == 0) acd_ConvertLinetypes(r->linetypeArray);
    return mapped;
}

// The linetype comes before the layer, as a DXF layer refers to a linetype. The first failure ends
// the chain.
int32_t ensureDefaults(DxfReader* r) {
    int32_t result = dxf_EnsureDefaultLinetype(r);
    if (result == 0) result = dxf_EnsureDefaultLayer(r);
    if (result == 0) result = dxf_EnsureDefaultStyle(r);
    return result;
}

bool isTextKind(int32_t kind) { return kind == DXF_TEXT || kind == DXF_MTEXT || kind == DXF_TOLERANCE; }

bool isEndKind(int32_t kind) { return kind == DXF_ENDSEC || kind == DXF_EOF; }

// Keeps the handle of a text entity just read; no memory only loses the hatch fitting.
void noteText(DxfReader* r, int32_t kind) {
    if (!isTextKind(kind)) return;
    if (!r->textHandles) r->textHandles = acd_NewHandleList(&r->entity.handle);
    else acd_AppendHandle(r->textHandles, r->entity.handle);
}

int32_t readBlocks(DxfReader* r) {
    dxf_FillWindow(r, r->blocksOffset);
    dxf_UpdateProgress(r);
    int32_t kind = dxf_NextEntity(r);
    // Counts the kept blocks in file order, leaving out the space blocks as scanBlocks did.
    int32_t index = 0;
    uint32_t count = 0;
    while (!isEndKind(kind)) {
        if (kind != DXF_BLOCK) {
            kind = dxf_NextEntity(r);
            continue;
        }
        int32_t next = 0;
        // dxf_ReadEntity also reports the kind of the entity that follows, so the loops here go on
        // with next and do not call dxf_NextEntity after a read.
        dxf_ReadEntity(r, DXF_BLOCK, &next);
        kind = next;
        // The contents of a space block are passed over. A new BLOCK also ends the skipping, in
        // case the ENDBLK is absent.
        if (isSpaceBlock(r->body.block.name)) {
            while (kind != DXF_ENDBLK && kind != DXF_BLOCK && !isEndKind(kind)) kind = dxf_NextEntity(r);
            if (kind == DXF_ENDBLK) kind = dxf_NextEntity(r);
            continue;
        }
        // Copied out now because the next entity read overwrites the body.
        AcdBlockHeader header{};
        memcpy(header.name, r->body.block.name, sizeof header.name);
        header.handle = r->entity.handle;
        header.flags = uint8_t(r->body.block.flags);
        int32_t result = acd_PutBlockHeader(index, &header);
        if (result == 0) result = acd_StoreEntity(index, &r->entity, &r->body);
        // DXF_FAILED is tolerated for the block's own record; from the entities inside the block
        // any storing error ends the read.
        if (result != 0 && result != DXF_FAILED) return result;
        while (kind != DXF_ENDBLK && kind != DXF_BLOCK && !isEndKind(kind)) {
            if (++count % 500 == 0) dxf_UpdateProgress(r);
            // kind moves on to the following entity before the text is noted, so the kind just
            // read is kept aside.
            const int32_t readKind = kind;
            const int32_t read = dxf_ReadEntity(r, kind, &next);
            kind = next;
            if (read == DXF_NO_MEMORY) return read;
            // An entity that cannot be read is left out and the block goes on; only lack of memory
            // stops the drawing.
            if (read != 0) continue;
            noteText(r, readKind);
            result = acd_StoreEntity(index, &r->entity, &r->body);
            if (result != 0) return result;
        }
        if (kind == DXF_ENDBLK) {
            dxf_ReadEntity(r, DXF_ENDBLK, &next);
            r->entity.kind = 13;
            result = acd_StoreEntity(index, &r->entity, &r->body);
            if (result != 0) return result;
            kind = next;
        }
        ++index;
    }
    return 0;
}

// One walk over ENTITIES converting the kinds the filter takes.
int32_t walkEntities(DxfReader* r, int32_t filter) {
    dxf_FillWindow(r, r->entitiesOffset);
    int32_t kind = dxf_NextEntity(r);
    uint32_t count = 0;
    while (!isEndKind(kind)) {
        if (++count % 500 == 0) dxf_UpdateProgress(r);
        const bool text = isTextKind(kind);
        const bool wanted = kind != DXF_BLOCK && kind != DXF_ENDBLK &&
                            (filter == 0 || (filter == 1 && text) || (filter == 2 && !text));
        if (!wanted) {
            kind = dxf_NextEntity(r);
            continue;
        }
        int32_t next = 0;
        const int32_t read = dxf_ReadEntity(r, kind, &next);
        if (read == 0) noteText(r, kind);
        kind = next;
        if (read == DXF_NO_MEMORY) return read;
        if (read != 0) continue;
        const int32_t converted = acd_ConvertEntity(&r->entity, &r->body);
        // Unlike an unreadable entity, which is passed over, a failed conversion ends the walk.
        if (converted != 0) return converted;
    }
    return 0;
}

// With TILEMODE 0 the layout's VIEWPORT entities are converted first, and the layout built.
int32_t readViewports(DxfReader* r) {
    dxf_FillWindow(r, r->entitiesOffset);
    g_viewportPrepass = 1;
    int32_t kind = dxf_NextEntity(r);
    int32_t result = 0;
    // Errors leave through the loop condition and not through a return, so the flag set above is
    // cleared on each way out.
    while (!isEndKind(kind) && result == 0) {
        if (kind != DXF_VIEWPORT) {
            kind = dxf_NextEntity(r);
            continue;
        }
        int32_t next = 0;
        const int32_t read = dxf_ReadEntity(r, kind, &next);
        kind = next;
        if (read == DXF_NO_MEMORY) result = read;
        else if (read == 0) result = acd_ConvertEntity(&r->entity, &r->body);
    }
    g_viewportPrepass = 0;
    // The layout is built only when the viewports were converted without an error.
    if (result == 0) result = acd_ConvertLayoutViewports();
    return result;
}

int32_t readBlocksAndEntities(DxfReader* r) {
    int32_t result = 0;
    if (!r->tablesOffset && (result = ensureDefaults(r)) != 0) return result;
    // 0xFFFF means that no default layer was found, and index 0 stands in for it.
    r->entity.layerIndex = int16_t(r->defaultLayer == 0xFFFF ? 0 : r->defaultLayer);
    if (r->blocksOffset && (result = readBlocks(r)) != 0) return result;
    if (!r->entitiesOffset) return 0;
    // Each error from the viewports, lack of memory included, is reported as DXF_FAILED.
    if (r->header.tileMode == 0 && readViewports(r) != 0) return DXF_FAILED;
    if (r->objectsOffset) {
        dxf_FillWindow(r, r->objectsOffset);
        // A failed objects read fails the drawing as a failed step.
        if (dxf_ReadObjects(r) != 0) return DXF_FAILED;
    }
    dxf_UpdateProgress(r);
    // Set again because reading blocks, viewports or objects may have left another layer in the
    // shared entity.
    r->entity.layerIndex = int16_t(r->defaultLayer == 0xFFFF ? 0 : r->defaultLayer);
    // Binary files draw their texts first.
    if (!r->ascii) {
        // The same section is walked twice, first for the texts and then for the rest, so an error
        // among the texts keeps the other entities from being converted.
        if ((result = walkEntities(r, 1)) != 0) return result;
        return walkEntities(r, 2);
    }
    return walkEntities(r, 0);
}

// Can be called after a failure at any step: the reader was allocated zeroed, so whatever was not
// reached is still null or empty. The reader itself goes last, since the lists and arrays are
// reached through it.
void freeReader(DxfReader* r) {
    dxf_FreeNames(&r->linetypes);
    dxf_FreeNames(&r->layers);
    dxf_FreeNames(&r->styles);
    dxf_FreeNames(&r->shapeFiles);
    dxf_FreeNames(&r->blocks);
    dxf_FreeNames(&r->dimStyles);
    free(r->blockExtents);
    free(r->lwVertices);
    free(r->layerHandles);
    free(r->viewportFrozen);
    free(r->frozenStamp);
    free(r->layersByHandle);
    free(r->splineKnots);
    free(r->splineWeights);
    free(r->splinePoints);
    free(r->splineFit);
    free(r->insertDictionaries);
    acd_FreeHandleList(r->textHandles);
    dxf_ReleaseHatch(r);
    dxf_ReleaseImage(r);
    dxf_ReleaseOle(r);
    dxf_ReleaseAcis(r);
    dxf_ReleaseAnnotation(r);
    acd_FreeEedList(r->entity.eedList);
    r->entity.eedList = nullptr;
    if (r->linetypeArray) acd_FreeLinetypeArray(r->linetypeArray);
    free(r);
}

} // namespace

extern "C" int32_t dxf_IsViewportPrepass(void) { return g_viewportPrepass; }

extern "C" int32_t dxf_ReadDrawing(OBJ_Object* file) {
    if (!file) return DXF_FAILED;
    auto* r = static_cast<DxfReader*>(calloc(1, sizeof(DxfReader)));
    if (!r) return DXF_NO_MEMORY;
    r->file = file;
    // Index 0 is a valid layer, linetype or style, so the zeroes from calloc cannot stand for
    // none; 0xFFFF does, and -1 for the dimension block.
    r->defaultLayer = r->defaultLinetype = r->defaultStyle = 0xFFFF;
    r->dimensionBlock = -1;
    acd_SetProgress(0);
    int32_t result = fileSizeOf(file, &r->fileSize);
    if (result == 0) {
        // The extra one keeps the total above zero even for an empty file.
        r->progressTotal = r->fileSize + 1;
        result = recognise(r);
    }
    if (result == 0) {
        g_windowFlag = r->ascii;
        result = scanFile(r);
    }
    if (result == 0) result = readTablesPass(r);
    if (result == 0) result = readBlocksAndEntities(r);
    if (result == 0) {
        // The drawing is finished and progress set to 100 only when the earlier steps succeeded.
        acd_FinishDrawing();
        acd_SetProgress(100);
    }
    g_windowFlag = 0;
    // The reader is released here but the file is not closed; it stays with the caller.
    freeReader(r);
    return result;
}
