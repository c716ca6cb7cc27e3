// The engine's frame window and stand-alone document windows as the host program (vxhost)
// and the application both show them: the engine's start and ordered stop, the frame's
// answers to what the engine's libraries send it and the document windows it opens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/gdi.h"
#include "os/os.h"
#include "vx/com.h"
#include "vx/obj.h"

namespace vxhost {

// The engine's start and its ordered stop (windows, documents, engine, library).
int32_t StartEngine();
void StopEngine();
os::Handle CreateFrame();
// The engine's automation objects for client programs of other processes (after the frame):
// the line's "-Automation" says an activation started this host.
bool StartAutomation(const std::string& line);
// Its end, before the engine's windows go (the engine's stop does it too).
void StopAutomation();
// A hidden window of the frame's class that answers client programs' calls only, published
// for them to find: for a program whose engine frame is a window of its own. The caller
// destroys it before the engine stops. With a document frame (a window holding an
// "MDICLIENT" child), the engine's frame is that window while a call runs, so the document
// windows a client opens are children of that client area; the area is shown while it holds
// any and hidden when the last is gone.
os::Handle PublishClientWindow(const char* title, os::Handle documentFrame = 0);
// The engine command line of the given kind; its result bits (0x10 quit, 0x20 compile only).
int32_t EngineCommandLine(const std::string& line, int32_t kind);
// The engine's error text in its message box (journalled) and on the standard error.
void ShowEngineError(os::Handle owner, const std::string& file, const std::string& text);

// One document in a stand-alone document window of the given client size, scaled to fit;
// 0 with the engine's error text when the engine cannot show the file. *damaged is set
// when the engine reported an error while reading a file it still shows (a repaired load).
os::Handle ShowDocument(os::Handle frame, const std::string& path, int32_t width, int32_t height,
                        std::string* error, bool* damaged);
// A new, empty document in a stand-alone document window; 0 with a reason when none is made.
os::Handle ShowNewDocument(os::Handle frame, int32_t width, int32_t height, std::string* error);
// A document tree made in memory, added to the workspace and shown as ShowDocument shows a
// file's; the window takes the tree's one reference (on failure it is released).
os::Handle ShowDocumentTree(os::Handle frame, OBJ_Object* root, const std::string& name, int32_t width,
                            int32_t height, std::string* error);
// A file opened into a window the engine already treats as a document window (an external
// window a client registered), its first page fitted as ShowDocument fits it: 0, or -1 with
// the engine's text.
int32_t LoadIntoWindow(const COM_ExternalRequest& request, std::string* error);
// Document windows alive.
int DocumentWindowCount();

// The frame's answers to what the engine's libraries send it: 1035 (a new empty document
// window), 1037 (open the file named in lParam), 2224 with wParam 110 (open a scanned file), 2224 with wParam 114 (open a file into an external
// window),
// WM_COMMAND 1030 (show or hide the scan window) and WM_CLOSE (close the host). True when the
// message was one of them, with the answer; each is journalled ("frame"). The application's
// frame calls it too, with `frame` the window that owns the windows it opens and `close` its
// own way out (without one, WM_CLOSE destroys `frame`).
bool FrameMessage(os::Handle frame, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* answer,
                  const std::function<void()>& close = {});
// Whether a message is one of those (what a frame checks before it calls FrameMessage).
bool IsFrameMessage(uint32_t message, uintptr_t wParam);
// The client size of windows the frame opens (the host's --size).
void SetFrameDocumentSize(int32_t width, int32_t height);
// Whether the frame is still there.
bool FrameAlive();

// The presenter module vxhost_present.so in `folder` (the program's), loaded at the first
// call; null when it is not there or lacks its entries (then every run is headless).
struct Presenter {
    bool (*available)() = nullptr;
    int (*run)(bool (*)(intptr_t), intptr_t) = nullptr;
    bool (*prepare)() = nullptr;
    void (*close)() = nullptr;
};
const Presenter* LoadPresenter(const std::string& folder);

// A window's surface as an 8-bit RGB PNG, replacing `path` whole.
bool WritePng(os::Handle window, const std::string& path, std::string* error);
// The one PNG writer of the host and the application: `height` rows of `width` RGB bytes,
// row(y) giving each in turn, coded in memory at zlib's `level` (-1: its default) and put in
// place of `path` whole.
bool WriteRgbPng(int32_t width, int32_t height, int level, const std::function<const uint8_t*(int32_t)>& row,
                 const std::string& path, std::string* error);

} // namespace vxhost
