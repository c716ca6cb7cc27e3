// The transform pipeline: a tree of stage nodes through which raster data flows message by
// message, and the pump that runs it. Every stage of the core and of the mark library
// plugs in through ICL_AddTransToPipe and answers the four stage messages.
#pragma once

#include "vx/types.h"

// One message buffer of a node's list. A list never shrinks: it grows to the most messages
// a stage has produced in one call and is reused on every call.
typedef struct Msg {
    uint32_t length;   // valid bytes
    uint8_t* data;
    int32_t capacity;  // bytes allocated at data
    int32_t owns;      // 1: data was allocated with the message and goes with it
    struct Msg* next;
} Msg;

typedef struct PipeLine PipeLine;

// A stage procedure: (running pipeline, the node's context, stage message) -> result.
typedef int32_t (*ICL_PROC)(PipeLine* pipeline, void* context, int32_t message);

typedef struct Trans {
    struct Trans* outputs[3];
    int32_t outputCount;
    ICL_PROC procedure;      // NULL once the node's branch has ended
    ICL_PROC savedProcedure; // put back before the close so ended branches free too
    void* context;
    Msg* ownMsgs;
    Msg* inMsgs;             // the sender's own list, set before every call
    Msg* inCursor;
    Msg* outCursor;
    int32_t kind;            // ICL_KIND_*
    int32_t msgSize;         // capacity of each own message; 0 = no buffers of its own
    int32_t mode;
    int32_t outputForm;      // TRL_DATA_FORM (vx/trl.h)
} Trans;

struct PipeLine {
    Trans* head;
    Trans* current;  // where the next node attaches; while running, the executing node
    int32_t mode;    // ICL_MODE_*
    int32_t dataError; // set by stages that met bad data or a short read; read after the run
};

// Stage messages.
enum { ICL_MSG_START = 1, ICL_MSG_DATA = 2, ICL_MSG_END = 3, ICL_MSG_CLOSE = 4 };

// Stage results besides 0 (go on) and other negatives (failure).
enum { ICL_END = 3, ICL_BRANCH_DONE = -2601 };

// Node kinds: only a source head is pumped; the others are declarations.
enum { ICL_KIND_SOURCE = 0, ICL_KIND_SINK = 1, ICL_KIND_FILTER = 2, ICL_KIND_INPLACE = 3 };

// Mode bit 0: quiet and tolerant (no failure log, an ended branch closes instead of failing,
// the end message follows an error).
// Bit 1: nothing reads the values of the lines (a run that only asks whether the data decode):
// a stage may leave them as they are, its messages otherwise the same.
enum { ICL_MODE_TOLERANT = 0x1, ICL_MODE_UNREAD = 0x2 };

// Timer bit of the pump in the timing log.
enum { ICL_TIMER_POOLCOPY = 1024 };

VX_BEGIN_DECLS

VX_EXPORT PipeLine* ICL_OpenPipeLine(void);
VX_EXPORT int32_t ICL_AddTransToPipe(PipeLine* pipeline, ICL_PROC procedure, void* context,
                                     int32_t msgSize, int32_t kind, int32_t outputForm);
VX_EXPORT int32_t ICL_AddTransNamed(PipeLine* pipeline, ICL_PROC procedure, void* context,
                                    int32_t msgSize, int32_t kind, int32_t outputForm,
                                    const char* file, int line);
VX_EXPORT int32_t ICL_SendMsg(PipeLine* pipeline, int32_t message);
VX_EXPORT void ICL_StartInList(PipeLine* pipeline);
VX_EXPORT void ICL_StartOutList(PipeLine* pipeline);
VX_EXPORT Msg* ICL_GetNextInMsg(PipeLine* pipeline);
VX_EXPORT Msg* ICL_GetNextOutMsg(PipeLine* pipeline);
VX_EXPORT Trans* ICL_GetCurTrans(PipeLine* pipeline);
VX_EXPORT Trans* ICL_SetCurTrans(PipeLine* pipeline, Trans* node);
VX_EXPORT int32_t ICL_SetMode(PipeLine* pipeline, int32_t mode);
VX_EXPORT int32_t ICL_PoolCopy(PipeLine* pipeline);
VX_EXPORT int32_t ICL_ClosePipeLine(PipeLine* pipeline);

VX_END_DECLS
