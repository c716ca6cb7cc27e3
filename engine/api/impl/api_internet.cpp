// File transfers to and from FTP and HTTP servers through the core's forwarders to the
// internet transfer library. Account names and passwords go to the transfer as given and are
// masked in every trace line.
#include <cstdint>

#include "vx/api.h"
#include "vx/impl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kFtp = 0;
constexpr int32_t kHttp = 1;
constexpr int32_t kFtpPort = 21;
constexpr int32_t kHttpPort = 80;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
bool Empty(const char* s) { return !s || !*s; }
const char* NoneIfEmpty(const char* s) { return Empty(s) ? nullptr : s; }
const char* Shown(const char* s) { return s ? s : ""; }

// The engine's result through the result map; success stays 0.
int32_t Mapped(int32_t r) { return r == 0 ? 0 : IMPL_ConvertResultToAPI(r); }

} // namespace

int32_t IMPL_InternetFileDownload(const char* pLocalFileName, const char* pServer, const char* pUserID,
                                  const char* pPassword, int32_t port, int32_t protocol,
                                  const char* pRemoteFileName) {
    VN_IMPL_FRAME("InternetFileDownload",
                  "pLocalFileName=%#lX, pServer=%#lX, pUserID=%#lX, pPassword=%#lX, port=%d, protocol=%d, "
                  "pRemoteFileName=%#lX",
                  Ptr(pLocalFileName), Ptr(pServer), Ptr(pUserID), Ptr(pPassword), int(port), int(protocol),
                  Ptr(pRemoteFileName));
    call.Check(!Empty(pServer), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pServer=%s", pServer);
    call.Info("pUserID=%s", vx::api::Masked(pUserID));
    call.Info("pPassword=%s", vx::api::Masked(pPassword));
    call.Check(!Empty(pRemoteFileName), VN_ERR_FILE_NO_EXIST);
    call.Check(protocol == kFtp || protocol == kHttp, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pRemoteFileName=%s", pRemoteFileName);
    if (port == 0) port = protocol == kHttp ? kHttpPort : kFtpPort;
    const char* user = NoneIfEmpty(pUserID);
    const char* password = NoneIfEmpty(pPassword);
    const int32_t r = protocol == kHttp
                          ? HttpInternet_Download(pServer, user, password, port, pRemoteFileName, pLocalFileName)
                          : FtpInternet_Download(pServer, user, password, port, pRemoteFileName, pLocalFileName);
    return call.Finish(Mapped(r));
}

int32_t IMPL_InternetFileUpload(const char* pServer, const char* pUserID, const char* pPassword, int32_t port,
                                const char* pLocalFile, const char* pRemoteFile) {
    VN_IMPL_FRAME("InternetFileUpload",
                  "pServer=%#lX, pUserID=%#lX, pPassword=%#lX, port=%d, pLocalFile=%#lX, pRemoteFile=%#lX",
                  Ptr(pServer), Ptr(pUserID), Ptr(pPassword), int(port), Ptr(pLocalFile), Ptr(pRemoteFile));
    // An FTP upload always logs on with a user and a password.
    call.Check(!Empty(pServer) && !Empty(pUserID) && !Empty(pPassword), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pServer=%s, pUserID=%s, pPassword=%s", pServer, vx::api::Masked(pUserID), vx::api::Masked(pPassword));
    if (call.Check(API_CheckExistingFileName(pLocalFile) == 0, API_CheckExistingFileName(pLocalFile)).Failed())
        return call.Result();
    call.Info("pLocalFile=%s", pLocalFile);
    call.Info("pRemoteFile=%s", Shown(pRemoteFile));
    if (port == 0) port = kFtpPort;
    char* extended = nullptr;
    const int32_t r =
        Internet_FtpUpLoad(pServer, pUserID, pPassword, port, &extended, pLocalFile, NoneIfEmpty(pRemoteFile));
    if (extended) {
        if (r != 0 && *extended) call.Info("pExtErrMsg=%s", extended);
        RMM_Free(extended);
    }
    return call.Finish(Mapped(r));
}

int32_t IMPL_InternetFileHTTPUpload(const char* pServer, const char* pUserID, const char* pPassword, int32_t port,
                                    const char* pLocalFile, const char* pRemoteFile) {
    VN_IMPL_FRAME("InternetFileHTTPUpload",
                  "pServer=%#lX, pUserID=%#lX, pPassword=%#lX, port=%d, pLocalFile=%#lX, pRemoteFile=%#lX",
                  Ptr(pServer), Ptr(pUserID), Ptr(pPassword), int(port), Ptr(pLocalFile), Ptr(pRemoteFile));
    call.Check(!Empty(pServer) && pUserID && pPassword, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pServer=%s, pUserID=%s, pPassword=%s", pServer, vx::api::Masked(pUserID), vx::api::Masked(pPassword));
    call.Info("pUserID=%s", vx::api::Masked(pUserID));
    call.Info("pPassword=%s", vx::api::Masked(pPassword));
    if (call.Check(API_CheckExistingFileName(pLocalFile) == 0, API_CheckExistingFileName(pLocalFile)).Failed())
        return call.Result();
    call.Info("pLocalFile=%s", pLocalFile);
    call.Info("pRemoteFile=%s", Shown(pRemoteFile));
    if (port == 0) port = kHttpPort;
    const int32_t r = Internet_HttpUpLoad(pServer, NoneIfEmpty(pUserID), NoneIfEmpty(pPassword), port, pLocalFile,
                                          NoneIfEmpty(pRemoteFile));
    return call.Finish(Mapped(r));
}

int32_t IMPL_FlushDownloadDirectory(void) {
    VN_IMPL_FRAME("FlushDownloadDirectory", "%s", "void");
    return call.Finish(Mapped(Internet_CleanTempDir()));
}
