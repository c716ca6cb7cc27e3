// The os library is built with hidden visibility: each header wraps what it declares in
// OS_API_BEGIN / OS_API_END, so the library exports its interface and nothing else.
#pragma once

#define OS_API_BEGIN _Pragma("GCC visibility push(default)")
#define OS_API_END _Pragma("GCC visibility pop")
