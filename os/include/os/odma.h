// The document-management connection manager: the virtual system module "ODMA32.DLL" (in
// the Windows folder, present unless switched off) whose entries are bound by ordinal
// (2 register, 3 unregister, 4 select, 5 open, 6 save, 7 close, 8 new, 9 save as, 11 document
// information). Behind it stands a document store of our own, one per user: each document
// has the id "::ODMA\VXDMS\<n>", a name, a title, a version and a file in the store's folder
// named from its number alone, so no text a caller hands in ever chooses a path. The store's
// index is replaced whole through os::safefile. The select, new-document and save-as dialogs
// ("OdmaSelect", "OdmaNewDoc", "OdmaSaveAs") run through os::dialog, answered by script
// headless; a test may also set what the next call of an entry answers. Every call is
// journalled ("odma").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"

OS_API_BEGIN
namespace os::odma {

// Results, as the document-management interface numbers them.
enum : int32_t {
    kSuccess = 0,
    kFail = 1,
    kCancel = 2,
    kNoDms = 3,
    kCantInit = 4,
    kVersion = 5,
    kHandle = 8,
    kAccess = 9,
    kInUse = 10,
    kDocId = 11,
};
// Open modes.
enum : uint32_t { kModify = 1, kView = 2 };
// Items of GetDocInfo.
enum : uint16_t { kItemAuthor = 1, kItemName = 2, kItemType = 3, kItemTitle = 4, kItemFormat = 6 };
// The interface's text buffers: ids and file names, and names and titles (the NUL included).
constexpr size_t kIdBytes = 254;
constexpr size_t kNameBytes = 80;
// The oldest interface version the manager speaks (2.0 is 200).
constexpr uint16_t kLowestVersion = 100;
// Ordinals of the module's entries.
enum : uint16_t {
    kOrdRegisterApp = 2, kOrdUnRegisterApp = 3, kOrdSelectDoc = 4, kOrdOpenDoc = 5, kOrdSaveDoc = 6,
    kOrdCloseDoc = 7, kOrdNewDoc = 8, kOrdSaveAs = 9, kOrdGetDocInfo = 11,
};

// The entries' shapes, for callers that bind them by ordinal. Handles are 32-bit ids; the
// environment of RegisterApp is the application's window. Output buffers are kIdBytes long
// (kNameBytes or `dataLength` for GetDocInfo) and always come back terminated.
using RegisterAppFn = int32_t (*)(uint32_t* handle, uint16_t version, const char* appId, uintptr_t environment,
                                  void* reserved);
using UnRegisterAppFn = int32_t (*)(uint32_t handle);
using SelectDocFn = int32_t (*)(uint32_t handle, char* docId, uint32_t* flags);
using OpenDocFn = int32_t (*)(uint32_t handle, uint32_t flags, const char* docId, char* fileName);
using SaveDocFn = int32_t (*)(uint32_t handle, const char* docId, char* newDocId);
using CloseDocFn = int32_t (*)(uint32_t handle, const char* docId, uint32_t activeTime, uint32_t pagesPrinted,
                               void* sessionData, uint16_t dataLength);
using NewDocFn = int32_t (*)(uint32_t handle, char* docId, uint32_t flags, const char* format,
                             const char* location);
using SaveAsFn = int32_t (*)(uint32_t handle, const char* docId, char* newDocId, const char* format, void* callback,
                             void* instanceData);
using GetDocInfoFn = int32_t (*)(uint32_t handle, const char* docId, uint16_t item, char* data, uint16_t dataLength);

// ---- the store, for hosts and tests -------------------------------------------------------

struct Document {
    uint32_t number = 0;
    uint32_t version = 1;
    std::string extension;   // of its file: 1 to 4 letters or digits
    std::string format;      // the format label it was made with
    std::string name, title; // at most 79 bytes each
};
// "<per-user folder>/VXDMS", made 0700 on first use.
std::string StoreFolder();
// Adds a copy of `file` as a new document (version 1); its id, empty on failure.
std::string AddDocument(const std::string& file, const std::string& name, const std::string& title = "");
std::vector<Document> Documents();
// The store file of a document id, empty for an id that names no document.
std::string FileOf(const std::string& docId);
// The next call of the entry of that ordinal answers `status` and does nothing else.
void SetNextResult(uint16_t ordinal, int32_t status);
// Forgets registrations, open documents and set results; the store stays on disk.
void Reset();

// The readers of outside text, for the fuzz target: the store's index (documents in order;
// lines it cannot read are kept in `unread` so a rewrite keeps them) and a document id
// (its number; false for anything but "::ODMA\VXDMS\" and 1 to 9 digits within `limit`).
bool ParseIndex(const std::string& text, std::vector<Document>* documents, std::vector<std::string>* unread);
std::string FormatIndex(const std::vector<Document>& documents, const std::vector<std::string>& unread);
bool ParseDocId(const char* docId, size_t limit, uint32_t* number);
std::string DocIdOf(uint32_t number);

} // namespace os::odma
OS_API_END
