// Plug-in stubs: the core's exports of every plug-in entry. A stub binds its module on
// first use through the library table and calls the entry with the caller's arguments
// unchanged; without the library or the entry it answers its fixed default. The rows live
// in vx/imhstubs.inc. A stub declared with IMH_ANY takes any argument list: the stub itself
// never looks at its arguments, so the caller's are the entry's.
//
// Ownership: a stub passes arguments and results through; ownership is the entry's.
#pragma once

#include "vx/types.h"

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L)
#define IMH_ANY (...)
#else
#define IMH_ANY ()
#endif

// Types the exact parameter lists name; their headers define them.
typedef struct PipeLine PipeLine;
typedef struct RSL_Rect RSL_Rect;
typedef struct RSL_Con RSL_Con;
typedef struct JPEG_TABLES JPEG_TABLES;
typedef struct DLG_OpenFileNameA DLG_OpenFileNameA;
typedef struct DLG_WndClassA DLG_WndClassA;
typedef VXLPARAM (*DLG_PROC)(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
typedef struct MPL_Rect MPL_Rect;
typedef struct MPL_Map MPL_Map;
typedef struct MPL_Xform MPL_Xform;
typedef struct SEL_CLOR SEL_CLOR;
typedef struct SEL_CLOR_Entry SEL_CLOR_Entry;
typedef struct SEL_BMAP SEL_BMAP;
typedef struct COM_GUI COM_GUI;
typedef struct OBJ_Object OBJ_Object;
typedef struct FLR_FileSpec FLR_FileSpec;
typedef struct FLR_StatusRecord FLR_StatusRecord;
typedef struct SEL_DSP SEL_DSP;
typedef struct EEL_PASTE EEL_PASTE;
typedef struct PIL_PageOps PIL_PageOps;
typedef struct EtxToken EtxToken;
typedef struct EtxControlWord EtxControlWord;
struct MSG_LanguageRecord;
struct PrintState;
struct CFG_PrintSettings;
struct EEL_OBJECT;
struct DOC_StyleRecord;
struct STYLE_List;
struct CFG_DashRecord;
struct EEL_CADLAYER;
struct FontSpec;
struct NVE_TextRecord;
struct MPL_Point;
struct VN_HotspotData;
typedef struct EFL_ImportInfo EFL_ImportInfo;

VX_BEGIN_DECLS

#define IMH_STUB(ix, mod, ret, name, params, entry, def, flags, args) VX_EXPORT ret name params;
#define IMH_CUSTOM(ix, mod, ret, name, params, entry, def, flags, args) VX_EXPORT ret name params;
#include "vx/imhstubs.inc"

// The exported front of the solid-model library: packs the operation's arguments into a
// parameter block for it; 0 for operations outside 1 to 34.
VX_EXPORT int32_t ACIS_PreProcess(int32_t operation, ...);

// Control events: each reaches the export of the same name with an "i" in front in the
// control file already loaded in the process; 0 when there is none.
VX_EXPORT int32_t VIEWCTRL_FireUserScroll(VXLPARAM a1);
VX_EXPORT int32_t VIEWCTRL_FireUserZoom(VXLPARAM a1);
VX_EXPORT int32_t VIEWCTRL_FireEditVectorObject(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3);
VX_EXPORT int32_t VIEWCTRL_FireSelectVectorObject(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3);
VX_EXPORT int32_t VIEWCTRL_FireClickVectorObject(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3);
VX_EXPORT int32_t VIEWCTRL_FireChangePage(VXLPARAM a1, VXLPARAM a2);
VX_EXPORT int32_t VIEWCTRL_FirePrintComplete(VXLPARAM a1, VXLPARAM a2);
VX_EXPORT int32_t VIEWCTRL_FireHotspotActivated(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4,
                                                VXLPARAM a5);
VX_EXPORT int32_t VIEWCTRL_FireHotspotHighlighted(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4,
                                                  VXLPARAM a5, VXLPARAM a6);
VX_EXPORT int32_t DOCPANE_FireDeleteLayer(VXLPARAM a1, VXLPARAM a2);
VX_EXPORT int32_t DOCPANE_FireDeletePage(VXLPARAM a1);
VX_EXPORT int32_t DOCPANE_FireNewLayer(VXLPARAM a1, VXLPARAM a2);
VX_EXPORT int32_t DOCPANE_FireNewPage(VXLPARAM a1);
VX_EXPORT int32_t DOCPANE_FireHotspotPlaced(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4,
                                            VXLPARAM a5);
VX_EXPORT int32_t DOCPANE_FireHotspotDeleted(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4,
                                             VXLPARAM a5);

VX_END_DECLS
