// The private record of a user attribute list (type 452).
#pragma once

#include <cstdint>

namespace vx::doc {

// One block: the fixed part, then the name's characters. New entries go to the front.
struct UserAttribute {
    const char* name;
    int32_t size;
    void* value;
    UserAttribute* next;
    char text[1];
};

struct UserAttributeList {
    UserAttribute* head;
};

} // namespace vx::doc
