// findfont and definefont as operators over the Font resource category: the font directories,
// names that stand for other fonts, the device's and the custom folder's fonts, and the font
// dictionary's registration.
#include <cstring>

#include "exec.h"
#include "ops.h"
#include "psfont.h"

namespace {
enum : int32_t { kAliasHops = 16 };

PsObject* currentDict() { return PS_StackAt(&g_ps->dstack, 0); }

// The Font category with the procedure named, ".rd" bound to it in the current dictionary;
// false (nothing changed) when the start-up did not make them.
bool fontCategory(const char* procedure, PsObject* category) {
    g_ps->globalStoreCheck = 0;
    PsObject categories, proc, key;
    if (PS_SystemDictGet("@category", &categories) != 0 || categories.type != PS_TDICT)
        return false;
    if (PS_DictGetStr(PS_DictOf(&categories), "Font", category) != 0 || category->type != PS_TDICT) return false;
    PS_MakeName(&key, ".rd");
    if (PS_DictPut(PS_DictOf(currentDict()), &key, category) != 0) return false;
    return PS_DictGetStr(PS_DictOf(category), procedure, &proc) == 0;
}

bool inDirectory(const char* directory, const PsObject* key, PsObject* font) {
    PsObject dir;
    return PS_SystemDictGet(directory, &dir) == 0 && dir.type == PS_TDICT &&
           PS_DictGet(PS_DictOf(&dir), key, font) == 0;
}

// A font the device supplies or the custom folder holds, loaded as fontcheck and fontload
// answer for it.
bool loadable(const PsObject* key, PsObject* font) {
    if (key->type != PS_TNAME && key->type != PS_TSTRING) return false;
    const int32_t depth = PS_StackCount(&g_ps->ostack);
    auto call = [](int32_t slot) {
        PsOperatorHandler h = PS_OperatorHandler(g_ps->psExec, slot);
        return h && h(0) == 0 && !g_ps->error;
    };
    bool found = false;
    PsObject* top;
    if (PS_Push(key) == 0 && call(507) && PS_GetOperand(&top, 0) == 0 && top->type == PS_TBOOL && top->v.i) {
        *top = *key;
        found = call(509) && PS_GetOperand(&top, 0) == 0 && top->type == PS_TDICT;
        if (found) *font = *top;
    }
    g_ps->error = 0;
    const int32_t extra = PS_StackCount(&g_ps->ostack) - depth;
    if (extra > 0) PS_Pop(extra);
    return found;
}
}  // namespace

int PS_FindFontResource() {
    PsObject* top;
    if (PS_GetOperand(&top, 0) != 0) return 1;
    PsObject key = *top, value;
    for (int32_t hop = 0; hop <= kAliasHops; ++hop) {
        if (key.type == PS_TDICT) break;
        if (inDirectory("FontDirectory", &key, &value) || inDirectory("GlobalFontDirectory", &key, &value)) {
            key = value;
            break;
        }
        // A name defined as another font's name (or as the font itself) stands for it.
        if ((key.type == PS_TNAME || key.type == PS_TSTRING) && PS_Load(&key, &value) == 0 &&
            !PS_SameObject(&value, &key) && hop < kAliasHops) {
            key = value;
            continue;
        }
        if (loadable(&key, &value)) {
            key = value;
            break;
        }
        // The substitutes: Times-Roman as the dictionary stack gives it, then the start-up's
        // Courier, so that a font neither defined nor loadable still yields a font.
        PsObject name;
        PS_MakeName(&name, "Times-Roman");
        if (PS_Load(&name, &value) == 0 && (value.type == PS_TDICT || value.type == PS_TNAME)) {
            key = value;
            if (value.type == PS_TNAME) continue;
            break;
        }
        PS_MakeName(&name, "Courier");
        if (inDirectory("FontDirectory", &name, &value) || loadable(&name, &value)) key = value;
        break;
    }
    // Nothing to stand in: an error, not a missing operand that a later operator would take
    // from below.
    if (key.type != PS_TDICT) {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    if (PS_GetOperand(&top, 0) != 0) return 1;
    *top = key;
    return 0;
}

int PS_DefineFontResource(const PsObject* category) {
    PsObject *font, *key;
    if (PS_GetOperand(&font, 0) != 0 || PS_GetOperand(&key, 1) != 0) return 1;
    if (font->type != PS_TDICT) return 0;
    const PsObject k = *key, f = *font;
    PsDict* d = PS_DictOf(&f);
    PsObject entry, value;
    PS_MakeName(&entry, "@name");
    if (PS_DictPut(d, &entry, &k) != 0) return 1;
    PS_MakeName(&entry, "FID");
    PS_MakeInteger(&value, 1);
    if (PS_DictPut(d, &entry, &value) != 0) return 1;
    if (d->access < 0x10) d->access = 0x10;
    PsObject type;
    if (PS_DictGetStr(PS_DictOf(category), "InstanceType", &type) != 0 || type.type != PS_TNAME ||
        std::strcmp(type.v.text, "dicttype") != 0) {
        PS_SetError(PSE_TYPECHECK);
        return 1;
    }
    PsObject dir;
    if (PS_SystemDictGet("FontDirectory", &dir) != 0 || dir.type != PS_TDICT) {
        PS_SetError(PSE_UNDEFINED);
        return 1;
    }
    if (PS_DictPut(PS_DictOf(&dir), &k, &f) != 0) return 1;
    PS_MakeName(&entry, "FontDirectory");
    if (PS_DictPut(PS_DictOf(PS_SystemDict()), &entry, &dir) != 0) return 1;
    if (PS_Pop(2) != 0) return 1;
    g_ps->lastFont = f;
    g_ps->fontDefined = 1;
    return PS_Push(&f);
}

int PS_OpFindFont(int) {
    PsObject category;
    if (PS_StackCount(&g_ps->ostack) < 1) {
        PS_SetError(PSE_STACKUNDERFLOW);
        return 1;
    }
    if (!fontCategory("FindResource", &category)) return 0;
    if (PS_FindFontResource() != 0) return 1;
    g_ps->globalStoreCheck = 1;
    return 0;
}

int PS_OpDefineFont(int) {
    PsObject category;
    if (PS_StackCount(&g_ps->ostack) < 2) {
        PS_SetError(PSE_STACKUNDERFLOW);
        return 1;
    }
    if (!fontCategory("DefineResource", &category)) return 0;
    // definefont is the category's definition: one that a program or the embedded-font loader
    // put in place of the start-up's runs instead of the native one.
    PsObject proc, standard;
    PS_DictGetStr(PS_DictOf(&category), "DefineResource", &proc);
    if (PS_SystemDictGet("@fnt_defres", &standard) == 0 && !PS_SameObject(&proc, &standard) &&
        proc.type == PS_TARRAY) {
        if (PS_Push(&category) != 0) return 1;
        PS_RunObject(&proc);
        return g_ps->error ? 1 : 0;
    }
    if (PS_DefineFontResource(&category) != 0) return 1;
    g_ps->globalStoreCheck = 1;
    return 0;
}
