#pragma once
// Printable type names and their hashes. A name is the system's own text,
// given once per type by tqTYPE_NAME at global scope next to the type:
//
//   tqTYPE_NAME(tavik::Scope, "class tavik::Scope")
//
// The reference and pointer forms of a declared type are derived from it
// ("class tavik::Scope &", "struct tavik::Mat4 const &"). Using a type that
// has no declaration does not compile.
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/hash.h"

namespace tavik {

// Specialised by tqTYPE_NAME; `text` is the printable name.
template <class T>
struct TypeNameText;

namespace internal {
constexpr u32 kTypeNameBufferSize = 512;

// Writes base followed by suffix into buffer; the suffix is dropped (after
// a report) when the two do not fit.
inline const char* ComposeTypeName(char (&buffer)[kTypeNameBufferSize], const char* base, const char* suffix) {
    const size_t a = strlen(base);
    const size_t b = strlen(suffix);
    if (!tqVerifyMsg(a + b + 1 <= kTypeNameBufferSize, "length+1 <= bufLen")) return base;
    memcpy(buffer, base, a);
    memcpy(buffer + a, suffix, b + 1);
    return buffer;
}

template <class T>
struct TypeNameOf {
    static const char* Get() { return TypeNameText<T>::text; }
};

// A declared name with a suffix, composed on first use.
template <class T, class Form>
struct DerivedTypeName {
    static const char* Get() {
        static char s_buffer[kTypeNameBufferSize];
        static const char* const s_name = ComposeTypeName(s_buffer, TypeNameOf<T>::Get(), Form::kSuffix);
        return s_name;
    }
};
struct ConstRefForm {
    static constexpr const char* kSuffix = " const &";
};
struct RefForm {
    static constexpr const char* kSuffix = " &";
};
struct PointerForm {
    static constexpr const char* kSuffix = " *";
};

template <class T>
struct TypeNameOf<const T&> : DerivedTypeName<T, ConstRefForm> {};
template <class T>
struct TypeNameOf<T&> : DerivedTypeName<T, RefForm> {};
template <class T>
struct TypeNameOf<T*> : DerivedTypeName<T, PointerForm> {};
}  // namespace internal

template <class T>
struct TypeName {
    // Never null; the same pointer on every call.
    static const char* Get() { return internal::TypeNameOf<T>::Get(); }
    // FNV-1a of the printable name.
    static u32 Hash() {
        static const u32 s_hash = Fnv32a(Get());
        return s_hash;
    }
};

}  // namespace tavik

#define tqTYPE_NAME(Type, Text)                   \
    template <>                                   \
    struct tavik::TypeNameText<Type> {            \
        static constexpr const char* text = Text; \
    }

tqTYPE_NAME(int, "int");
tqTYPE_NAME(bool, "bool");
tqTYPE_NAME(unsigned int, "unsigned int");
tqTYPE_NAME(float, "float");
