#pragma once
// An assertion that, when it is about to break into the debugger, first logs
// one more line at "ERROR" on channel "Assert" (leak and corruption reports).
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

#define tqVerifyMsgBreakLog(cond, text, ...)                                                                         \
    (__builtin_expect(!!(cond), 1) ? true                                                                            \
                                   : (::tavik::ReportAssertionFailure(text, __LINE__, __FILE__, tqFUNCTION_NAME)     \
                                          ? (::tavik::LogPrintf(__LINE__, __FILE__, "ERROR", "Assert", __VA_ARGS__), \
                                             ::tavik::DebugBreak(), false)                                           \
                                          : false))
