#pragma once
// The rules every reader of type records relies on, checked over one record.
// Declarations are checked while they compile; this catches records made or
// changed any other way, and runs over every registered record in the tests.
#include "tavik/core/bind.h"

namespace tavik::bind {

#define tqRECORD_FAULTS(X)                                                          \
    X(NoName, "record without a name")                                              \
    X(BadAlignment, "alignment is not a power of two")                              \
    X(NullArray, "array without an address")                                        \
    X(UnnamedEntry, "method, function, constructor or enumerator without a name")   \
    X(NoConstruct, "constructor without a construct function")                      \
    X(BadHook, "replication hook set without a function")                           \
    X(MemberNoName, "member without a name")                                        \
    X(BadPrimitive, "unknown kind code")                                            \
    X(BadElementSize, "element size does not match the kind")                       \
    X(BadSize, "size is not elementSize x arraySize")                               \
    X(OutsideType, "offset + size outside the type")                                \
    X(BadMemberPointer, "member pointer differs from the offset")                   \
    X(BadReference, "reference member without size 0 and offset -1")                \
    X(UnknownFormat, "unknown format combination")                                  \
    X(BadNumBits, "numBits does not fit the element")                               \
    X(BadArraySize, "replicated member with arraySize 0")                           \
    X(VarArrayWithoutHeader, "variable array without a header before it")           \
    X(BadVarArrayHeader, "variable-array header is not one integer")                \
    X(BadSubObject, "sub-object without a record or with the wrong size")           \
    X(BadPointer, "pointer member is not one 8-byte pointer")                       \
    X(BadCustom, "custom member without callbacks or with more than one element")   \
    X(BadString, "string member is not one string of 8-bit characters")             \
    X(BadFloatRange, "float range on a member without 4-byte floats, or min > max") \
    X(BadIntRange, "integer range with min > max")                                  \
    X(BadCounts, "replicated counts do not match the members")

enum class RecordFault : u32 {
#define X(id, text) id,
    tqRECORD_FAULTS(X)
#undef X
        Count
};
const char* RecordFaultText(RecordFault fault);

// Called for each fault; member is null for faults of the record itself.
using RecordFaultFn = void (*)(void* context, const TypeBinding& type, const DataBinding* member, RecordFault fault);

// Whether bits 8-18 of a format word form a combination the readers know.
bool IsKnownFormat(u32 word);

// The number of faults found; each goes to report when one is given.
u32 CheckTypeBinding(const TypeBinding& type, RecordFaultFn report = nullptr, void* context = nullptr);

}  // namespace tavik::bind
