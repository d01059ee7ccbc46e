#pragma once
// The four codec exports, thin entries to the byte codecs: defined once for
// the library and its test stand-in, each with its own export attribute.
#include "tavik/core/byte_codecs.h"

// clang-format off
#define tqTARVEL_CODEC_EXPORTS(EXPORT)                                                                         \
    EXPORT ::tavik::s32 TarvelApi_DecodeBase16(void* out, ::tavik::s32 capacity, const char* text,             \
                                               ::tavik::s32 length) {                                          \
        return ::tavik::DecodeBase16(out, capacity, text, length);                                             \
    }                                                                                                          \
    EXPORT ::tavik::s32 TarvelApi_EncodeBase16(char* out, ::tavik::s32 capacity, const void* bytes,            \
                                               ::tavik::s32 count) {                                           \
        return ::tavik::EncodeBase16ToBuffer(out, capacity, bytes, count);                                     \
    }                                                                                                          \
    EXPORT ::tavik::s32 TarvelApi_DecodeBase64(void* out, ::tavik::s32 capacity, const char* text,             \
                                               ::tavik::s32 length) {                                          \
        return ::tavik::DecodeBase64(out, capacity, text, length);                                             \
    }                                                                                                          \
    EXPORT ::tavik::s32 TarvelApi_EncodeBase64(char* out, ::tavik::s32 capacity, const void* bytes,            \
                                               ::tavik::s32 count) {                                           \
        return ::tavik::EncodeBase64(out, capacity, bytes, count);                                             \
    }
// clang-format on
