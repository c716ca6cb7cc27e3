// Stands in for the format plug-ins the vector hubs call: every entry appends one line
// "<entry> <arguments>" to the file VX_EFL_RECORD names and answers what VX_EFL_ANSWER_<entry>
// says (default 0; NULL for resources). Built once per library id under that library's name.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vx/flr.h"

#define REC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

long answer(const char* entry) {
    std::string key = std::string("VX_EFL_ANSWER_") + entry;
    const char* v = getenv(key.c_str());
    return v ? strtol(v, nullptr, 0) : 0;
}

void note(const char* entry, const char* fmt, ...) {
    const char* path = getenv("VX_EFL_RECORD");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s", entry);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
}

// A resource or source: a distinct non-NULL address when the answer is not 0.
void* object(const char* entry) {
    static char objects[4];
    long a = answer(entry);
    return a ? &objects[a & 3] : nullptr;
}

} // namespace

// Readers and writers: (layer, second, third).
#define READER3(name)                                                             \
    REC_EXPORT int32_t i##name(void* a, void* b, void* c) {                        \
        note(#name, " %p %p %p", a, b, c);                                         \
        return int32_t(answer(#name));                                             \
    }
READER3(ACD_ReadDXFFile)
READER3(ACD_ReadDWGFile)
READER3(ACD_ReadDWG15File)
READER3(ACD_ReadDWG2004File)
READER3(MI_ReadFile)
READER3(MI_ReadBinaryFile)
READER3(CGM_ReadFile)

REC_EXPORT int32_t iACD_WriteDXFFile(void* layer, void* file, int32_t mode) {
    note("ACD_WriteDXFFile", " %p %p %d", layer, file, mode);
    return int32_t(answer("ACD_WriteDXFFile"));
}
REC_EXPORT int32_t iHPGL_WriteFile(void* layer, void* file) {
    note("HPGL_WriteFile", " %p %p", layer, file);
    return int32_t(answer("HPGL_WriteFile"));
}
REC_EXPORT int32_t iCGM_WriteFile(void* layer, void* file, void* context) {
    note("CGM_WriteFile", " %p %p %p", layer, file, context);
    return int32_t(answer("CGM_WriteFile"));
}

// VRML: the name it is given and the first bytes of that file.
REC_EXPORT int32_t iVRML_ReadFile(void* layer, const char* name, int32_t version) {
    char head[8] = {};
    if (FILE* f = name ? fopen(name, "rb") : nullptr) {
        if (fread(head, 1, 5, f) != 5) head[0] = 0;
        fclose(f);
    }
    note("VRML_ReadFile", " %p %s %d %s", layer, name ? name : "", version, head);
    return int32_t(answer("VRML_ReadFile"));
}

// The PostScript and PDF import.
REC_EXPORT void* iPDF_CreateDynaLoadResource(void* spec, int32_t resolution) {
    note("PDF_CreateDynaLoadResource", " %p %d", spec, resolution);
    return object("PDF_CreateDynaLoadResource");
}
REC_EXPORT void* iPSI_CreateDynaLoadResource(void* spec, int32_t resolution) {
    note("PSI_CreateDynaLoadResource", " %p %d", spec, resolution);
    return object("PSI_CreateDynaLoadResource");
}

// Formatted-text sources and the text readers.
REC_EXPORT void* iETX_SrcCreate(void* spec, int32_t format) {
    note("ETX_SrcCreate", " %p %#x", spec, unsigned(format));
    return object("ETX_SrcCreate");
}
REC_EXPORT int32_t iETX_SrcDestroy(void* source) {
    note("ETX_SrcDestroy", " %p", source);
    return 0;
}
REC_EXPORT void* iETX_CreateDynaLoadResource(void* spec, void* source, int32_t resolution, int32_t format, int32_t kind) {
    note("ETX_CreateDynaLoadResource", " %p %p %d %#x %#x", spec, source, resolution, unsigned(format), unsigned(kind));
    return object("ETX_CreateDynaLoadResource");
}
REC_EXPORT int32_t iTXT_W4WSrcRead(void* source, void* spec, int32_t format) {
    note("TXT_W4WSrcRead", " %p %p %#x", source, spec, unsigned(format));
    return int32_t(answer("TXT_W4WSrcRead"));
}
REC_EXPORT int32_t iTXT_WrdSrcRead(void* source, void* spec, int32_t zero) {
    note("TXT_WrdSrcRead", " %p %p %d", source, spec, zero);
    return int32_t(answer("TXT_WrdSrcRead"));
}
REC_EXPORT int32_t iTXT_ExcelSrcRead(void* source, void* spec, int32_t zero) {
    note("TXT_ExcelSrcRead", " %p %p %d", source, spec, zero);
    return int32_t(answer("TXT_ExcelSrcRead"));
}

// The other readers and writers of the hubs' rows, each under its own entry name.
READER3(DSI_ReadFile)
READER3(DSI_ReadDWGFile)
READER3(DSI_WriteDWGFile)
READER3(CDR_ReadFile)
READER3(IGES_ReadFile)
READER3(XMS_ReadXMSFile)

#define ENTRY2(name)                                                              \
    REC_EXPORT int32_t i##name(void* a, void* b) {                                 \
        note(#name, " %p %p", a, b);                                               \
        return int32_t(answer(#name));                                             \
    }
ENTRY2(DGN_ReadDGNFile)
ENTRY2(DGN_WriteDGNFile)
ENTRY2(XGLR_ReadFile)
ENTRY2(SVG_WriteFile)

// The stereolithography library's loader takes (handle, layer).
REC_EXPORT int32_t LoadSTL(long file, void* layer) {
    note("LoadSTL", " %p %p", reinterpret_cast<void*>(file), layer);
    return int32_t(answer("LoadSTL"));
}
REC_EXPORT int32_t iDWF_ReadFile(const char* name, void* file, void* layer) {
    note("DWF_ReadFile", " %s %p %p", name ? name : "", file, layer);
    return int32_t(answer("DWF_ReadFile"));
}
REC_EXPORT int32_t iXMS_WriteFile(void* layer, void* file, void* context, int32_t mode) {
    note("XMS_WriteFile", " %p %p %p %d", layer, file, context, mode);
    return int32_t(answer("XMS_WriteFile"));
}
// Called with four words, also by the binding itself.
REC_EXPORT int32_t iSAT_ReadFile(long layer, long format, long mode, long zero) {
    note("SAT_ReadFile", " %p %#lx %ld %ld", reinterpret_cast<void*>(layer), format, mode, zero);
    return int32_t(answer("SAT_ReadFile"));
}
REC_EXPORT int32_t iACIS_Process(int32_t operation, void* block) {
    note("ACIS_Process", " %d %p", operation, block);
    return int32_t(answer("ACIS_Process"));
}

struct JtRecord {
    int32_t nativeRender;
    void* layer;
    void* file;
};
REC_EXPORT int32_t JT_Process(const JtRecord* r) {
    note("JT_Process", " %d %p %p", r ? r->nativeRender : -1, r ? r->layer : nullptr, r ? r->file : nullptr);
    return int32_t(answer("JT_Process"));
}
// CAD++ stays loaded only when it starts.
REC_EXPORT int32_t CADPP_Startup(void*, void**, void**, const char*) { return 0; }
REC_EXPORT int32_t CADPP_ConvertFileToVexilorByName(const char* name, int32_t code, long target, long a, long b, long c) {
    note("CADPP_ConvertFileToVexilorByName", " %s %d %ld %ld %ld %ld", name ? name : "", code, target, a, b, c);
    return int32_t(answer("CADPP_ConvertFileToVexilorByName"));
}
// The 3D conversion target: operation 7 opens it (handle 77), 8 closes it.
REC_EXPORT int32_t EEL3D_GetView(void* object, int32_t code, long value, long out) {
    note("EEL3D_GetView", " %p %d %#lx", object, code, code == 7 ? 0L : value);
    if (code == 7 && value) *reinterpret_cast<long*>(value) = 77;
    (void)out;
    return 0;
}

// The PDF extension library: initialised, its resources and PostScript writer noted.
REC_EXPORT int32_t iPdfExH_LibInitialize() { return 0; }
REC_EXPORT void* iPdfExH_CreateDynaLoadResource(void* spec, int32_t resolution) {
    note("PdfExH_CreateDynaLoadResource", " %p %d", spec, resolution);
    return object("PdfExH_CreateDynaLoadResource");
}
REC_EXPORT int32_t iPdfExH_WritePSFile(void* document, void* layer, void* file, int32_t mode) {
    note("PdfExH_WritePSFile", " %p %p %p %d", document, layer, file, mode);
    return int32_t(answer("PdfExH_WritePSFile"));
}

// The plug-ins that build on-demand page resources from a storage and a format id.
#define DYNA2(name)                                                               \
    REC_EXPORT void* i##name(void* storage, int32_t format) {                      \
        note(#name, " %p %#x", storage, unsigned(format));                         \
        return object(#name);                                                      \
    }
DYNA2(VSD_CreateDynaLoadResource)
DYNA2(PowerPoint_CreateDynaLoadResource)
DYNA2(Gerber_CreateDynaLoadResource)
DYNA2(DGN8_CreateDynaLoadResource)
DYNA2(ESRI_CreateDynaLoadResource)
DYNA2(ZIP_CreateDynaLoadResource)
DYNA2(SldWk2D_CreateDynaLoadResource)
DYNA2(SldWk_CreateDynaLoadResource)
DYNA2(ADInv3D_CreateDynaLoadResource)
DYNA2(RASTA_CreateDynaLoadResource)
REC_EXPORT void* iHPGL_CreateDynaLoadResource(void* storage) {
    note("HPGL_CreateDynaLoadResource", " %p", storage);
    return object("HPGL_CreateDynaLoadResource");
}
// SVG: the file is taken as plain (the flag stays 0) unless VX_EFL_SVG_TEMP names a file to
// expand it into: that file is made and named in the caller's spec (the core's layout).
REC_EXPORT int32_t iSVG_checkCompression(void* spec, FLR_FileSpec* temp, int32_t* flag) {
    note("SVG_checkCompression", " %p %p", spec, static_cast<void*>(temp));
    const char* expanded = getenv("VX_EFL_SVG_TEMP");
    if (flag) *flag = expanded ? 1 : 0;
    if (expanded && temp) {
        std::string path = expanded;
        size_t slash = path.rfind('/');
        snprintf(temp->folder, sizeof temp->folder, "%s", path.substr(0, slash).c_str());
        snprintf(temp->name, sizeof temp->name, "%s", path.substr(slash + 1).c_str());
        if (FILE* f = fopen(expanded, "wb")) {
            fputs("<svg/>", f);
            fclose(f);
        }
    }
    return int32_t(answer("SVG_checkCompression"));
}
REC_EXPORT void* iSVG_CreateDynaLoadResource(void* storage, int32_t format, int32_t expanded) {
    note("SVG_CreateDynaLoadResource", " %p %#x %d", storage, unsigned(format), expanded);
    return object("SVG_CreateDynaLoadResource");
}
