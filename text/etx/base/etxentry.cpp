// The library's exported entry points, bound by name by the core's ETX_ stubs. Each is a
// thin forwarder; an entry whose operation this library does not hold yet answers what
// the stub answers without the library.
#include "etxentry.h"
#include "etxdyna.h"
#include "etxfdoc.h"
#include "etxodate.h"
#include "etxrtfpg.h"
#include "etxbidi.h"
#include "etxobj.h"
#include "etxofont.h"
#include "etxotext.h"
#include "etxsrc.h"
#include "etxsub.h"
#include "rtfctlwd.h"

#include "vx/etx_token.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/mpl.h"

#include <cstddef>
#include "vx/types.h"

namespace {
// A flag, not a count: after two calls of iETX_OpenLib a single iETX_CloseLib already undoes the
// setup, and the next open binds again. Nothing here locks it, so open and close must not run at
// the same time on two threads.
int32_t g_open = 0;
}

VX_BEGIN_DECLS

VX_EXPORT void iETX_OpenLib(void) {
    if (g_open) return;
    etx::etxofont_BindUniscribe();
    g_open = 1;
}

VX_EXPORT void iETX_CloseLib(void) {
    // A close with no open before it, or a second close in a row, ends here, so unbinding and font
    // deletion run once per open.
    if (!g_open) return;
    etx::etxofont_UnbindUniscribe();
    etx::etxsub_DeleteFonts();
    g_open = 0;
}

VX_EXPORT const EtxControlWord* iETX_TokenLookupInfoByName(const char* name, int32_t length) {
    return etx::rtfparse_TokenLookupInfoByName(name, length);
}

namespace {
etx::EtxObject* Obj(void* o) { return static_cast<etx::EtxObject*>(o); }
// The map's horizontal factor as a whole number, the form the object routines take. The fraction
// is dropped, not rounded: 20.9 gives 20.
int32_t ResolutionOf(const MPL_Map* map) {
    double factor = 1.0;
    // A nonzero result means the query failed; the factor is set again so that nothing the call
    // may have left in it is used.
    if (MPL_GetResXFactor(1, 1, map, &factor) != 0) factor = 1.0;
    return int32_t(factor);
}
}  // namespace

VX_EXPORT int32_t iETX_ObjIs(void* object, int32_t flags) { return etx::etxobj_Is(Obj(object), flags); }

VX_EXPORT void iETX_ObjDestroy(void* object) { etx::etxobj_Release(static_cast<etx::EtxObject*>(object)); }

VX_EXPORT void* iETX_ObjClone(void* object) { return etx::etxobj_Clone(static_cast<etx::EtxObject*>(object)); }

// A formatted-text element hands its position, three scales and angle as the placement and
// its MER as the rectangle.
static_assert(sizeof(etx::EtxRect) == sizeof(EEL_MER), "MER layout");
// The placement pointer handed in is the address of the element's position, read as an
// EtxPlacement. That works only while the angle and the x scale lie at the same distance from the
// position as rotation and scaleX do in the placement, so a field added in between on one side
// stops the build here.
static_assert(offsetof(EEL_FTEXT, angle) - offsetof(EEL_FTEXT, position) == offsetof(etx::EtxPlacement, rotation),
              "placement layout");
static_assert(offsetof(EEL_FTEXT, xScale) - offsetof(EEL_FTEXT, position) == offsetof(etx::EtxPlacement, scaleX),
              "placement layout");

// The placement is the element's position, scales and angle; the MER its x min, x max,
// y min, y max.
VX_EXPORT int32_t iETX_ObjGetMer(void* object, void* placement, MPL_Rect* mer, const MPL_Map* map) {
    // The rectangle is written through the cast in the order x min, x max, y min, y max, so the
    // caller must read it back in that order whatever the field names of MPL_Rect suggest.
    return etx::etxobj_GetMer(Obj(object), static_cast<const etx::EtxPlacement*>(placement),
                              reinterpret_cast<etx::EtxRect*>(mer), ResolutionOf(map));
}

VX_EXPORT int32_t iETX_ObjRender(void* object, OBJ_Object* view, OBJ_Object* layer, COM_GUI* target,
                                 SEL_DSP* context, void* placement) {
    return etx::etxobj_Render(Obj(object), view, layer, target, context, static_cast<const etx::EtxPlacement*>(placement));
}

VX_EXPORT int32_t iETX_ObjGetRect(void* object, int32_t first, int32_t count, void* placement, void* corners,
                                  const MPL_Map* map) {
    // The first index is cut to 16 bits while the count keeps 32: indexes up to 32767 pass
    // unchanged, 32768 would arrive as -32768.
    return etx::etxobj_GetRect(Obj(object), int16_t(first), count, static_cast<const etx::EtxPlacement*>(placement),
                               static_cast<int32_t*>(corners), ResolutionOf(map));
}

VX_EXPORT void* iETX_ObjQueryText(void* object, int32_t* length, int32_t* second) {
    // etxobj_GetText writes 16-bit values, the caller's variables are 32-bit; the locals widen
    // them, and let either pointer be null.
    int16_t l = 0, s = 0;
    const char* text = etx::etxobj_GetText(Obj(object), &l, &s);
    if (length) *length = l;
    if (second) *second = s;
    // The pointer is passed on without a copy and only its const is cast away, so callers should
    // treat the text as read-only.
    return const_cast<char*>(text);
}

VX_EXPORT void* iETX_ObjQueryStdObj(void* object, int32_t flag, void* reserved) {
    return etx::etxobj_GetStdObj(Obj(object), flag, reserved);
}

VX_EXPORT void iETX_ObjFreeStdTextObj(void* object) { etx::etxobj_FreeStdText(Obj(object)); }

VX_EXPORT int32_t iETX_ObjReplaceText(void* object, int32_t first, int32_t count, const char* text, int32_t length) {
    return etx::etxobj_ReplaceText(Obj(object), first, count, text, length);
}

// Entries whose operations come with the text source, the
// formatted document and the one-call formatting.
VX_EXPORT int32_t iETX_SubObjParmsSet(VXLPARAM view, VXLPARAM layer, EEL_OBJECT* element, void* parameters) {
    // View and layer arrive as integer-sized parameters and must hold object pointers.
    // iETX_SubObjParmsReset takes the same four arguments.
    return etx::etxsub_Set(reinterpret_cast<OBJ_Object*>(view), reinterpret_cast<OBJ_Object*>(layer), element,
                           static_cast<const etx::EtxPlacement*>(parameters));
}
VX_EXPORT void iETX_SubObjParmsReset(VXLPARAM view, VXLPARAM layer, EEL_OBJECT* element, void* parameters) {
    etx::etxsub_Reset(reinterpret_cast<OBJ_Object*>(view), reinterpret_cast<OBJ_Object*>(layer), element,
                      static_cast<const etx::EtxPlacement*>(parameters));
}
VX_EXPORT void* iETX_FmtDocCreateEGF(void* loadHeader, int32_t sheet, void* source, OBJ_Object* view) {
    return etx::EtxFmtDocCreateEGF(loadHeader, sheet, static_cast<etx::EtxSource*>(source), view);
}
VX_EXPORT void* iETX_FmtPageGetPalette(void* page) {
    SEL_CLOR* palette = etx::EtxFmtPageGetPalette(Obj(page));
    // The caller gets a copy, separate from the page's own palette; a page without one gives null
    // and nothing is copied.
    return palette ? SEL_CLOR_Copy(palette) : nullptr;
}
VX_EXPORT void* iETX_SrcCreate(void* loadHeader, int32_t format) {
    return etx::EtxSrcCreate(loadHeader, uint32_t(format));
}
VX_EXPORT void iETX_SrcDestroy(void* source) { etx::EtxSrcDestroy(static_cast<etx::EtxSource*>(source)); }
VX_EXPORT int32_t iETX_SrcAppendTokens(void* source, const EtxToken* tokens, int32_t count) {
    return etx::EtxSrcAppendTokens(static_cast<etx::EtxSource*>(source), tokens, count);
}
VX_EXPORT int32_t iETX_SrcAppendRtf(void* source, const char* text, int32_t length) {
    return etx::EtxSrcAppendRtf(static_cast<etx::EtxSource*>(source), text, length);
}
VX_EXPORT void iETX_SrcSetDelayActive(void* source) {
    // Only bit 0 is touched and the other delay flags stay: 6 becomes 7 here, and
    // iETX_SrcResetDelayActive turns 7 back into 6.
    if (source) static_cast<etx::EtxSource*>(source)->delayFlags |= 1;
}
VX_EXPORT void iETX_SrcResetDelayActive(void* source) {
    if (source) static_cast<etx::EtxSource*>(source)->delayFlags &= ~1u;
}
VX_EXPORT void* iETX_SrcQueryDelay(void* source) {
    return etx::EtxSrcQueryDelay(static_cast<etx::EtxSource*>(source));
}
VX_EXPORT void iETX_SrcCreateDelayObjB(void* next, void* close, void* readerState, void* source, void* delay) {
    // The two callbacks travel as plain pointers, so the compiler cannot check them: they must
    // really have the DelayContinue and DelayClose signatures.
    etx::EtxSrcCreateDelayObjB(reinterpret_cast<etx::DelayContinue>(next), reinterpret_cast<etx::DelayClose>(close),
                               readerState, static_cast<etx::EtxSource*>(source), static_cast<etx::EtxObject*>(delay));
}
VX_EXPORT void iETX_SrcLimitDelays(void* source) {
    if (source) static_cast<etx::EtxSource*>(source)->limitDelays = 1;
}
// Not a row of the core's table: programs that measure reading alone (officecat --tokens)
// find it by name. Every paused delay of a filled source is resumed until the reader has
// handed its last batch; 0, or -1 when a delay would not resume.
VX_EXPORT int32_t etx_SourceReadAll(void* source) {
    auto* s = static_cast<etx::EtxSource*>(source);
    // The pending delay is asked for afresh each round, since resuming one may bring up another.
    // With A, then B, then none, two resumes run and the result is 0.
    for (etx::EtxObject* d = etx::EtxSrcQueryDelay(s); d; d = etx::EtxSrcQueryDelay(s)) {
        if (etx::EtxResumeDelay(d) != 0) return -1;
        // Progress means that a different delay, or none, is pending after the resume. If A is
        // still pending after A was resumed, the result is -1 even though the resume itself
        // succeeded.
        if (etx::EtxSrcQueryDelay(s) == d) return -1;  // no progress: never spin
    }
    return 0;
}
VX_EXPORT int32_t iETX_SrcQuerySourceFormat(void* source) {
    // A null source answers 0, which a caller cannot tell from a source whose format is 0.
    return source ? int32_t(static_cast<etx::EtxSource*>(source)->format) : 0;
}
VX_EXPORT int32_t iETX_FmtPageQueryHeaderSize(void* page) { return etx::EtxFmtPageHeaderSize(Obj(page)); }
VX_EXPORT int32_t iETX_FmtPageQueryFooterSize(void* page) { return etx::EtxFmtPageFooterSize(Obj(page)); }
// The text is reordered in the caller's own buffer, so it must be writable.
VX_EXPORT void iETX_TextReOrderRtoL(char* text, int32_t length, int32_t charset) {
    etx::EtxTextReOrderRtoL(text, length, charset);
}
VX_EXPORT void* iETX_CreateDynaLoadResource(void* header, void* source, int32_t resolution, int32_t format,
                                            int32_t kind) {
    return etx::EtxDynaCreate(header, static_cast<etx::EtxSource*>(source), int16_t(resolution), uint32_t(format),
                              uint32_t(kind));
}
// No buffer size is passed, so the caller must provide room for the whole formatted date.
VX_EXPORT int32_t iETX_CurrentDate(char* buffer, const char* picture) { return etx::EtxCurrentDate(buffer, picture); }
VX_EXPORT EEL_OBJECT* iETX_RichTextFormat(const char* text, int32_t length, int32_t frame, int32_t resolution) {
    return etx::EtxRichTextFormat(text, length, frame, resolution);
}
VX_EXPORT int32_t iETX_GetRTFPageEGF(OBJ_Object* object, OBJ_Object* editData, void* storage, FLR_FileSpec* file,
                                     OBJ_Object* document) {
    return etx::EtxGetRtfPageEgf(object, editData, storage, file, document);
}
// Ask after iETX_OpenLib, which does the binding.
VX_EXPORT int32_t iETX_FontQueryUniscribeEnabled(void) { return etx::etxofont_UniscribeEnabled(); }
// Entries are bound by name, so the spelling of this one is part of the interface and must stay.
VX_EXPORT int32_t iETX_ObjQueryFontAtribute(void* object, FontSpec* spec) {
    return etx::EtxTextRunFontSpec(Obj(object), spec);
}

VX_END_DECLS
