/* A client program of the flat client library: finds the engine's frame, asks its version
   through the window-message transport and waits for a new document window after running a
   command line.  vnapi_example [command line | --mixed N]
   --mixed N: N commands of three kinds, each answer checked; prints "mixed <N> <wrong>".
   Prints "version <major> <minor> <build> <text>" and "newdocwin <id>". VN_FRAME names the
   frame instead (a window id), which is tried even when it cannot be found. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/client_c.h"
#include "vnapi.h"

static int32_t g_docwin = 0;

static int32_t OnNewDocwin(int32_t docwin) {
    g_docwin = docwin;
    PostQuitMessage(0);
    return 0;
}

int main(int argc, char** argv) {
    const char* named = getenv("VN_FRAME");
    uint32_t frame = named ? (uint32_t)strtoul(named, NULL, 0) : FindWindowA("Vexilor:Frame", NULL);
    uint16_t major = 0, minor = 0, build = 0;
    char text[32];
    int32_t r;
    OS_MSG msg;
    if (!frame) {
        fprintf(stderr, "no engine\n");
        return 1;
    }
    r = VN_Startup(0);
    if (r != 0) fprintf(stderr, "Startup: %d\n", (int)r);
    VN_SetTransportMechanism(2);
    VN_SetServerTransportWindow(frame);
    r = VN_GetVXVersion(&major, &minor, &build, (int16_t)sizeof text, text);
    if (r != 0) {
        printf("GetVXVersion %d\n", (int)r);
        return 3;
    }
    printf("version %u %u %u %s\n", major, minor, build, text);
    {
        static const uint16_t sizes[] = {2, 10, 17, 22};
        unsigned i;
        for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
            uint8_t record[32];
            uint16_t count = 0, os = 0;
            memset(record, 0, sizeof record);
            r = VN_GetVersionEx((VN_VersionRecord*)record, sizes[i], &count);
            if (sizes[i] >= 10) memcpy(&os, record + 8, 2);
            printf("versionex %u %d %u %u %s\n", sizes[i], (int)r, count, os, sizes[i] >= 17 ? (char*)record + 16 : "");
        }
    }
    if (argc > 2 && strcmp(argv[1], "--mixed") == 0) {
        int n = atoi(argv[2]), i, wrong = 0;
        for (i = 0; i < n; ++i) {
            if (i % 3 == 0) {
                r = VN_GetVXVersion(&major, &minor, &build, (int16_t)sizeof text, text);
                wrong += r != 0 || major != 7 || minor != 60 || build != 158 || strcmp(text, "7.60GC") != 0;
            } else if (i % 3 == 1) {
                double mm = 0;
                r = VN_UnitConversion(1, (double)i, 5, &mm);
                wrong += r != 0 || mm < i * 25.4 - 1e-6 || mm > i * 25.4 + 1e-6;
            } else {
                uint8_t record[32];
                uint16_t count = 0;
                r = VN_GetVersionEx((VN_VersionRecord*)record, 10, &count);
                wrong += r != 0 || count != 8;
            }
        }
        printf("mixed %d %d\n", n, wrong);
    } else if (argc > 1) {
        if (VN_RegisterNotify(8, 0, (VN_ADVISEPROC)OnNewDocwin) != 0) return 4;
        r = VN_ProcessCmdLine(argv[1]);
        if (r != 0) {
            fprintf(stderr, "ProcessCmdLine: %d\n", (int)r);
            return 5;
        }
        while (GetMessageA(&msg, 0, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        printf("newdocwin %d\n", (int)g_docwin);
        VN_UnregisterNotify(8, 0, (VN_ADVISEPROC)OnNewDocwin);
    }
    fflush(stdout);
    VN_Shutdown();
    return 0;
}
