// The frame every reader of the office text library shares: the batch loop of an entry
// point, the hand-over of a paused reader to its delay object, appends in the middle of a
// batch, and the reader's own file position.
//
// Ownership: a reader state given to RunBatches belongs to it; RunBatches either closes it
// (input exhausted) or hands it to the delay object, which closes it exactly once.
#pragma once

#include "vx/etx_token.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdint>

namespace txt {

// Next batch: 0 with at least one token at *tokens, -1 at the end; a NULL tokens pointer
// closes the state and gives 0. Close frees the state.
using NextBatchFn = int32_t (*)(void* state, const EtxToken** tokens, int16_t* count);
using CloseFn = void (*)(void* state);

// Appends batch after batch until the input ends or an append pauses; finalEmptyAppend ends
// the stream with the empty append before the state is closed. Always 0.
int32_t RunBatches(void* source, void* state, NextBatchFn next, CloseFn close, bool finalEmptyAppend);

// A full token array appended while a batch is being made: no pause can be raised by it.
void AppendMidBatch(void* source, const EtxToken* tokens, int32_t count);

// Reads up to count bytes at *filePos and moves *filePos to the handle's new position.
int32_t ReadAt(OBJ_Object* file, int32_t* filePos, void* buffer, int32_t count);

// The stream `name` of the compound file that `spec` names (its full name into `full`, of
// FLR_FULLNAME_SIZE bytes), the storage closed at once: the stream keeps what it needs.
// Null when the file, its storage or the stream does not open.
OBJ_Object* OpenStorageStream(const FLR_FileSpec* spec, const char* name, char* full);

// The handle's current position.
int32_t Position(OBJ_Object* file);

}  // namespace txt
