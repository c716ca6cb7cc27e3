// The HEADER section into the drawing settings and the version code, and the TABLES
// section: counted in the first pass, read into the driver's tables in the second.
#include "dxf_reader.h"

#include "vx/efl.h"

#include <algorithm>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <vector>

namespace {

// Fills the drawing settings from name and value groups, then walks the symbol tables twice with
// the same scanner. dxf_InitHeader sets the defaults that dxf_ReadHeader overwrites, and the
// latter finds each field through a table of names, types and byte offsets. dxf_CountTables
// records how many entries each table has, and dxf_ReadTables uses those counts as bounds while it
// hands records to the driver. Names go into lists in the reader, through which layers find their
// linetypes by index. The dxf_EnsureDefault functions supply a linetype, text style and layer from
// a reserved last slot.
enum VarType : uint8_t { T_SKIP, T_REAL, T_POINT2, T_POINT3, T_INT16, T_FLAG8, T_TEXT, T_DATE, T_ACADVER, T_CODEPAGE };

// Tells dxf_ReadHeader how to store one variable. The offset counts bytes from the start of
// AcdHeaderVars, and the write goes through it without a type check, so type must match the field:
// T_REAL writes 8 bytes, T_INT16 writes 2 and T_FLAG8 writes 1.
struct Variable {
    const char* name;
    VarType type;
    uint16_t offset;
    uint16_t size;   // texts: the field's size
};

// R(DIMASZ, dimAsz) expands to the name "$DIMASZ", T_REAL and the field's offset. The offset is
// cast to 16 bits, so a field must start below byte 65536.
#define R(n, f) {"$" #n, T_REAL, uint16_t(offsetof(AcdHeaderVars, f)), 0}
#define P2(n, f) {"$" #n, T_POINT2, uint16_t(offsetof(AcdHeaderVars, f)), 0}
#define P3(n, f) {"$" #n, T_POINT3, uint16_t(offsetof(AcdHeaderVars, f)), 0}
#define I(n, f) {"$" #n, T_INT16, uint16_t(offsetof(AcdHeaderVars, f)), 0}
// For fields of one byte; using the 16-bit macro on such a field would overwrite its neighbour.
#define F(n, f) {"$" #n, T_FLAG8, uint16_t(offsetof(AcdHeaderVars, f)), 0}
// Texts also carry the size of their field, which copyText needs to cut a long value.
#define TX(n, f) {"$" #n, T_TEXT, uint16_t(offsetof(AcdHeaderVars, f)), uint16_t(sizeof(AcdHeaderVars::f))}
#define D(n, f) {"$" #n, T_DATE, uint16_t(offsetof(AcdHeaderVars, f)), 0}
// Known names whose values are read past. They have no field, so offset and size are never used.
#define S(n) {"$" #n, T_SKIP, 0, 0}

// The order is free, since findVariable searches a sorted copy. Names have to be unique, because a
// lookup can return only one row.
const Variable kVariables[] = {
    {"$ACADVER", T_ACADVER, 0, 0}, {"$DWGCODEPAGE", T_CODEPAGE, 0, 0},
    R(ANGBASE, angBase), R(CELTSCALE, celtScale), R(CHAMFERA, chamferA), R(CHAMFERB, chamferB),
    R(DIMALTF, dimAltF), R(DIMASZ, dimAsz), R(DIMCEN, dimCen), R(DIMDLE, dimDle), R(DIMDLI, dimDli),
    R(DIMEXE, dimExe), R(DIMEXO, dimExo), R(DIMGAP, dimGap), R(DIMLFAC, dimLFac), R(DIMRND, dimRnd),
    R(DIMSCALE, dimScale), R(DIMTFAC, dimTFac), R(DIMTM, dimTm), R(DIMTP, dimTp), R(DIMTSZ, dimTsz),
    R(DIMTVP, dimTvp), R(DIMTXT, dimTxt), R(ELEVATION, elevation), R(FILLETRAD, filletRad), R(LTSCALE, ltScale),
    R(PDSIZE, pdSize), R(PELEVATION, pElevation), R(PLINEWID, plineWid), R(SKETCHINC, sketchInc),
    R(SNAPANG, snapAng), R(TEXTSIZE, textSize), R(THICKNESS, thickness), R(TRACEWID, traceWid),
    R(USERR1, userR[0]), R(USERR2, userR[1]), R(USERR3, userR[2]), R(USERR4, userR[3]), R(USERR5, userR[4]),
    R(VIEWSIZE, viewSize),
    P2(GRIDUNIT, gridUnit), P2(LIMMAX, limMax), P2(LIMMIN, limMin), P2(PLIMMAX, pLimMax), P2(PLIMMIN, pLimMin),
    P2(SNAPBASE, snapBase), P2(SNAPUNIT, snapUnit), P2(VIEWCTR, viewCtr),
    P3(EXTMAX, extMax), P3(EXTMIN, extMin), P3(PEXTMAX, pExtMax), P3(PEXTMIN, pExtMin), P3(PINSBASE, pInsBase),
    P3(PUCSORG, pUcsOrg), P3(PUCSXDIR, pUcsXDir), P3(PUCSYDIR, pUcsYDir), P3(UCSORG, ucsOrg),
    P3(UCSXDIR, ucsXDir), P3(UCSYDIR, ucsYDir), P3(VIEWDIR, viewDir),
    I(ANGDIR, angDir), I(ATTDIA, attDia), I(ATTMODE, attMode), I(ATTREQ, attReq), I(AUNITS, aUnits),
    I(AUPREC, auPrec), I(BLIPMODE, blipMode), I(CECOLOR, ceColor), I(COORDS, coords), I(DIMCLRD, dimClrd),
    I(DIMCLRE, dimClre), I(DIMCLRT, dimClrt), I(DRAGMODE, dragMode), I(FASTZOOM, fastZoom),
    I(FILLMODE, fillMode), I(GRIDMODE, gridMode), I(LIMCHECK, limCheck), I(LUNITS, lUnits), I(LUPREC, luPrec),
    I(MAXACTVP, maxActVp), I(MIRRTEXT, mirrText), I(ORTHOMODE, orthoMode), I(OSMODE, osMode),
    I(PDMODE, pdMode), I(PLIMCHECK, pLimCheck), I(PSLTSCALE, psLtScale), I(QTEXTMODE, qTextMode),
    I(REGENMODE, regenMode), I(SHADEDGE, shadEdge), I(SHADEDIF, shadeDif), I(SKPOLY, skPoly),
    I(SNAPISOPAIR, snapIsoPair), I(SNAPMODE, snapMode), I(SNAPSTYLE, snapStyle), I(SPLFRAME, splFrame),
    I(SPLINESEGS, splineSegs), I(SPLINETYPE, splineType), I(SURFTAB1, surfTab1), I(SURFTAB2, surfTab2),
    I(SURFTYPE, surfType), I(SURFU, surfU), I(SURFV, surfV), I(TILEMODE, tileMode), I(UNITMODE, unitMode),
    I(USERI1, userI[0]), I(USERI2, userI[1]), I(USERI3, userI[2]), I(USERI4, userI[3]), I(USERI5, userI[4]),
    I(USRTIMER, usrTimer), I(VISRETAIN, visRetain), I(WORLDVIEW, worldView),
    F(DIMALT, dimAlt), F(DIMALTD, dimAltD), F(DIMASO, dimAso), F(DIMLIM, dimLim), F(DIMSAH, dimSah),
    F(DIMSE1, dimSe1), F(DIMSE2, dimSe2), F(DIMSHO, dimSho), F(DIMSOXD, dimSoxd), F(DIMTAD, dimTad),
    F(DIMTIH, dimTih), F(DIMTIX, dimTix), F(DIMTOFL, dimTofl), F(DIMTOH, dimToh), F(DIMTOL, dimTol),
    F(DIMZIN, dimZin),
    TX(DIMAPOST, dimAPost), TX(DIMPOST, dimPost), TX(DIMBLK, dimBlk), TX(DIMBLK1, dimBlk1), TX(DIMBLK2, dimBlk2),
    TX(UCSNAME, ucsName),
    D(TDCREATE, tdCreate), D(TDINDWG, tdInDwg), D(TDUPDATE, tdUpdate), D(TDUSRTIMER, tdUsrTimer),
    S(CELTYPE), S(CHAMFERC), S(CHAMFERD), S(CLAYER), S(CMLJUST), S(CMLSCALE), S(CMLSTYLE), S(DELOBJ),
    S(DIMALTTD), S(DIMALTTZ), S(DIMALTU), S(DIMALTZ), S(DIMAUNIT), S(DIMDEC), S(DIMFIT), S(DIMJUST),
    S(DIMSD1), S(DIMSD2), S(DIMSTYLE), S(DIMTDEC), S(DIMTOLJ), S(DIMTXSTY), S(DIMTZIN), S(DIMUNIT), S(DIMUPT),
    S(DISPSILH), S(HANDLING), S(HANDSEED), S(INSBASE), S(MENU), S(PICKSTYLE), S(PLINEGEN), S(PUCSNAME),
    S(SAVEIMAGES), S(TEXTSTYLE), S(TREEDEPTH),
};


// Binary search over a copy of kVariables that is sorted once, on the first call. The returned
// pointer stays valid because the vector is static and never changes. The comparison is
// case-sensitive and includes the leading dollar sign; an unknown name gives null.
const Variable* findVariable(const char* name) {
    static const std::vector<Variable> sorted = [] {
        std::vector<Variable> v(std::begin(kVariables), std::end(kVariables));
        std::sort(v.begin(), v.end(), [](const Variable& a, const Variable& b) { return strcmp(a.name, b.name) < 0; });
        return v;
    }();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                               [](const Variable& a, const char* n) { return strcmp(a.name, n) < 0; });
    // lower_bound gives the first name not less than the wanted one, so equality still has to be
    // checked.
    return it != sorted.end() && strcmp(it->name, name) == 0 ? &*it : nullptr;
}

// Cuts the text to size - 1 characters and always terminates it, so size must not be 0.
void copyText(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text); }

} // namespace

// Translates a version name into the reader's numeric code, ignoring case. Several names share a
// code: AC1013 and AC1014 both give 6, and AC1027 gives 8 with utf8 set to 1. The two outputs are
// written on each path.
uint16_t dxf_VersionCodeOf(const char* v, int32_t* known, int32_t* utf8) {
    struct Row {
        const char* name;
        uint16_t code;
        bool utf8;
    };
    // 2007 to 2018 read in the 2004 numbering; their texts are UTF-8.
    static const Row kRows[] = {
        {"AC1002", 0, false}, {"AC1003", 1, false}, {"AC1004", 2, false}, {"AC1006", 3, false},
        {"AC1009", 4, false}, {"AC1012", 5, false}, {"AC1013", 6, false}, {"AC1014", 6, false},
        {"AC1015", 7, false}, {"AC1018", 8, false}, {"AC1021", 8, true},  {"AC1024", 8, true},
        {"AC1027", 8, true},  {"AC1032", 8, true},
    };
    for (const Row& r : kRows)
        if (strcasecmp(v, r.name) == 0) {
            *known = 1;
            *utf8 = r.utf8 ? 1 : 0;
            return r.code;
        }
    *known = 0;
    *utf8 = 0;
    // An unknown name gets the code of AC1009; known is 0, so the caller can tell this from a real
    // match.
    return 4;
}

size_t dxf_HeaderVariableCount(void) { return sizeof kVariables / sizeof *kVariables; }

// Must run before dxf_ReadHeader, because a variable the file does not give keeps the value set
// here, and because the extents check at the end of that function compares with these starting
// values.
void dxf_InitHeader(DxfReader* r) {
    AcdHeaderVars& h = r->header;
    memset(&h, 0, sizeof h);
    h.dimAltF = 25.4, h.dimAsz = 0.18, h.dimCen = 0.09, h.dimDli = 0.38, h.dimExe = 0.18, h.dimExo = 0.0625;
    h.dimGap = 0.09, h.dimLFac = 1, h.dimScale = 1, h.dimTFac = 1, h.dimTxt = 0.18;
    // The box starts inside out, with minimum 1e20 and maximum -1e20, so that unset extents can be
    // recognised later.
    for (int i = 0; i < 3; ++i) h.extMin[i] = h.pExtMin[i] = 1e20, h.extMax[i] = h.pExtMax[i] = -1e20;
    h.limMax[0] = h.pLimMax[0] = 12, h.limMax[1] = h.pLimMax[1] = 9;
    h.ltScale = 1, h.celtScale = 1;
    h.pUcsXDir[0] = 1, h.pUcsYDir[1] = 1, h.ucsXDir[0] = 1, h.ucsYDir[1] = 1;
    h.sketchInc = 0.1, h.snapUnit[0] = h.snapUnit[1] = 1, h.textSize = 0.2, h.traceWid = 0.05;
    h.attMode = 1, h.attReq = 1, h.blipMode = 1, h.ceColor = 256, h.coords = 1, h.dragMode = 2, h.fillMode = 1;
    h.lUnits = 2, h.luPrec = 4, h.maxActVp = 16, h.mirrText = 1, h.psLtScale = 1, h.regenMode = 1;
    h.shadEdge = 3, h.shadeDif = 70, h.splineSegs = 8, h.splineType = 6, h.surfTab1 = 6, h.surfTab2 = 6;
    h.surfType = 6, h.surfU = 6, h.surfV = 6, h.tileMode = 1, h.usrTimer = 1, h.worldView = 1;
    h.dimAltD = 2, h.dimAso = 1, h.dimSho = 1, h.dimTih = 1, h.dimToh = 1;
    // The five fields no variable sets.
    h.spare8 = 256, h.spare9 = 2, h.spare11 = 4, h.spare12 = -1, h.spare13 = 1;
    h.codePage = 0;
    r->info.layerCount = r->info.linetypeCount = r->info.styleCount = r->info.dimStyleCount = 0;
    r->info.viewportCount = r->info.blockCount = 0;
    r->info.versionCode = 0;
}

// A group 9 selects a variable, and the groups after it are stored in that variable until the next
// 9. That is how a point collects its 10, 20 and 30. Each group has its value read or skipped
// exactly once, also for unknown names and unexpected codes, which keeps codes and values in step.
// The result is 0 in each case.
int32_t dxf_ReadHeader(DxfReader* r) {
    AcdHeaderVars& h = r->header;
    uint8_t* base = reinterpret_cast<uint8_t*>(&h);
    const Variable* var = nullptr;
    char text[1025];
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) {
            dxf_ReadString(r, text, sizeof text);
            // EOF ends the loop as well, so a section cut short does not keep it running.
            if (strcmp(text, "ENDSEC") == 0 || strcmp(text, "EOF") == 0) break;
            continue;
        }
        if (code == 9) {
            dxf_ReadString(r, text, sizeof text);
            // Null for an unknown name, which makes the groups that follow be skipped until the
            // next 9.
            var = findVariable(text);
            continue;
        }
        if (!var) {
            dxf_SkipValue(code, r);
            continue;
        }
        switch (var->type) {
        case T_ACADVER: {
            // Seven bytes hold a six-character name such as AC1015 and its terminator.
            dxf_ReadString(r, text, 7);
            copyText(h.acadVer, sizeof h.acadVer, text);
            int32_t known = 0, utf8 = 0;
            r->info.versionCode = dxf_VersionCodeOf(text, &known, &utf8);
            r->utf8 = utf8;
            if (!known)
                EFL_LogError(948, "DXF: Invalid ACADVER - file likely corrupt, defaulting to r12 and continuing anyway");
            break;
        }
        case T_CODEPAGE:
            dxf_ReadString(r, text, 32);
            // Looks for a part of the name, so a prefix does not matter: a value containing 932
            // gives 38. The first match wins, and a name with none of the three gives 0.
            h.codePage = strstr(text, "932") ? 38 : strstr(text, "850") ? 12 : strstr(text, "8859-2") ? 3 : 0;
            break;
        case T_REAL:
            // Codes 10 to 59 carry floating-point values in DXF. Other codes are skipped instead
            // of being read as a double.
            if (code >= 10 && code <= 59) {
                const double v = dxf_ReadDouble(r);
                // Copies bytes because base is a plain byte pointer; this avoids access through a
                // cast double pointer.
                memcpy(base + var->offset, &v, 8);
            } else {
                dxf_SkipValue(code, r);
            }
            break;
        case T_POINT2:
        case T_POINT3: {
            // The group code gives the axis: 10, 20 and 30 become 0, 1 and 2, each 8 bytes further
            // on. A 30 thus lands 16 bytes past the field's offset.
            const int axis = code == 10 ? 0 : code == 20 ? 1 : code == 30 ? 2 : -1;
            // A third coordinate for a 2D variable has to be skipped, since its field has room for
            // two doubles and the write would hit the next field.
            if (axis < 0 || (axis == 2 && var->type == T_POINT2)) {
                dxf_SkipValue(code, r);
                break;
            }
            const double v = dxf_ReadDouble(r);
            memcpy(base + var->offset + size_t(axis) * 8, &v, 8);
            // One coordinate of either paper space extent is enough to set the flag; the model
            // space extents are judged after the loop.
            if (var->offset == offsetof(AcdHeaderVars, pExtMax) || var->offset == offsetof(AcdHeaderVars, pExtMin))
                r->headerExtents = 1;
            break;
        }
        case T_INT16:
        case T_FLAG8:
            if (code >= 60 && code <= 79) {
                const int16_t v = dxf_ReadInt16(r);
                // A flag keeps only the low byte of the value, so 256 would be stored as 0.
                if (var->type == T_INT16) memcpy(base + var->offset, &v, 2);
                else base[var->offset] = uint8_t(v & 0xFF);
            } else {
                dxf_SkipValue(code, r);
            }
            break;
        case T_TEXT:
            if (code == 1 || code == 2 || code == 3 || code == 6 || code == 7) {
                dxf_ReadString(r, text, sizeof text);
                // The text is read into the large buffer first and then cut to the field's own
                // size.
                copyText(reinterpret_cast<char*>(base + var->offset), var->size, text);
            } else {
                dxf_SkipValue(code, r);
            }
            break;
        case T_DATE:
            if (code == 40) {
                AcdDate* d = reinterpret_cast<AcdDate*>(base + var->offset);
                dxf_ReadDatePair(r, &d->julianDay, &d->milliseconds);
            } else {
                dxf_SkipValue(code, r);
            }
            break;
        case T_SKIP:
            dxf_SkipValue(code, r);
            break;
        }
    }
    // Here all six coordinates must differ from their starting values. A file that writes 1e20 and
    // -1e20 itself therefore counts as having no model space extents.
    if (h.extMin[0] != 1e20 && h.extMin[1] != 1e20 && h.extMin[2] != 1e20 && h.extMax[0] != -1e20 &&
        h.extMax[1] != -1e20 && h.extMax[2] != -1e20)
        r->headerExtents = 1;
    return 0;
}

// ---- Tables ----

namespace {

// Starts at 1 so that a table's id is its index in kTableNames plus 1. Both lists must keep the
// same order, with TB_END last.
enum TableId { TB_APPID = 1, TB_DIMSTYLE, TB_LAYER, TB_LTYPE, TB_STYLE, TB_UCS, TB_VIEW, TB_VPORT, TB_END };

// Has to stay in strcmp order, because nextTable searches it by halving.
const char* const kTableNames[] = {"APPID", "DIMSTYLE", "LAYER", "LTYPE", "STYLE", "UCS", "VIEW", "VPORT"};

// Scans to the next TABLE with a known name; TB_END at ENDSEC or EOF.
int32_t nextTable(DxfReader* r) {
    char value[1025];
    for (;;) {
        int16_t code = dxf_ReadGroupCode(r);
        if (code != 0) {
            dxf_SkipValue(code, r);
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        if (strcmp(value, "ENDSEC") == 0 || strcmp(value, "EOF") == 0) return TB_END;
        if (strcmp(value, "TABLE") != 0) continue;
        // The name is accepted only as a group 2 directly after TABLE. Anything else is consumed
        // and the scan goes on.
        code = dxf_ReadGroupCode(r);
        if (code != 2) {
            // A group 0 here may already be the end of the section. It has been read and will not
            // come again, so it is tested on the spot.
            if (code == 0) {
                dxf_ReadString(r, value, sizeof value);
                if (strcmp(value, "ENDSEC") == 0 || strcmp(value, "EOF") == 0) return TB_END;
            } else {
                dxf_SkipValue(code, r);
            }
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        // The bounds cover the eight names. STYLE is compared with LTYPE at 3, UCS at 5 and STYLE
        // at 4, which returns 5, or TB_STYLE. An unlisted name drops out of this loop, and the
        // outer one passes over that table's groups.
        int32_t lo = 0, hi = 7;
        while (lo <= hi) {
            const int32_t mid = (lo + hi) / 2;
            const int c = strcmp(value, kTableNames[mid]);
            if (c == 0) return mid + 1;
            if (c < 0) hi = mid - 1;
            else lo = mid + 1;
        }
    }
}

// Counts the group 0 values that equal the table's name and consumes the groups up to and
// including ENDTAB.
int32_t countEntries(DxfReader* r, const char* table) {
    char value[1025];
    int32_t n = 0;
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code != 0) {
            dxf_SkipValue(code, r);
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        if (strcmp(value, "ENDTAB") == 0 || strcmp(value, "EOF") == 0) return n;
        // The count stops at 32000, so that indexes fit the int16_t in which layers, styles and
        // dimension styles are passed on. Further entries are still read past.
        if (strcmp(value, table) == 0 && n < 32000) ++n;
    }
}

// Passes over the groups before the first entry: true when an entry starts, false at the
// end of the table.
bool firstEntry(DxfReader* r, const char* table) {
    char value[1025];
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code != 0) {
            dxf_SkipValue(code, r);
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        if (strcmp(value, table) == 0) return true;
        if (strcmp(value, "ENDTAB") == 0 || strcmp(value, "EOF") == 0 || strcmp(value, "ENDSEC") == 0) return false;
    }
}

// After a group 0: 1 a next entry, 0 the end of the table.
int32_t entryEnd(DxfReader* r, const char* table) {
    char value[1025];
    dxf_ReadString(r, value, sizeof value);
    if (strcmp(value, table) == 0) return 1;
    if (strcmp(value, "ENDTAB") == 0 || strcmp(value, "EOF") == 0 || strcmp(value, "ENDSEC") == 0) return 0;
    // Some other record started inside the table, so the scan moves on to the next entry or the
    // end.
    return firstEntry(r, table) ? 1 : 0;
}

// Resolves a linetype name to its index. Names are known only once readLinetypes has stored them;
// any other name gives the default linetype, which therefore has to be set before layers are read.
uint16_t linetypeOf(DxfReader* r, const char* name) {
    const int32_t i = dxf_FindName(&r->linetypes, name);
    return i >= 0 ? uint16_t(i) : r->defaultLinetype;
}

// Reads LAYER entries into consecutive indexes. An entry is stored only when the next group 0
// shows that it is complete, and entryEnd reports at the same time whether another follows. With a
// layerCount of 4, indexes 0 to 2 are for entries of the file and 3 stays free for
// dxf_EnsureDefaultLayer.
int32_t readLayers(DxfReader* r) {
    if (!firstEntry(r, "LAYER")) return 0;
    AcdLayerRecord rec{};
    char text[1025];
    const int32_t capacity = r->info.layerCount - 1;   // the last slot is the spare one
    int32_t index = 0;
    for (int32_t more = 1; more;) {
        // Bit 16 is on unless a 290 group with value 0 clears it. The record itself is declared
        // outside the loop, and of its fields only the flags are reset here.
        rec.layerFlags = 16;
        bool named = false;
        for (;;) {
            const int16_t code = dxf_ReadGroupCode(r);
            if (code == 0) {
                more = entryEnd(r, "LAYER");
                break;
            }
            switch (code) {
            case 2:
                dxf_ReadString(r, text, sizeof text);
                snprintf(rec.name, DXF_NAME, "%s", text);
                named = true;
                break;
            case 5: dxf_ReadHandle(r, &rec.handle); break;
            case 6:
                dxf_ReadString(r, text, sizeof text);
                rec.linetypeIndex = int16_t(linetypeOf(r, text));
                break;
            case 62: rec.colour = dxf_ReadInt16(r); break;
            // Combined with the flags instead of replacing them, so bit 16 survives: a 70 of 4
            // gives 20, and a later 290 of 0 leaves 4.
            case 70: rec.layerFlags = uint8_t(rec.layerFlags | uint8_t(dxf_ReadInt16(r))); break;
            case 290:
                if (dxf_ReadInt16(r) == 0) rec.layerFlags &= uint8_t(~16);
                break;
            default: dxf_SkipValue(code, r); break;
            }
        }
        (void)named;
        // The loop keeps running for surplus entries so that the stream still ends up behind the
        // table.
        if (index >= capacity) continue;   // more entries than the first pass counted
        if (dxf_AddName(&r->layers, index, rec.name) != 0) return DXF_NO_MEMORY;
        if (r->layerHandles) r->layerHandles[index] = rec.handle;
        // Only the first layer named 0 becomes the default; 0xFFFF means that none has been found
        // yet.
        if (r->defaultLayer == 0xFFFF && strcmp(rec.name, "0") == 0) r->defaultLayer = uint16_t(index);
        // A non-zero result from the driver ends the table and is handed to the caller unchanged.
        const int32_t put = acd_AddLayer(int16_t(index), &rec);
        if (put != 0) return put;
        ++index;
    }
    return 0;
}

// Reads LTYPE entries with their dashes. Each group 49 opens an element, and codes 74, 75, 340, 9,
// 44, 45, 46 and 50 then apply to it. As with layers, the last slot is left for the default.
int32_t readLinetypes(DxfReader* r) {
    if (!firstEntry(r, "LTYPE")) return 0;
    AcdLinetype rec{};
    char text[1025];
    const int32_t capacity = r->info.linetypeCount - 1;
    int32_t index = 0;
    for (int32_t more = 1; more;) {
        // Stays -1 until the first 49, so element groups that come before it are read and dropped.
        int32_t element = -1;
        int32_t textUsed = 0;
        rec.elementCount = 0;
        memset(rec.textArea, 0, sizeof rec.textArea);
        // Element values past the fifteenth have nowhere to go.
        auto current = [&]() -> AcdLinetypeElement* {
            return element >= 0 && element < ACD_LINETYPE_ELEMENTS ? &rec.elements[element] : nullptr;
        };
        for (;;) {
            const int16_t code = dxf_ReadGroupCode(r);
            if (code == 0) {
                more = entryEnd(r, "LTYPE");
                break;
            }
            AcdLinetypeElement* e = current();
            switch (code) {
            case 2:
                dxf_ReadString(r, text, sizeof text);
                snprintf(rec.name, sizeof rec.name, "%s", text);
                break;
            case 3:
                dxf_ReadString(r, text, 48);
                snprintf(rec.description, sizeof rec.description, "%s", text);
                break;
            case 5: dxf_ReadHandle(r, &rec.handle); break;
            case 40: rec.patternLength = dxf_ReadDouble(r); break;
            case 49: {
                // element counts on past the array's end while elementCount stays at the limit.
                // This makes current() return null for the surplus, so their groups cannot alter
                // the last stored element.
                const double v = dxf_ReadDouble(r);
                ++element;
                if (element < ACD_LINETYPE_ELEMENTS) {
                    rec.dashLengths[element] = v;
                    memset(&rec.elements[element], 0, sizeof rec.elements[element]);
                    rec.elements[element].scale = 0;
                    rec.elementCount = int16_t(element + 1);
                }
                break;
            }
            case 70: rec.flags = uint8_t(dxf_ReadInt16(r)); break;
            case 72: rec.alignment = uint8_t(dxf_ReadInt16(r)); break;
            case 73: dxf_ReadInt16(r); break;   // the count follows from the 49 groups
            case 74: {
                const int16_t v = dxf_ReadInt16(r);
                if (e) e->flags = v;
                break;
            }
            case 75: {
                const int16_t v = dxf_ReadInt16(r);
                if (e) e->shapeOrOffset = v;
                break;
            }
            case 340: {
                Handle h{};
                dxf_ReadHandle(r, &h);
                // e is non-null only when element is a valid index, so the same test protects this
                // array.
                if (e) rec.styleHandles[element] = h;
                break;
            }
            case 9: {
                dxf_ReadString(r, text, sizeof text);
                const int32_t len = int32_t(strlen(text));
                // The texts of one linetype share textArea, each with its terminator. A first text
                // GAS takes bytes 0 to 3 and the next one starts at 4. A text that does not fit
                // whole is left out.
                if (e && textUsed + len + 1 <= ACD_LINETYPE_TEXT) {
                    memcpy(rec.textArea + textUsed, text, size_t(len) + 1);
                    // Stores where the text starts, in place of a number that an earlier 75 may
                    // have put there; bit 2 of the flags marks the element as text.
                    e->shapeOrOffset = textUsed;
                    e->flags |= 2;
                    textUsed += len + 1;
                }
                break;
            }
            case 44: { const double v = dxf_ReadDouble(r); if (e) e->xOffset = v; break; }
            case 45: { const double v = dxf_ReadDouble(r); if (e) e->yOffset = v; break; }
            case 46: { const double v = dxf_ReadDouble(r); if (e) e->scale = v; break; }
            case 50: { const double v = dxf_ReadDouble(r); if (e) e->rotation = v * 0.01745329251888889; break; }
            default: dxf_SkipValue(code, r); break;
            }
        }
        // These two names take no index, although the first pass counted them. Slots may therefore
        // remain unused.
        if (strcasecmp(rec.name, "BYLAYER") == 0 || strcasecmp(rec.name, "BYBLOCK") == 0) continue;
        if (index >= capacity) continue;
        if (dxf_AddName(&r->linetypes, index, rec.name) != 0) return DXF_NO_MEMORY;
        // The index of CONTINUOUS serves as the fallback in linetypeOf and for the default layer.
        if (r->defaultLinetype == 0xFFFF && strcasecmp(rec.name, "CONTINUOUS") == 0) r->defaultLinetype = uint16_t(index);
        rec.tableIndex = uint16_t(index);
        const int32_t put = acd_AppendLinetype(r->linetypeArray, uint16_t(index), &rec);
        if (put != 0) return put;
        ++index;
    }
    return 0;
}

// Returns the part after the last slash, backslash or colon as a pointer into path itself, so it
// lives only as long as the argument. A path that ends in a separator gives an empty string.
const char* baseName(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') b = p + 1;
    return b;
}

// Reads STYLE entries and fills two lists under the same index: the style names and the shape file
// names.
int32_t readStyles(DxfReader* r) {
    if (!firstEntry(r, "STYLE")) return 0;
    AcdTextStyle rec{};
    char text[1025];
    const int32_t capacity = r->info.styleCount - 1;
    int32_t index = 0;
    for (int32_t more = 1; more;) {
        // Fonts and flags start empty for each entry, so a style that omits them does not take
        // over those of the entry before.
        rec.primaryFont[0] = rec.bigFont[0] = 0;
        rec.flags = 0;
        for (;;) {
            const int16_t code = dxf_ReadGroupCode(r);
            if (code == 0) {
                more = entryEnd(r, "STYLE");
                break;
            }
            switch (code) {
            case 2:
                dxf_ReadString(r, text, sizeof text);
                snprintf(rec.name, sizeof rec.name, "%s", text);
                break;
            case 3:
                dxf_ReadString(r, text, sizeof text);
                snprintf(rec.primaryFont, sizeof rec.primaryFont, "%s", text);
                break;
            case 4:
                dxf_ReadString(r, text, sizeof text);
                snprintf(rec.bigFont, sizeof rec.bigFont, "%s", text);
                break;
            case 5: dxf_ReadHandle(r, &rec.handle); break;
            case 40: rec.fixedHeight = dxf_ReadDouble(r); break;
            case 41: {
                const double v = dxf_ReadDouble(r);
                // A width factor of 0 would collapse the text, so it is read as 1.
                rec.widthFactor = v == 0 ? 1 : v;
                break;
            }
            case 42: rec.lastHeight = dxf_ReadDouble(r); break;
            case 50: rec.obliqueAngle = dxf_ReadDouble(r); break;
            case 70: rec.flags = uint8_t(dxf_ReadInt16(r)); break;
            case 71: rec.generationFlags = uint8_t(dxf_ReadInt16(r)); break;
            default: dxf_SkipValue(code, r); break;
            }
        }
        if (index >= capacity) continue;
        if (dxf_AddName(&r->styles, index, rec.name) != 0) return DXF_NO_MEMORY;
        // Only an entry with flag 1 names a shape file, and it is listed without its directory.
        // Other styles add an empty name, which keeps both lists on the same indexes.
        if (dxf_AddName(&r->shapeFiles, index, (rec.flags & 1) ? baseName(rec.primaryFont) : "") != 0)
            return DXF_NO_MEMORY;
        if (r->defaultStyle == 0xFFFF && strcasecmp(rec.name, "STANDARD") == 0) r->defaultStyle = uint16_t(index);
        const int32_t put = acd_PutTextStyle(int16_t(index), &rec);
        if (put != 0) return put;
        ++index;
    }
    return 0;
}

// One DIMSTYLE group into the variable of the same name; false for a group it does not take.
bool dimStyleGroup(DxfReader* r, AcdDimStyle& d, int16_t code) {
    // First looks for a floating-point field, then for a 16-bit one, and then handles the rest one
    // by one. A false result means that the value is still unread, so the caller must skip it.
    char text[1025];
    auto str = [&](char* out, size_t room) {
        dxf_ReadString(r, text, sizeof text);
        snprintf(out, room, "%.*s", int(room - 1), text);
    };
    // The switch only picks the target and the read happens once below it. A code missing from
    // this list leaves the pointer null and passes to the next switch.
    double* reals = nullptr;
    switch (code) {
    case 143: reals = &d.dimAltF; break;
    case 41: reals = &d.dimAsz; break;
    case 141: reals = &d.dimCen; break;
    case 46: reals = &d.dimDle; break;
    case 43: reals = &d.dimDli; break;
    case 44: reals = &d.dimExe; break;
    case 42: reals = &d.dimExo; break;
    case 147: reals = &d.dimGap; break;
    case 144: reals = &d.dimLFac; break;
    case 45: reals = &d.dimRnd; break;
    case 40: reals = &d.dimScale; break;
    case 145: reals = &d.dimTvp; break;
    case 48: reals = &d.dimTm; break;
    case 47: reals = &d.dimTp; break;
    case 140: reals = &d.dimTxt; break;
    case 146: reals = &d.dimTFac; break;
    case 142: reals = &d.dimTsz; break;
    default: break;
    }
    if (reals) {
        *reals = dxf_ReadDouble(r);
        return true;
    }
    uint16_t* word = nullptr;
    switch (code) {
    case 170: word = &d.dimAlt; break;
    case 171: word = &d.dimAltD; break;
    case 72: word = &d.dimLim; break;
    case 173: word = &d.dimSah; break;
    case 75: word = &d.dimSe1; break;
    case 76: word = &d.dimSe2; break;
    case 73: word = &d.dimTih; break;
    case 74: word = &d.dimToh; break;
    case 172: word = &d.dimTofl; break;
    case 71: word = &d.dimTol; break;
    case 175: word = &d.dimSoxd; break;
    case 77: word = &d.dimTad; break;
    case 174: word = &d.dimTix; break;
    case 78: word = &d.dimZin; break;
    default: break;
    }
    if (word) {
        *word = uint16_t(dxf_ReadInt16(r));
        return true;
    }
    switch (code) {
    case 2: str(d.name, sizeof d.name); return true;
    case 3: str(d.dimPost, sizeof d.dimPost); return true;
    case 4: str(d.dimAPost, sizeof d.dimAPost); return true;
    case 5: str(d.dimBlk, sizeof d.dimBlk); return true;
    case 6: str(d.dimBlk1, sizeof d.dimBlk1); return true;
    case 7: str(d.dimBlk2, sizeof d.dimBlk2); return true;
    // Only the low 8 bits are kept, although the field is wider.
    case 70: d.flags = uint16_t(uint8_t(dxf_ReadInt16(r))); return true;
    case 176: d.dimClrd = dxf_ReadInt16(r); return true;
    case 177: d.dimClre = dxf_ReadInt16(r); return true;
    case 178: d.dimClrt = dxf_ReadInt16(r); return true;
    // In this table code 5 is the DIMBLK text, so the entry's own handle comes with 105.
    case 105: dxf_ReadHandle(r, &d.handle); return true;
    case 340: dxf_ReadHandle(r, &d.dimTxSty); return true;
    default: return false;
    }
}

// Works like the other table readers, but fills each record through dimStyleGroup.
int32_t readDimStyles(DxfReader* r) {
    if (!firstEntry(r, "DIMSTYLE")) return 0;
    AcdDimStyle rec{};
    // The whole count is usable here: there is no default dimension style that would need a spare
    // slot.
    const int32_t capacity = r->info.dimStyleCount;
    int32_t index = 0;
    for (int32_t more = 1; more;) {
        // Each entry starts from nothing: a variable it does not give is 0, not the last one's.
        rec = AcdDimStyle{};
        for (;;) {
            const int16_t code = dxf_ReadGroupCode(r);
            if (code == 0) {
                more = entryEnd(r, "DIMSTYLE");
                break;
            }
            if (!dimStyleGroup(r, rec, code)) dxf_SkipValue(code, r);
        }
        if (index >= capacity) continue;
        if (dxf_AddName(&r->dimStyles, index, rec.name) != 0) return DXF_NO_MEMORY;
        const int32_t put = acd_PutDimStyle(int16_t(index), &rec);
        if (put != 0) return put;
        ++index;
    }
    return 0;
}

// Reads VPORT entries and passes them to the driver by index. No name list is built for them, and
// no slot is held back.
int32_t readViewports(DxfReader* r) {
    if (!firstEntry(r, "VPORT")) return 0;
    AcdViewportRecord rec{};
    char text[1025];
    const int32_t capacity = r->info.viewportCount;
    int32_t index = 0;
    for (int32_t more = 1; more;) {
        // An entry without 16, 26 and 36 looks along the z axis.
        rec.direction[0] = rec.direction[1] = 0, rec.direction[2] = 1;
        for (;;) {
            const int16_t code = dxf_ReadGroupCode(r);
            if (code == 0) {
                more = entryEnd(r, "VPORT");
                break;
            }
            // At most one of the two pointers is set per group. It selects both the target and the
            // way the value is read below; with neither set, the value is skipped.
            double* d = nullptr;
            int32_t* i = nullptr;
            switch (code) {
            case 2:
                dxf_ReadString(r, text, 32);
                snprintf(rec.name, sizeof rec.name, "%s", text);
                // Goes on to the next group, because the name has been read already and the shared
                // read below would consume a second value.
                continue;
            case 10: d = &rec.lowerLeft[0]; break;
            case 20: d = &rec.lowerLeft[1]; break;
            case 11: d = &rec.upperRight[0]; break;
            case 21: d = &rec.upperRight[1]; break;
            case 12: case 17: d = &rec.target[0]; break;
            case 22: case 27: d = &rec.target[1]; break;
            case 37: d = &rec.target[2]; break;
            case 13: d = &rec.snapBase[0]; break;
            case 23: d = &rec.snapBase[1]; break;
            case 14: d = &rec.snapSpacing[0]; break;
            case 24: d = &rec.snapSpacing[1]; break;
            case 15: d = &rec.gridSpacing[0]; break;
            case 25: d = &rec.gridSpacing[1]; break;
            case 16: d = &rec.direction[0]; break;
            case 26: d = &rec.direction[1]; break;
            case 36: d = &rec.direction[2]; break;
            case 40: d = &rec.height; break;
            case 41: d = &rec.aspect; break;
            case 42: d = &rec.lensLength; break;
            case 43: d = &rec.frontClip; break;
            case 44: d = &rec.backClip; break;
            case 50: d = &rec.snapRotation; break;
            case 51: d = &rec.twist; break;
            case 71: i = &rec.viewMode; break;
            case 72: i = &rec.circleZoom; break;
            case 73: i = &rec.quickZoom; break;
            case 74: i = &rec.ucsIcon; break;
            case 75: i = &rec.snapOn; break;
            case 76: i = &rec.gridOn; break;
            case 77: i = &rec.snapStyle; break;
            case 78: i = &rec.snapIsopair; break;
            default: break;
            }
            if (d) *d = dxf_ReadDouble(r);
            else if (i) *i = dxf_ReadInt16(r);
            else dxf_SkipValue(code, r);
        }
        // A direction whose three parts are all under 0.0001 in size has no usable heading, so
        // (0.00005, 0, 0) is replaced by (0, 0, 1).
        if (fabs(rec.direction[0]) < 0.0001 && fabs(rec.direction[1]) < 0.0001 && fabs(rec.direction[2]) < 0.0001)
            rec.direction[0] = rec.direction[1] = 0, rec.direction[2] = 1;
        if (index >= capacity) continue;
        const int32_t put = acd_PutViewport(index, &rec);
        if (put != 0) return put;
        ++index;
    }
    return 0;
}

} // namespace

// The first pass, which stores no entries. Its counts are the limits that the readers of the
// second pass apply to their indexes, so it has to come before dxf_ReadTables.
int32_t dxf_CountTables(DxfReader* r) {
    AcdFileInfo& f = r->info;
    f.layerCount = f.linetypeCount = f.styleCount = f.dimStyleCount = f.viewportCount = 0;
    f.readerCounts[0] = 0;
    for (;;) {
        const int32_t t = nextTable(r);
        if (t == TB_END) return 0;
        switch (t) {
        case TB_VPORT: f.viewportCount = countEntries(r, "VPORT"); break;
        case TB_DIMSTYLE: f.dimStyleCount = countEntries(r, "DIMSTYLE"); break;
        case TB_LAYER: f.layerCount = countEntries(r, "LAYER"); break;
        case TB_LTYPE: f.linetypeCount = countEntries(r, "LTYPE"); break;
        case TB_STYLE: f.styleCount = countEntries(r, "STYLE"); break;
        case TB_VIEW: f.readerCounts[0] = countEntries(r, "VIEW"); break;
        // APPID and UCS entries need no handling: the next call of nextTable reads past them while
        // it looks for another TABLE.
        default: break;
        }
    }
}

// The second pass. Tables may come in any order, so defaults are supplied as soon as a later step
// needs them and once more at the end for whatever is still missing. The first non-zero result
// stops the pass and is returned.
int32_t dxf_ReadTables(DxfReader* r) {
    int32_t result = 0;
    for (;;) {
        const int32_t t = nextTable(r);
        if (t == TB_END) break;
        dxf_UpdateProgress(r);
        switch (t) {
        case TB_LAYER:
            // Layers refer to linetypes by index, so a fallback must exist before the first layer
            // is read.
            if (r->defaultLinetype == 0xFFFF && (result = dxf_EnsureDefaultLinetype(r)) != 0) return result;
            // Once a layer named 0 is known, a further LAYER table is not read; nextTable passes
            // over its entries.
            if (r->defaultLayer == 0xFFFF && (result = readLayers(r)) != 0) return result;
            break;
        case TB_LTYPE:
        case TB_STYLE:
            if ((result = t == TB_LTYPE ? readLinetypes(r) : readStyles(r)) != 0) return result;
            // Runs after either table and adds CONTINUOUS only if no linetype of that name has
            // turned up so far.
            if (r->defaultLinetype == 0xFFFF && (result = dxf_EnsureDefaultLinetype(r)) != 0) return result;
            break;
        case TB_DIMSTYLE:
            if ((result = readDimStyles(r)) != 0) return result;
            break;
        case TB_VPORT:
            if ((result = readViewports(r)) != 0) return result;
            break;
        default: break;
        }
    }
    // The linetype comes before the layer, because the default layer stores the index of the
    // default linetype.
    if ((result = dxf_EnsureDefaultLinetype(r)) != 0) return result;
    if ((result = dxf_EnsureDefaultStyle(r)) != 0) return result;
    return dxf_EnsureDefaultLayer(r);
}

// Puts a CONTINUOUS linetype into the last slot when the file gave none. Repeated calls are
// harmless: once the default is set, the function returns 0 without doing anything.
int32_t dxf_EnsureDefaultLinetype(DxfReader* r) {
    const int32_t spare = r->info.linetypeCount - 1;
    // A count of 0 gives a spare index of -1, which means there is no slot to fill.
    if (r->defaultLinetype != 0xFFFF || spare < 0) return 0;
    // A name already in the slot means that it is taken, so it is left alone.
    if (spare < r->linetypes.count && r->linetypes.items[spare][0]) return 0;
    AcdLinetype rec{};
    snprintf(rec.name, sizeof rec.name, "CONTINUOUS");
    snprintf(rec.description, sizeof rec.description, "Solid line");
    rec.alignment = 65;
    rec.tableIndex = uint16_t(spare);
    if (dxf_AddName(&r->linetypes, spare, rec.name) != 0) return DXF_NO_MEMORY;
    r->defaultLinetype = uint16_t(spare);
    return acd_AddLinetype(uint8_t(spare), &rec);
}

// Unlike the linetype and layer versions, this fills the spare slot even when the file has a
// STANDARD style of its own.
int32_t dxf_EnsureDefaultStyle(DxfReader* r) {
    const int32_t spare = r->info.styleCount - 1;
    if (spare < 0) return 0;
    if (spare < r->styles.count && r->styles.items[spare][0]) return 0;
    AcdTextStyle rec{};
    snprintf(rec.name, sizeof rec.name, "STANDARD");
    snprintf(rec.primaryFont, sizeof rec.primaryFont, "txt");
    rec.widthFactor = 1;
    rec.lastHeight = 0.2;
    if (dxf_AddName(&r->styles, spare, rec.name) != 0) return DXF_NO_MEMORY;
    // The shape file list gets an empty entry too, so that it stays parallel to the styles.
    if (dxf_AddName(&r->shapeFiles, spare, "") != 0) return DXF_NO_MEMORY;
    // A STANDARD style found in the file remains the default; the spare one takes over only if
    // there was none.
    if (r->defaultStyle == 0xFFFF) r->defaultStyle = uint16_t(spare);
    return acd_PutTextStyle(int16_t(spare), &rec);
}

// Creates layer 0 in the last slot if no layer of that name was read.
int32_t dxf_EnsureDefaultLayer(DxfReader* r) {
    const int32_t spare = r->info.layerCount - 1;
    if (r->defaultLayer != 0xFFFF || spare < 0) return 0;
    if (spare < r->layers.count && r->layers.items[spare][0]) return 0;
    AcdLayerRecord rec{};
    snprintf(rec.name, sizeof rec.name, "0");
    rec.colour = 7;
    // Relies on dxf_EnsureDefaultLinetype having run first, as dxf_ReadTables arranges.
    rec.linetypeIndex = int16_t(r->defaultLinetype);
    if (dxf_AddName(&r->layers, spare, rec.name) != 0) return DXF_NO_MEMORY;
    r->defaultLayer = uint16_t(spare);
    return acd_AddLayer(int16_t(spare), &rec);
}
