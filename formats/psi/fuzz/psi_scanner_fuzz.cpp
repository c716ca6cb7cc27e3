// The scanner and object builder over outside bytes: PostScript mode and the PDF modes 2
// and 4, with the binary-token switch taken from the first byte; with its top bit, through a
// PDF file stream over a temporary file instead of a string stream.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FFs.h"
#include "ps.h"
#include "scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    static const int modes[] = {0, 2, 4, 0};
    c->mode = modes[data[0] & 3];
    c->refSwitch = (data[0] >> 2) & 1;
    c->fontFlags = (data[0] & 0x40) ? 0x11 : 0;
    PS_SetObjectFormat((data[0] >> 3) & 1);
    PsStream* s = nullptr;
    std::string path;
    if (data[0] & 0x80) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/psi_scan_XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) {
            PS_EndContext(c);
            return 0;
        }
        const bool written = ::write(fd, data + 1, size - 1) == ssize_t(size - 1);
        ::close(fd);
        if (written) s = pdf_OpenFileStream(path.c_str(), 1);
        if (!s) {
            ::unlink(path.c_str());
            PS_EndContext(c);
            return 0;
        }
    } else {
        s = PS_OpenStringStream(data + 1, int32_t(size - 1));
    }
    PsObject f, o;
    PS_MakeFile(&f, s);
    // Every object read goes to the operand stack (as the loop would), so stream data sees
    // dictionaries beneath it; the stack's bound keeps this finite.
    for (int i = 0; i < 100000; ++i) {
        c->error = 0;
        const int r = PS_ReadObject(&f, &o, i & 1);
        if (r < 0) break;
        if (r == 0 && PS_Push(&o) != 0) break;
        if ((o.type == PS_TMARK && o.v.i == 2) && PS_StackCount(&c->ostack) > 1) {
            PsObject d;
            if (PS_MakeDict(&d, 2) == 0) {
                PS_Pop(1);
                PS_Push(&d);
            }
        }
    }
    PS_ReleaseStream(s);
    PS_EndContext(c);
    if (!path.empty()) ::unlink(path.c_str());
    return 0;
}
