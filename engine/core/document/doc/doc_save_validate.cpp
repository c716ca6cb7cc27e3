// Save validation: target formats, target storages, titles and extensions, prepared and
// checked before anything is written.
#include "doc_internal.h"
#include "sdf_internal.h"

#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace vx::doc {
namespace {

constexpr int32_t kFeatureMerged = 10;
constexpr int32_t kFeatureAskOverwrite = 118;
constexpr MSGID kMsgOverwrite = 2612;
constexpr MSGID kMsgNotWritable = 2521;
constexpr int32_t kCancel = MSG_RESULT_CANCEL;
// Compared with pixel area divided by both resolutions. An image of 10200 by 6600 pixels at 300
// per inch is 34 by 22 inches, exactly 748, and already counts as large.
constexpr double kLargeSquareInches = 748.0;

bool rasterish(int32_t f) {
    return FMT_IsRasterFormat(FMT_FormatId(f)) != FMT_NOT_RASTER || (f & 0x8000000) || (f & 0x2000000);
}

const CFG_FileSettings* fileSettings() {
    return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
}

int32_t childCount(OBJ_Object* o) {
    int32_t n = 0;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) ++n;
    return n;
}

int32_t bitsOf(OBJ_Object* layer) {
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    // A layer without a palette counts as one bit deep, so chooseByType gives it
    // outputRasterFormat and not the color format.
    return map ? SEL_CLOR_GetNumBits(map) : 1;
}

int32_t chooseByType(OBJ_Object* o, int32_t target) {
    const CFG_FileSettings* f = fileSettings();
    if (!f) return target;
    // A document with a single child leaves the format to that child through kFmtEachOwn. Pages
    // match neither test and keep the format passed in, as does any object when the settings are
    // unavailable.
    if (isDoc(o)) return childCount(o) == 1 ? kFmtEachOwn : f->outputDocumentFormat;
    if (isLayer(o)) {
        if (ISL_GetProperty(o, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER)
            return bitsOf(o) > 1 ? f->outputColorRasterFormat : f->outputRasterFormat;
        return f->outputVectorFormat;
    }
    return target;
}

// Settles the save format in a fixed order: the requested one if possible, then the source format,
// then a default from the settings. The default is chosen only in interactive use and is flagged
// with DOC_NOTE_FORMAT. The result is a negative error or a set of note bits.
VXLPARAM validateFormat(OBJ_Object* o, bool interactive) {
    int32_t source = int32_t(ISL_GetProperty(o, DOC_PROP_FORMAT));
    int32_t target = int32_t(ISL_GetProperty(o, DOC_PROP_SAVE_FORMAT));
    uint32_t props = FMT_GetDocumentProperties(o);
    auto possible = [&](int32_t f) { return f != 0 && FMT_IsFormatPossible(props, FMT_FormatId(f)) != 0; };
    VXLPARAM notes = 0;
    bool keep = possible(target) ||
                (!CFG_UIconfigured(kFeatureMerged) && target == kFmtEachOwn && childCount(o) == 1);
    if (!keep) {
        if (possible(source)) {
            target = source;
        } else if (!interactive) {
            return DOC_SAVE_NO_FORMAT;
        } else {
            notes |= DOC_NOTE_FORMAT;
            const CFG_FileSettings* f = fileSettings();
            if (CFG_UIconfigured(kFeatureMerged) && !(props & 0x400) && f)
                target = (props & 0x1) ? f->outputRasterFormat : f->outputColorRasterFormat;
            else
                target = chooseByType(o, target);
        }
    }
    if (isLayer(o) && ISL_GetProperty(o, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) {
        uint32_t family = 0, compression = 0;
        FMT_GetRastSubFormats(FMT_FormatId(target), &family, &compression);
        // The header may be missing and its resolutions may be zero. Both are tested before the
        // area is computed, so the format then stays as chosen.
        Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_RASTER_HEADER)));
        // A G4 image this large is written in strips.
        if ((family == 0x300 || family == 0x1400) && compression == 4 && h && h->xres > 0 && h->yres > 0 &&
            double(h->width) * double(h->length) / h->xres / h->yres >= kLargeSquareInches)
            target = int32_t(FMT_GetFormatFromSubFormats(FMT_FormatId(target), 24));
    }
    ISL_SetProperty(o, DOC_PROP_SAVE_FORMAT, target);
    // Children are checked only when each writes its own file. The first error ends the walk, but
    // formats already set on the object and on earlier children remain.
    if (target == kFmtEachOwn)
        for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) {
            VXLPARAM r = validateFormat(c, interactive);
            if (r < 0) return r;
            notes |= r;
        }
    return notes;
}

bool hasKind12(OBJ_Object* o) {
    // A layer is judged by its whole page, so a sibling of the wanted kind is enough. For a
    // document only the first page is examined.
    OBJ_Object* page = isLayer(o) ? parentOf(o) : isPage(o) ? o : firstPageBelow(o);
    for (OBJ_Object* l = page ? firstChild(page) : nullptr; l; l = nextSibling(l))
        if (isLayer(l) && ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_DYNAMIC) return true;
    return false;
}

OBJ_Object* storageOf(OBJ_Object* o, int32_t id) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, id)); }

// The storage of a folder and name; the source storage itself when it names the same file.
void setTarget(OBJ_Object* o, const FLR_FileSpec& spec) {
    OBJ_Object* s = FLR_CreateFileStorage(&spec, 0, 0);
    if (!s) return;
    OBJ_Object* source = storageOf(o, DOC_PROP_SOURCE);
    // Sharing the source's storage lets later comparisons see that target and source are one file.
    // The new storage is released, and the source gains a reference for the target property to
    // hold.
    if (source && FLR_CompareStorage(s, source)) {
        release(s);
        s = source;
        OBJ_AddReferenceTrace(s, VX_HERE);
    }
    ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(s));
}

// Finds a folder and name for each object that writes a file, asks before overwriting, and checks
// that the file can be written. It reads the save format, so validateFormat has to run first.
VXLPARAM validateStorage(OBJ_Object* o, bool ask, bool interactive) {
    int32_t format = int32_t(ISL_GetProperty(o, DOC_PROP_SAVE_FORMAT));
    bool merged = CFG_UIconfigured(kFeatureMerged) != 0;
    VXLPARAM notes = 0;
    bool examine = (merged && isPage(o)) || format == kFmtDs2 ||
                   (format != kFmtEachOwn && (isLayer(o) || !rasterish(format)));
    if (examine) {
        OBJ_Object* target = storageOf(o, DOC_PROP_TARGET);
        OBJ_Object* source = storageOf(o, DOC_PROP_SOURCE);
        FLR_FileSpec spec{};
        // Folder and name are worked on in a local copy. The object's target changes only at
        // setTarget near the end, so an error or a declined question leaves this object's target
        // alone.
        snprintf(spec.folder, sizeof spec.folder, "%s", storageFolder(target).c_str());
        snprintf(spec.name, sizeof spec.name, "%s", storageName(target).c_str());
        bool defaulted = false, changed = false;
        if (!spec.folder[0]) {
            // The folder comes from the source, then from the parent's target, then from the
            // configured document folder. The last step is for interactive use only and marks the
            // location as defaulted.
            std::string f = storageFolder(source);
            if (f.empty() && parentOf(o)) f = storageFolder(storageOf(parentOf(o), DOC_PROP_TARGET));
            if (f.empty()) {
                if (!interactive) return DOC_SAVE_NO_FOLDER;
                const CFG_FileSettings* fs = fileSettings();
                f = fs ? fs->documentDir : "";
                notes |= DOC_NOTE_FOLDER;
                defaulted = true;
            }
            snprintf(spec.folder, sizeof spec.folder, "%s", f.c_str());
            changed = true;
        }
        if (!spec.name[0]) {
            std::string n = storageName(source);
            if (n.empty()) {
                if (!interactive) return DOC_SAVE_NO_NAME;
                const char* ext = FMT_GetFormatExtension(FMT_FormatId(format));
                // The unique name is made in the folder and kept only as a name.
                if (FLR_GetUniqueFname(&spec, ext ? ext : "") != 0) return DOC_SAVE_NO_NAME;
                // The file is removed again so that the overwrite question below does not find it
                // and ask about a file the user never made.
                FLR_DeleteFile(&spec);
                n = spec.name;
                notes |= DOC_NOTE_NAME;
                defaulted = true;
            }
            snprintf(spec.name, sizeof spec.name, "%s", n.c_str());
            changed = true;
        }
        bool kind12 = hasKind12(o);
        bool modified = DOC_Validate(o, 7, 1, 0) != 0;
        bool fresh = DOC_Validate(o, 6, 1, 0) != 0;
        bool sameAsSource = target && source && FLR_CompareStorage(target, source);
        // An unchanged object going back to its own source file raises no question. The question
        // needs the caller's request, the configured feature and an existing file together.
        if (!kind12 && ask && CFG_UIconfigured(kFeatureAskOverwrite) && FLR_FileExists(&spec) &&
            (modified || fresh || !sameAsSource)) {
            // Cancel stops the save: nothing is written and nothing changes.
            if (MSG_DispInfo(kMsgOverwrite, 0x48, VXLPARAM(spec.name), 0) == kCancel) return DOC_SAVE_DECLINED;
        }
        // A file that cannot be written is still accepted when the object is unmodified and the
        // target is its own source, provided neither folder nor name was defaulted.
        bool writable = kind12 || FLR_FileWriteAble(&spec) || (!modified && sameAsSource && !defaulted);
        if (!writable) {
            if (!interactive) return DOC_SAVE_NOT_WRITABLE;
            notes |= DOC_NOTE_OTHER_FOLDER;
            const CFG_FileSettings* fs = fileSettings();
            char cwd[FLR_FOLDER_SIZE] = {};
            if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
            // The name is kept and only the folder varies: first the document folder, then the
            // working directory. Empty entries are skipped and the first writable one wins; if
            // none is, the user is told and the save fails.
            for (const char* folder : {fs ? fs->documentDir : "", static_cast<const char*>(cwd)}) {
                if (!folder[0]) continue;
                snprintf(spec.folder, sizeof spec.folder, "%s", folder);
                if ((writable = FLR_FileWriteAble(&spec) != 0)) break;
            }
            if (!writable) {
                MSG_DispInfo(kMsgNotWritable, 17, VXLPARAM(spec.name), 0);
                return DOC_SAVE_NOT_WRITABLE;
            }
            changed = true;
        }
        if (changed) setTarget(o, spec);
        // One file holds the whole object in this format, so the children need no targets and are
        // not visited.
        if (format == kFmtDs2) return notes;
    }
    if (merged && isPage(o)) return notes;
    if (!interactive && !(FMT_GetFormatProperties(FMT_FormatId(format)) & 0x2000) && format != kFmtEachOwn) {
        if (isLayer(o) || !rasterish(format)) return notes;
    }
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) {
        VXLPARAM r = validateStorage(c, ask, interactive);
        if (r < 0) return r;
        notes |= r;
    }
    return notes;
}

void validateTitles(OBJ_Object* o) {
    auto* t = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_SAVE_NAME));
    if (!t || !t[0]) {
        std::string name;
        if (auto* n = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME))) name = n;
        // An existing title is kept; only an empty one is filled from the object's name. If that
        // is empty too, the title becomes 0 rather than an empty string.
        ISL_SetProperty(o, DOC_PROP_SAVE_NAME, name.empty() ? 0 : VXLPARAM(name.c_str()));
    }
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) validateTitles(c);
}

std::string upper(std::string s) {
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // toupper is undefined for those.
    for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

VXLPARAM matchExtension(OBJ_Object* o) {
    VXLPARAM notes = 0;
    OBJ_Object* target = storageOf(o, DOC_PROP_TARGET);
    std::string name = storageName(target);
    const char* ext = FMT_GetFormatExtension(FMT_FormatId(ISL_GetProperty(o, DOC_PROP_SAVE_FORMAT)));
    if (!name.empty() && ext && ext[0]) {
        size_t dot = name.find('.');
        std::string renamed = name;
        if (dot == std::string::npos) renamed = name + "." + ext;
        else if (upper(name.substr(dot + 1)) != upper(ext)) renamed = name.substr(0, dot + 1) + upper(ext);
        if (renamed != name) {
            FLR_FileSpec spec{};
            snprintf(spec.folder, sizeof spec.folder, "%s", storageFolder(target).c_str());
            snprintf(spec.name, sizeof spec.name, "%s", renamed.c_str());
            setTarget(o, spec);
            notes |= DOC_NOTE_EXTENSION;
        }
    }
    // With merged saving the page's layers go into the page's one file, so their own targets need
    // no matching extension.
    if (CFG_UIconfigured(kFeatureMerged) && isPage(o)) return notes;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) {
        VXLPARAM r = matchExtension(c);
        if (r < 0) return r;
        notes |= r;
    }
    return notes;
}

} // namespace

VXLPARAM saveValidation(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b) {
    if (!o) return -1;
    switch (selector) {
    case 0: {
        // The order is fixed: the storage check reads the format chosen here, and titles are
        // filled in only once both have passed. Here a means interactive and b means ask.
        // Extensions are not touched by this selector; they are matched only through selector 4.
        VXLPARAM f = validateFormat(o, a != 0);
        if (f < 0) return f;
        VXLPARAM s = validateStorage(o, b != 0, a != 0);
        if (s < 0) return s;
        validateTitles(o);
        return f | s;
    }
    case 1: return validateFormat(o, a != 0);
    case 2: validateTitles(o); return 0;
    case 3: return validateStorage(o, b != 0, a != 0);
    case 4: return matchExtension(o);
    default: return 0;
    }
}

} // namespace vx::doc
