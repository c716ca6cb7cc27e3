// The DDE server inside the library: its start and stop, and what the items and pokes share.
#pragma once

#include <cstdint>
#include <string>

namespace vx::api::dde {

// The instance, service, topics and items; false when the DDE layer refused.
bool StartServer();
void StopServer();
bool Running();
uint32_t Instance();
// The engine topic's handle (advise posts go to it).
uint32_t EngineTopic();
// A CF_TEXT data handle of the text with its NUL, owned by the layer.
uint32_t TextData(const char* text, uint32_t item);
// The text of a data handle, ended at its first NUL; empty when there is none.
std::string DataText(uint32_t data);
// The advise items post through the server while it runs.
void PostAdviseItem(const char* item);

constexpr uint32_t kFormatListFormat = 512;
constexpr int32_t kReplySize = 64000;

} // namespace vx::api::dde
