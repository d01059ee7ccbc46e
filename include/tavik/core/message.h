#pragma once
// Deferred calls. A CallBuffer records calls of bound methods to run later:
// each record names the method's executor, the object, a copy of the packed
// arguments and, when the method returns something, a result slot. Records
// and argument copies live in the buffer's scope, so unwinding it releases a
// whole batch. A buffer belongs to one thread at a time.
//
// Every bound method gets a packer (PushWrapper) and an executor
// (CallWrapper) from the reflection declaration (bind.h). Argument block: a
// 16-byte ArgHeader, then the arguments in declaration order, each at its
// natural alignment; reference arguments travel as pointers. Whoever runs a
// buffer calls each record's execute(user, args, result slot) in list order.
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tavik/core/assert.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
struct LuaStackSlot;

// Leads every argument block; executors do not read it.
struct ArgHeader {
    u64 words[2];
};
static_assert(sizeof(ArgHeader) == 16);

class CallBuffer {
public:
    using ExecuteFn = void (*)(void* user, const void* args, void* result);
    static constexpr u16 kNoResult = 0xFFFF;
    static constexpr u32 kNoResultOffset = 0xFFFFFFFFu;

    struct Call {
        ExecuteFn execute;
        void* user;
        u16 argSize;
        u16 resultIndex;   // among the records with results; kNoResult when none
        u32 resultOffset;  // in the result storage; kNoResultOffset when none
        u16 resultSize;
        u16 value0;  // the packer's two small values
        u8 value1;
        u8 pad[3];
        void* args;  // 16-byte aligned copy; null when argSize is 0
        Call* next;
        const char* debugName;
    };
    static_assert(sizeof(Call) == 56);

    explicit CallBuffer(Scope& scope) : m_scope(&scope) {}

    // Appends a record. Null, after a report, when a size does not fit its
    // field or the result indices are used up (the 65,536th result would be
    // indistinguishable from kNoResult).
    Call* Insert(ExecuteFn execute, void* user, u32 argSize, u32 resultSize, u16 value0, u8 value1);

    u64 ResultBytes() const { return m_resultBytes; }
    Call* First() const { return m_first; }
    Call* Last() const { return m_last; }
    Scope* GetScope() const { return m_scope; }
    u32 CallCount() const { return m_callCount; }
    u32 ResultCount() const { return m_resultCount; }

private:
    u64 m_resultBytes = 0;  // each slot starts on a 16-byte boundary
    Call* m_first = nullptr;
    Call* m_last = nullptr;
    Scope* m_scope;
    u32 m_callCount = 0;
    u32 m_resultCount = 0;
};

namespace bind {

// Set for a type whose const references travel in a block as a copy of the
// value: a Lua stack slot names a place on the caller's stack, and the call
// must not depend on where the caller kept the slot record.
template <class T>
inline constexpr bool kCopiedInBlocks = false;
template <>
inline constexpr bool kCopiedInBlocks<LuaStackSlot> = true;

// Whether argument type A travels as the address of its object.
template <class A>
constexpr bool kAddressInBlock =
    std::is_reference_v<A> &&
    !(std::is_const_v<std::remove_reference_t<A>> && kCopiedInBlocks<std::remove_cvref_t<A>>);

// How an argument travels in a block: references as pointers, values (and
// the copied references) as themselves without qualifiers.
template <class A>
using StoredArg =
    std::conditional_t<kAddressInBlock<A>, std::add_pointer_t<std::remove_reference_t<A>>, std::remove_cvref_t<A>>;

template <class... A>
struct ArgLayout {
    static constexpr u32 kCount = sizeof...(A);
    // Whether the arguments can be copied as bytes into a record.
    static constexpr bool kStorable = (std::is_trivially_copyable_v<StoredArg<A>> && ...);

    static constexpr auto Compute() {
        struct Result {
            u32 offsets[kCount + 1];
            u32 size;
        } r{};
        u32 at = sizeof(ArgHeader), i = 0;
        ((at = (at + alignof(StoredArg<A>) - 1) & ~u32(alignof(StoredArg<A>) - 1), r.offsets[i++] = at,
          at += sizeof(StoredArg<A>)),
         ...);
        r.size = at;
        return r;
    }
    static constexpr auto kLayout = Compute();
    static constexpr u32 kSize = kLayout.size;

    template <u32 I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;

    template <u32 I>
    static StoredArg<Arg<I>> Read(const u8* block) {
        StoredArg<Arg<I>> v;
        memcpy(static_cast<void*>(&v), block + kLayout.offsets[I], sizeof(v));
        return v;
    }
    template <u32 I, class V>
    static void Write(u8* block, V&& value) {
        StoredArg<Arg<I>> v;
        if constexpr (kAddressInBlock<Arg<I>>)
            v = &value;
        else
            v = std::forward<V>(value);
        memcpy(block + kLayout.offsets[I], static_cast<const void*>(&v), sizeof(v));
    }
};

// A packed argument block for a layout; zeroed header.
template <class Layout>
struct alignas(16) ArgBlock {
    u8 bytes[Layout::kSize];
};

template <class F>
struct MethodTraits;
#define tqMETHOD_TRAITS(Qualifiers)                  \
    template <class C, class R, class... A>          \
    struct MethodTraits<R (C::*)(A...) Qualifiers> { \
        using Class = C;                             \
        using Result = R;                            \
        using Layout = ArgLayout<A...>;              \
    };
tqMETHOD_TRAITS() tqMETHOD_TRAITS(const) tqMETHOD_TRAITS(noexcept) tqMETHOD_TRAITS(const noexcept)
#undef tqMETHOD_TRAITS
    template <class F>
    struct MethodTraits<const F> : MethodTraits<F> {
};

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
    using Result = R;
    using Layout = ArgLayout<A...>;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};
template <class F>
struct FunctionTraits<const F> : FunctionTraits<F> {};

// Bytes of a result slot.
template <class R>
constexpr u32 kResultSize = sizeof(R);
template <>
inline constexpr u32 kResultSize<void> = 0;

namespace internal {
// Reports the null address of a reference argument under the name of the
// check for its type, "tavik::RefToPointer<class tavik::TrafficAi &>::Deref".
void ReportNullReference(const char* referenceName, int line, const char* file);

template <class T>
concept NamedArgType = ::tavik::internal::NamedByText<T> || requires(::tavik::internal::NameWriter& w) {
    TypeNameText<T>::Write(w);
};

// True when the stored address of reference argument A is null (reported).
template <class A>
bool NullReference(const StoredArg<A>& v) {
    if constexpr (kAddressInBlock<A>) {
        if (v) return false;
        if constexpr (NamedArgType<std::remove_cvref_t<A>>)
            ReportNullReference(TypeName<A>::Get(), __LINE__, __FILE__);
        else
            ReportNullReference(nullptr, __LINE__, __FILE__);
        return true;
    } else {
        return false;
    }
}
// Turns a stored argument back into the parameter.
template <class A>
decltype(auto) Unstore(StoredArg<A>& v) {
    if constexpr (kAddressInBlock<A>)
        return static_cast<A>(*v);
    else if constexpr (std::is_reference_v<A>)
        return static_cast<const StoredArg<A>&>(v);
    else
        return static_cast<StoredArg<A>&&>(v);
}

// Calls f with the arguments unpacked from block (a zero block when null);
// stores a result at result when both exist. False when a reference
// argument is null.
template <class Layout, class R, class F>
bool CallWithBlock(const void* block, void* result, F&& f) {
    alignas(16) static constexpr u8 kZeros[Layout::kSize] = {};
    const u8* bytes = block ? static_cast<const u8*>(block) : kZeros;
    return [&]<u32... I>(std::integer_sequence<u32, I...>) {
        auto stored = std::make_tuple(Layout::template Read<I>(bytes)...);
        // Every null reference is reported; the call is skipped after any.
        const u32 nulls = (0u + ... + u32(NullReference<typename Layout::template Arg<I>>(std::get<I>(stored))));
        if (nulls) return false;
        if constexpr (std::is_void_v<R>) {
            f(Unstore<typename Layout::template Arg<I>>(std::get<I>(stored))...);
        } else {
            R r = f(Unstore<typename Layout::template Arg<I>>(std::get<I>(stored))...);
            if (result) new (result) R(static_cast<R&&>(r));
        }
        return true;
    }
    (std::make_integer_sequence<u32, Layout::kCount>());
}
}  // namespace internal

// The executor of method M: calls it on user with the block's arguments.
template <auto M>
void CallWrapper(void* user, const void* args, void* result) {
    using Traits = MethodTraits<decltype(M)>;
    using C = typename Traits::Class;
    if (!tqVerifyMsg(user, "user")) return;
    C* object = static_cast<C*>(user);
    internal::CallWithBlock<typename Traits::Layout, typename Traits::Result>(
        args, result,
        [object](auto&&... a) -> decltype(auto) { return (object->*M)(static_cast<decltype(a)&&>(a)...); });
}

// The same for a free function; user is not used.
template <auto F>
void FunctionCallWrapper(void*, const void* args, void* result) {
    using Traits = FunctionTraits<decltype(F)>;
    internal::CallWithBlock<typename Traits::Layout, typename Traits::Result>(
        args, result, [](auto&&... a) -> decltype(auto) { return F(static_cast<decltype(a)&&>(a)...); });
}

template <class F>
constexpr bool kConstMethod = false;
template <class C, class R, class... A>
constexpr bool kConstMethod<R (C::*)(A...) const> = true;
template <class C, class R, class... A>
constexpr bool kConstMethod<R (C::*)(A...) const noexcept> = true;

// The packer of method M: appends a call of M on user with a copy of the
// size bytes at args; the record's two small values are the size of the
// target's type and whether the call leaves the target unchanged, so that
// an executor can tell the calls that only read. Returns the handle of the
// result: its index in the low 16 bits, kNoResult when the method returns
// nothing or the call was refused; the high 16 bits are 0.
template <auto M, u16 kTargetSize = 1>
u32 PushWrapper(CallBuffer& buffer, void* user, const void* args, u32 size) {
    using Traits = MethodTraits<decltype(M)>;
    using R = typename Traits::Result;
    // The executor reads a whole block: a shorter one is refused.
    if (!tqVerifyMsg(args && size >= sizeof(ArgHeader) && size >= Traits::Layout::kSize,
                     "size >= sizeof(ArgHeader) && size <= msg->argSize"))
        return CallBuffer::kNoResult;
    CallBuffer::Call* call = buffer.Insert(&CallWrapper<M>, user, size, kResultSize<R>, kTargetSize,
                                           kConstMethod<std::remove_const_t<decltype(M)>> ? 1 : 0);
    if (!call) return CallBuffer::kNoResult;
    memcpy(call->args, args, size);
    return u32(call->resultIndex);
}

// Packs arguments for method or function F into a block.
template <class Layout, class... V>
ArgBlock<Layout> PackArgs(V&&... values) {
    static_assert(sizeof...(V) == Layout::kCount, "argument count");
    ArgBlock<Layout> block{};
    [&]<u32... I>(std::integer_sequence<u32, I...>) {
        (Layout::template Write<I>(block.bytes, std::forward<V>(values)), ...);
    }
    (std::make_integer_sequence<u32, Layout::kCount>());
    return block;
}
template <auto M, class... V>
auto PackMethodArgs(V&&... values) {
    return PackArgs<typename MethodTraits<decltype(M)>::Layout>(std::forward<V>(values)...);
}

}  // namespace bind
}  // namespace tavik
