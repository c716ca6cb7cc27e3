// The mark library's raster header readers and writers, as the header library calls them
// after the registration entries handed them over (hel_table.cpp).
#pragma once

#include "hel_contract.h"

VX_BEGIN_DECLS

// CALS family (cals.cpp).
int32_t helcals_ReadNumber(const char* text, int32_t* value);
int32_t helcals_ReadPair(const char* text, int32_t* first, int32_t* second);
int32_t helcals_SnapDensity(int32_t density, int32_t* snapped);
int32_t helcals1_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helcals1_WriteHeader(Header* header, OBJ_Object* file);
int32_t helcalsb_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helcalsb_WriteHeader(Header* header, OBJ_Object* file);
int32_t helcal2b_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helcal2b_WriteHeader(Header* header, OBJ_Object* file);
int32_t hels6_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t hels6_WriteHeader(Header* header, OBJ_Object* file);
int32_t helcals2_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helcals2_WriteHeader(Header* header, OBJ_Object* file);
int32_t helacal2_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helacal2_WriteHeader(Header* header, OBJ_Object* file);
int32_t helacal2_QueryPages(OBJ_Object* file, int32_t* kind, int32_t index);

// The CALS type 2 document header (cals2hd.cpp).
int32_t cals2hd_BuildHeader(Header* header);
int32_t cals2hd_ReadHeader(OBJ_Object* file, OBJ_Object* header);

// PDF (pdf.cpp).
int32_t helpdf_WriteHeader(Header* header, OBJ_Object* file);

// JFIF (jfif.cpp).
int32_t heljfif_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t heljfif_WriteHeader(Header* header, OBJ_Object* file);

// GIF and PNG (gif.cpp, png.cpp).
int32_t helgif_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helgif_WriteHeader(Header* header, OBJ_Object* file);
int32_t helpng_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helpng_WriteHeader(Header* header, OBJ_Object* file);

// Workstation and PC bitmaps (sun.cpp, targa.cpp, xwd.cpp, wpg.cpp, gem.cpp, blt.cpp, zgf.cpp,
// ioca.cpp, vds.cpp).
int32_t helsun_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helsun_WriteHeader(Header* header, OBJ_Object* file);
int32_t heltarga_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helxwd_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helwpg_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helgem_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helgem_WriteHeader(Header* header, OBJ_Object* file);
int32_t helblt_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helblt_WriteHeader(Header* header, OBJ_Object* file);
int32_t helzgf_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helzgf_WriteHeader(Header* header, OBJ_Object* file);
int32_t helzgf_QueryPages(OBJ_Object* file, int32_t* kind, int32_t index);
int32_t helioca_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helvds_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);

// Scanner and fax vendors (access.cpp, laserview.cpp, photomatrix.cpp, skantek.cpp,
// vidar.cpp, xionics.cpp, filemagic.cpp) and engineering and run-length rasters
// (autotrol.cpp, quorel.cpp, dsi.cpp, ccrf.cpp, rlc.cpp) and MARS (mars.cpp).
int32_t helacc_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helacc_WriteHeader(Header* header, OBJ_Object* file);
int32_t hellaser_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t hellaser_WriteHeader(Header* header, OBJ_Object* file);
int32_t helfmx_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helfmx_WriteHeader(Header* header, OBJ_Object* file);
int32_t helsknl_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helsknl_WriteHeader(Header* header, OBJ_Object* file);
int32_t helsknm_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helsknm_WriteHeader(Header* header, OBJ_Object* file);
int32_t helvidr0_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helvidr0_WriteHeader(Header* header, OBJ_Object* file);
int32_t helvidr1_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helvidr1_WriteHeader(Header* header, OBJ_Object* file);
int32_t helvidr2_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helvidr2_WriteHeader(Header* header, OBJ_Object* file);
int32_t helxion_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helxion_WriteHeader(Header* header, OBJ_Object* file);
int32_t helfmag_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helfmag_WriteHeader(Header* header, OBJ_Object* file);
int32_t helfmag_QueryPages(OBJ_Object* file, int32_t* kind, int32_t selector);
int32_t heladx_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helcim_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helcmp_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helcmp_WriteHeader(Header* header, OBJ_Object* file);
int32_t heldsi_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t heldsi_WriteHeader(Header* header, OBJ_Object* file);
// Letters of the layers ('R' raster, 'E' edit) into `letters` (room for `room`); the count.
int32_t heldsi_QueryPages(OBJ_Object* file, int32_t* letters, int32_t room);
int32_t helccrf_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helccrf_WriteHeader(Header* header, OBJ_Object* file);
int32_t helrlc_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helrlc_WriteHeader(Header* header, OBJ_Object* file);
int32_t helrlc_WriteHeader2(Header* header, OBJ_Object* file);
int32_t helrlcx_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helrlcx_WriteHeader(Header* header, OBJ_Object* file);
int32_t helpbit_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);

// The CCRF record stream's parse state: the fields its commands set, the line count, and
// a record cut at a block's end.
typedef struct HEL_CcrfState {
    uint32_t bytesPerLine, lines, counter;
    uint32_t value5, value6, value8;   // set by commands 5, 6 and 8, used by no one here
    int32_t step;                      // where in a record the stream is
    uint32_t pending, literal;         // bytes of a run or literal still to come
    uint8_t command[8];
    uint32_t have;                     // bytes of the command collected
} HEL_CcrfState;
// The length of a command record of the type, -1 for a type without one.
int32_t helccrf_CommandLength(int32_t type);
// Applies a complete command record.
int32_t helccrf_ApplyCommand(HEL_CcrfState* state, const uint8_t* command);

// Registration entries, one per row (two formats for the run-length entry).
VX_EXPORT int32_t ihel_AddCALS1Header(void);
VX_EXPORT int32_t ihel_AddSKNmHeader(void);
VX_EXPORT int32_t ihel_AddCIMHeader(void);
VX_EXPORT int32_t ihel_AddCMPHeader(void);
VX_EXPORT int32_t ihel_AddFNTHeader(void);
VX_EXPORT int32_t ihel_AddNIFHeader(void);
VX_EXPORT int32_t ihel_AddBandedHeader(void);
VX_EXPORT int32_t ihel_AddACCESSHeader(void);
VX_EXPORT int32_t ihel_AddCALS2Header(void);
VX_EXPORT int32_t ihel_AddRLCHeader(void);
VX_EXPORT int32_t ihel_AddIntergraphHeader(void);
VX_EXPORT int32_t ihel_AddGEMHeader(void);
VX_EXPORT int32_t ihel_AddVIDARORIHeader(void);
VX_EXPORT int32_t ihel_AddVIDAREXTHeader(void);
VX_EXPORT int32_t ihel_AddVIDARv1Header(void);
VX_EXPORT int32_t ihel_AddDSIHeader(void);
VX_EXPORT int32_t ihel_AddAIIMCALS2Header(void);
VX_EXPORT int32_t ihel_AddCCRFHeader(void);
VX_EXPORT int32_t ihel_AddS6Header(void);
VX_EXPORT int32_t ihel_AddHIRFHeader(void);
VX_EXPORT int32_t ihel_AddSKNlHeader(void);
VX_EXPORT int32_t ihel_AddRLCXHeader(void);
VX_EXPORT int32_t ihel_AddFormtekHeader(void);
VX_EXPORT int32_t ihel_AddCALSBHeader(void);
VX_EXPORT int32_t ihel_AddJFIFHeader(void);
VX_EXPORT int32_t ihel_AddXIONICSHeader(void);
VX_EXPORT int32_t ihel_AddLASERDATAHeader(void);
VX_EXPORT int32_t ihel_AddPBITHeader(void);
VX_EXPORT int32_t ihel_AddAutotrolHeader(void);
VX_EXPORT int32_t ihel_AddPhotomatrixHeader(void);
VX_EXPORT int32_t ihel_AddGENG4Header(void);
VX_EXPORT int32_t ihel_AddSUNHeader(void);
VX_EXPORT int32_t ihel_AddBLTHeader(void);
VX_EXPORT int32_t ihel_AddXWDHeader(void);
VX_EXPORT int32_t ihel_AddFILEMAGICHeader(void);
VX_EXPORT int32_t ihel_AddEDMICSHeader(void);
VX_EXPORT int32_t ihel_AddPNGHeader(void);
VX_EXPORT int32_t ihel_AddTARGAHeader(void);
VX_EXPORT int32_t ihel_AddZGFHeader(void);
VX_EXPORT int32_t ihel_AddWPGHeader(void);
VX_EXPORT int32_t ihel_AddIG4Header(void);
VX_EXPORT int32_t ihel_AddGIFHeader(void);
VX_EXPORT int32_t ihel_AddIOCAHeader(void);
VX_EXPORT int32_t ihel_AddCALS2BHeader(void);
VX_EXPORT int32_t ihel_AddVDSHeader(void);
VX_EXPORT int32_t ihel_AddSIDHeader(void);
VX_EXPORT int32_t ihel_AddJP2Header(void);
VX_EXPORT int32_t ihel_AddPDFHeader(void);

// PDF object tree and the rewrite after a page's image data (pdf.cpp).
VX_EXPORT int32_t ihel_ReWritePDF(Header* header, OBJ_Object* file, int32_t start);
VX_EXPORT int32_t ihel_CopyPDFObjects(void* tree);
VX_EXPORT int32_t ihel_DestroyPDFObjects(void** tree);

// JFIF entries the core reaches directly (jfif.cpp, pjpeg.cpp).
VX_EXPORT int32_t ihel_JFIFHeaderRead(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t ihel_ConvertPJPEGFile(FLR_FileSpec* source, FLR_FileSpec* out);

VX_END_DECLS

namespace vx::mark::hdr {

using AddFormatProc = int32_t (*)(int32_t, int32_t, uint16_t, uint16_t, HEL_ReadProc, HEL_WriteProc, HEL_CountProc,
                                  const HEL_DefaultHeader*);
// The registration entries of this copy of the library hand their rows to `add` (NULL:
// the core's hel_AddFormat again).
void SetAddFormatForTest(AddFormatProc add);

// Default headers, built at compile time (hel_table.cpp).
extern const HEL_DefaultHeader kCals1Default;
extern const HEL_DefaultHeader kCalsBDefault;
extern const HEL_DefaultHeader kCal2BDefault;
extern const HEL_DefaultHeader kJfifDefault;

// The CALS type 2 document header's built bytes live in the header's second raw buffer,
// its coding flag in the extra data (cals2hd.cpp).
int32_t Cals2CodingFlag(const Header* h);
// The bytes the builder left and their count.
const uint8_t* Cals2Built(const Header* h, uint32_t* count);

// Where the JFIF reader keeps its fields in the header's format area: the same words the
// TIFF formats give to the JPEG quality, so a TIFF's JPEG header reads into them.
struct JfifArea {
    int32_t scanPosition;     // word 7: where the scan begins, 0 unknown
    int32_t quality;          // word 8
    int32_t hSampling;        // word 9
    int32_t vSampling;        // word 10
};
JfifArea GetJfifArea(const Header* h);

// The PNG CRC-32 table the writer's chunks and the IDAT encoder share (png.cpp).
const uint32_t* PngCrcTable();
void SetJfifArea(Header* h, const JfifArea& a);

// The scanner, fax and engineering formats' template headers (hel_table.cpp).
extern const HEL_DefaultHeader kCcrfDefault;

// An Autotrol image's edges from its origin point, inches (the header's format area).
struct AutotrolExtents {
    double left, top, right, bottom;
};
AutotrolExtents GetAutotrolExtents(const Header* h);

} // namespace vx::mark::hdr
