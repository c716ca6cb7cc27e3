// File formats and file names for the API: a document's target and source formats, a file's
// format on disk, format names, extensions and lists, file names, and the format settings
// (HP-GL embedded pens, COLD attributes, vector input scales).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/sdf.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"
#include "impl/api_settings.h"

namespace {

// Property numbers passed to ISL_GetProperty and ISL_SetProperty. The storage, page and
// current-page properties come back as integers, and those holding objects are cast back to
// pointers by the callers below.
constexpr int32_t kSourceFormat = 132;
constexpr int32_t kTargetFormat = 133;
constexpr int32_t kSourceStorage = 135;
constexpr int32_t kTargetStorage = 136;
constexpr int32_t kPageKind = 145;
constexpr int32_t kFileName = 26;
constexpr int32_t kCurrentPage = 107;
// These two values are not formats to save in. TargetFormat steps down to a child on kFormatBelow,
// and treats kFormatNone like 0, meaning that the source format applies.
constexpr uint32_t kFormatBelow = FMT_DOCUMENT_PACKAGE;
constexpr uint32_t kFormatNone = 0x1130000;
constexpr uint32_t kSmfInternal = FMT_MPAGE_SMF_INTERNAL;
constexpr uint32_t kSmfLz77 = FMT_MPAGE_SMF_LZ77;
constexpr uint32_t kMultiTiff = FMT_MPAGE_TIFF;
// Size of the work buffer that IMPL_GetFilename allocates. StorageName receives that buffer
// without a length, so whoever calls it must provide this much room.
constexpr int32_t kNameWork = 514;
// Bit masks naming the units a setting accepts. The fit mask is the COLD mask plus the centimetre
// bit: 25 + 2 = 27. A unit outside the mask is refused through a conversion result of -1.
constexpr int32_t kUnitMaskColdUnits = 25;    // inch, foot, millimetre
constexpr int32_t kUnitMaskFit = 27;          // inch, cm, foot, millimetre
constexpr int32_t kUnitMaskScale = 3;         // inch, cm

// Keeps only the low 32 bits of the address, which is enough for the trace text. The result must
// not be turned back into a pointer.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Accepts null and answers false, so entry points can pass an unchecked argument straight in.
bool IsDocumentClass(OBJ_Object* o) { return o && OBJ_GetClassTrace(o, VX_HERE) == OBJ_CLASS_DOCUMENT; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
// Narrows the property to an unsigned 32-bit value so that it compares directly with the format
// constants.
uint32_t Prop(OBJ_Object* o, int32_t id) { return uint32_t(ISL_GetProperty(o, id)); }

// A document window stands for the root of its current page's tree.
OBJ_Object* DocumentOf(OBJ_Object* o) {
    // Anything other than a document window is returned unchanged, null included, because TypeOf
    // gives -1 for null. Callers still have to check the result.
    if (TypeOf(o) != OBJ_TYPE_DOCWIN) return o;
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kCurrentPage));
    // Climbs until there is no parent, leaving page on the last object that existed. With no
    // current page the loop never runs and null is returned.
    for (OBJ_Object* up = page; up; up = OBJ_GetParentTrace(up, VX_HERE)) page = up;
    return page;
}

// The format an object will be saved in: placeholders defer to the first child.
uint32_t TargetFormat(OBJ_Object* o) {
    // Reads the target property and falls back to the source format. For example, a package whose
    // target is kFormatBelow and whose first child has target 0 yields that child's source format.
    // If the child has a real target, that target is returned instead.
    uint32_t target = Prop(o, kTargetFormat);
    if (target == 0 || target == kFormatNone) return Prop(o, kSourceFormat);
    OBJ_Object* last = o;
    // Each pass goes one level down, and continues only while the child also holds kFormatBelow.
    // last keeps the deepest object reached, so when there are no more children the source format
    // is read from there and not from the root.
    while (target == kFormatBelow) {
        OBJ_Object* child = OBJ_GetFirstChildTrace(last, VX_HERE);
        if (!child) break;
        last = child;
        target = Prop(child, kTargetFormat);
        if (target != 0 && target != kFormatBelow && target != kFormatNone) return target;
    }
    return Prop(last, kSourceFormat);
}

// Tests the buffer and empties it in one step. Callers run it inside their first checks, so a call
// that fails later still leaves an empty string for its caller. A size of 1 is accepted and holds
// just the terminator.
bool Clear(char* buffer, int32_t size) {
    if (!buffer || size < 1) return false;
    buffer[0] = 0;
    return true;
}

// The full name of a storage property when it names a valid file, else empty.
bool StorageName(OBJ_Object* o, int32_t property, char* work) {
    // Only the return value tells whether work is usable: a name refused by the validity check can
    // still be in the buffer when this returns false.
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, property));
    work[0] = 0;
    if (!storage || !FLR_GetFullFilename(storage, work) || !work[0]) return false;
    return FLR_CheckValidFilename(work, 1, 0) == 1;
}

// Determines the format of an existing file, as the file type and file info calls do.
int32_t DetermineFormat(const char* name, FLR_FileSpec* spec, uint32_t* format) {
    // Returns 0 once the file has been examined, even if the format found is one of the special
    // values such as FMT_UNKNOWN. Callers must judge *format themselves. On success spec holds the
    // split path, which they reuse to open the file.
    const int32_t check = API_CheckExistingFileName(name);
    if (check != 0) return check;
    *spec = FLR_FileSpec{};
    if (FLR_SplitPath(name, spec->folder, spec->name) != 0) return VN_ERR_INVALID_FILENAME;
    *format = FMT_DetermineFormat(spec, 0);
    return 0;
}

// Lists the API format numbers that have an input scale. 539 is accepted for setting only, so the
// matching get call answers VN_ERR_INVALID_FORMAT for it.
bool TakesInputScale(int32_t apiFormat, bool setter) {
    switch (apiFormat) {
    case 67: case 507: case 508: case 516: case 518: case 526: case 529: return true;
    case 539: return setter;
    default: return false;
    }
}

} // namespace

int32_t IMPL_GetFileFormat(OBJ_Object* document, int32_t* pFormat) {
    VN_IMPL_FRAME("GetFileFormat", "document=%#lX, pFormat=%#lX", Ptr(document), Ptr(pFormat));
    // Validation of the document runs only once both arguments have passed, and before the target
    // format is read. The second Failed test then picks up anything the call has recorded by that
    // point.
    if (!call.Check(IsDocumentClass(document), VN_ERR_INVALID_OBJECT).Check(pFormat != nullptr, VN_ERR_INVALID_PARAMETERS)
             .Failed())
        DOC_Validate(document, 1, 0, 0);
    if (call.Failed()) return call.Result();
    // The format reported is the one the document would be saved in, not necessarily the one it
    // was read from. If it has no API number, *pFormat receives -1 and the call returns
    // VN_ERR_INVALID_FORMAT.
    const int32_t api = API_FFConvertToAPI(int32_t(TargetFormat(document)));
    *pFormat = api;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*pFormat=%d", int(api));
    return call.Finish(api == -1 ? VN_ERR_INVALID_FORMAT : 0);
}

int32_t IMPL_SetFileFormat(OBJ_Object* document, int32_t format) {
    VN_IMPL_FRAME("SetFileFormat", "document=%#lX, format=%d", Ptr(document), int(format));
    call.Check(IsDocumentClass(document), VN_ERR_INVALID_OBJECT);
    const int32_t engine = API_FFConvertFromAPI(format);
    call.Check(engine != -1, VN_ERR_INVALID_FORMAT);
    if (call.Failed()) return call.Result();
    // A known format can still be impossible for this document, so its properties are compared
    // with the format before anything is stored. A refusal leaves the old target in place.
    if (FMT_IsFormatPossible(FMT_GetDocumentProperties(document), FMT_FormatId(engine)) != 1)
        return call.Finish(VN_ERR_INVALID_FORMAT);
    // Here ISL_SetProperty signals success with 0. The value is stored in engine numbering, which
    // is what TargetFormat reads back.
    return call.Finish(ISL_SetProperty(document, kTargetFormat, VXLPARAM(uint32_t(engine))) == 0 ? 0 : VN_ERR_FAILURE);
}

int32_t IMPL_GetSourceFormat(uint32_t objectID, int16_t* pFormat) {
    VN_IMPL_FRAME("GetSourceFormat", "objectID=%ld, pFormat=%#lX", long(objectID), Ptr(pFormat));
    OBJ_Object* o = call.Need(API_DocumentFromID(objectID), VN_ERR_INVALID_OBJECT);
    call.Check(pFormat != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // Reads the source property directly, without the fallback and child steps of TargetFormat. A
    // format without an API number is passed on as -1, and the call still returns 0.
    call.Out(pFormat, API_FFConvertToAPI(int32_t(Prop(o, kSourceFormat))), "*pFormat=%d");
    return 0;
}

int32_t IMPL_GetFormatExtension(char* pBuffer, int32_t format, int32_t bufSize) {
    VN_IMPL_FRAME("GetFormatExtension", "pBuffer=%#lX, format=%d, bufSize=%d", Ptr(pBuffer), int(format), int(bufSize));
    call.Check(Clear(pBuffer, bufSize), VN_ERR_INVALID_PARAMETERS);
    const int32_t engine = API_FFConvertFromAPI(format);
    call.Check(engine != -1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // No properties for the format means it is reported as read-only, and this is decided before
    // the extension is looked up.
    if (FMT_GetFormatProperties(FMT_FormatId(engine)) == 0) return call.Finish(VN_ERR_FORMAT_READ_ONLY);
    const char* ext = FMT_GetFormatExtension(FMT_FormatId(engine));
    if (!ext) return call.Finish(VN_ERR_FAILURE);
    const int32_t r = API_CopyText(pBuffer, bufSize, ext);
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pBuffer=%s", pBuffer);
    return call.Finish(r);
}

int32_t IMPL_GetFileType(const char* pFilename, int32_t* pFormat) {
    VN_IMPL_FRAME("GetFileType", "pFilename=%s, pFormat=%#lX", pFilename ? pFilename : "", Ptr(pFormat));
    FLR_FileSpec spec{};
    uint32_t format = 0;
    call.Check(pFormat != nullptr, VN_ERR_INVALID_PARAMETERS);
    // The order matters: with a null pFormat the condition stops at Failed and the file is not
    // examined. Otherwise Finish records the result of the examination, and Result hands it back.
    if (call.Failed() || call.Finish(DetermineFormat(pFilename, &spec, &format)) != 0) return call.Result();
    if (format == kSmfInternal) {
        // A compressed file is expanded into a temporary, which the check alone does not keep.
        FLR_FileSpec expanded = spec;
        int32_t compressed = 0;
        // Works on a copy of spec, because the original must still name the caller's file when it
        // is opened further down.
        const int32_t prepared = SDF_PrepareFileToLoad(&expanded, &compressed);
        // The temporary is deleted whether or not preparation succeeded, but the format changes to
        // the LZ77 variant only on success. The delete must stay under this flag: expanded began
        // as the caller's own file name, and without the flag it could still be that.
        if (compressed & 1) {
            if (prepared == 0) format = kSmfLz77;
            FLR_DeleteFile(&expanded);
        }
    }
    uint32_t header = 0, compression = 0;
    FMT_GetRastSubFormats(format, &header, &compression);
    // For these header types the format alone does not settle the answer, so the pages are
    // counted. One page keeps the format found, while two or more give kMultiTiff. If the file
    // cannot be opened, the format also stays as it was.
    if (header == 0x300 || header == 0x1400 || header == 0x3100 || header == 0x3800) {
        OBJ_Object* handle = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ, &handle) == 0 && handle) {
            if (HEL_QueryPages(handle, int32_t(format)) > 1) format = kMultiTiff;
            FLR_Close(handle);
        }
    }
    // The special values are sorted out before conversion, so that a file which was not examined
    // gives VN_ERR_FAILURE, while an unrecognised one gives VN_ERR_INVALID_FORMAT.
    if (format == FMT_NO_HEADER || format == FMT_UNKNOWN || format == 0x40000000u)
        return call.Finish(VN_ERR_INVALID_FORMAT);
    if (format == FMT_NOT_EXAMINED) return call.Finish(VN_ERR_FAILURE);
    const int32_t api = API_FFConvertToAPI(int32_t(format));
    // Refuses 0 as well as the -1 that marks a failed conversion, leaving *pFormat unwritten.
    if (api < 1) return call.Finish(VN_ERR_INVALID_FORMAT);
    call.Out(pFormat, api, "*pFormat=%d");
    return 0;
}

int32_t IMPL_GetFileTypeName(int16_t format, int16_t bufSize, char* pBuffer) {
    VN_IMPL_FRAME("GetFileTypeName", "format=%d, bufSize=%d, pBuffer=%#lX", int(format), int(bufSize), Ptr(pBuffer));
    call.Check(Clear(pBuffer, bufSize), VN_ERR_INVALID_PARAMETERS);
    const int32_t engine = API_FFConvertFromAPI(format);
    // The label is looked up only for a number that converted. An unknown number and a format
    // without a label therefore end in the same VN_ERR_INVALID_FORMAT.
    const char* label = engine != -1 ? FMT_GetFormatLabel(FMT_FormatId(engine)) : nullptr;
    call.Check(label != nullptr, VN_ERR_INVALID_FORMAT);
    if (call.Failed()) return call.Result();
    const int32_t r = API_CopyText(pBuffer, bufSize, label);
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pBuffer=%s", pBuffer);
    return call.Finish(r);
}

int32_t IMPL_GetFormatList(int16_t classBits, FMT_FormatEntry** pList, int32_t* pDefault) {
    VN_IMPL_FRAME("GetFormatList", "classBits=%d, pList=%#lX, pDefault=%#lX", int(classBits), Ptr(pList),
                  Ptr(pDefault));
    // The settings record is fetched before the checks, but it is read only after they pass, since
    // the table below dereferences it.
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    call.Check(pList != nullptr, VN_ERR_INVALID_PARAMETERS).Check(file != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    int32_t def = 0;
    uint32_t mask = 0;
    // Each row ties a class bit to its stored default and to the mask used for the list. Row order
    // matters, because the last matching row decides the default.
    const struct {
        int32_t bit;
        int32_t stored;
        uint32_t mask;
    } kClasses[] = {{1, file->outputRasterFormat, 0x100001},      {2, file->outputColorRasterFormat, 0x100002},
                    {4, file->outputColorRasterFormat, 0x100004}, {8, file->outputVectorFormat, 0x100008},
                    {16, file->outputDocumentFormat, 0x30079F}};
    // Masks add up while the default is overwritten. classBits 9 (1 + 8) gives mask 0x100009 and
    // the vector default. Adding 16 makes the mask 0x30079F, which already contains the other
    // rows' bits, and the document default wins. With no known bit, both mask and default are 0.
    for (const auto& c : kClasses)
        if (classBits & c.bit) {
            def = c.stored;
            mask |= c.mask;
        }
    *pList = FMT_GetPossibleFormats(mask);
    // The default goes out as stored in the settings, without conversion to an API number. Callers
    // that do not want it may pass null.
    if (pDefault) *pDefault = def;
    return 0;
}

int32_t IMPL_GetFileInfo(const char* pFilename, int32_t requestType, char* pName) {
    VN_IMPL_FRAME("GetFileInfo", "pFilename=%s, requestType=%d, pName=%#lX", pFilename ? pFilename : "",
                  int(requestType), Ptr(pName));
    FLR_FileSpec spec{};
    uint32_t format = 0;
    // The file is examined before requestType and pName are checked, so a file error takes
    // precedence over a bad parameter.
    if (call.Finish(DetermineFormat(pFilename, &spec, &format)) != 0) return call.Result();
    if (requestType != 1 || !pName) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    const char* label = FMT_GetFormatLabel(format);
    if (!label) return call.Finish(VN_ERR_INVALID_FORMAT);
    char text[VN_FILE_INFO_SIZE] = {};
    snprintf(text, sizeof text, "%s", label);
    int32_t flags = 0;
    // Only these formats need a look inside the file to tell whether it is 3D. The flags select
    // the query made below, and 0 skips opening the file altogether.
    switch (API_FFConvertToAPI(int32_t(format))) {
    case 538: case 557: flags = 0x11; break;
    case 531: case 534: flags = 0x21; break;
    case 569: flags = 0x41; break;
    default: break;
    }
    if (flags) {
        OBJ_Object* handle = nullptr;
        // The 3D test is optional extra information: if the file cannot be opened, the plain label
        // is returned and the call still succeeds. An answer of 1 turns a label "X" into "3D X".
        if (FLR_OpenFile(&spec, FLR_READ, &handle) == 0 && handle) {
            int32_t answer = 0;
            EFL_GetFileInfo(handle, spec, flags, &answer);  // the file record goes by value
            if (answer == 1) snprintf(text, sizeof text, "3D %s", label);
            FLR_Close(handle);
        }
    }
    // There is no size parameter, so pName must have room for VN_FILE_INFO_SIZE bytes. text is
    // limited to that size, terminator included, by snprintf.
    memcpy(pName, text, strlen(text) + 1);
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pName=%s", pName);
    return 0;
}

int32_t IMPL_GetFilename(OBJ_Object* object, char* pBuffer, int32_t bufSize) {
    VN_IMPL_FRAME("GetFilename", "object=%#lX, pBuffer=%#lX, bufSize=%d", Ptr(object), Ptr(pBuffer), int(bufSize));
    // A window is replaced by its root document first, and the class check then applies to the
    // result. This also catches a window without a current page, which comes back as null.
    OBJ_Object* o = DocumentOf(object);
    call.Check(IsDocumentClass(o), VN_ERR_INVALID_OBJECT);
    call.Check(Clear(pBuffer, bufSize), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // Allocated zeroed, so it reads as an empty string until a name is written. The nothrow form
    // lets a lack of memory become an error code instead of an exception.
    std::unique_ptr<char[]> work(new (std::nothrow) char[kNameWork]());
    if (!work) return call.Finish(VN_ERR_MEMORY);
    // For an object of this type the stored source path is returned without testing that the file
    // exists. A successful copy gives VN_WARN_NOT_LOADED, so a non-zero result can come with a
    // filled buffer. A copy error replaces the warning.
    if (TypeOf(o) == OBJ_TYPE_UNKNOWN) {
        auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kSourceStorage));
        if (storage) FLR_GetPath(storage, work.get());
        const int32_t r = API_CopyText(pBuffer, bufSize, work.get());
        API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pBuffer=%s", pBuffer);
        return call.Finish(r == 0 ? VN_WARN_NOT_LOADED : r);
    }
    // The target name comes first, but only if the object can be saved in its target format. If
    // either test fails, the source name is tried and overwrites whatever is in work.
    bool taken = FMT_IsFormatPossible(FMT_GetObjectProperties(o), TargetFormat(o)) == 1 &&
                 StorageName(o, kTargetStorage, work.get());
    if (!taken && StorageName(o, kSourceStorage, work.get())) {
        FLR_FileSpec spec{};
        // A source name counts only if its file is on disk, except for page kind 2, where the name
        // is taken without that test.
        taken = ISL_GetProperty(o, kPageKind) == 2 ||
                (FLR_SplitPath(work.get(), spec.folder, spec.name) == 0 && FLR_FileExists(&spec) == 1);
    }
    if (!taken || !work[0]) return call.Finish(VN_ERR_FILENAME_NA);
    const int32_t r = API_CopyText(pBuffer, bufSize, work.get());
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pBuffer=%s", pBuffer);
    return call.Finish(r);
}

int32_t IMPL_SetFilename(OBJ_Object* object, const char* pFilename) {
    VN_IMPL_FRAME("SetFilename", "object=%#lX, pFilename=%s", Ptr(object), pFilename ? pFilename : "");
    call.Check(object != nullptr, VN_ERR_INVALID_OBJECT);
    // DocumentOf passes null through, so it can run before the recorded checks are tested. The
    // second check is still needed for a window with no current page.
    OBJ_Object* o = DocumentOf(object);
    call.Check(o != nullptr, VN_ERR_INVALID_OBJECT);
    call.Check(pFilename && FLR_CheckValidFilename(pFilename, 1, 0) == 1, VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    // Sets the file name property, whereas IMPL_GetFilename reads the two storage properties. The
    // pointer travels as an integer parameter.
    return call.Finish(ISL_SetProperty(o, kFileName, VXLPARAM(pFilename)) == 0 ? 0 : VN_ERR_FAILURE);
}

int32_t IMPL_SetFmtPenSetting(int16_t flags) {
    VN_IMPL_FRAME("SetFmtPenSetting", "flags=%d", int(flags));
    // Accepts any non-empty combination of the low four bits, the high four bits only as a whole
    // (240), or all eight (255). 0 and mixtures such as 17 are refused.
    call.Check((flags >= 1 && flags <= 15) || flags == 240 || flags == 255, VN_ERR_INVALID_PARAMETERS);
    auto* hpgl = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    call.Check(hpgl != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // Changes one field of the current record and hands the whole record back, so the other HP-GL
    // settings keep their values.
    hpgl->useEmbeddedPens = flags;
    CFG_SetDefaults(CFG_HPGL, hpgl, 1);
    return 0;
}

int32_t IMPL_GetFmtPenSetting(int16_t* pFlags) {
    VN_IMPL_FRAME("SetFmtPenSetting", "pFlags=%#lX", Ptr(pFlags));
    const auto* hpgl = static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    call.Check(pFlags != nullptr, VN_ERR_INVALID_PARAMETERS).Check(hpgl != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    const int32_t v = hpgl->useEmbeddedPens;
    // 240 and 255 are returned whole, because masking would turn them into 0 and 15. Other stored
    // values are cut to the low four bits: 53 comes out as 5.
    call.Out(pFlags, v == 255 || v == 240 ? v : (v & 0xF), "*pFlags=%d");
    return 0;
}

int32_t IMPL_SetFormatAttribute(int32_t format, int32_t tag, const char* pValue) {
    VN_IMPL_FRAME("SetFormatAttribute", "format=%d, tag=%d, pValue=%s", int(format), int(tag), pValue ? pValue : "");
    call.Check(pValue && *pValue, VN_ERR_INVALID_PARAMETERS).Check(format == 528 || format == 535,
                                                                    VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    int32_t number = 0;
    // Must be declared outside the switch. Tags 4 and 5 put its address in value, and that address
    // has to be valid until CFG_SetFormatAttribute is called at the end.
    double real = 0;
    VXLPARAM value = 0;
    switch (tag) {
    case 1:
    case 8:
        if (API_TextToLong(&number, pValue) != 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        // Both accepted formats share the translation tables of 528, here and for the attribute
        // number. Only the final store uses the format's own number.
        number = vx::api::ColdValueToEngine(528, tag, number);
        if (number == -1) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        value = VXLPARAM(number);
        break;
    case 2: value = VXLPARAM(pValue); break;
    case 3:
        if (API_TextToLong(&number, pValue) != 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        number = IMPL_ConvertUnitsFromAPI(number, kUnitMaskColdUnits);
        if (number == -1) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        value = VXLPARAM(number);
        break;
    case 6:
    case 7:
        if (API_TextToLong(&number, pValue) != 0 || number < 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        value = VXLPARAM(number);
        break;
    case 4:
    case 5:
        // Written as a negated comparison so that NaN is refused along with negative numbers. Zero
        // is accepted.
        if (API_TextToReal(&real, pValue) != 0 || !(real >= 0)) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        value = VXLPARAM(&real);
        break;
    default: return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
    // What value carries depends on the tag: a pointer to text for 2, a pointer to a double for 4
    // and 5, and a plain integer for the rest.
    CFG_SetFormatAttribute(API_FFConvertFromAPI(format), vx::api::ColdAttribute(528, tag), value);
    return 0;
}

int32_t IMPL_GetFormatAttribute(int32_t format, int32_t tag, int32_t bufSize, char* pBuffer) {
    VN_IMPL_FRAME("GetFormatAttribute", "format=%d, tag=%d, bufSize=%d, pBuffer=%#lX", int(format), int(tag),
                  int(bufSize), Ptr(pBuffer));
    call.Check(Clear(pBuffer, bufSize), VN_ERR_INVALID_PARAMETERS);
    const int32_t engine = API_FFConvertFromAPI(format);
    call.Check(engine != -1, VN_ERR_INVALID_PARAMETERS);
    const bool cold = format == 528 || format == 535;
    // 535 is looked up as 528, while other formats use their own number. This call is thus not
    // limited to the two formats the setter accepts: any format with a known attribute for the tag
    // passes.
    const int32_t attribute = vx::api::ColdAttribute(cold ? 528 : format, tag);
    call.Check(attribute != -1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // Starts at 0 so that, if no value is supplied, tag 2 gives an empty string and tags 4 and 5
    // give zero instead of following a null pointer.
    VXLPARAM value = 0;
    CFG_GetFormatAttribute(engine, attribute, &value);
    char text[32] = {};
    switch (tag) {
    case 1: case 8: snprintf(text, sizeof text, "%d", int(vx::api::ColdValueToAPI(528, tag, int32_t(value)))); break;
    case 2: break;
    case 3: snprintf(text, sizeof text, "%d", int(IMPL_ConvertUnitsToAPI(int32_t(value), kUnitMaskColdUnits))); break;
    case 6: case 7: snprintf(text, sizeof text, "%ld", long(int32_t(value))); break;
    case 4: case 5: SEL_OS_ftoa(text, 30, value ? *reinterpret_cast<const double*>(value) : 0.0, 3); break;
    default: break;
    }
    // Text attributes skip the 32-byte buffer and are copied straight from the stored string, so
    // the caller's bufSize is the limit that applies to them.
    const char* out = tag == 2 ? (value ? reinterpret_cast<const char*>(value) : "") : text;
    const int32_t r = API_CopyText(pBuffer, bufSize, out);
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pBuffer=%s", pBuffer);
    return call.Finish(r);
}

int32_t IMPL_SetFormatInputScale(int32_t format, double scale, int32_t scaleUnit, int32_t fit, double width,
                                 double length, int32_t fitUnit) {
    VN_IMPL_FRAME("SetFormatInputScaleFactor",
                  "format=%d, scale=%f, scaleUnit=%d, fit=%d, width=%f, length=%f, fitUnit=%d", int(format), scale,
                  int(scaleUnit), int(fit), width, length, int(fitUnit));
    call.Check(TakesInputScale(format, true), VN_ERR_INVALID_FORMAT);
    int32_t engineScaleUnit = 0, engineFitUnit = 0;
    // fit decides which group of arguments counts. The other group is not checked: with fit 0,
    // width and length are passed on as given and the fit unit goes as 0. The >= 0 tests allow
    // zero and refuse NaN.
    if (fit) {
        engineFitUnit = IMPL_ConvertUnitsFromAPI(fitUnit, kUnitMaskFit);
        call.Check(width >= 0 && length >= 0, VN_ERR_INVALID_PARAMETERS).Check(engineFitUnit != -1,
                                                                                VN_ERR_INVALID_PARAMETERS);
    } else {
        engineScaleUnit = IMPL_ConvertUnitsFromAPI(scaleUnit, kUnitMaskScale);
        call.Check(scale >= 0, VN_ERR_INVALID_PARAMETERS).Check(engineScaleUnit != -1, VN_ERR_INVALID_PARAMETERS);
    }
    if (call.Failed()) return call.Result();
    const VXSTATUS s = CFG_SetFormatInputScale(API_FFConvertFromAPI(format), scale, engineScaleUnit, fit, width,
                                               length, engineFitUnit);
    return call.Finish(IMPL_ConvertResultToAPI(s));
}

int32_t IMPL_GetFormatInputScale(int32_t format, double* pScale, int32_t* pScaleUnit, int32_t fit, double* pWidth,
                                 double* pLength, int32_t* pFitUnit, int32_t* pActive) {
    VN_IMPL_FRAME("SetFormatInputScaleFactor",
                  "format=%d, pScale=%#lX, pScaleUnit=%#lX, fit=%d, pWidth=%#lX, pLength=%#lX, pFitUnit=%#lX, "
                  "pActive=%#lX",
                  int(format), Ptr(pScale), Ptr(pScaleUnit), int(fit), Ptr(pWidth), Ptr(pLength), Ptr(pFitUnit),
                  Ptr(pActive));
    // fit is an input here too: it selects which setting is queried. All output pointers are
    // required, including those of the group not selected.
    call.Check(TakesInputScale(format, false), VN_ERR_INVALID_FORMAT);
    call.Check(pScale && pScaleUnit && pWidth && pLength && pFitUnit && pActive, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    double scale = 0, width = 0, length = 0;
    int32_t scaleUnit = 0, fitUnit = 0, active = 0;
    const int32_t r = IMPL_ConvertResultToAPI(CFG_GetFormatInputScale(API_FFConvertFromAPI(format), &scale, &scaleUnit,
                                                                      fit, &width, &length, &fitUnit, &active));
    // Results are held in locals until this point, so a failed query leaves the caller's variables
    // untouched.
    if (r != 0) return call.Finish(r);
    *pScale = scale;
    *pWidth = width;
    *pLength = length;
    *pActive = active;
    // Only the unit belonging to the selected group is converted to API numbering, and the other
    // is handed out as received. If that conversion gives -1, the call returns VN_ERR_FAILURE
    // although the outputs have already been written.
    if (fit) {
        *pFitUnit = IMPL_ConvertUnitsToAPI(fitUnit, kUnitMaskFit);
        *pScaleUnit = scaleUnit;
        if (*pFitUnit == -1) return call.Finish(VN_ERR_FAILURE);
    } else {
        *pScaleUnit = IMPL_ConvertUnitsToAPI(scaleUnit, kUnitMaskScale);
        *pFitUnit = fitUnit;
        if (*pScaleUnit == -1) return call.Finish(VN_ERR_FAILURE);
    }
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*pScale=%f, *pScaleUnit=%d, *pFitUnit=%d", *pScale,
                          int(*pScaleUnit), int(*pFitUnit));
    return 0;
}
