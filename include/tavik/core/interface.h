#pragma once
// Base of every engine service. A public service type T derives from
// Interface<T> and has one implementation class, named by specialising
// Implementation<T> (T itself by default). The service lives in a scope: its
// New function allocates it there and registers Instance_Destruct (or
// Scope::DestructorCallback of the implementation) as its entry, and the
// scope's unwind is the only way it is destroyed. There are no virtual
// functions; destroying the object any other way is reported.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"

namespace tavik {

template <class T>
struct Implementation {
    using Type = T;
};

template <class T>
class Interface : internal::InterfaceBase {
public:
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // A scope entry: destroys the implementation. The memory is the scope's.
    static void Instance_Destruct(void* p) { Scope::DestructorCallback<typename Implementation<T>::Type>(p); }

protected:
    Interface() = default;
    ~Interface() { tqAssertMsg(internal::IsInDestroyingRange(this), "false"); }
};

}  // namespace tavik
