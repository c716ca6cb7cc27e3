// Compound documents: the storage source over the request's file and the streams modules
// open in it by name.
#include <algorithm>
#include <climits>

#include "containers.h"

namespace recog {

// Opens a compound document over the request's file and hands out its streams by name, for reading
// only. StorageSource::Open ties the adapter to the file and opens the storage through it; after
// that OpenStream can create StorageStream objects. The caller owns each of these and gives it
// back through CloseStream, which closes and deletes it.
int32_t CloseStream(RecognitionStream* stream) {
    if (!stream) return kGeneral;
    stream->Close();
    delete stream;
    return kOk;
}

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Modes 3 and 4 are known but fail to open, while numbers outside 1 to 4 are bad parameters.
int32_t StorageStream::Open(const os::cfb::Storage* storage, const std::string& name, int32_t mode) {
    if (mode < 1 || mode > 4) return kBadParameter;
    // Recognition never writes a storage.
    if (mode != 1 && mode != 2) return kOpenFailed;
    if (!storage || !storage->IsOpen()) return kOpenFailed;
    return stream_.Open(*storage, name) == os::cfb::kOk ? kOk : kOpenFailed;
}

int32_t StorageStream::Close() {
    stream_.Close();
    return kOk;
}

int64_t StorageStream::Seek(int32_t offset, int32_t origin) {
    int whence = origin == kFromStart ? 0 : origin == kFromCurrent ? 1 : origin == kFromEnd ? 2 : -1;
    if (whence < 0) return kArchiveIo;
    int64_t at = stream_.Seek(offset, whence);
    return at < 0 ? int64_t(kArchiveIo) : at;
}

int32_t StorageStream::Read(void* buffer, int32_t count) {
    if (!buffer || count <= 0) return 0;
    return int32_t(stream_.Read(buffer, size_t(count)));
}

size_t StorageSource::Adapter::ReadAt(uint64_t at, void* out, size_t count) {
    size_t done = 0;
    while (done < count && at + done < uint64_t(INT64_MAX)) {
        // ReadBlock counts in 32 bits, so larger requests go in pieces of at most 2^30 bytes.
        int32_t want = int32_t(std::min<size_t>(count - done, 1 << 30));
        int32_t n = file->ReadBlock(int64_t(at + done), static_cast<uint8_t*>(out) + done, want);
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

int32_t StorageSource::Open(int32_t mode) {
    if (open_) return kOpenFailed;
    if (mode != 1) return mode == 2 || mode == 3 ? kOpenFailed : kBadParameter;
    // Must be set before the storage opens, since opening already reads through the adapter.
    adapter_.file = &file_;
    if (storage_.Open(adapter_) != os::cfb::kOk) return kOpenFailed;
    open_ = true;
    return kOk;
}

// A second Close returns kInvalidOperation, unlike StorageStream::Close, which returns kOk each
// time.
int32_t StorageSource::Close() {
    if (!open_) return kInvalidOperation;
    storage_.Close();
    open_ = false;
    return kOk;
}

RecognitionStream* StorageSource::OpenStream(const std::string& name, int32_t mode) {
    if (!open_ || name.empty()) return nullptr;
    auto* s = new StorageStream();
    if (s->Open(&storage_, name, mode) != kOk) {
        delete s;
        return nullptr;
    }
    return s;
}

int32_t StorageSource::ReadClassId(uint8_t id[16]) const {
    return open_ && id && storage_.ClassId(id) ? kOk : kGeneral;
}

} // namespace recog
