// Stands in for the format plug-ins the vector hubs call: every entry appends one line
// "<entry> <arguments>" to the file VX_EFL_RECORD names and answers what VX_EFL_ANSWER_<entry>
// says (default 0; NULL for resources). Built once per library id under that library's name.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
