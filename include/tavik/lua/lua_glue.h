#pragma once
// The Lua glue of a reflected type, derived from its one declaration
// (tqREFLECT, core/bind.h). The core's record is a constant built where
// LuaJIT is not linked, so its Lua hooks stay null; LuaTypeOf<T>() is the
// same record with the hooks filled: metatables and box __gc, "SetMembers",
// each member's luaFetch, each method's and function's luaCall, and the
// constructors' GcNew/Scope/GcClone/ScopeClone entries. Register it with
// RegisterLuaType<T>(L).
//
// Members, methods and constructors whose types the fetch family cannot
// carry keep a null hook, as do types not exposed to Lua.
#include "tavik/core/bind.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_scope.h"
// The float vectors' script records: every unit that asks for a record
// must see them, or units disagree on whether the vectors have one.
#include "tavik/lua/lua_vectors.h"

namespace tavik {

namespace lua_glue {
template <class X>
concept Named = requires {
    TypeNameText<X>::text;
}
|| requires { &TypeNameText<X>::Write; };

// A bound class, or a pointer to one (its userdata carry its name).
template <class X>
constexpr bool kNamedClass = std::is_class_v<X>&& Named<X>;
template <class X>
constexpr bool kNamedClassPointer = std::is_pointer_v<X>&& kNamedClass<std::remove_cv_t<std::remove_pointer_t<X>>>;

template <class X>
constexpr bool kNumber =
    std::is_same_v<X, int> || std::is_same_v<X, unsigned int> || std::is_same_v<X, float> || std::is_same_v<X, bool>;

// A parameter of type A that the fetch family can produce (a const value
// parameter is read as its plain type).
template <class A>
constexpr bool Fetchable() {
    using B = std::remove_cvref_t<A>;
    if constexpr (std::is_lvalue_reference_v<A>)
        return kNamedClass<B>;
    else
        return std::is_same_v<B, const char*> || kNumber<B> || kNamedClassPointer<B> || kLuaValue<B>;
}

// A result LuaPushResult can push.
template <class R>
constexpr bool Pushable() {
    using B = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<R>)
        return true;
    else if constexpr (std::is_lvalue_reference_v<R>)
        return kNamedClass<B>;
    else
        return std::is_arithmetic_v<B> || std::is_enum_v<B> || std::is_same_v<B, const char*> ||
               kNamedClassPointer<B> || (kNamedClass<B> && std::is_move_constructible_v<B>);
}

template <class S>
struct Callable;
template <class R, class... A>
struct Callable<R(A...)> {
    static constexpr bool value = Pushable<R>() && (Fetchable<A>() && ...);
};
template <class F>
constexpr bool kCallable = false;
template <class C, class R, class... A>
constexpr bool kCallable<R (C::*)(A...)> = Callable<R(A...)>::value;
template <class C, class R, class... A>
constexpr bool kCallable<R (C::*)(A...) const> = Callable<R(A...)>::value;
template <class R, class... A>
constexpr bool kCallable<R (*)(A...)> = Callable<R(A...)>::value;

// Methods whose script entry is written by hand rather than generated.
template <auto M>
struct MethodOverride {
    static constexpr bool kHas = false;
};
template <>
struct MethodOverride<&Scope::OnUnwind> {
    static constexpr bool kHas = true;
    static constexpr bind::LuaCFunction kEntry = &LuaScopeOnUnwind;
};

// Members a table or a value can fill.
template <class M>
constexpr bool MemberFetchable() {
    if constexpr (std::is_array_v<M>)
        return false;
    else if constexpr (bind::internal::kFloatVectorSize<M> != 0 || kLuaValue<M>)
        return true;
    else if constexpr (std::is_class_v<M>)
        return bind::Reflected<M> && std::is_copy_assignable_v<M>;
    else
        return std::is_arithmetic_v<M> || std::is_enum_v<M> || kNamedClassPointer<M> || std::is_same_v<M, const char*>;
}

template <class T>
struct Glue {
    static constexpr bool kExposed = bind::kTypeRecord<T>.luaFlags != 0;

    static constexpr auto BuildMembers() {
        auto out = bind::kMembersOf<T>;
        if constexpr (kExposed)
            bind::internal::ForEachItemOf<T, bind::ItemKind::Field>(
                [&]<u32 I, class C, class M>(const bind::FieldItem<C, M>&) {
                    using E = std::remove_cv_t<M>;
                    // A vector's own components, described as a member of the vector.
                    if constexpr (std::is_same_v<E, T> && bind::internal::kFloatVectorSize<T> != 0)
                        out[I].luaFetch = &internal::LuaFetchVectorElements<E>;
                    else if constexpr (MemberFetchable<E>())
                        out[I].luaFetch = &LuaFetchMember<E>;
                });
        return out;
    }
    static constexpr auto BuildMethods() {
        auto out = bind::kMethodsOf<T>;
        if constexpr (kExposed)
            bind::internal::ForEachItemOf<T, bind::ItemKind::Method>([&]<u32 I, class Item>(const Item&) {
                if constexpr (requires { Item::kLuaFunction; }) {
                    out[I].luaCall = Item::kLuaFunction;
                } else {
                    constexpr auto M = Item::kPointer;
                    if constexpr (MethodOverride<M>::kHas)
                        out[I].luaCall = MethodOverride<M>::kEntry;
                    else if constexpr (kCallable<std::remove_const_t<decltype(M)>>)
                        out[I].luaCall = &LuaCallWrapper<M, T, bind::internal::kStrictSelf<T>>;
                }
            });
        return out;
    }
    static constexpr auto BuildFunctions() {
        auto out = bind::kFunctionsOf<T>;
        if constexpr (kExposed)
            bind::internal::ForEachItemOf<T, bind::ItemKind::Function>([&]<u32 I, class Item>(const Item&) {
                constexpr auto F = Item::kPointer;
                if constexpr (kCallable<std::remove_const_t<decltype(F)>>) out[I].luaCall = &LuaFnCallWrapper<F>;
            });
        return out;
    }
    static constexpr auto BuildConstructors() {
        auto out = bind::kConstructorsOf<T>;
        if constexpr (kExposed && !std::is_enum_v<T>) {
            bind::internal::ForEachItemOf<T, bind::ItemKind::Constructor>([&]<u32 I, class Item>(const Item& item) {
                []<class... A>(bind::ConstructorBinding& c, bool named, bind::ConstructorItem<T, A...>*) {
                    if constexpr ((Fetchable<A>() && ...)) {
                        c.luaGcNew = &LuaGcNewWrapper<T, A...>;
                        if (!named) c.luaScopeNew = &LuaScopeNewWrapper<T, A...>;
                    }
                }(out[I], item.named, static_cast<Item*>(nullptr));
            });
            u32 k = bind::internal::kItemCount<bind::internal::ItemsOf<T>, bind::ItemKind::Constructor>;
            const u32 defaultEntry = k;
            if constexpr (bind::internal::kHasDefaultEntry<T>) {
                bind::ConstructorBinding& c = out[k++];
                if constexpr (bind::internal::kRefuseDefault<T>) {
                    c.luaGcNew = &LuaRefusedNew<T>;
                    c.luaScopeNew = &LuaRefusedScopeNew<T>;
                } else {
                    c.luaGcNew = &LuaGcNewWrapper<T>;
                    c.luaScopeNew = &LuaScopeNewWrapper<T>;
                }
            }
            if constexpr (bind::internal::kHasCopyEntry<T>) {
                bind::ConstructorBinding& c = out[k++];
                // "[copy]" holds the clone entries in its first two slots as well.
                if constexpr (bind::internal::kRefuseCopy<T>) {
                    c.luaGcNew = c.luaGcClone = &LuaRefusedClone<T>;
                    c.luaScopeNew = c.luaScopeClone = &LuaRefusedScopeClone<T>;
                } else {
                    c.luaGcNew = c.luaGcClone = &LuaGcCloneWrapper<T>;
                    c.luaScopeNew = c.luaScopeClone = &LuaScopeCloneWrapper<T>;
                }
                // "[default]" lists the clone entries too.
                if constexpr (bind::internal::kHasDefaultEntry<T>) {
                    out[defaultEntry].luaGcClone = c.luaGcClone;
                    out[defaultEntry].luaScopeClone = c.luaScopeClone;
                }
            }
        }
        // A type scripts hold only as handles has no box: no entry makes one.
        if constexpr (kLuaHandleOnly<T>)
            for (bind::ConstructorBinding& c : out) c.luaGcNew = c.luaGcClone = nullptr;
        return out;
    }

    static constexpr auto kMembers = BuildMembers();
    static constexpr auto kMethods = BuildMethods();
    static constexpr auto kFunctions = BuildFunctions();
    static constexpr auto kConstructors = BuildConstructors();

    static constexpr bind::TypeBinding Build() {
        bind::TypeBinding t = bind::kTypeRecord<T>;
        if constexpr (kExposed) {
            using Items = bind::internal::ItemsOf<T>;
            t.members = {kMembers.data(), bind::internal::kItemCount<Items, bind::ItemKind::Field>};
            t.methods = {kMethods.data(), bind::internal::kItemCount<Items, bind::ItemKind::Method>};
            t.functions = {kFunctions.data(), bind::internal::kItemCount<Items, bind::ItemKind::Function>};
            t.constructors = {kConstructors.data(), bind::internal::kConstructorCount<T>};
            t.luaRegister = &LuaRegisterTypeMetatables<T>;
            if constexpr (std::is_destructible_v<T> && !std::is_trivially_destructible_v<T>) t.luaBoxGc = &LuaBoxGc<T>;
            t.luaSetMembers = &LuaSetMembersWrapper<T>;
        }
        return t;
    }
    static constexpr bind::TypeBinding value = Build();
};
}  // namespace lua_glue

template <bind::Reflected T>
struct LuaRecord<T> {
    static const bind::TypeBinding& Get() { return lua_glue::Glue<T>::value; }
};

// T's record with its Lua hooks.
template <bind::Reflected T>
const bind::TypeBinding& LuaTypeOf() {
    return lua_glue::Glue<T>::value;
}

template <bind::Reflected T>
void RegisterLuaType(lua_State* L) {
    RegisterType(L, LuaTypeOf<T>());
}

// T's Lua record with each member's conversion chosen by its declared type M:
// Fetch<M>::kFetch. For types whose members follow rules of their own; the
// type's LuaRecord<T>::Get() returns LuaRecordWith<T, Fetch>::value.
template <bind::Reflected T, template <class> class Fetch>
struct LuaRecordWith {
    static constexpr auto BuildMembers() {
        auto out = lua_glue::Glue<T>::kMembers;
        bind::internal::ForEachItemOf<T, bind::ItemKind::Field>(
            [&]<u32 I, class C, class M>(const bind::FieldItem<C, M>&) {
                out[I].luaFetch = Fetch<std::remove_cv_t<M>>::kFetch;
            });
        return out;
    }
    static constexpr auto kMembers = BuildMembers();
    static constexpr bind::TypeBinding Build() {
        bind::TypeBinding t = lua_glue::Glue<T>::value;
        t.members = {kMembers.data(), u32(bind::internal::kItemCount<bind::internal::ItemsOf<T>, bind::ItemKind::Field>)};
        return t;
    }
    static constexpr bind::TypeBinding value = Build();
};

}  // namespace tavik
