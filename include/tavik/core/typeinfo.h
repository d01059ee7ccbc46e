#pragma once
// Printable type names, their hashes and the Lua type-id words. A name is the
// system's own text, given once per type by tqTYPE_NAME at global scope next
// to the type (or by the type's reflection declaration, bind.h):
//
//   tqTYPE_NAME(tavik::Scope, "class tavik::Scope");
//   tqTYPE_NAME((tavik::TVec4<float>), "struct tavik::TVec4<float> ");  // commas: parentheses
//
// Qualified forms are derived: "class tavik::Scope &", "struct tavik::Mat4
// const &", "class tavik::TutorialHud *", "const char *". A template instance's
// name ends in a blank ("struct tavik::TVec4<float> "), because the texts
// follow the Windows compiler's "> >". Templates whose instances are named
// from their arguments specialise TypeNameText with a Write function (see
// PrimitiveWrap below). Using a type that has no name does not compile.
#include <type_traits>

#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/primitive_wrap.h"

namespace tavik {

template <class T>
struct TVec3;
template <class T>
struct TVec4;

// Specialised per type: either `static constexpr const char* text` or
// `static void Write(internal::NameWriter&)`.
template <class T>
struct TypeNameText;

namespace internal {
constexpr u32 kTypeNameBufferSize = 512;

// Builds a name into a 512-byte buffer; a name that does not fit is reported
// ("length+1 <= bufLen") and cut at 511 characters.
class NameWriter {
public:
    explicit NameWriter(char (&buffer)[kTypeNameBufferSize]) : m_buffer(buffer) { m_buffer[0] = 0; }

    void Text(const char* text);
    void Int(s64 value);
    // The name of T as it appears inside another name (no final blank).
    template <class T>
    void Type();
    // Template instances: Open("struct tavik::TVec4"), the arguments with
    // Comma between them, Close.
    void Open(const char* templateName) {
        Text(templateName);
        Text("<");
    }
    void Comma() { Text(","); }
    void Close() { Text(LastChar() == '>' ? " >" : ">"); }

    char LastChar() const { return m_length ? m_buffer[m_length - 1] : 0; }
    u32 Length() const { return m_length; }

private:
    char* m_buffer;
    u32 m_length = 0;
    bool m_full = false;
};

template <class T>
concept NamedByText = requires {
    TypeNameText<T>::text;
};

template <class T>
void NameWriter::Type() {
    if constexpr (std::is_reference_v<T>) {
        Type<std::remove_reference_t<T>>();
        Text(std::is_rvalue_reference_v<T> ? " &&" : " &");
    } else if constexpr (std::is_pointer_v<T>) {
        Type<std::remove_pointer_t<T>>();
        Text(" *");
    } else if constexpr (std::is_const_v<T>) {
        // The Windows compiler writes "const char" but "struct X const".
        if constexpr (std::is_fundamental_v<T>) {
            Text("const ");
            Type<std::remove_const_t<T>>();
        } else {
            Type<std::remove_const_t<T>>();
            Text(" const");
        }
    } else if constexpr (NamedByText<T>) {
        // A declared text may carry the final blank of a template instance.
        const u32 start = m_length;
        Text(TypeNameText<T>::text);
        if (m_length - start >= 2 && m_buffer[m_length - 1] == ' ' && m_buffer[m_length - 2] == '>')
            m_buffer[--m_length] = 0;
    } else {
        TypeNameText<T>::Write(*this);
    }
}

// The buffer of one printable name, filled when first used.
struct TypeNameBuffer {
    template <class T>
    static TypeNameBuffer Make() {
        TypeNameBuffer b;
        NameWriter w(b.text);
        w.Type<T>();
        if (w.LastChar() == '>') w.Text(" ");
        return b;
    }
    char text[kTypeNameBufferSize];
};
}  // namespace internal

template <class T>
struct TypeName {
    // Never null; the same pointer on every call.
    static const char* Get() {
        static const internal::TypeNameBuffer s_name = internal::TypeNameBuffer::Make<T>();
        return s_name.text;
    }
    // FNV-1a of the printable name.
    static u32 Hash() {
        static const u32 s_hash = Fnv32a(Get());
        return s_hash;
    }
};

// Further type hashes a userdata may be taken as (its base types).
struct TypeHashList {
    u32 count;
    const u32* hashes;
};

// The list that names B alone, which userdata of classes derived from B
// carry. Its hash is set on the first call.
template <class B>
struct BaseTypeList {
    static const TypeHashList* Get() {
        static const u32 s_hash = TypeName<B>::Hash();
        static const TypeHashList s_list{1, &s_hash};
        return &s_list;
    }
};

// The list T's userdata carry: none, unless T's declarations name a base.
template <class T>
struct LuaBaseTypes {
    static const TypeHashList* Get() { return nullptr; }
};

// The next value of the process-wide type-id counter; the first is 1.
u32 AssignTypeId();

// The two type-id words of a Lua-bound type. Only their addresses are used:
// they key the type's pointer and box metatables in the Lua registry.
struct LuaTypeIdWords {
    u32 pointerId;
    u32 boxId;
};
// Draws a type's two words, the pointer id first.
LuaTypeIdWords DrawLuaTypeIds();

template <class T>
struct LuaTypeId {
    // One initialiser for both words, so their draw order is fixed.
    static inline LuaTypeIdWords words = DrawLuaTypeIds();
    static inline u32& pointerId = words.pointerId;
    static inline u32& boxId = words.boxId;
};

namespace internal {
template <class T>
struct UnparenType;
template <class T>
struct UnparenType<void(T)> {
    using type = T;
};
}  // namespace internal

}  // namespace tavik

// Userdata of Type answer to Base as well; declared beside Type's name, so
// that every unit that can name Type sees its list.
#define tqBASE_TYPE_LIST(Type, Base)                                                         \
    template <>                                                                              \
    struct tavik::LuaBaseTypes<Type> {                                                       \
        static const tavik::TypeHashList* Get() { return tavik::BaseTypeList<Base>::Get(); } \
    }

// Type may be parenthesised when it holds commas.
#define tqTYPE_NAME(Type, Text)                                                           \
    template <>                                                                           \
    struct tavik::TypeNameText<typename tavik::internal::UnparenType<void(Type)>::type> { \
        static constexpr const char* text = Text;                                         \
    }

template <>
struct tavik::TypeNameText<void> {
    static constexpr const char* text = "void";  // void(void) cannot pass through tqTYPE_NAME
};
tqTYPE_NAME(bool, "bool");
tqTYPE_NAME(char, "char");
tqTYPE_NAME(signed char, "signed char");
tqTYPE_NAME(unsigned char, "unsigned char");
tqTYPE_NAME(short, "short");
tqTYPE_NAME(unsigned short, "unsigned short");
tqTYPE_NAME(int, "int");
tqTYPE_NAME(unsigned int, "unsigned int");
// 64-bit integers as the Windows compiler names them.
tqTYPE_NAME(long, "__int64");
tqTYPE_NAME(unsigned long, "unsigned __int64");
tqTYPE_NAME(long long, "__int64");
tqTYPE_NAME(unsigned long long, "unsigned __int64");
tqTYPE_NAME(float, "float");
tqTYPE_NAME(double, "double");

// "struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> "
template <class Int, class Tag, int Base>
struct tavik::TypeNameText<tavik::PrimitiveWrap<Int, Tag, Base>> {
    static void Write(internal::NameWriter& w) {
        w.Open("struct tavik::PrimitiveWrap");
        w.Type<Int>();
        w.Comma();
        w.Type<Tag>();
        w.Comma();
        w.Int(Base);
        w.Close();
    }
};

// "struct tavik::TVec4<float> "
template <class T>
struct tavik::TypeNameText<tavik::TVec3<T>> {
    static void Write(internal::NameWriter& w) {
        w.Open("struct tavik::TVec3");
        w.Type<T>();
        w.Close();
    }
};
template <class T>
struct tavik::TypeNameText<tavik::TVec4<T>> {
    static void Write(internal::NameWriter& w) {
        w.Open("struct tavik::TVec4");
        w.Type<T>();
        w.Close();
    }
};
