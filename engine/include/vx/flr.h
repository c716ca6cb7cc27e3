// The file layer: storages (files, memory, OLE storages and streams, ASCII85 blocks), open
// handles, reads and writes in either byte order, file names and file utilities, S6 texts.
//
// Storages and open handles are engine objects (vx/obj.h): a handle holds a reference to
// its storage and FLR_Close releases one reference. The engine's own paths are POSIX;
// names in the Windows form met inside files ("C:\x\a.tif") are converted where the layer
// calls the system.
//
// Ownership: a storage from a Create call (and FLR_GetUniqueStorage) is owned by the caller;
// FLR_OpenFile gives a handle the caller closes with FLR_Close. FLR_CombinePathsAndExts,
// FLR_CombinePathsAndMasks and FLR_ParseFileList return new memory-manager blocks
// (RMM_Free). FLR_GetTempPath belongs to the layer. FLR_GetLine, FLR_GetFirstPath and
// FLR_GetFullFilename write into the caller's buffer and return it.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

// Sizes of the name fields of a file spec.
enum {
    FLR_NAME_SIZE = 258,
    FLR_FOLDER_SIZE = 260,
    FLR_FULLNAME_SIZE = 512, // what FLR_FullFileName writes at most, the NUL included
};

// What every name-based call takes. The full name is the folder, a separator and the name.
typedef struct FLR_FileSpec {
    char name[FLR_NAME_SIZE];     // without folder
    int16_t vRefNum;              // kept for callers, 0 when unknown
    char folder[FLR_FOLDER_SIZE]; // no trailing separator needed
    int32_t shareWrite;           // set when the file could only be opened sharing writes
} FLR_FileSpec;

// Status of a storage or handle.
typedef struct FLR_StatusRecord {
    uint32_t reserved1[2];
    uint64_t size;
    uint32_t dosDateTime; // date in the high 16 bits, time in the low 16 bits
    uint32_t attributes;
    uint32_t reserved2[3];
} FLR_StatusRecord;

// A double-byte aware character.
typedef struct FLR_CharRecord {
    int32_t length; // 1 or 2
    uint8_t bytes[2];
} FLR_CharRecord;

// Storage kinds.
enum {
    FLR_KIND_FILE = 0,
    FLR_KIND_MEMORY = 1,
    FLR_KIND_OLESTORAGE = 2,
    FLR_KIND_OLESTREAM = 3,
    FLR_KIND_ASCII85 = 4,
};

// Access modes of FLR_Open: the low byte is the mode, the flags sit above it.
enum {
    FLR_READ = 1,
    FLR_WRITE = 2,
    FLR_READWRITE = 3,
    FLR_APPEND = 4,
    FLR_READAPPEND = 5,
    FLR_OPENREADWRITE = 8,
    FLR_DELETE = 9,
    FLR_CREATE = 10,
    FLR_TEST = 11,
    FLR_RANDOM = 0x2000,   // random access, else sequential scanning
    FLR_BUFFERED = 0x8000, // attach a read buffer (file handles)
};

// Storage flags.
enum { FLR_FLAG_TEMPORARY = 0x0001 };

// Seek origins.
enum { FLR_SEEK_SET = 1, FLR_SEEK_CUR = 2, FLR_SEEK_END = 3 };

// Results.
enum {
    FLR_EOF_BYTE = 0xFE09,     // FLR_GetByte at the end
    FLR_ERR_BADMODE = -501,    // mode not allowed for a file
    FLR_ERR_CHAREOF = -503,    // end of data in FLR_GetChar
    FLR_ERR_CHARWRITE = -505,  // FLR_PutChar failed
    FLR_ERR_NOMEM = -506,      // no memory for the handle or a copy
    FLR_ERR_NONAME = -510,     // FLR_FullFileName without a name
    FLR_ERR_SHARING = -512,    // OLE sharing violation
};

// Validity codes of name checks (message ids).
enum {
    FLR_BADNAME = 1131,
    FLR_NONAMEGIVEN = 1132,
    FLR_WILDCARDS = 1133,
    FLR_NOFOLDER = 49,
};

// Enumeration callback: a non-zero result stops the enumeration and is returned.
typedef int32_t (*FLR_EnumProc)(FLR_FileSpec* spec, FLR_StatusRecord* find, VXLPARAM user);

VX_BEGIN_DECLS

// Storages and handles.
VX_EXPORT OBJ_Object* FLR_CreateFileStorage(const FLR_FileSpec* spec, int32_t start,
                                            int32_t length);
VX_EXPORT OBJ_Object* FLR_CreateMemoryStorage(void);
VX_EXPORT OBJ_Object* FLR_CreateOleStgStorage(OBJ_Object* parent, const char* name);
VX_EXPORT OBJ_Object* FLR_CreateOleStrmStorage(OBJ_Object* parent, const char* name);
VX_EXPORT VXSTATUS FLR_Open(OBJ_Object* storage, int32_t mode, OBJ_Object** handle);
VX_EXPORT VXSTATUS FLR_Close(OBJ_Object* object);
VX_EXPORT VXSTATUS FLR_DestroyObject(OBJ_Object* object);
VX_EXPORT VXSTATUS FLR_OpenFile(FLR_FileSpec* spec, int32_t mode, OBJ_Object** handle);
VX_EXPORT VXSTATUS FLR_OpenMemory(const void* data, int32_t mode, int32_t count,
                                  OBJ_Object** handle);
VX_EXPORT VXSTATUS FLR_OpenMemoryWithoutCopy(void* block, int32_t mode, int32_t count,
                                             OBJ_Object** handle);
VX_EXPORT VXSTATUS FLR_OpenOleStorageFile(const char* fullName, int32_t mode,
                                          OBJ_Object** handle);
VX_EXPORT VXSTATUS FLR_OpenOleStorageInStorageFile(OBJ_Object* parent, const char* name,
                                                   int32_t mode, OBJ_Object** handle);
VX_EXPORT VXSTATUS FLR_OpenOleStreamInStorage(OBJ_Object* parent, const char* name,
                                              int32_t mode, OBJ_Object** handle);
VX_EXPORT int32_t FLR_IsOleStorageFile(const FLR_FileSpec* spec);
VX_EXPORT VXSTATUS FLR_OleStorageContents(OBJ_Object* handle, int32_t* count, char*** list);
VX_EXPORT int32_t FLR_Buffer(OBJ_Object* handle);
VX_EXPORT int32_t FLR_CloseBuffer(OBJ_Object* handle);
VX_EXPORT int32_t FLR_GetFileHandle(OBJ_Object* handle);
/* A handle opened for reading only on one whole memory block: the block, its size and the
   handle's position, which the caller may read and move within the size instead of calling
   FLR_Read and FLR_Seek for every few bytes (valid until the handle is closed). NULL for any
   other handle. */
VX_EXPORT const uint8_t* FLR_MemoryReadView(OBJ_Object* handle, uint32_t* size, uint32_t** position);
VX_EXPORT int32_t FLR_GetStorageType(OBJ_Object* object);
VX_EXPORT int32_t FLR_SetFlags(OBJ_Object* object, uint16_t flags);
VX_EXPORT int32_t FLR_GetFlags(OBJ_Object* object);

// Memory folders: files held in memory under a folder name, which FLR_OpenFile (reading only),
// FLR_FileExists, FLR_IsDir and FLR_EnumFileList find before the disk. The data is copied; a
// name added again replaces its file; names have no separator. Removing the folder drops its
// files. 0, or -1 (FLR_ERR_NOMEM without memory).
VX_EXPORT int32_t FLR_AddMemoryFile(const char* folder, const char* name, const void* data,
                                    int32_t count);
VX_EXPORT int32_t FLR_RemoveMemoryFolder(const char* folder);

// Reading and writing. Positions are 64-bit, passed as a low half and an optional high
// half (in and out); the result is the low half of the new position.
VX_EXPORT int32_t FLR_Read(OBJ_Object* handle, void* buffer, int32_t count);
VX_EXPORT int32_t FLR_HugeRead(OBJ_Object* handle, void* buffer, int32_t count);
VX_EXPORT int32_t FLR_Write(OBJ_Object* handle, const void* data, int32_t count);
VX_EXPORT int32_t FLR_HugeWrite(OBJ_Object* handle, const void* data, int32_t count);
// A writer that fails by itself marks its open file so: the file's new content is dropped on
// close, as after a failed write, and a replaced file keeps its old content. 0, or -1.
VX_EXPORT int32_t FLR_AbandonWrite(OBJ_Object* handle);
VX_EXPORT int32_t FLR_Seek(OBJ_Object* handle, int32_t offsetLow, int32_t* offsetHigh,
                           int32_t origin);
VX_EXPORT int32_t FLR_IsEof(OBJ_Object* handle);
VX_EXPORT int32_t FLR_GetByte(OBJ_Object* handle);
VX_EXPORT int32_t FLR_UngetByte(OBJ_Object* handle);
VX_EXPORT int32_t FLR_PutByte(OBJ_Object* handle, int32_t byte);
VX_EXPORT int32_t FLR_GetChar(OBJ_Object* handle, FLR_CharRecord* character);
VX_EXPORT int32_t FLR_UngetChar(OBJ_Object* handle, const FLR_CharRecord* character);
VX_EXPORT int32_t FLR_PutChar(OBJ_Object* handle, const FLR_CharRecord* character);
VX_EXPORT char* FLR_GetLine(char* buffer, int32_t size, OBJ_Object* handle);
VX_EXPORT int32_t FLR_PutLine(const char* text, OBJ_Object* handle);
VX_EXPORT int32_t FLR_Stat(OBJ_Object* handle, FLR_StatusRecord* status);
VX_EXPORT int32_t FLR_Rename(const FLR_FileSpec* from, const FLR_FileSpec* to);
VX_EXPORT int32_t FLR_DeleteFile(const FLR_FileSpec* spec);
VX_EXPORT int32_t FLR_FileCopy(OBJ_Object* destination, OBJ_Object* source, int32_t count);
VX_EXPORT int32_t FLR_ReadFile(FLR_FileSpec* spec, void** block, int32_t* length);
VX_EXPORT int32_t FLR_WriteFile(FLR_FileSpec* spec, const void* data, int32_t length);

// Byte order: each converter takes the bytes in file order. Intel (I) is least
// significant byte first, Motorola (M) most significant first. Each To form is the same
// routine as its From twin.
VX_EXPORT uint32_t FLR_FromI16(const void* bytes);
VX_EXPORT uint32_t FLR_ToI16(const void* value);
VX_EXPORT uint32_t FLR_FromM16(const void* bytes);
VX_EXPORT uint32_t FLR_ToM16(const void* value);
VX_EXPORT uint32_t FLR_FromI32(const void* bytes);
VX_EXPORT uint32_t FLR_ToI32(const void* value);
VX_EXPORT uint32_t FLR_FromM32(const void* bytes);
VX_EXPORT uint32_t FLR_ToM32(const void* value);
VX_EXPORT uint32_t FLR_FromMiddleEndian(const void* bytes);
VX_EXPORT int32_t FLR_FromFIEEE(const void* source, float* destination);
VX_EXPORT int32_t FLR_ToFIEEE(void* destination, const float* source);
VX_EXPORT int32_t FLR_FromDIEEE(const void* source, double* destination);
VX_EXPORT int32_t FLR_ToDIEEE(void* destination, const double* source);
VX_EXPORT int32_t FLR_FromIDouble(const void* bytes, double* destination);
VX_EXPORT int32_t FLR_FromMDIEEE(const void* bytes, double* destination);
VX_EXPORT int32_t FLR_FromMFIEEE(const void* bytes, float* destination);
VX_EXPORT int32_t FLR_FromFMSBIN(const void* source, float* destination);

// Numbers on a handle: 0, or -1 when fewer bytes came. A NULL variable skips the value.
VX_EXPORT int32_t FLR_ReadI16(OBJ_Object* handle, int16_t* value);
VX_EXPORT int32_t FLR_ReadI32(OBJ_Object* handle, int32_t* value);
VX_EXPORT int32_t FLR_ReadM16(OBJ_Object* handle, int16_t* value);
VX_EXPORT int32_t FLR_ReadM32(OBJ_Object* handle, int32_t* value);
VX_EXPORT int32_t FLR_ReadIDouble(OBJ_Object* handle, double* value);
VX_EXPORT int32_t FLR_WriteI16(OBJ_Object* handle, int16_t value);
VX_EXPORT int32_t FLR_WriteI32(OBJ_Object* handle, int32_t value);
VX_EXPORT int32_t FLR_WriteM16(OBJ_Object* handle, int16_t value);
VX_EXPORT int32_t FLR_WriteM32(OBJ_Object* handle, int32_t value);
VX_EXPORT int32_t FLR_WriteIDouble(OBJ_Object* handle, double value);

// File names and file utilities.
VX_EXPORT int32_t FLR_FullFileName(char* destination, const char* folder, const char* name);
VX_EXPORT int32_t FLR_SplitPath(const char* fullName, char* folder, char* name);
VX_EXPORT int32_t FLR_CheckValidFilename(const char* fullName, int32_t checkFolder,
                                         int32_t show);
VX_EXPORT int32_t FLR_CheckValidFileInfo(const FLR_FileSpec* spec, int32_t checkFolder,
                                         int32_t show);
VX_EXPORT int32_t FLR_CheckValidStorage(OBJ_Object* object, int32_t checkFolder, int32_t show);
VX_EXPORT int32_t FLR_FileExists(const FLR_FileSpec* spec);
VX_EXPORT int32_t FLR_FileWriteAble(const FLR_FileSpec* spec);
VX_EXPORT int32_t FLR_IsDir(const char* path);
VX_EXPORT int32_t FLR_PathCmp(const char* a, const char* b, int32_t ignored1, int32_t ignored2);
VX_EXPORT const char* FLR_GetTempPath(void);
VX_EXPORT int32_t FLR_GetUniqueFname(FLR_FileSpec* spec, const char* extension);
VX_EXPORT OBJ_Object* FLR_GetUniqueStorage(OBJ_Object* storage, const char* extension);
VX_EXPORT int32_t FLR_GetAlternatePath(char* path);
VX_EXPORT char* FLR_GetFirstPath(char* destination, const char* folderList);
VX_EXPORT char* FLR_CombinePathsAndExts(const char* folderList, const char* extensionList);
VX_EXPORT char* FLR_CombinePathsAndMasks(const char* folderList, const char* maskList);
VX_EXPORT char* FLR_ParseFileList(const char* fileList);
VX_EXPORT int32_t FLR_EnumFileList(const char* maskList, FLR_EnumProc callback, int32_t ignored,
                                   VXLPARAM user);
VX_EXPORT char* FLR_GetFullFilename(OBJ_Object* object, char* destination);
VX_EXPORT char* FLR_GetBaseFilename(OBJ_Object* object, char* destination);
VX_EXPORT char* FLR_GetPath(OBJ_Object* object, char* destination);
VX_EXPORT int32_t FLR_SetPath(OBJ_Object* object, const char* folder);
VX_EXPORT int32_t FLR_GetVRefNum(OBJ_Object* object);
VX_EXPORT int32_t FLR_GetShareWriteFlag(OBJ_Object* object);
VX_EXPORT int32_t FLR_GetOffset(OBJ_Object* object);
VX_EXPORT int32_t FLR_GetLength(OBJ_Object* object);
VX_EXPORT int32_t FLR_CompareStorage(OBJ_Object* a, OBJ_Object* b);
VX_EXPORT OBJ_Object* FLR_FnameListToStorageList(const char* const* names);

// ASCII85 blocks and S6 texts.
VX_EXPORT const char* FLR_ASCII85_GetTagData(OBJ_Object* handle);
VX_EXPORT void* FLR_InitS6Write(void);
VX_EXPORT int32_t FLR_S6Write(OBJ_Object* handle, const void* data, int32_t count);
VX_EXPORT int32_t FLR_S6Close(OBJ_Object* handle);
VX_EXPORT void* FLR_InitS6Read(void);
VX_EXPORT int32_t FLR_S6Read(OBJ_Object* handle, void* destination, int32_t count);
VX_EXPORT void FLR_S6CloseRead(void);

VX_END_DECLS
