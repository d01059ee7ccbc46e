#pragma once
// The replication formats beside the ones bind.h declares, so that each
// member's descriptor reads like the phrase of its record table:
//   DataFormatBit()                          "1 bit"
//   DataFormatIntQuantized(min, max, bits)   "integer quantised to N bits over [a, b]"  0x20300
//   DataFormatIntOffset(min, max, bits)      "integer as offset from a in N bits"       0x60300
//   DataFormatVarArrayHeader(bits, min, max) "...; declared range [a, b]; element count of m"
//   DataFormatEditIntRange(min, max)         "not replicated (editing range [a, b])"    0x200
//   DataFormatEditFloatRange(min, max)       the same for floats                        0x400
//   DataFormatEditIntOffset(min, max, bits)  not replicated: an integer offset from a    0x40200
//   DataFormatEditFraction(min, max)         not replicated: a float quantised on [a, b] 0x20400
//   DataFormatEditBit()                      not replicated: a bool, range [0, 1]        0x201
//   DataFormatEditSubObject()                not replicated: a reflected object         0x800
// The non-replicated words exist for the developer tools (slider limits,
// pickers); the replication walk skips them.
#include "tavik/core/bind.h"

namespace tavik::bind {

consteval FormatDesc DataFormatBit() { return DataFormatRaw(1); }

// Integers clamped into [min, max] and scaled onto numBits (at most 32).
consteval FormatDesc DataFormatIntQuantized(s32 min, s32 max, u32 numBits) {
    FormatDesc f{DataFormat::kReplicate | DataFormat::kIsDefaultFormat | DataFormat::kIsQuantized | numBits, {0}};
    f.extra.irange = {min, max};
    return f;
}

// Integers clamped into [min, max] and sent as value - min in numBits.
consteval FormatDesc DataFormatIntOffset(s32 min, s32 max, u32 numBits) {
    FormatDesc f = DataFormatIntQuantized(min, max, numBits);
    f.word |= DataFormat::kIsOffset;
    return f;
}

// A count with a declared range; the count still goes out raw.
consteval FormatDesc DataFormatVarArrayHeader(u32 numBits, s32 min, s32 max) {
    FormatDesc f = DataFormatVarArrayHeader(numBits);
    f.extra.irange = {min, max};
    return f;
}

// Not replicated; the range only bounds the property grid's editor.
consteval FormatDesc DataFormatEditIntRange(s32 min, s32 max) {
    FormatDesc f{DataFormat::kIsDefaultFormat, {0}};
    f.extra.irange = {min, max};
    return f;
}
consteval FormatDesc DataFormatEditFloatRange(float min, float max) {
    FormatDesc f{DataFormat::kIsFloatRange, {0}};
    f.extra.frange = {min, max};
    return f;
}
consteval FormatDesc DataFormatEditIntOffset(s32 min, s32 max, u32 numBits) {
    FormatDesc f{DataFormat::kIsDefaultFormat | DataFormat::kIsOffset | numBits, {0}};
    f.extra.irange = {min, max};
    return f;
}
consteval FormatDesc DataFormatEditFraction(float min, float max) {
    FormatDesc f{DataFormat::kIsFloatRange | DataFormat::kIsQuantized, {0}};
    f.extra.frange = {min, max};
    return f;
}
consteval FormatDesc DataFormatEditBit() {
    FormatDesc f{DataFormat::kIsDefaultFormat | 1, {0}};
    f.extra.irange = {0, 1};
    return f;
}
consteval FormatDesc DataFormatEditSubObject() { return {DataFormat::kIsSubObject, {0}}; }

}  // namespace tavik::bind
