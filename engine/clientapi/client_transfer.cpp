// Internet file transfer: the server, account and file names as a string list. An account
// name and password live in this process's block and the shared section only for the call:
// both are cleared after it, whatever it answered.
#include "client.h"

namespace vn {
namespace {

// A local file name comes back into a buffer of the usual path size.
constexpr int32_t kLocalFileRoom = 260;

int32_t PackDownload(const char* pServer, const char* pUserID, const char* pPassword, int16_t port,
                     const char* pRemoteFile, int16_t option, char* pLocalFile, uint16_t protocol) {
    if (!pServer || !pRemoteFile || protocol > 1) return kBadArgument;
    const char* const list[] = {pServer, pUserID ? pUserID : "", pPassword ? pPassword : "", pRemoteFile, nullptr};
    Block b(uint32_t(StringListLength(list)) + 68);
    if (!b.p) return kNoMemory;
    b.Put16(60, uint16_t(port));
    b.Put16(62, uint16_t(option));
    b.Put16(64, protocol);
    CopyStringList(list, b, 66);
    const int32_t r = CallServerSecret("InternetFileDownload", b);
    if ((r == 0 || r == 2) && pLocalFile) b.CopyText(60, pLocalFile, kLocalFileRoom);
    ForgetBlock(b);
    return r;
}

} // namespace
} // namespace vn

extern "C" {

VN_API int32_t VN_FtpFileDownload(const char* pServer, const char* pUserID, const char* pPassword, int16_t port,
                                  const char* pRemoteFile, int16_t option, char* pLocalFile) {
    return vn::PackDownload(pServer, pUserID, pPassword, port, pRemoteFile, option, pLocalFile, 0);
}

VN_API int32_t VN_HttpFileDownload(const char* pServer, const char* pUserID, const char* pPassword, int16_t port,
                                   const char* pRemoteFile, int16_t option, char* pLocalFile) {
    return vn::PackDownload(pServer, pUserID, pPassword, port, pRemoteFile, option, pLocalFile, 1);
}

VN_API int32_t VN_FileUpload(int16_t useHttp, const char* pServer, const char* pUserID, const char* pPassword,
                             int16_t port, const char* pLocalFile, const char* pRemoteFile) {
    if ((useHttp != 0 && useHttp != 1) || !pServer || !pUserID || !pPassword || !pLocalFile) return vn::kBadArgument;
    const char* const list[] = {pServer, pUserID, pPassword, pLocalFile, pRemoteFile ? pRemoteFile : "", nullptr};
    // The five NULs are in the list's length; two spare bytes follow.
    vn::Block b(uint32_t(vn::StringListLength(list)) + 73);
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, uint16_t(port));
    vn::CopyStringList(list, b, 66);
    const int32_t r = vn::CallServerSecret(useHttp ? "InternetFileHTTPUpload" : "InternetFileUpload", b);
    vn::ForgetBlock(b);
    return r;
}

} // extern "C"
