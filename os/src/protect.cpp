/*
 * Seals strings with XChaCha20-Poly1305 under a per-user key file and opens them again. Protect
 * puts a random nonce in front of the ciphertext and tag, encodes the whole as base64 and adds a
 * prefix; Unprotect takes that layout apart. Both get the key from LoadKey, which makes the key
 * file when there is none, and both wipe their copy right after the cipher call. The purpose is
 * authenticated but not stored, so opening needs the same purpose that sealing was given.
 */
#include "os/protect.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/folders.h"
#include "os/path.h"
#include "lazy_library.h"

// libsodium is opened at the first seal or opening (lazy_library.h), not at every start.
namespace os::protect::lib {
OS_LAZY_ENTRY("libsodium.so.23", crypto_aead_xchacha20poly1305_ietf_decrypt)
OS_LAZY_ENTRY("libsodium.so.23", crypto_aead_xchacha20poly1305_ietf_encrypt)
OS_LAZY_ENTRY("libsodium.so.23", randombytes_buf)
OS_LAZY_ENTRY("libsodium.so.23", sodium_base642bin)
OS_LAZY_ENTRY("libsodium.so.23", sodium_bin2base64)
OS_LAZY_ENTRY("libsodium.so.23", sodium_init)
OS_LAZY_ENTRY("libsodium.so.23", sodium_memzero)
} // namespace os::protect::lib

namespace os::protect {
namespace {

constexpr size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kB64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string KeyPath() {
    return os::path::Join(os::folders::AppData(), "vxos-protect.key");
}

// read() may return fewer bytes than asked, so this loops until n have arrived; an end of file
// before that counts as failure.
bool ReadAll(int fd, unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, out + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* in, size_t n) {
    size_t put = 0;
    while (put < n) {
        ssize_t r = write(fd, in + put, n - put);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        put += static_cast<size_t>(r);
    }
    return true;
}

// Reads the user's key, making one on first use.
bool LoadKey(unsigned char key[kKeySize]) {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure and
    // repeated calls do no harm.
    if (lib::sodium_init() < 0) return false;
    std::string path = KeyPath();
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing file leads to a new key. Any other error, such as a symbolic link refused by
    // O_NOFOLLOW, ends in failure, because a new key could not open what the old one sealed.
    if (fd < 0 && errno == ENOENT) {
        os::folders::MakeUserFolder(os::folders::AppData());
        std::string tmp = path + ".new";
        // A temporary file left by an interrupted run would make the O_EXCL open below fail.
        unlink(tmp.c_str());
        int w = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (w < 0) return false;
        lib::randombytes_buf(key, kKeySize);
        // The bytes are flushed before link() gives them their final name, so that name is not
        // given to a half-written key.
        bool ok = WriteAll(w, key, kKeySize) && fsync(w) == 0;
        ok = close(w) == 0 && ok;
        // link() fails when another process made the key first; then theirs is used.
        if (ok) ok = link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST;
        unlink(tmp.c_str());
        // The new key is not used from memory: the file is opened and read back below, since
        // another process may have won the race with a different key.
        lib::sodium_memzero(key, kKeySize);
        if (!ok) return false;
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return false;
    struct stat st;
    // The checks use the open descriptor, so the file checked is the file read. Mode 0600 passes
    // as 0600 & 077 is 0; 0640 leaves 040 and is refused.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeySize) &&
              ReadAll(fd, key, kKeySize);
    close(fd);
    if (!ok) lib::sodium_memzero(key, kKeySize);
    return ok;
}

} // namespace

bool IsSealed(const std::string& text) {
    // sizeof counts the prefix's terminating null, hence the minus one.
    return text.compare(0, sizeof kSealedPrefix - 1, kSealedPrefix) == 0;
}

std::optional<std::string> Protect(const std::string& plain, const std::string& purpose) {
    unsigned char key[kKeySize];
    if (!LoadKey(key)) return std::nullopt;
    // Layout: nonce, ciphertext, tag. A plain text of 10 bytes takes 24 + 10 + 16 = 50.
    std::vector<unsigned char> box(kNonceSize + plain.size() +
                                   crypto_aead_xchacha20poly1305_ietf_ABYTES);
    lib::randombytes_buf(box.data(), kNonceSize);
    unsigned long long clen = 0;
    lib::crypto_aead_xchacha20poly1305_ietf_encrypt(
        box.data() + kNonceSize, &clen, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(),
        nullptr, box.data(), key);
    lib::sodium_memzero(key, kKeySize);
    size_t total = kNonceSize + static_cast<size_t>(clen);
    std::string out(sodium_base64_ENCODED_LEN(total, kB64), '\0');
    lib::sodium_bin2base64(out.data(), out.size(), box.data(), total, kB64);
    // The encoded length includes room for a terminating null, which is cut off here.
    out.resize(strlen(out.c_str()));
    return std::string(kSealedPrefix) + out;
}

std::optional<std::string> Unprotect(const std::string& sealed, const std::string& purpose) {
    if (!IsSealed(sealed)) return std::nullopt;
    if (lib::sodium_init() < 0) return std::nullopt;
    const std::string b64 = sealed.substr(sizeof kSealedPrefix - 1);
    if (b64.empty()) return std::nullopt;
    // Base64 decodes to fewer bytes than it has characters, so this size is enough.
    std::vector<unsigned char> box(b64.size());
    size_t len = 0;
    if (lib::sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          kB64) != 0)
        return std::nullopt;
    // Must come before the subtraction that sizes plain: with a shorter box the unsigned result
    // would wrap round to a huge length.
    if (len < kNonceSize + crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
    unsigned char key[kKeySize];
    if (!LoadKey(key)) return std::nullopt;
    std::string plain(len - kNonceSize - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    unsigned long long plen = 0;
    int r = lib::crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr, box.data() + kNonceSize,
        len - kNonceSize, reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(),
        box.data(), key);
    lib::sodium_memzero(key, kKeySize);
    // A changed byte, another key or another purpose fails the tag check, and no text is returned.
    if (r != 0) return std::nullopt;
    plain.resize(static_cast<size_t>(plen));
    return plain;
}

} // namespace os::protect
