#pragma once
// A non-owning pointer that checks before use. Using a null one is reported
// and then reaches the thread's sink object, or ends in a fatal error for a
// type that has none (see sink.h): never a null dereference.
#include "tavik/core/assert.h"
#include "tavik/core/sink.h"

namespace tavik {

template <class T>
class Ptr {
public:
    constexpr Ptr() = default;
    constexpr Ptr(T* p) : m_p(p) {}

    T* operator->() const { return &**this; }
    T& operator*() const {
        if (!tqVerifyMsg(m_p, "p")) return internal::OutOfRangeSink<T>();
        return *m_p;
    }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const Ptr& rhs) const = default;

private:
    T* m_p = nullptr;
};

}  // namespace tavik
