// Private records and internal calls of the file layer.
#pragma once

#include "vx/flr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace os::safefile {
struct Pending;
}

namespace vx::flr {

constexpr int32_t kBufferCells = 5;
constexpr int32_t kCellSize = 16384;

struct Cell {
    uint32_t stamp;
    uint8_t* bytes;
    int64_t start;
    int32_t count;
};

// Read buffer of a file handle.
struct ReadBuffer {
    Cell cells[kBufferCells];
    uint32_t useCounter;
    int32_t current; // -1 for none
    int64_t end;     // 0 while unknown
};

// Small window that keeps small unbuffered reads of a file that nobody else writes from
// costing a system call each; the handle's own writes empty it.
constexpr int32_t kAheadSize = 8192;
struct ReadAhead {
    int64_t start;
    int32_t count;
    uint8_t bytes[kAheadSize];
};

// Small writes of a file handle gather here and reach the file in one system call, before
// anything reads, sizes or closes the file and whenever a write does not follow on. The
// system takes a large write for less per byte than many of 64 KiB (a page saved row by row
// spent a third of its time more in them).
constexpr int32_t kBehindSize = 256 * 1024;
struct WriteBehind {
    int64_t start;
    int32_t count;
    uint8_t bytes[kBehindSize];
};

struct Chunk {
    uint32_t start;
    uint32_t capacity;
    uint32_t used;
    uint8_t* bytes;
};

struct Ascii85 {
    OBJ_Object* handle; // the file handle read, owned
    char* tagText;
    int64_t firstLine;
    uint32_t size;
    uint32_t stride;
    uint32_t perLine;
    uint8_t* line;    // one stride of text
    uint8_t* decoded; // the last line decoded
    int64_t decodedLine;
    uint32_t decodedCount;
};

struct Storage {
    uint16_t kind;
    uint16_t flags;
    int32_t start;
    int32_t length;
    FLR_FileSpec spec; // file
    Chunk* chunks;     // memory
    int32_t chunkCount;
    int32_t chunkCapacity;
    uint32_t total;
    OBJ_Object* parent; // OLE: the parent storage's open handle
    char* name;         // OLE: full file name, sub-storage or stream name
    Ascii85 a85;
};

struct Writeback;

struct Handle {
    uint16_t kind;
    uint16_t flags;
    OBJ_Object* storage;
    Storage* stg; // its private data, alive as long as the handle holds the storage
    ReadBuffer* buffer;
    int32_t mode;
    int fd;             // file
    int64_t pos;        // file: the logical position (reads and writes are positioned)
    ReadAhead* ahead;   // file
    WriteBehind* behind;
    bool writeFailed;   // a gathered write did not reach the file
    int lockFd;         // file being replaced: the old file, holding the sharing locks
    ::os::safefile::Pending* replacing;   // file: new content that takes the name on close
    int64_t writtenBack; // file being replaced: its bytes before this are on their way to disk
    Writeback* writeback; // file being replaced: the thread that starts those disk writes
    uint32_t mpos;      // memory and ASCII85
    VXLPARAM ole;       // OLE storage or stream handle
};

// Storage flag beside the public ones: the file's name is the engine's own (a fixed report
// name, a save's temporary), so a link found there was planted and is never written through.
constexpr uint16_t kFlagOwnName = 0x8000;
// Marks a file storage so; the storage is returned.
OBJ_Object* OwnName(OBJ_Object* storage);

// Object access.
Storage* AsStorage(OBJ_Object* object);
Handle* AsHandle(OBJ_Object* object);
OBJ_Object* NewObject(int32_t type, int32_t size, void** data);
void Release(OBJ_Object* object);
void AddRef(OBJ_Object* object);
// The file storage reached from an object through handles and ASCII85 blocks.
Storage* FileStorageOf(OBJ_Object* object, bool throughAscii85 = true);

// Positions.
int64_t Tell(Handle* h);
int64_t SeekTo(OBJ_Object* handle, int64_t offset, int32_t origin);
int64_t Size(Handle* h);
// A time in the DOS form: date in the high 16 bits, time in the low 16 bits.
uint32_t DosDateTime(int64_t seconds);

// Files (flr_file_storage).
std::string SystemName(const FLR_FileSpec* spec);
std::string SystemName(const char* fullName);
int32_t FileOpen(Storage* s, Handle* h, int32_t mode);
int64_t FileRead(Handle* h, int64_t at, void* buffer, int64_t count);
// The same, waiting for another program that is still writing the file.
int64_t FileReadWaiting(Handle* h, int64_t at, void* buffer, int64_t count);
int64_t FileWrite(Handle* h, const void* data, int64_t count);
int64_t FileSize(Handle* h);
// Writes what was gathered: 0, or -1 when the file did not take it all.
int32_t FlushWrites(Handle* h);
int32_t FileClose(Handle* h);
bool FileWriterPresent(Handle* h);
// Whether another handle on the file keeps writers away.
bool DeniesWriters(int fd);
void DropAhead(Handle* h);
void SyncDescriptor(Handle* h);

// Read buffer (flr_read_buffer).
int32_t BufferAttach(Handle* h);
void BufferFree(Handle* h);
int64_t BufferRead(Handle* h, void* buffer, int64_t count);
int64_t BufferSeek(Handle* h, int64_t offset, int32_t origin);
int64_t BufferEnd(Handle* h);
void BufferDiscard(Handle* h);

// Memory (flr_memory_storage).
int32_t MemOpen(Storage* s, Handle* h, int32_t mode);
int64_t MemRead(Storage* s, Handle* h, void* buffer, int64_t count);
int64_t MemWrite(Storage* s, Handle* h, const void* data, int64_t count);
int64_t MemSeek(Storage* s, Handle* h, int64_t offset, int32_t origin);
void MemFree(Storage* s);
bool MemAdoptBlock(Storage* s, void* block, uint32_t count);

// ASCII85 (flr_ascii85_storage).
OBJ_Object* Ascii85Probe(OBJ_Object* fileHandle);
int64_t Ascii85Read(Storage* s, Handle* h, void* buffer, int64_t count);
int64_t Ascii85Seek(Storage* s, Handle* h, int64_t offset, int32_t origin);
void Ascii85Free(Storage* s);

// OLE kinds (flr_ole_storage).
int32_t OleOpen(Storage* s, Handle* h, int32_t mode);
int32_t OleClose(Handle* h);
int64_t OleRead(Handle* h, void* buffer, int64_t count);
int64_t OleWrite(Handle* h, const void* data, int64_t count);
int64_t OleSeek(Handle* h, int64_t offset, int32_t origin);
int32_t OleStat(Handle* h, FLR_StatusRecord* status);

// Memory folders (flr_memory_folders), by system names.
enum class MemoryLookup { NotMemory, Missing, Found };
bool AnyMemoryFolder();
bool IsMemoryFolder(const std::string& systemName);
// Whether the name lies in a memory folder and, when the file is there, its bytes.
MemoryLookup FindMemoryFile(const std::string& systemName, std::shared_ptr<const std::string>* bytes);
// The folder's files and sizes in name order; false when it is no memory folder.
bool ListMemoryFolder(const std::string& systemName, std::vector<std::pair<std::string, uint64_t>>* files);

// Deletes a file by its full name: 0 or -1 (flr_text_lines).
int32_t DeleteByName(const char* fullName);

// Names (flr_names).
bool IsSeparator(char c);
// Lead bytes of the system's double-byte code page.
bool IsLeadByte(uint8_t c);
void CopyName(char* destination, size_t size, const char* source);

} // namespace vx::flr
