// File format ids, the master list of file formats and the determination of a file's
// format.
//
// Ownership: the master list belongs to the module (FMT_DestroyFormatList frees it);
// FMT_GetPossibleFormats returns a new counted list the caller frees; label, extension and
// hint texts belong to the master list.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

// Declared here without its members: FMT_DetermineFormat takes only a pointer to it, so the
// incomplete type is enough and users of this header need not pull in the file spec's own header.
struct FLR_FileSpec;

// A format id. Raster ids use the low 16 bits: the raster header family in bits 8 to 15
// and the compression in bits 0 to 7. Other formats carry a family in the high 16 bits.
typedef uint32_t FMT_FormatId;

// The high half is not zero, so a test on the low 16 bits alone would see header 0x0100 (the value
// of FMT_NO_HEADER) with compression 0x01. Compare the whole 32-bit value. It is also non-zero, so
// a plain truth test on a determined id does not tell success from failure.
#define FMT_UNKNOWN 0x00010101u       // nothing recognised the data
// A second failure value beside FMT_UNKNOWN: here the data was never looked at. A caller that
// handles failures has to compare with both. It is bit 31 alone, so the id turns negative if it is
// stored in a signed 32-bit variable.
#define FMT_NOT_EXAMINED 0x80000000u  // empty file spec or the file cannot be opened
// Header parts are written in place, not shifted down: mask an id with 0xFF00 before comparing it
// with this value.
#define FMT_NO_HEADER 0x0100u         // header part: no raster header
// A header part with no compression, so it is not a complete raster id. FMT_FXS is the named id in
// this family: 0x2B14 & 0xFF00 gives 0x2B00.
#define FMT_WINFAX_HEADER 0x2B00u

// Named format ids, by the names of the API's format enumeration (API_FF_TIFFL is
// FMT_TIFFL) where it has one. Ids that only the format list's tables name keep their
// numbers there.
// Raster formats: the header family in bits 8 to 15, the compression in bits 0 to 7.
#define FMT_PROPRIETARY            0x0202u
// First of the ids with header 0x03. The family with header 0x14, from FMT_TIFFMG4 on, repeats the
// same compression bytes, so the two counterparts differ by 0x1100: FMT_TIFFLLZW 0x0321 + 0x1100 =
// FMT_TIFFMLZW 0x1421. Keep the two sets in step when adding an id.
#define FMT_TIFFLG4                0x0303u
#define FMT_TIFFL                  0x0304u
#define FMT_TIFFLRAW               0x030Bu
// Shares header 0x03 with the TIFFL ids in spite of its name, as FMT_PBITLS does. A test on the
// header byte alone therefore takes in these two as well.
#define FMT_PBITL                  0x030Cu
#define FMT_TIFFLRAWL              0x030Du
#define FMT_TIFFLG3                0x030Fu
#define FMT_TIFFLG3T               0x0310u
#define FMT_TIFFLG3L               0x0314u
#define FMT_TIFFLG4LS              0x0315u
#define FMT_TIFFLSG4               0x0316u
#define FMT_TIFFLTG4               0x0318u
#define FMT_PBITLS                 0x031Au
#define FMT_TIFFLRAWT              0x031Bu
#define FMT_TIFFLRAWS              0x031Cu
#define FMT_TIFFLLZW               0x0321u
#define FMT_TIFFLJPEG              0x0323u
#define FMT_TIFFLG32DL             0x0325u
#define FMT_TIFFLRAWCMYK           0x0343u
#define FMT_MIL                    0x0404u
#define FMT_SKANTEK                0x0603u
#define FMT_CMP                    0x0806u
#define FMT_FNT                    0x0907u
#define FMT_PCX                    0x0C08u
#define FMT_ACCESS                 0x0E11u
// Compression 0x18 recurs under many headers, among them FMT_TIFFLTG4 0x0318, FMT_CALS2 0x1A18,
// FMT_TG4 0x2F18 and FMT_EDMICS_C4 0x3318. The compression byte says nothing about the file type;
// the header byte has to be read with it.
#define FMT_CAL                    0x0F18u
#define FMT_RLC                    0x100Eu
#define FMT_BROOKTROUT             0x120Fu
#define FMT_IGF                    0x1303u
#define FMT_IGF_RLE                0x131Du
// RAW in a name does not fix the compression byte: it is 0x22 here, 0x1C in FMT_VIDAR_V1_RAW and
// 0x0B in FMT_TIFFLRAW or FMT_SUN_RAW. Use the ids, not a common raw code.
#define FMT_IGF_RAW                0x1322u
#define FMT_IGF_OLD                0x1328u
#define FMT_TIFFMG4                0x1403u
#define FMT_TIFFM                  0x1404u
#define FMT_TIFFMRAW               0x140Bu
#define FMT_PBITM                  0x140Cu
#define FMT_TIFFMRAWL              0x140Du
#define FMT_TIFFMG3                0x140Fu
#define FMT_TIFFMG3T               0x1410u
#define FMT_TIFFMG3L               0x1414u
#define FMT_TIFFMG4LS              0x1415u
#define FMT_TIFFMSG4               0x1416u
#define FMT_TIFFMTG4               0x1418u
#define FMT_PBITMS                 0x141Au
#define FMT_TIFFMRAWT              0x141Bu
#define FMT_TIFFMRAWS              0x141Cu
#define FMT_TIFFMLZW               0x1421u
#define FMT_TIFFMJPEG              0x1423u
#define FMT_TIFFMG32DL             0x1425u
#define FMT_TIFFMRAWCMYK           0x1443u
#define FMT_GEM                    0x1512u
#define FMT_VIDAR_ORI              0x1613u
#define FMT_VIDAR_EXT_RAW          0x170Bu
#define FMT_VIDAR_EXT              0x1713u
#define FMT_VIDAR_V1               0x1813u
#define FMT_VIDAR_V1_RAW           0x181Cu
#define FMT_DSI                    0x1904u
#define FMT_CALS2                  0x1A18u
#define FMT_CCRF                   0x1B19u
#define FMT_S6                     0x1C1Eu
#define FMT_HIRF                   0x1D1Fu
#define FMT_RLC2                   0x1F0Eu
#define FMT_RLCX                   0x2020u
#define FMT_BMP                    0x2109u
#define FMT_FORMTEK                0x2218u
#define FMT_FORMTEK2               0x2241u
#define FMT_CALSB                  0x2304u
// Header 0x24 is shared with FMT_JFIF_Q1 and FMT_PJPEG, which differ only in the compression byte.
// The 0x23 used here also appears in FMT_TIFFLJPEG 0x0323 and FMT_PDFJPEG 0x8023.
#define FMT_JFIF                   0x2423u
#define FMT_JFIF_Q1                0x2436u
#define FMT_PJPEG                  0x2448u
#define FMT_XIONICS_G4L            0x2503u
#define FMT_LASERDATA              0x2603u
#define FMT_AUTOTROL_DX            0x2827u
#define FMT_FMXG4L                 0x2903u
#define FMT_FXS                    0x2B14u
#define FMT_SUN_RAW                0x2C0Bu
#define FMT_SUN_RLE                0x2C29u
#define FMT_TG4                    0x2F18u
// TIFF ids are spread over several headers: 0x03, 0x14, 0x31 here and 0x38 for FMT_TIFFR. Code
// that asks whether an id is some kind of TIFF has to cover them all, and FMT_MPAGE_TIFF lies
// outside the raster range altogether.
#define FMT_TIFFO                  0x3104u
#define FMT_TIFFOTG4               0x3118u
#define FMT_EDMICS_C4              0x3318u
#define FMT_PNG                    0x342Eu
#define FMT_PNG_INTERLACED         0x342Fu
#define FMT_TIFFR                  0x3804u
// Not a variant of FMT_BMP in the numbering: both the header (0x39 against 0x21) and the
// compression (0x0B against 0x09) differ, so neither id stands in for the other.
#define FMT_OS2BMP                 0x390Bu
#define FMT_VAD_XG4                0x3B35u
#define FMT_GIF                    0x3C21u
#define FMT_IOCA                   0x3D38u
#define FMT_CALS28002B             0x3F04u
#define FMT_MRSID                  0x4249u
#define FMT_JP2                    0x434Au
#define FMT_JP2_RATE4              0x434Bu
#define FMT_WBMP                   0x440Bu
// Header 0x80 sets bit 15, so these ids must not pass through a signed 16-bit variable: 0x8004
// would widen to 0xFFFF8004 and match nothing. They are also distinct from the FMT_MPAGE_PDF ids
// and from FMT_PDF; a check for PDF needs all three groups.
#define FMT_PDFG4M                 0x8004u
#define FMT_PDFRAW                 0x800Bu
#define FMT_PDFG3M                 0x800Fu
#define FMT_PDFLZW                 0x8021u
#define FMT_PDFJPEG                0x8023u
#define FMT_PDFFLATE               0x802Eu

// Multi-page containers and documents.
#define FMT_MPAGE_DAS              0x01050000u
// The low 16 bits are zero throughout this group, so masking out a header or compression yields 0.
// What an id such as FMT_MPAGE_PDFG4M says about compression is held only in its family number.
#define FMT_MPAGE_SMF_V30          0x01060000u
#define FMT_MPAGE_TIFF             0x01080000u
#define FMT_MPAGE_DCX              0x01090000u
#define FMT_MPAGE_SMFARC           0x010A0000u
#define FMT_MPAGE_FXS              0x010B0000u
#define FMT_MPAGE_ATTC_DC          0x010C0000u
#define FMT_MPAGE_SET              0x010D0000u
#define FMT_MPAGE_KZOCDS           0x010E0000u
#define FMT_MPAGE_KZOPAGE          0x010F0000u
#define FMT_MPAGE_KZOPERM          0x01100000u
#define FMT_MPAGE_GTXPRJ           0x01110000u
#define FMT_DOCUMENT_PACKAGE       0x01120000u
#define FMT_MPAGE_VAD_MULTIPAGE    0x01140000u
#define FMT_MPAGE_PDFRAW           0x01150000u
#define FMT_MPAGE_PDFG4M           0x01160000u
#define FMT_MPAGE_PDFG3M           0x01170000u
#define FMT_MPAGE_PDFJPEG          0x01180000u
#define FMT_MPAGE_PDFFLATE         0x01190000u
#define FMT_MPAGE_PDFLZW           0x011A0000u
#define FMT_MPAGE_SMF_INTERNAL     0x011B0000u
#define FMT_MPAGE_SMF_LZ77         0x011C0000u

// Vector, CAD and 3D families.
#define FMT_XGL                    0x04100000u
#define FMT_ZGL                    0x04110000u
// The ACIS ids number bits 16 to 23 from 0x85 to 0x8D, but the top byte varies: 0x04 here, 0x64
// for FMT_ACIS_CATIA_V5 and 0x24 for the others. A range test on the whole id would miss these
// two.
#define FMT_ACIS_S3D               0x048C0000u
#define FMT_EDT                    0x08050000u
#define FMT_DS2                    0x08060000u
#define FMT_DXB                    0x08070000u
// DXF has three unrelated values: this one, FMT_DXFASCII 0x08090000 and FMT_DXF 0x28180000. DGN is
// likewise split over FMT_DGN, FMT_DGN_2D, FMT_DGN_3D and FMT_DGN_V8, so comparing with one id
// does not cover the file type.
#define FMT_DXFBINARY              0x08080000u
#define FMT_DXFASCII               0x08090000u
#define FMT_DSIDWG                 0x080A0000u
#define FMT_MI                     0x080B0000u
#define FMT_DGN                    0x080C0000u
#define FMT_ATTC                   0x080D0000u
#define FMT_DRW1                   0x080E0000u
#define FMT_DRW2                   0x080F0000u
#define FMT_WMF                    0x08100000u
#define FMT_CGM                    0x08110000u
#define FMT_CGM_CALS               0x08120000u
#define FMT_CGM_ATA_1              0x08130000u
#define FMT_CGM_PIP_I              0x08140000u
#define FMT_HPGL                   0x18150000u
#define FMT_HPGL2                  0x18160000u
#define FMT_SVG                    0x18170000u
#define FMT_STL                    0x24050000u
#define FMT_VRML10                 0x24060000u
#define FMT_VRML97                 0x24070000u
#define FMT_IGS                    0x24080000u
#define FMT_JTOPEN                 0x24140000u
#define FMT_ACIS_SAT               0x24850000u
#define FMT_ACIS_CATIA             0x24860000u
#define FMT_ACIS_PROE              0x24880000u
#define FMT_ACIS_STEP              0x24890000u
#define FMT_ACIS_VDAFS             0x248A0000u
#define FMT_ACIS_SAB               0x248B0000u
#define FMT_ACIS_IGES              0x248D0000u
#define FMT_DXF                    0x28180000u
#define FMT_DSI_VECTOR             0x28190000u
#define FMT_DGN_2D                 0x281A0000u
#define FMT_DGN_3D                 0x281B0000u
#define FMT_PICT                   0x281C0000u
#define FMT_DWF                    0x281D0000u
// The DWG ids do not form a clean range. Between this one and FMT_DWG_2004 0x28310000 lie FMT_DC,
// FMT_CCVF, FMT_CADRA, FMT_XMS and FMT_JOB_TICKET, so list the ids one by one rather than testing
// for an interval.
#define FMT_DWG13                  0x281E0000u
#define FMT_DC                     0x281F0000u
#define FMT_CCVF                   0x28210000u
#define FMT_DWG                    0x28220000u
#define FMT_CADRA                  0x28230000u
#define FMT_XMS                    0x28240000u
#define FMT_DWG14                  0x28250000u
#define FMT_DWG15                  0x28260000u
#define FMT_DWG15_2002             0x28270000u
#define FMT_JOB_TICKET             0x28290000u
#define FMT_DWG_2004               0x28310000u
// Top byte 0x34 sets bit 0x04000000, whereas FMT_SLDWKS_2D with 0x38 sets 0x08000000. Each id of
// this vector, CAD and 3D block carries exactly one of these two bits, and none carries the office
// bit 0x02000000.
#define FMT_SOLIDWORKS             0x340F0000u
#define FMT_AQUA                   0x382A0000u
#define FMT_COLD                   0x382B0000u
#define FMT_TWCOLD                 0x382C0000u
#define FMT_DGN_V8                 0x382D0000u
#define FMT_GERBER                 0x382E0000u
#define FMT_GERBER_X               0x382F0000u
#define FMT_ZIP                    0x38300000u
#define FMT_SLDWKS_2D              0x38320000u
#define FMT_HPGL2_RTL              0x38330000u
#define FMT_HPGL2_RTL_PCL          0x38340000u
#define FMT_ACIS_CATIA_V5          0x64870000u

// Office and text families (bit 0x02000000).
#define FMT_RTF                    0x32050000u
#define FMT_PDF                    0x32060000u
#define FMT_PS                     0x32070000u
#define FMT_WPERFECT               0x32080000u
#define FMT_WPERFECT6              0x32090000u
#define FMT_MSWORD6                0x320A0000u
#define FMT_ASCIITEXT              0x320B0000u
#define FMT_MODCA                  0x320C0000u
#define FMT_MSWORD97               0x320D0000u
#define FMT_MSWORD2000             0x320E0000u
#define FMT_MSWORD2002             0x320F0000u
#define FMT_MSVISIO                0x32100000u
#define FMT_UNICODETEXT_LE         0x32110000u
#define FMT_UNICODETEXT_BE         0x32120000u
#define FMT_POWERPOINT97           0x32130000u
#define FMT_POWERPOINT2000         0x32140000u
#define FMT_EXCEL97                0x32150000u
#define FMT_EXCEL2000              0x32160000u
#define FMT_EXCEL2002              0x32170000u
#define FMT_POCKET_WORD            0x32180000u
#define FMT_POCKET_EXCEL           0x32190000u
// Numbers follow no release order: the Word ids 97, 2000 and 2002 run from 0x320D to 0x320F, while
// 2003 sits at 0x321A, after the PowerPoint and Excel ids. Do not compare ids with less-than to
// find the newer format.
#define FMT_MSWORD2003             0x321A0000u
#define FMT_EXCEL2003              0x321B0000u
#define FMT_ILLUSTRATOR9           0x321C0000u
#define FMT_WPERFECTMAC2           0x322F0000u
// From here the top byte is 0x72 instead of 0x32, which adds bit 0x40000000. That bit alone is the
// value of FMT_RETIRED, so retired ids must be found by equality; a bit test would also catch
// HTML, the Star formats and FMT_ACIS_CATIA_V5.
#define FMT_HTML                   0x72510000u
#define FMT_CORELPRESENT6          0x72520000u
#define FMT_CORELPRESENT7          0x72530000u
#define FMT_CORELPRESENT8          0x72540000u
#define FMT_ILLUSTRATOR7           0x72550000u
#define FMT_QUATTROPRO6            0x725E0000u
#define FMT_QUATTROPRO7            0x725F0000u
#define FMT_QUATTROPRO8            0x72600000u
#define FMT_QUATTROPRO9            0x72610000u
#define FMT_LOTUS123_V2            0x72630000u
#define FMT_LOTUS123_V3            0x72640000u
#define FMT_LOTUS123_V4            0x72650000u
#define FMT_LOTUS123_97            0x72660000u
#define FMT_LOTUS123_9             0x72670000u
#define FMT_MSPROJECT95            0x72680000u
#define FMT_MSPROJECT98            0x72690000u
#define FMT_WPERFECT7              0x726A0000u
#define FMT_WPERFECT8              0x726B0000u
#define FMT_POWERPOINT4            0x726C0000u
#define FMT_STARFRAME              0x726F0000u
#define FMT_STARMATH30             0x72700000u
#define FMT_STARMATH40             0x72710000u
#define FMT_STARMATH50             0x72720000u
#define FMT_STARCHART30            0x72730000u
#define FMT_STARCHART40            0x72740000u
#define FMT_STARCHART50            0x72750000u
#define FMT_STARCALC30             0x72760000u
#define FMT_STARCALC40             0x72770000u
#define FMT_STARCALC50             0x72780000u
#define FMT_STARWRITERMASTER40     0x72790000u
#define FMT_STARWRITERMASTER50     0x727A0000u
#define FMT_STARWRITER30           0x727B0000u
#define FMT_STARWRITER40           0x727C0000u
#define FMT_STARWRITER50           0x727D0000u
#define FMT_STARIMPRESS40          0x727E0000u
#define FMT_STARIMPRESS50          0x727F0000u
#define FMT_STARDRAW30             0x72800000u
#define FMT_STARDRAW50             0x72810000u

// The id the retired API numbers map to; the core refuses to open it.
#define FMT_RETIRED                0x40000000u

// Kinds given by FMT_IsRasterFormat.
enum {
    // Zero, so the answer can serve as a truth value, but the two partial kinds are non-zero too.
    // Code that needs a whole raster id has to compare with FMT_RASTER_COMPLETE.
    FMT_NOT_RASTER = 0,
    FMT_RASTER_COMPLETE = 1,
    FMT_RASTER_HEADER_ONLY = 2,
    FMT_RASTER_COMPRESSION_ONLY = 3,
};

// Property words: what an object holds, what a format requires and what it supports.
enum {
    // One bit each, to be combined with OR: a bilevel object with several pages is 0x001 | 0x400 =
    // 0x401. The three depth bits are independent, so one word can name several depths at once.
    FMT_PROP_BILEVEL = 0x00000001,
    FMT_PROP_8BIT = 0x00000002,
    FMT_PROP_24BIT = 0x00000004,
    FMT_PROP_VECTOR = 0x00000008,
    // Shares the word with the properties although it describes the request, not the object. Its
    // bit must stay unused as a property, or a property word handed on as a request would change
    // its meaning.
    FMT_REQ_NO_RASTER_FAMILIES = 0x00000040,  // request flag of FMT_GetPossibleFormats
    FMT_PROP_3D = 0x00000080,
    FMT_PROP_MULTI_LAYER = 0x00000200,
    FMT_PROP_MULTI_PAGE = 0x00000400,
    FMT_PROP_SET = 0x00000800,
    FMT_PROP_SINGLE_LAYER = 0x00001000,
    FMT_PROP_EXTERNAL = 0x00002000,
    FMT_PROP_3D_NATIVE = 0x00004000,
    FMT_PROP_KIND12 = 0x00008000,
    FMT_PROP_AUTOTROL = 0x00040000,
    FMT_PROP_LAYER = 0x00100000,
    FMT_PROP_DOCUMENT = 0x00200000,
};

// One format of the master list and of the lists FMT_GetPossibleFormats gives.
typedef struct FMT_FormatEntry {
    // The key the lookups take. Together with the two text arrays it fills 4 + 81 + 7 = 92 bytes,
    // so the next 32-bit field follows without padding.
    FMT_FormatId id;
    // Room for 80 characters and the terminating zero.
    char label[81];
    // Room for six characters and the terminating zero.
    char extension[7];     // without the dot
    uint32_t required;
    uint32_t supported;
    const char* hint;      // owned by the master list; NULL for none
    int32_t extra;
} FMT_FormatEntry;

VX_BEGIN_DECLS

// The master list.
VX_EXPORT VXSTATUS FMT_BuildFormatList(void);
// Entries from FMT_GetPossibleFormats carry hint pointers into the master list, so finish with
// those lists, and with any text pointers obtained from the master list, before calling this.
VX_EXPORT VXSTATUS FMT_DestroyFormatList(void);
// A new counted list (vx/lst.h, free with LST_DeleteItems) of the listed formats that can
// hold the properties; NULL when none.
VX_EXPORT FMT_FormatEntry* FMT_GetPossibleFormats(uint32_t properties);
VX_EXPORT int32_t FMT_IsFormatPossible(uint32_t properties, FMT_FormatId id);
VX_EXPORT uint32_t FMT_GetOutputProperties(uint32_t properties);
VX_EXPORT uint32_t FMT_GetObjectProperties(OBJ_Object* object);
VX_EXPORT uint32_t FMT_GetDocumentProperties(OBJ_Object* object);
// Gives a single word, while a list entry keeps required and supported apart; read the entry where
// that difference matters.
VX_EXPORT uint32_t FMT_GetFormatProperties(FMT_FormatId id);
VX_EXPORT int32_t FMT_IsRasterFormat(FMT_FormatId id);
VX_EXPORT int32_t FMT_IsWritableRasterFormat(FMT_FormatId id);
// By the id layout, FMT_TIFFLJPEG 0x0323 divides into header 0x0300 and compression 0x23. Both
// parts come back through the pointers, as the function itself returns nothing.
VX_EXPORT void FMT_GetRastSubFormats(FMT_FormatId id, uint32_t* header, uint32_t* compression);
VX_EXPORT FMT_FormatId FMT_GetFormatFromSubFormats(FMT_FormatId id, uint32_t compression);
// Label texts of the built-in tables live in a buffer the next lookup overwrites.
VX_EXPORT const char* FMT_GetFormatLabel(FMT_FormatId id);
VX_EXPORT FMT_FormatId FMT_GetFormatIDfromLabel(const char* label);
VX_EXPORT const char* FMT_GetFormatExtension(FMT_FormatId id);
VX_EXPORT const char* FMT_GetFormatHints(FMT_FormatId id);
// No parameter carries the required word, the hint or the extra value of the entry. Keep the label
// within 80 characters and the extension within six, the sizes of the entry's arrays.
VX_EXPORT int32_t FMT_EditMasterListFormat(FMT_FormatId id, const char* label,
                                           const char* extension, uint32_t supported);
// Takes the address of the list pointer, so the list may be a different block afterwards; go on
// with *list and drop older copies of the pointer.
VX_EXPORT void FMT_AddSourceFormat(FMT_FormatEntry** list);
// Detail-level raster formats of a document window's current page.
VX_EXPORT int32_t FMT_IsDetalFormat(OBJ_Object* window);
VX_EXPORT int32_t FMT_IsRangeReached(OBJ_Object* window, int32_t* state);
// The format report into a storage; mode non-zero replaces it, 0 appends.
VX_EXPORT VXSTATUS FMT_WriteFormatReport(OBJ_Object* storage, int32_t mode);

// Determination. The mode goes to the recognition service unchanged.
VX_EXPORT FMT_FormatId FMT_DetermineFormat(struct FLR_FileSpec* spec, int32_t mode);
// Has no mode, unlike the file spec and file handle variants; FMT_DetermineRasterFormat has none
// either.
VX_EXPORT FMT_FormatId FMT_DetermineFormatFromMemory(OBJ_Object* storage);
VX_EXPORT FMT_FormatId FMT_DetermineFormatFromFileHandle(OBJ_Object* handle, int32_t mode);
VX_EXPORT FMT_FormatId FMT_DetermineEditFile(OBJ_Object* handle, int32_t mode);
VX_EXPORT FMT_FormatId FMT_DetermineRasterFormat(OBJ_Object* handle);

VX_END_DECLS
