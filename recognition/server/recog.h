// The recognition library's own types: statuses, the request and result records, the
// sources modules read, the module base and the registry, the catalogue lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace recog {

// Statuses of every layer.
enum Status : int32_t {
    kOk = 0,
    kGeneral = -1,
    kBadParameter = -2,
    kException = -3,
    kOpenFailed = -4,
    kNoMemory = -5,
    kInvalidOperation = -6,
    kTraceFile = -7,
    kLogFile = -8,
    kSocket = -9,
    kArchiveIo = -10,
    kDecompress = -11,
};
int32_t MapStatus(int32_t code);
const char* StatusMessage(int32_t code);

// Every object of the library comes from here; the totals are kept and never read.
struct Allocated {
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;
    virtual ~Allocated() = default;
};

// Module format numbers the framework itself reports.
constexpr uint32_t kWrapperRcf = 262;
constexpr uint32_t kZipFormat = 750;

struct RecognitionResult {
    uint32_t format = 0;
    uint32_t wrapper = 0;
    int32_t passwordProtected = 0;
    int32_t matchExtension = 1;
    uint32_t payloadOffset = 0;
};

enum SourceKind : int32_t { kStorageKind = 1, kArchiveKind = 2, kFileKind = 3, kMemoryKind = 4, kPayloadKind = 5 };
enum Origin : int32_t { kFromStart = 1, kFromCurrent = 2, kFromEnd = 3 };

class RecognitionSource : public Allocated {
public:
    explicit RecognitionSource(std::string name = {}) : name_(std::move(name)) {}
    virtual int32_t Open(int32_t mode);
    virtual int32_t Close();
    virtual int32_t Kind() const;
    // The text after the last '.' of the whole name when that '.' is not the first
    // character; empty otherwise.
    const std::string& Extension();
    const std::string& Name() const { return name_; }

protected:
    std::string name_;
    std::string extension_;
};

// Sources whose bytes are read in sequence (file, memory block, payload of a file).
class StreamSource : public RecognitionSource {
public:
    using RecognitionSource::RecognitionSource;
    virtual int64_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int64_t Length() = 0;
    virtual int32_t Unused(void*, int32_t) { return -1; }
};

// A file opened once per request. Its first 64 KB and last 4 KB are read at open and
// served from memory; other reads go to the file.
class FileSource : public StreamSource {
public:
    explicit FileSource(std::string name) : StreamSource(std::move(name)) {}
    ~FileSource() override;
    int32_t Open(int32_t mode) override;
    int32_t Close() override;
    int32_t Kind() const override { return kFileKind; }
    int64_t Seek(int32_t offset, int32_t origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int64_t Length() override { return length_; }

    static constexpr int32_t kHeadSize = 64 * 1024;
    static constexpr int32_t kTailSize = 4 * 1024;
    // Reads that went to the file rather than to the cached prefix and tail.
    int32_t fileReads = 0;

    int64_t SeekAbsolute(int64_t position);
    int64_t Position() const { return position_; }
    // Bytes at a position without moving it, through the cached prefix and tail.
    int32_t ReadBlock(int64_t at, void* out, int32_t count) {
        return fd_ < 0 || !out || count <= 0 || at < 0 ? 0 : ReadAt(at, static_cast<uint8_t*>(out), count);
    }

private:
    int64_t position_ = 0;
    int32_t ReadAt(int64_t at, uint8_t* out, int32_t count);
    int fd_ = -1;
    int64_t length_ = 0;
    std::vector<uint8_t> head_, tail_;
};

// The payload of an open file: positions start at the payload offset, the length stays
// the whole file's. It reads through the file's own open.
class PayloadSource : public StreamSource {
public:
    PayloadSource(FileSource& file, uint32_t payload) : StreamSource(file.Name()), file_(file), payload_(payload) {}
    int32_t Open(int32_t mode) override { return mode == 1 ? kOk : kOpenFailed; }
    int32_t Close() override { return kOk; }
    int32_t Kind() const override { return kPayloadKind; }
    int64_t Seek(int32_t offset, int32_t origin) override;
    int32_t Read(void* buffer, int32_t count) override { return file_.Read(buffer, count); }
    int64_t Length() override { return file_.Length(); }

private:
    FileSource& file_;
    uint32_t payload_;
};

// A block of the caller's memory, borrowed.
class MemorySource : public StreamSource {
public:
    MemorySource(const uint8_t* data, int32_t size, std::string name = {})
        : StreamSource(std::move(name)), data_(data), size_(size) {}
    int32_t Open(int32_t) override { return kOpenFailed; }
    int32_t Close() override { return kGeneral; }
    int32_t Kind() const override { return kMemoryKind; }
    int64_t Seek(int32_t offset, int32_t origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int64_t Length() override { return size_; }

private:
    const uint8_t* data_;
    int32_t size_;
    int32_t position_ = 0;
};

enum TestKinds : uint32_t { kData = 1, kStorage = 2, kArchive = 4 };

class RecognitionModule : public Allocated {
public:
    RecognitionModule(const char* name, std::vector<std::string> extensions, std::vector<uint32_t> formats)
        : name_(name), extensions_(std::move(extensions)), formats_(std::move(formats)) {}
    virtual int32_t TestData(StreamSource& source, RecognitionResult& result);
    virtual int32_t TestStorage(RecognitionSource& source, RecognitionResult& result);
    virtual int32_t TestArchive(RecognitionSource& source, RecognitionResult& result);

    int32_t MatchExtension(const std::string& extension);
    int32_t Recognize(RecognitionSource& source, RecognitionResult& result);
    void SetPositionLock(bool on) { flags_ = on ? (flags_ | 1u) : (flags_ & ~1u); }
    void GetExtensions(std::vector<std::string>& out) const { out = extensions_; }
    void GetFormats(std::vector<uint32_t>& out) const { out = formats_; }
    const std::string& Name() const { return name_; }
    uint32_t Flags() const { return flags_; }
    int32_t dataMatches = 0;
    int32_t extensionMatches = 0;

protected:
    // A test that recognised the data reports its number through here.
    int32_t Match(RecognitionResult& result, uint32_t format) {
        result.format = format;
        ++dataMatches;
        return 1;
    }

private:
    std::string name_;
    std::vector<std::string> extensions_;
    std::vector<uint32_t> formats_;
    uint32_t flags_ = 0;
};

// The module registry, shared by the whole library.
int32_t CreateModules();
int32_t DestroyModules();
RecognitionModule* GetModule(int32_t index);
int32_t IdentifyFile(const std::string& name, RecognitionResult& result);
int32_t IdentifyBuffer(const uint8_t* data, int32_t size, RecognitionResult& result);
int32_t RunModules(RecognitionSource& source, RecognitionResult& result);
// A block of memory under a name, so that the extension pass runs on it too.
uint32_t IdentifyNamedBuffer(const uint8_t* data, int32_t size, const char* name, RecognitionResult& result);
// The "Zel RCF Wrapper" test; 1 with the payload offset and wrapper number set.
int32_t WrapperTest(StreamSource& source, RecognitionResult& result);

// Catalogue lookups, first entry that fits.
struct CatalogueEntry {
    uint32_t moduleFormat;
    uint32_t recognitionNumber;
    const char* name;
    const char* version;
};
struct IdMapRow {
    uint32_t engineId;
    uint32_t recognitionNumber;
};
const CatalogueEntry* Catalogue(size_t* count);
const IdMapRow* IdMap(size_t* count);
uint32_t CatalogueRecognitionNumber(uint32_t moduleFormat);
const char* CatalogueDescription(uint32_t recognitionNumber);
void CatalogueEntryInfo(std::string& name, uint32_t& recognitionNumber, std::string& version, uint32_t moduleFormat);

// Reading helpers of the module tests.
char* ReadTextLine(StreamSource& source, char* buffer, int32_t size);
uint16_t GetU16BigEndian(const uint8_t* b);
int32_t GetU32BigEndian(const uint8_t* b);
uint16_t GetU16LittleEndian(const uint8_t* b);
int32_t GetU32LittleEndian(const uint8_t* b);
double GetFloat32(const uint8_t* b);
double GetFloat64(const uint8_t* b);

// The modules of each family, constructed in registration order.
RecognitionModule* NewTiffModule(const char* name, std::vector<std::string> ext, std::vector<uint32_t> formats);
// The other families: the module of a position they hold, else null.
RecognitionModule* NewCalsModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewRasterModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewGraphicsModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewOwnModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewPdfModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewScannerModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewBitmapsModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewMicrosoftModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewStarOfficeModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewOfficeDataModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewWordPerfectModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewModels3dModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewCadModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewMetafileModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewPlotterModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewPageVectorModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewHpglModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewZipModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewTextModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewExecutableModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewExchangeModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewCadModelModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);
RecognitionModule* NewExchange3dModule(int32_t position, const char* name, std::vector<std::string>& ext, std::vector<uint32_t>& formats);

} // namespace recog
