// The registry of raster formats: registration, lookup, the opening order and the
// writer entry.
#include "hel_internal.h"
#include "platform/imh_internal.h"

using namespace vx::hel;

extern "C" {

// Puts the new record at the head of the list, so the order of registration decides the order of
// search. The default header is kept by pointer and must outlive the registry.
int32_t hel_AddFormat(int32_t format, int32_t name, uint16_t identLength, uint16_t headerSize,
                      HEL_ReadProc reader, HEL_WriteProc writer, HEL_CountProc counter,
                      const HEL_DefaultHeader* defaultHeader) {
    auto* f = static_cast<HEL_FORMAT*>(RMM_CallocName(1, sizeof(HEL_FORMAT), "hel", __LINE__));
    if (!f) {
        ShowError(-2405, 1273, 0, 0, "hel");
        return -2405;
    }
    // The compression bits are dropped, since lookups compare families alone.
    f->format = format & 0xFF00;
    f->name = name;
    f->headerSize = headerSize;
    f->reader = reader;
    f->writer = writer;
    f->counter = counter;
    f->defaultHeader = defaultHeader;
    f->next = g_hel.formats;
    g_hel.formats = f;
    // Keeps the longest identification length of the registered formats, so a buffer of this size
    // serves each of them: 8 followed by 4 stays 8.
    if (identLength > g_hel.identLength) g_hel.identLength = identLength;
    return 0;
}

// Takes a full format value as well as a bare family. If a family was registered twice, the later
// record is found, as it stands nearer the head.
const HEL_FORMAT* hel_FindFormat(int32_t family) {
    family &= 0xFF00;
    for (const HEL_FORMAT* f = g_hel.formats; f; f = f->next)
        if (f->format == family) return f;
    return nullptr;
}

int32_t HEL_OpenHeaderLib(void) {
    // A list with records in it counts as open. A second call is logged and succeeds without
    // registering anything twice; to register afresh, call HEL_CloseHeaderLib first.
    if (g_hel.formats) {
        Log(34053, 0, 0, "hel");
        return 0;
    }
    using Step = int32_t (*)();
    // The order of the steps from here to the end matters: each registration goes in front of the
    // earlier ones, so a walk from the head meets the formats in reverse. The lambdas capture
    // nothing and so convert to plain function pointers, and their casts bring the results to one
    // type.
    const Step mark1[] = {
        [] { return int32_t(hel_AddIG4Header()); }, [] { return int32_t(hel_AddSIDHeader()); },
        [] { return int32_t(hel_AddJP2Header()); }, [] { return int32_t(hel_AddGIFHeader()); },
        [] { return int32_t(hel_AddIOCAHeader()); }, [] { return int32_t(hel_AddVDSHeader()); },
        [] { return int32_t(hel_AddGENG4Header()); }, [] { return int32_t(hel_AddFILEMAGICHeader()); },
        [] { return int32_t(hel_AddSUNHeader()); }, [] { return int32_t(hel_AddXWDHeader()); },
    };
    // The first nonzero result ends the opening and goes to the caller as it is. Formats
    // registered up to then stay in the list until HEL_CloseHeaderLib runs.
    for (Step s : mark1) if (int32_t r = s()) return r;
    if (int32_t r = hel_AddFXSHeader()) return r;
    const Step mark2[] = {
        [] { return int32_t(hel_AddFNTHeader()); }, [] { return int32_t(hel_AddBandedHeader()); },
        [] { return int32_t(hel_AddPBITHeader()); }, [] { return int32_t(hel_AddFormtekHeader()); },
        [] { return int32_t(hel_AddCIMHeader()); }, [] { return int32_t(hel_AddTARGAHeader()); },
        [] { return int32_t(hel_AddWPGHeader()); }, [] { return int32_t(hel_AddEDMICSHeader()); },
        [] { return int32_t(hel_AddPhotomatrixHeader()); }, [] { return int32_t(hel_AddCMPHeader()); },
        [] { return int32_t(hel_AddPDFHeader()); },
    };
    for (Step s : mark2) if (int32_t r = s()) return r;
    if (int32_t r = hel_AddBrooktroutHeader()) return r;
    const Step mark3[] = {
        [] { return int32_t(hel_AddCCRFHeader()); }, [] { return int32_t(hel_AddXIONICSHeader()); },
        [] { return int32_t(hel_AddLASERDATAHeader()); }, [] { return int32_t(hel_AddIntergraphHeader()); },
        [] { return int32_t(hel_AddAutotrolHeader()); }, [] { return int32_t(hel_AddDSIHeader()); },
        [] { return int32_t(hel_AddAIIMCALS2Header()); }, [] { return int32_t(hel_AddRLCHeader()); },
        [] { return int32_t(hel_AddRLCXHeader()); }, [] { return int32_t(hel_AddNIFHeader()); },
        [] { return int32_t(hel_AddSKNlHeader()); }, [] { return int32_t(hel_AddSKNmHeader()); },
        [] { return int32_t(hel_AddACCESSHeader()); }, [] { return int32_t(hel_AddGEMHeader()); },
    };
    for (Step s : mark3) if (int32_t r = s()) return r;
    if (int32_t r = hel_AddPCXHeader()) return r;
    if (int32_t r = hel_AddDDIFHeader()) return r;
    const Step mark4[] = {
        [] { return int32_t(hel_AddJFIFHeader()); }, [] { return int32_t(hel_AddVIDARORIHeader()); },
        [] { return int32_t(hel_AddVIDAREXTHeader()); }, [] { return int32_t(hel_AddVIDARv1Header()); },
    };
    for (Step s : mark4) if (int32_t r = s()) return r;
    // The TIFF variants are registered in separate places, and moving one changes which of them a
    // search from the head meets first.
    if (int32_t r = hel_AddTIFFOHeader()) return r;
    if (int32_t r = hel_AddTIFFFixedHeader()) return r;
    const Step mark5[] = {
        [] { return int32_t(hel_AddCALS2Header()); }, [] { return int32_t(hel_AddS6Header()); },
        [] { return int32_t(hel_AddCALSBHeader()); }, [] { return int32_t(hel_AddCALS2BHeader()); },
    };
    for (Step s : mark5) if (int32_t r = s()) return r;
    if (int32_t r = hel_AddTG4Header()) return r;
    const Step mark6[] = {
        [] { return int32_t(hel_AddHIRFHeader()); }, [] { return int32_t(hel_AddPNGHeader()); },
    };
    for (Step s : mark6) if (int32_t r = s()) return r;
    if (int32_t r = hel_AddBMPHeader()) return r;
    if (int32_t r = int32_t(hel_AddBLTHeader())) return r;
    if (int32_t r = hel_AddVADHeader()) return r;
    if (int32_t r = int32_t(hel_AddCALS1Header())) return r;
    if (int32_t r = hel_AddTIFFMSBHeader()) return r;
    if (int32_t r = hel_AddTIFFLSBHeader()) return r;
    // Registered last, so its record comes to the head of the list, ahead of all the formats
    // above.
    return int32_t(hel_AddZGFHeader());
}

int32_t HEL_CloseHeaderLib(void) {
    // The head moves on before its record is freed, so next is never read from freed memory and
    // the loop ends with an empty list. That empty list is what lets HEL_OpenHeaderLib run again.
    while (HEL_FORMAT* f = g_hel.formats) {
        g_hel.formats = f->next;
        RMM_Free(f);
    }
    // Without this a later opening would start from the old maximum and could never arrive at a
    // smaller one.
    g_hel.identLength = 0;
    return 0;
}

// Finds the family's writer and runs it. A null header, an unknown family and a failing writer all
// log 34054 and give -2407, so the writer's own code does not reach the caller.
int32_t HEL_WriteHeader(Header* header, OBJ_Object* file) {
    const HEL_FORMAT* f = header ? hel_FindFormat(header->format) : nullptr;
    // A registered format without a writer counts as success although nothing is written, so 0
    // does not prove that the file has a header.
    if (f && !f->writer) return 0;
    if (!f || f->writer(header, file) != 0) {
        Log(34054, 0, 0, "hel");
        return -2407;
    }
    return 0;
}

} // extern "C"
