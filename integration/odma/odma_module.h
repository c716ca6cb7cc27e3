// The ODMA library's state and the helpers its entries share: the connection manager bound
// by ordinal, whose texts are bounded and terminated before use, and the window properties
// that bind a document window to its document (texts in os/gmem blocks).
#pragma once

#include <cstdint>
#include <string>

#include "os/odma.h"
#include "os/os.h"
#include "vx/obj.h"
#include "vx/types.h"
#include "vx/fmt.h"

namespace vx::odma {

constexpr const char* kAppId = "Vexilor.App";
constexpr uint16_t kInterfaceVersion = 200;
constexpr const char* kPropDocId = "imgODMADocId";
constexpr const char* kPropFileName = "imgODMAFileName";
constexpr const char* kPropDocIdToClose = "imgODMADocIdToClose";
constexpr size_t kTextBytes = os::odma::kIdBytes;     // ids and file names
constexpr size_t kNameBytes = os::odma::kNameBytes;   // document names
// Results the library reads.
enum : int32_t { kOk = 0, kFailed = 1, kCancelled = 2, kAccess = 9, kInUse = 10 };
enum : uint32_t { kForEditing = 1, kForViewing = 2 };
enum : uint16_t { kItemName = 2, kItemTitle = 4 };

enum : uint32_t {
    kMarkupFormat = FMT_EDT,      // the markup format
    kNativeMultiPage = FMT_MPAGE_SMF_V30,   // the native multi-page format
    kMultiPageTiff = FMT_MPAGE_TIFF,     // multi-page TIFF
};

struct Manager {
    os::Handle module = 0;
    bool tried = false;
    os::odma::RegisterAppFn registerApp = nullptr;
    os::odma::UnRegisterAppFn unregisterApp = nullptr;
    os::odma::SelectDocFn selectDoc = nullptr;
    os::odma::OpenDocFn openDoc = nullptr;
    os::odma::SaveDocFn saveDoc = nullptr;
    os::odma::CloseDocFn closeDoc = nullptr;
    os::odma::NewDocFn newDoc = nullptr;
    os::odma::SaveAsFn saveAs = nullptr;
    os::odma::GetDocInfoFn getDocInfo = nullptr;
};

struct OdmaState {
    uint32_t handle = 0;   // 0 while not registered
    uint32_t parked = 0;   // the handle while document management is switched off
    bool asked = false;    // iODMA_Present registered once
    Manager manager;
};
OdmaState& State();

// The manager's entries (bound on first use; a missing one fails with kFailed). Output
// texts come back terminated within their buffers whatever the manager wrote.
bool BindManager();
int32_t SelectDoc(std::string* id);
int32_t OpenDoc(uint32_t mode, const std::string& id, std::string* file);
int32_t SaveDoc(const std::string& id, std::string* newId);
int32_t CloseDoc(const std::string& id);
int32_t NewDoc(const std::string& label, std::string* id);
int32_t SaveAs(const std::string& id, const std::string& label, std::string* newId);
// Item 4, else item 2; empty when neither gives a name.
std::string DocumentName(const std::string& id);

// Window properties: a text in a shared movable block, replaced and removed with its block.
bool SetText(VXHANDLE window, const char* name, const std::string& text);
std::string GetText(VXHANDLE window, const char* name);
void RemoveText(VXHANDLE window, const char* name);

// A format's label from the format list, empty for none.
std::string FormatLabel(uint32_t format);
// The label a save as tells the manager, from the document's format property bits.
std::string SaveAsLabel(uint32_t properties);
// The document window object of a window, or null.
OBJ_Object* DocwinOf(VXHANDLE window);
// Opens the manager's file through the frame (message 1037) and binds the new window.
bool OpenInWindow(const std::string& id, const std::string& file);
// The document's file name (property 26) on the document and every object below it, each
// marked saved.
void Rebind(OBJ_Object* root, const std::string& file);
// The save of a document window to document management (mode 0 back, else as).
int32_t FileSave(OBJ_Object* docwin, int32_t mode);

} // namespace vx::odma
