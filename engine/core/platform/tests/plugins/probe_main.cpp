// Binds stubs against the engine folder named on the command line and prints what they
// answer: probe <engine folder> <calls> efl|gzx
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/folders.h"
#include "vx/sel.h"
#include "vx/stubs.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    os::folders::SetEngine(argv[1]);
    int calls = atoi(argv[2]);
    SEL_OpenLib(nullptr);
    if (!strcmp(argv[3], "efl")) {
        long read = 0;
        for (int i = 0; i < calls; ++i) read = EFL_ReadFile(nullptr, 0, nullptr, 0, nullptr);
        void* resource = EFL_CreateDynaLoadResource(nullptr, 0, nullptr);
        long determine = EFL_DetermineEditFile(0, "x", 3);
        printf("%ld %p %#lx\n", read, resource, determine);
    } else {
        long init = 0;
        for (int i = 0; i < calls; ++i) init = GZX_Zip_Init();
        printf("%ld\n", init);
    }
    fflush(stdout);
    SEL_CloseLib(1);
    return 0;
}
