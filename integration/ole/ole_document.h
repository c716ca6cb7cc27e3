// The document object: one engine document window towards OLE, its renderings and the OLE
// object (IUnknown, IPersistStorage, IDataObject, IOleObject) that containers, the
// clipboard and drag and drop are handed.
#pragma once

#include <cstdint>
#include <string>

#include "os/ole.h"
#include "os/window.h"

typedef struct OBJ_Object OBJ_Object;

namespace vxole {

class OleObject;

struct DocumentObject {
    OleObject* ole = nullptr;
    bool holds = false;              // the record keeps one reference on the object
    os::window::HWND window = 0;
    std::string tempFile;            // the document loaded from a container
    uint32_t cfEmbed = 0, cfDescriptor = 0, cfPrivate = 0;
    // Set when a window is made for the object and when it is destroyed; nothing clears it.
    bool changed = false;
    bool transferOnly = false;       // bitmap and metafile only, at full resolution
};

// Makes a document object (bound to `window` when given), counted with the live objects;
// nullptr on failure (message 32821).
DocumentObject* MakeDocument(os::window::HWND window, bool transferOnly = false);
// The document object bound to a window, or nullptr.
DocumentObject* DocumentOf(os::window::HWND window);
bool IsDocument(const DocumentObject* doc);
void BindWindow(DocumentObject* doc, os::window::HWND window);
// Hidden and closed notifications, the window's properties freed, the object let go.
void DestroyDocument(DocumentObject* doc);
// The OLE object's IUnknown (not referenced).
os::com::IUnknown* Unknown(DocumentObject* doc);
// A new transfer object holding the document's renderings, in the clipboard's order.
os::ole::IDataObject* TransferOf(DocumentObject* doc);
// Notifications by code: 0 saved, 1 closed, 3 site saves, 4 data changed, 5 shown, 6
// hidden, 7 site shows the object.
void Notify(DocumentObject* doc, int32_t code);

// Renderings of a document window; 0 or nullptr when one cannot be made.
os::Handle WindowBitmap(os::window::HWND window);
os::Handle WindowMetafilePict(os::window::HWND window);
os::Handle FullBitmap(os::window::HWND window);
os::Handle FullMetafilePict(os::window::HWND window);
os::ole::IStorage* EmbedSource(os::window::HWND window, uint32_t privateFormat);
os::Handle Descriptor(os::window::HWND window);
// The native document into a stream in blocks; -1 on a short write.
int32_t WriteNative(os::window::HWND window, os::ole::IStream* stream);
std::string UserType();
int32_t ScreenDpi();
int32_t Himetric(int32_t pixels, int32_t dpi);
void Log(const std::string& text);
// The engine's document window object of a window.
OBJ_Object* DocwinOf(os::window::HWND window);
// The document class factory's instance, asked for `iid`.
os::com::HRESULT CreateDocumentInstance(const os::com::IID& iid, void** out);

} // namespace vxole
