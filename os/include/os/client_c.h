/* The window calls a client program of the flat client library needs, with C linkage: windows
   of other processes are found and tested by their 32-bit shared ids, and the message loop
   serves both this process's queue and what other processes send. C99. */
#ifndef OS_CLIENT_C_H
#define OS_CLIENT_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OS_MSG {
    uint32_t hwnd;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;
} OS_MSG;

#define OS_PM_NOREMOVE 0
#define OS_PM_REMOVE 1
#define OS_WM_QUIT 0x0012

#define OS_C_API __attribute__((visibility("default")))

/* A top-level window of another process by class and title (NULL or empty: any); 0 when none. */
OS_C_API uint32_t FindWindowA(const char* className, const char* title);
OS_C_API int IsWindow(uint32_t window);
/* A visible top-level window of this process, `width` x `height` at (x, y) with no frame, of
   a class answered by default processing (registered on its first use), published so that
   other processes find it by class and title: its shared id, 0 on failure. Its surface shows
   what another process mirrors into it. */
OS_C_API uint32_t CreateWindowA(const char* className, const char* title, int32_t x, int32_t y, int32_t width,
                                int32_t height);
/* A window CreateWindowA made, gone; 0 for any other. */
OS_C_API int DestroyWindow(uint32_t window);
/* Waits for the next message (serving what other processes send meanwhile); 0 for OS_WM_QUIT. */
OS_C_API int GetMessageA(OS_MSG* msg, uint32_t window, uint32_t first, uint32_t last);
OS_C_API int PeekMessageA(OS_MSG* msg, uint32_t window, uint32_t first, uint32_t last, uint32_t remove);
OS_C_API int TranslateMessage(const OS_MSG* msg);
OS_C_API intptr_t DispatchMessageA(const OS_MSG* msg);
OS_C_API void PostQuitMessage(int exitCode);

#ifdef __cplusplus
}
#endif

#endif
