// The engine API library's host entries (start, shutting down, stop) and its DDE server:
// the transaction callback, the command language and table, the special items and pokes.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

VX_BEGIN_DECLS

// Host entries.
VX_EXPORT int32_t API_Initialize(void);
VX_EXPORT int32_t API_Uninitialize(void);
VX_EXPORT void* API_ShuttingDown(void* value);

// The last status of a DDE execute or request.
VX_EXPORT void DSVR_SetLastStatus(int32_t status);
VX_EXPORT int32_t DSVR_GetLastStatus(void);

// The transaction callback (os::dde's contract: type, format, conversation, two string
// handles, data handle, two data words).
VX_EXPORT uintptr_t DSVR_DdeCallback(uint32_t type, uint32_t format, uint32_t conv, uint32_t hsz1, uint32_t hsz2,
                                     uint32_t data, uintptr_t data1, uintptr_t data2);
VX_EXPORT int32_t DSVR_CreateRequestItems(void);
VX_EXPORT int32_t DSVR_FreeRequestItems(void);
// The server's instance (0 while it does not run).
VX_EXPORT uint32_t DSVR_Instance(void);

// Command language. A handler gets the argument count, the arguments and the reply buffer
// (64,000 bytes, NULL for an execute).
typedef int32_t (*DSVR_Handler)(int32_t count, char** args, char* reply);
VX_EXPORT int32_t ProcessCommand(int32_t kind, char* text, char** reply);
VX_EXPORT int32_t API_ProcessCommand(int32_t kind, char* text, char** reply);
VX_EXPORT int32_t DSVR_FindCommand(const char* name, DSVR_Handler* handler, uint32_t* flags);
VX_EXPORT void DSVR_SortCommandTable(void);
VX_EXPORT int32_t DSVR_WriteCommandReport(OBJ_Object* handle);
VX_EXPORT int32_t DSVR_CheckCommandTable(OBJ_Object* handle);
VX_EXPORT int32_t API_WriteDDECommandReport(OBJ_Object* storage, int32_t replace);
VX_EXPORT int32_t API_CheckDDETableIntegrity(OBJ_Object* storage, int32_t replace);
// Binds a row's handler (every row that shares it) for tests; NULL gives the row its
// built-in handler back. 0, or -1 for an unknown name.
VX_EXPORT int32_t DSVR_SetHandlerForTests(const char* name, DSVR_Handler handler);
// The argument shape of the index-th row with a built-in handler: its name, the accepted
// counts (bit k for k arguments) and one mark letter per argument. -1 past the last.
VX_EXPORT int32_t DSVR_CommandArgs(int32_t index, const char** name, uint32_t* counts, const char** marks);

// Special request items and pokes.
VX_EXPORT uint32_t DSVR_ImagingItemRequest(const char* item, uint32_t format);
VX_EXPORT int32_t DSVR_Poke(const char* item, uint32_t data);
VX_EXPORT int32_t DSVR_DispatchPoke(const char* item, char* text);
VX_EXPORT int32_t DSVR_ParsePokeGroup(char* text, char** key, char** value, char** next);
// The format list text (a block of the memory manager, freed by the caller) and the inline
// clipboard-format-512 form: the 264-byte record and its 52-byte entries.
VX_EXPORT char* DSVR_FormatListText(void);
VX_EXPORT int32_t DSVR_FormatListRecord(uint8_t* buffer, int32_t size);

// Handler helpers.
VX_EXPORT OBJ_Object* DSVR_LayerFromArgs(const char* docwin, const char* page, const char* layer);
VX_EXPORT VXHANDLE DSVR_DocwinWindowFromArg(const char* docwin);
// Checked numbers: 0 and the value, or -4.
VX_EXPORT int32_t DSVR_ArgInt(const char* text, int32_t* value);
VX_EXPORT int32_t DSVR_ArgLong(const char* text, int32_t* value);
VX_EXPORT int32_t DSVR_ArgReal(const char* text, double* value);
// Loose numbers: the leading number, 0 without one.
VX_EXPORT int32_t DSVR_ArgLoose(const char* text);
VX_EXPORT double DSVR_ArgLooseReal(const char* text);
// The document window an argument names (0: the active one), or NULL.
VX_EXPORT OBJ_Object* DSVR_DocwinFromArg(const char* docwin);
VX_EXPORT OBJ_Object* DSVR_PageFromArgs(OBJ_Object* docwin, const char* page);
// The validation checks as state bits (whole: the whole-tree flag of checks 5, 6, 7 and 9).
VX_EXPORT int32_t DSVR_StateBits(OBJ_Object* object, int32_t whole, int32_t bits);
// Colour numbers 1..15 and their values; 0 / -1 for none.
VX_EXPORT int32_t DSVR_ColourOfNumber(int32_t number, uint32_t* colour);
VX_EXPORT int32_t DSVR_NumberOfColour(uint32_t colour);

VX_END_DECLS
