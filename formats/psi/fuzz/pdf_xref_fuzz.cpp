// The PDF file layer over outside bytes held in memory: the search for startxref, classic
// tables and their /Prev chains, cross-reference and object streams, the repair scan, the
// trailer with a password taken from the input, the page tree, the outlines and every object;
// then predictor and row decoding and a password check with key material from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FFs.h"
#include "pdf.h"
#include "ps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    PsStream* s = c && pdf_StartInterpreter(c, 1) == 0 ? PS_OpenStringStream(data, int32_t(size)) : nullptr;
    if (s) {
        PdfFileRecord* r = pdf_OpenFileRecord(s);
        if (r) {
            pdf_AttachReader(r);
            const char password[] = {char(size > 1 ? data[size - 1] : 0), 0};
            if (pdf_RunTrailerExtent(r) == 0 && pdf_ReadTrailer(c, s, password, 1) == 0) {
                pdf_ReadPageTree(c);
                pdf_FreeOutlines(pdf_ReadOutlines(c));
                for (int32_t n = 1; n <= g_pdf.count && n < 2000; ++n) pdf_FetchObject(c, n, 0);
            }
            if (!g_pdf.table) pdf_ReadXrefTable(s);
            int64_t ts = 0, tl = 0;
            pdf_RepairXref(s, &ts, &tl);
            pdf_ComputeEnds(int64_t(size));
            int64_t start, length;
            pdf_GetStreamExtent(r, &start, &length);
            pdf_FreeLayer();
            pdf_FreeFileRecord(r);
        }
        PS_ReleaseStream(s);
    }
    pdf_FreeLayer();
    if (size >= 8) {
        // Row decoding: columns, widths and predictor from the first bytes.
        std::vector<unsigned char> rows(data + 8, data + size);
        const int32_t cols = data[0] % 24 + 1;
        const int32_t w[3] = {data[1] % 10, data[2] % 10, data[3] % 10};
        int32_t n = data[4] & 1 ? pdf_UndoPngPredictors(rows.data(), int32_t(rows.size()), 12, cols, 1)
                                : pdf_UndoTiffPredictor(rows.data(), int32_t(rows.size()), cols, 8, data[5] % 4 + 1);
        g_pdf.count = data[6] * 64;
        pdf_FillXrefFromRows(rows.data(), n, cols, w, data[7] * 1000);
        pdf_FreeLayer();
        // A password check over the input's bytes as O, U and ID.
        PdfSecurityInput in{};
        in.v = data[0] % 5;
        in.r = data[1] % 5;
        in.lengthBits = data[2] * 2;
        in.o = data + 8, in.oLength = int32_t(size - 8 < 32 ? size - 8 : 32);
        in.u = data + 8, in.uLength = in.oLength;
        in.id = data, in.idLength = int32_t(size < 16 ? size : 16);
        in.hasP = data[3] & 1;
        unsigned char key[16];
        const int32_t kn = pdf_ComputeFileKey(&in, data, int32_t(size < 40 ? size : 40), key);
        if (kn > 0) {
            pdf_CheckUserKey(&in, key, kn);
            unsigned char ok[16];
            pdf_ObjectKey(key, kn, data[4], data[5], ok);
        }
    }
    PS_EndContext(c);
    return 0;
}
