/*
 * Reports null references and records deferred calls. CallBuffer::Insert takes a Call and its
 * argument block from the scope and appends it to a linked list in insertion order, while a result
 * only gets an offset and an index in a layout that grows with each such call.
 */
#include "tavik/core/message.h"

#include <cstdio>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"

namespace tavik {

void bind::internal::ReportNullReference(const char* referenceName, int line, const char* file) {
    // The fixed text around the name takes 28 characters, so the 32 extra bytes also hold the
    // terminator; a name too long for the buffer is cut by snprintf.
    char function[::tavik::internal::kTypeNameBufferSize + 32];
    snprintf(function, sizeof function, "tavik::RefToPointer<%s>::Deref", referenceName ? referenceName : "T");
    if (ReportAssertionFailure("t", line, file, function)) {
        tqLogError("Assert", "Null reference");
        DebugBreak();
    }
}

CallBuffer::Call* CallBuffer::Insert(ExecuteFn execute, void* user, u32 argSize, u32 resultSize, u16 value0,
                                     u8 value1) {
    // Sizes are stored in 16 bits. The checks that return nullptr run before anything is allocated
    // or counted, so a refused call leaves the list unchanged.
    if (!tqVerifyMsg(argSize <= 0xFFFF, "argSize <= 0xFFFF")) return nullptr;
    if (!tqVerifyMsg(resultSize <= 0xFFFF, "resultSize <= 0xFFFF")) return nullptr;
    u64 resultOffset = 0;
    if (resultSize) {
        // Index 0xFFFF means "no result", so it is never handed out.
        if (!tqVerifyMsg(m_resultCount < kNoResult, "resultCount < 0xFFFF")) return nullptr;
        // Rounds up to a multiple of 16: after a first result of 20 bytes the next one starts at
        // 32.
        resultOffset = (m_resultBytes + 15) & ~u64(15);
        if (!tqVerifyMsg(resultOffset + resultSize < kNoResultOffset, "resultOffset < 0xFFFFFFFF")) return nullptr;
    }
    tqAssertMsg(!m_scope->Sealed(), "!Sealed()");

    Call* data = static_cast<Call*>(m_scope->Alloc(sizeof(Call), 8));
    data->execute = execute;
    data->user = user;
    data->argSize = static_cast<u16>(argSize);
    data->value0 = value0;
    data->value1 = value1;
    data->pad[0] = data->pad[1] = data->pad[2] = 0;
    // Insert only reserves the argument block; it does not fill it.
    data->args = argSize ? m_scope->Alloc(argSize, 16) : nullptr;
    data->next = nullptr;
    data->debugName = "Lua - todo";
    if (resultSize) {
        data->resultOffset = static_cast<u32>(resultOffset);
        m_resultBytes = resultOffset + resultSize;
        data->resultIndex = static_cast<u16>(m_resultCount);
        data->resultSize = static_cast<u16>(resultSize);
        ++m_resultCount;
    } else {
        data->resultOffset = kNoResultOffset;
        data->resultIndex = kNoResult;
        data->resultSize = 0;
    }
    ++m_callCount;

    tqAssertMsg((!m_first) == (!m_last), "(!m_first) == (!m_last)");
    tqAssertMsg(!data->next, "!data->next");
    if (!m_last) {
        m_first = data;
    } else {
        tqAssertMsg(!m_last->next, "!m_last->next");
        m_last->next = data;
    }
    m_last = data;
    return data;
}

}  // namespace tavik
