// The notification machinery inside the library: the registry's lists, the blocks and texts
// built per code, and the delivery walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vx/api_notify.h"

namespace vx::api::notify {

constexpr int kCodes = 104;
constexpr int kMenuEntries = 5120;
constexpr uint32_t kQueryFirst = 100;

// A registration: the record as stored, its menu intercept table (code 19) and whether it
// is still in its list (a walk holds a snapshot and checks this before each use).
struct Registration {
    VN_AdviseRecord record{};
    std::unique_ptr<int32_t[]> table;
    bool live = true;
};
using Entry = std::shared_ptr<Registration>;

// The list of a code (empty for codes out of range).
const std::vector<Entry>& List(int32_t code);
bool Empty(int32_t code);
int32_t Register(const VN_AdviseRecord& record);
int32_t Unregister(const VN_AdviseRecord& record);
// Removes one registration found gone during a walk.
void Drop(const Entry& entry);
// The DDE link count of a code (+1 or -1).
int32_t ChangeDDELinks(int32_t code, int32_t delta);
// Every registration and counter gone (the library's stop, and tests).
void ResetRegistry();

// Whether the engine shuts down: deliveries wait for every client then.
void SetShuttingDown(bool on);
bool ShuttingDown();

// A block of `size` bytes (168 and more), zero-filled, with its header.
using Block = std::vector<uint8_t>;
Block BlockHeader(int32_t code, uint32_t objectID, size_t variable);
void Put16(Block& b, size_t at, uint32_t v);
void Put32(Block& b, size_t at, uint32_t v);
void PutText(Block& b, size_t at, const char* text, size_t room);
uint32_t Get32(const uint8_t* p);

// Delivery: the number of deliveries made. A query's answer text, when one came, is left
// in `answer` (bounded by the section).
int32_t Deliver(int32_t code, Block& block, const char* text, std::string* answer = nullptr,
                bool* answered = nullptr);

// "(NOTIFYID:%d) " + text.
std::string TextLine(int32_t code, const char* text);

// The engine command of the block being delivered (code 19), for the table check.
void SetMenuCommand(int32_t command);

} // namespace vx::api::notify
