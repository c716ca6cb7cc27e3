// The font operators through which the start-up procedures ask the output device for fonts
// (fontcheck, fontload), the standard font file table and the device-made font dictionary.
// The rest of the font family comes with the font machinery.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "FFs.h"
#include "exec.h"
#include "ops.h"
#include "psfont.h"
#include "pstext.h"

namespace {
// Answers whether a font can be had and, when it can, leaves its dictionary on the operand stack,
// drawing on the standard table, the custom folder and the output device. The check operators turn
// their operand into a boolean. The load operators put a font dictionary in place of the name, and
// fontload leaves the name as it is when no source has the font. Requests reach the device as a
// PsFontRequest through askDevice, where 0 means yes. A device font gets its dictionary from
// PS_MakeFakeFont, which lays out operands for the @fakefont procedure and runs it.
enum : uint32_t { M_STR = 0x8, M_NAME = 0x10, M_DICT = 0x20 };
// Name buffers are declared with kNameKept + 1 bytes, the extra one for the terminator that
// operandText writes at index n, at most 128.
enum : int32_t { kNameKept = 128, kFontFileNesting = 8 };

const char* const kStdFiles[14][2] = {
    {"Times-Roman", "time.t1"},       {"Times-Italic", "timei.t1"},
    {"Times-Bold", "timeb.t1"},       {"Times-BoldItalic", "timebi.t1"},
    {"Helvetica", "helv.t1"},         {"Helvetica-Oblique", "helvi.t1"},
    {"Helvetica-Bold", "helvb.t1"},   {"Helvetica-BoldOblique", "helvbi.t1"},
    {"Courier", "cour.t1"},           {"Courier-Oblique", "couri.t1"},
    {"Courier-Bold", "courb.t1"},     {"Courier-BoldOblique", "courbi.t1"},
    {"Symbol", "symb.t1"},            {"ZapfDingbats", "nofontfileyet.t1"}};

// The operand's text, at most kNameKept bytes kept.
bool operandText(const PsObject* o, char* out) {
    const char* t = o->type == PS_TNAME ? o->v.text : static_cast<const char*>(PS_Ptr(o));
    int32_t n = o->length < 0 ? 0 : o->length;
    if (n > kNameKept) n = kNameKept;
    if (n > 0 && t) std::memcpy(out, t, size_t(n));
    out[n] = 0;
    // False when a zero byte lies inside the text: five bytes with a zero at index 2 give a strlen
    // of 2, not 5. An empty operand passes as an empty string, and a text over 128 bytes passes in
    // its cut form.
    return std::strlen(out) == size_t(n);
}

bool deviceSuppliesFonts() { return (g_ps->device.flags & PS_DEV_FONTS) != 0; }

// Without a device callback the answer is 1, the same as a refusal, so callers need no separate
// test for it.
int askDevice(PsFontRequest* r) { return g_ps->deviceCall ? g_ps->deviceCall(7, r) : 1; }

// A custom font file is looked up only by a plain file name: no folder parts, no "..".
bool customFontPath(const char* name, char* out, size_t room) {
    if (!g_ps->customFont || (g_ps->mode != 0 && g_ps->mode != 1) || !g_ps->fontsFolder[0]) return false;
    if (!*name || std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..")) return false;
    // A path that does not fit is refused rather than cut, since a cut path could name a different
    // file.
    const int n = std::snprintf(out, room, "%s/ps_custom/%s", g_ps->fontsFolder, name);
    if (n < 0 || size_t(n) >= room) return false;
    // With an error_code the test reports a failed lookup as false instead of throwing through the
    // interpreter.
    std::error_code ec;
    return std::filesystem::is_regular_file(out, ec);
}

// The operand's own cell becomes the boolean, so nothing is pushed or popped. Its type must
// therefore be read before the cell is overwritten. The custom folder counts for names but not for
// strings, because opFontLoad opens custom files for names alone.
int opFontCheck(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_NAME | M_STR, &o, 0)) return 1;
    char name[kNameKept + 1], file[64], path[1200];
    if (!operandText(o, name)) {
        PS_MakeBoolean(o, 0);
        return 0;
    }
    // The return value is what matters here: 0 says that the name is in the standard table. The
    // file name written beside it is not used.
    bool found = PS_MapFontName(name, file, sizeof file) == 0;
    if (!found && deviceSuppliesFonts()) {
        PsFontRequest r{};
        r.kind = 0;
        r.name = name;
        found = askDevice(&r) == 0;
    }
    // A font of the custom folder is available too, else findfont would never load it.
    if (!found && o->type == PS_TNAME) found = customFontPath(name, path, sizeof path);
    PS_MakeBoolean(o, found);
    return 0;
}

// Embedded fonts go to a device that supplies fonts and shows text itself.
bool deviceTakesEmbeddedFonts() {
    return (g_ps->device.flags & (PS_DEV_FONTS | PS_DEV_TEXT)) == (PS_DEV_FONTS | PS_DEV_TEXT);
}

// Expects the dictionary on top and the name below it. The boolean goes into the name's cell, so
// that popping the dictionary leaves the answer on top.
int opEFontCheck(int) {
    PsObject *dict, *o;
    if (PS_GetTypedOperand(M_DICT, &dict, 0) || PS_GetTypedOperand(M_NAME | M_STR, &o, 1)) return 1;
    char name[kNameKept + 1];
    bool found = false;
    if (operandText(o, name) && deviceTakesEmbeddedFonts()) {
        PsFontRequest r{};
        r.kind = 0;
        r.name = name;
        r.fontDict = dict;
        found = askDevice(&r) == 0;
    }
    PS_MakeBoolean(o, found);
    return PS_Pop(1);
}

int opEFontLoad(int) {
    PsObject *dict, *o;
    if (PS_GetTypedOperand(M_DICT, &dict, 0) || PS_GetTypedOperand(M_NAME | M_STR, &o, 1)) return 1;
    if (!deviceTakesEmbeddedFonts()) {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    char name[kNameKept + 1];
    // The cell is copied because the dictionary is popped before the result is stored. The copy
    // still refers to the same dictionary, so the entries added below show in the font that the
    // operator returns.
    const PsObject font = *dict;
    if (operandText(o, name)) {
        PsFontRequest r{};
        r.kind = 1;
        r.name = name;
        r.fontDict = dict;
        // A refusal is not an error: the dictionary is returned without the three entries. When
        // the device accepts, its matrix and slot number are recorded in the dictionary.
        if (askDevice(&r) == 0) {
            PsObject key, value;
            if (PS_MakeArray(&value, 0, 6) != 0) return 1;
            for (int i = 0; i < 6; ++i) PS_MakeReal(&PS_ArrayOf(&value)[i], r.matrix[i]);
            PS_MakeName(&key, "FontMatrix_");
            if (PS_DictPut(PS_DictOf(&font), &key, &value) != 0) return 1;
            PS_MakeName(&key, "Embed");
            PS_MakeBoolean(&value, 1);
            if (PS_DictPut(PS_DictOf(&font), &key, &value) != 0) return 1;
            PS_MakeName(&key, "UniqID");
            PS_MakeInteger(&value, r.slot);
            if (PS_DictPut(PS_DictOf(&font), &key, &value) != 0) return 1;
        }
    }
    if (PS_Pop(1) != 0) return 1;
    PsObject* top;
    // After the pop the name is on top, and the font takes over its cell.
    if (PS_GetOperand(&top, 0) != 0) return 1;
    *top = font;
    return 0;
}

// Success is judged by what lies on top afterwards, not by the return value: 0 with the name still
// there means that no font was found. The custom folder is tried before the device.
int opFontLoad(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_NAME | M_STR, &o, 0)) return 1;
    char name[kNameKept + 1], path[1200];
    if (!operandText(o, name)) return 0;
    // A font file that loads fonts in turn is run nested; a file that loads itself must not
    // nest without end.
    static int32_t nesting = 0;
    if (o->type == PS_TNAME && nesting < kFontFileNesting && customFontPath(name, path, sizeof path)) {
        char confined[1024];
        PsStream* s = PS_ConfineReadName(path, int32_t(std::strlen(path)), confined) == 0
                          ? PS_OpenInputFile(confined, 0, nullptr) : nullptr;
        if (s) {
            // Running the file may move or overwrite the operand cell, so the lookup and the
            // comparison below use a copy of the name.
            const PsObject key = *o;
            PsObject file;
            PS_MakeFile(&file, s);
            file.attr = PS_AEXEC;
            ++nesting;
            PS_RunObject(&file);
            --nesting;
            // An error inside the font file is dropped here. Whether the file counts as loaded is
            // decided by finding its font under the name in FontDirectory.
            g_ps->error = 0;
            PsObject dir, font;
            if (PS_LoadStr("FontDirectory", &dir) == 0 && dir.type == PS_TDICT &&
                PS_DictGet(PS_DictOf(&dir), &key, &font) == 0 && font.type == PS_TDICT) {
                PsObject k, t;
                PS_MakeName(&k, "ExternalType3");
                PS_MakeBoolean(&t, 1);
                PS_DictPut(PS_DictOf(&font), &k, &t);
                PsObject* top;
                // The font file may have left its own cells above the name.
                if (PS_GetOperand(&top, 0) == 0 && PS_SameObject(top, &key)) {
                    *top = font;
                    return 0;
                }
                return PS_Push(&font);
            }
            // The file was opened but registered no font under this name. The operator stops here
            // and does not go on to the device.
            return 0;
        }
    }
    if (!deviceSuppliesFonts()) return 0;
    char deviceName[kNameKept + 8];
    const size_t n = std::strlen(name);
    // The suffix shrinks so that a suffixed name stays within 31 characters: 26 + 5 gives 31, 27 +
    // 3 gives 30 and 28 + 3 gives 31. From 29 characters on, the name is sent unchanged.
    std::snprintf(deviceName, sizeof deviceName, "%s%s", name, n < 27 ? " - PS" : n <= 28 ? "-PS" : "");
    PsFontRequest r{};
    r.kind = 1;
    r.name = deviceName;
    if (askDevice(&r) != 0) return 0;
    if (r.fontRecord) r.fontRecord = nullptr;  // embedded programs are not asked for here
    // The name must still be on top of the operand stack, since PS_MakeFakeFont takes it from
    // there.
    return PS_MakeFakeFont(r.matrix, r.slot, r.symbol);
}

// Pairs of operator slot and handler. The findfont code calls slots 507 and 509 by number to check
// and load a font, so those two must stay with these handlers.
const PsHandlerEntry kFontOps[] = {{507, opFontCheck},      {508, opEFontCheck},     {509, opFontLoad},
                                   {510, opEFontLoad},      {149, PS_OpSetFont},     {32, PS_OpCurrentFont},
                                   {160, PS_OpShow},        {10, PS_OpAShow},        {187, PS_OpWidthShow},
                                   {12, PS_OpAWidthShow},   {166, PS_OpStringWidth}, {440, PS_OpGlyphShow},
                                   {194, PS_OpXShow},       {196, PS_OpYShow},       {195, PS_OpXYShow},
                                   {146, PS_OpSetCharWidth}, {273, PS_OpCShow},      {314, PS_OpKShow},
                                   {67, PS_OpFindFont},     {290, PS_OpDefineFont}};
}  // namespace

namespace {
// The glyph dictionary of a device font: every name of @fakenames (as the dictionary stack
// gives it) defined as @fakeglyph, in the list's order, as `dup begin ... { def } forall end`
// would define them.
int makeDeviceGlyphs(PsObject* out) {
    PsObject names, glyph;
    if (PS_LoadStr("@fakenames", &names) != 0 || names.type != PS_TARRAY || PS_LoadStr("@fakeglyph", &glyph) != 0) {
        PS_SetError(PSE_UNDEFINED);
        return 1;
    }
    if (PS_MakeDict(out, 240) != 0) {
        // An error already raised by the dictionary's creation is kept; VMerror is the fallback
        // when none was.
        if (!g_ps->error) PS_SetError(PSE_VMERROR);
        return 1;
    }
    ++g_ps->beginCount;
    PsDict* d = PS_DictOf(out);
    const PsObject* cells = PS_ArrayOf(&names);
    for (int32_t i = 0; i < names.length; ++i) {
        const PsObject key = cells[i];
        if (PS_DictPut(d, &key, &glyph) != 0 || g_ps->error) return 1;
    }
    return 0;
}
}  // namespace

// Returns 0 for a standard font and 1 otherwise, but fills the output in both cases: "Courier"
// gives "cour.t1", and an unlisted "Foo" gives "Font_Foo". Names must match exactly, including
// case.
int PS_MapFontName(const char* name, char* out, size_t room) {
    for (const auto& row : kStdFiles)
        if (std::strcmp(name, row[0]) == 0) {
            std::snprintf(out, room, "%s", row[1]);
            return 0;
        }
    std::snprintf(out, room, "Font_%s", name);
    return 1;
}

// Takes the font name from the top of the stack and runs @fakefont with five operands, from the
// bottom: glyph dictionary, boolean, name, matrix, identifier. The procedure's effect on the stack
// is the result.
int PS_MakeFakeFont(const float matrix[6], int32_t uniqueId, int32_t flag) {
    PsObject* name;
    if (PS_GetOperand(&name, 0)) return 1;
    const PsObject n = *name;
    PsObject b, m, id, proc, chars;
    // The glyphs are built while the name is still in its cell, so a failure here leaves the
    // operand in place.
    if (makeDeviceGlyphs(&chars) != 0) return 1;
    PS_MakeBoolean(&b, flag != 0);
    *name = chars;
    if (PS_Push(&b) != 0 || PS_Push(&n) != 0 || PS_MakeArray(&m, 0, 6) != 0) return 1;
    for (int i = 0; i < 6; ++i) PS_MakeReal(&PS_ArrayOf(&m)[i], matrix[i]);
    PS_MakeInteger(&id, uniqueId);
    if (PS_Push(&m) != 0 || PS_Push(&id) != 0) return 1;
    if (PS_SystemDictGet("@fakefont", &proc) != 0 || proc.type != PS_TARRAY) {
        PS_SetError(PSE_UNDEFINED);
        return 1;
    }
    PS_RunObject(&proc);
    return g_ps->error ? 1 : 0;
}

int PS_RegisterFontOps() {
    PS_InstallFontSelection();
    PS_InstallTextEngine();
    return PS_RegisterFamily(PSF_FONT, kFontOps, int32_t(sizeof kFontOps / sizeof kFontOps[0]));
}
