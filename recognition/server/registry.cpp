// The module registry: the fixed list of modules, the sources a request reads, the
// extension and data passes, and the wrapper test.
#include <unistd.h>

#include <cstring>
#include <memory>

#include "containers.h"
#include "os/cfb.h"

namespace recog {

RecognitionModule* MakeModule(int32_t position, const char* name, std::vector<std::string> ext,
                              std::vector<uint32_t> formats);

namespace {

struct RegistryState {
    std::vector<RecognitionModule*> modules;
    // A library unloaded without its shut-down still returns its modules.
    ~RegistryState() {
        for (RecognitionModule* m : modules) delete m;
    }
} g_registry;

template <class T> struct Deleter {
    void operator()(T* p) const { delete p; }
};

bool Fold(char a, char b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Fold(a[i], b[i])) return false;
    return true;
}

void DataPass(RecognitionSource& source, RecognitionResult& result) {
    for (int32_t i = 0; RecognitionModule* m = GetModule(i); ++i)
        if (m->Recognize(source, result) == 1) return;
}

} // namespace

static size_t g_bytes, g_blocks, g_live;

void* Allocated::operator new(size_t size) {
    void* p = malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_bytes += size;
    ++g_blocks;
    ++g_live;
    return p;
}

void Allocated::operator delete(void* p) noexcept {
    if (!p) return;
    --g_live;
    free(p);
}

int32_t RecognitionModule::TestData(StreamSource&, RecognitionResult&) { return 0; }
int32_t RecognitionModule::TestStorage(RecognitionSource&, RecognitionResult&) { return 0; }
int32_t RecognitionModule::TestArchive(RecognitionSource&, RecognitionResult&) { return 0; }

int32_t RecognitionModule::MatchExtension(const std::string& extension) {
    if (extension.empty()) return 0;
    for (const auto& e : extensions_) {
        if (SameText(e, extension)) {
            ++extensionMatches;
            return 1;
        }
    }
    return 0;
}

int32_t RecognitionModule::Recognize(RecognitionSource& source, RecognitionResult& result) {
    switch (source.Kind()) {
    case kStorageKind: return TestStorage(source, result);
    case kArchiveKind: return TestArchive(source, result);
    case kFileKind:
    case kMemoryKind:
    case kPayloadKind: {
        auto& stream = static_cast<StreamSource&>(source);
        stream.Seek(0, kFromStart);
        return TestData(stream, result);
    }
    default: return 0;
    }
}

namespace {

struct ModuleRow {
    int32_t position;
    const char* name;
    uint32_t tests;
    int32_t locked;
    std::vector<std::string> extensions;
    std::vector<uint32_t> formats;
};

const std::vector<ModuleRow>& Rows() {
    static const std::vector<ModuleRow> rows = {
#define MODULE(...) {__VA_ARGS__},
#include "../modules/registry.inc"
#undef MODULE
    };
    return rows;
}

} // namespace

int32_t CreateModules() {
    DestroyModules();
    g_registry.modules.reserve(150);
    for (const ModuleRow& row : Rows()) {
        RecognitionModule* m = MakeModule(row.position, row.name, row.extensions, row.formats);
        // Every position has its family; a table that names one without it starts nothing.
        if (!m) {
            DestroyModules();
            return kGeneral;
        }
        if (row.locked) m->SetPositionLock(true);
        g_registry.modules.push_back(m);
    }
    return kOk;
}

int32_t DestroyModules() {
    for (RecognitionModule* m : g_registry.modules) delete m;
    g_registry.modules.clear();
    return kOk;
}

RecognitionModule* GetModule(int32_t index) {
    if (index < 0 || size_t(index) >= g_registry.modules.size()) return nullptr;
    return g_registry.modules[size_t(index)];
}

int32_t RunModules(RecognitionSource& source, RecognitionResult& result) {
    if (result.matchExtension == 1) {
        const std::string& ext = source.Extension();
        if (!ext.empty()) {
            for (int32_t i = 0; RecognitionModule* m = GetModule(i); ++i)
                if (m->MatchExtension(ext) == 1 && m->Recognize(source, result) == 1) return kOk;
        }
    }
    DataPass(source, result);
    return kOk;
}

int32_t IdentifyFile(const std::string& name, RecognitionResult& result) {
    if (access(name.c_str(), R_OK) != 0) return kOpenFailed;
    std::unique_ptr<FileSource, Deleter<FileSource>> file(new FileSource(name));
    if (file->Open(1) != kOk) return kOpenFailed;
    int32_t status;
    // Storages and archives read through this one open and its cached prefix and tail.
    uint8_t signature[8];
    if (file->ReadBlock(0, signature, 8) == 8 && os::cfb::HasSignature(signature, 8)) {
        std::unique_ptr<StorageSource, Deleter<StorageSource>> storage(new StorageSource(*file));
        status = storage->Open(1);
        if (status != kOk) return status;
        status = RunModules(*storage, result);
        storage->Close();
        return status;
    }
    if (IsZipArchive(*file)) {
        std::unique_ptr<ArchiveSource, Deleter<ArchiveSource>> archive(new ArchiveSource(*file));
        status = archive->Open(1);
        if (status != kOk) return status;
        RunModules(*archive, result);
        archive->Close();
        if (result.format == 0) result.format = kZipFormat;
        else result.wrapper = kZipFormat;
        return kOk;
    }
    file->SeekAbsolute(0);
    if (WrapperTest(*file, result) == 1) {
        std::unique_ptr<PayloadSource, Deleter<PayloadSource>> payload(new PayloadSource(*file, result.payloadOffset));
        status = payload->Open(1);
        if (status == kOk) {
            status = RunModules(*payload, result);
            payload->Close();
        }
    } else {
        status = RunModules(*file, result);
    }
    file->Close();
    return status;
}

int32_t IdentifyBuffer(const uint8_t* data, int32_t size, RecognitionResult& result) {
    std::unique_ptr<MemorySource, Deleter<MemorySource>> source(new MemorySource(data, size));
    if (WrapperTest(*source, result) == 1 && result.wrapper == kWrapperRcf)
        source.reset(new MemorySource(data + result.payloadOffset, size - int32_t(result.payloadOffset)));
    DataPass(*source, result);
    return kOk;
}

uint32_t IdentifyNamedBuffer(const uint8_t* data, int32_t size, const char* name, RecognitionResult& result) {
    std::unique_ptr<MemorySource, Deleter<MemorySource>> source(new MemorySource(data, size, name));
    return uint32_t(RunModules(*source, result));
}

int32_t WrapperTest(StreamSource& source, RecognitionResult& result) {
    constexpr int32_t kRead = 2048;
    if (source.Length() < 12) return 0;
    // One byte more than is read, for the terminator.
    std::unique_ptr<uint8_t[]> data(new uint8_t[kRead + 1]);
    int32_t count = source.Read(data.get(), kRead);
    if (count < 12) return 0;
    const int32_t scan = count < 256 ? count : 256;
    int32_t blanks = 0, comments = 0, found = 0, pos = 0;
    for (; pos < scan; ++pos) {
        if (comments > 3 || blanks > 10 || found != 0) break;
        uint8_t b = data[pos];
        switch (b) {
        case 0x09: case 0x0A: case 0x0D: case 0x20: case '$': case '_': ++blanks; break;
        case '%': {
            ++comments;
            int32_t close = pos + 1;
            while (close < scan && data[close] != '%') ++close;
            pos = close;
            blanks = 0;
            break;
        }
        case 'B':
            if (pos + 5 <= count && memcmp(data.get() + pos, "BEGMF", 5) == 0) {
                pos += 5;
                found = 1;
            }
            break;
        default: found = 2; break;
        }
    }
    if (found != 1 || pos >= count) return 0;
    data[count] = 0;
    char* text = reinterpret_cast<char*>(data.get());
    char* begin = strstr(text, "BEGMF");
    if (!begin) return 0;
    char* end = nullptr;
    for (;;) {
        char* e = strstr(begin, "ENDMF;");
        if (!e) return 0;
        end = e;
        char* next = strstr(e, "BEGMF");
        if (!next) break;
        begin = next;
    }
    int32_t at = int32_t(end - text) + 6;
    while (at < count && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\0')) ++at;
    if (at >= count) return 0;
    result.payloadOffset = uint32_t(at);
    result.wrapper = kWrapperRcf;
    return 1;
}

} // namespace recog
