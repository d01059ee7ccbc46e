#pragma once
// Single owners. An Owner holds an object whose memory belongs to a scope, an
// OwnId a typed id; each must be released (set to null or 0) before it takes
// another value or ends, otherwise the held one leaks and that is reported.
#include <cstdint>
#include <type_traits>

#include "tavik/core/assert_log.h"
#include "tavik/core/ptr.h"

namespace tavik {

template <class T>
class Owner {
public:
    Owner() = default;
    explicit Owner(T* p) : m_p(p) {}
    ~Owner() { tqVerifyMsgBreakLog(!m_p, "p == 0", "Leak detected"); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    // Null releases; anything else over a held object is a leak, reported
    // and then taken anyway.
    Owner& operator=(T* p) {
        if (p) tqVerifyMsgBreakLog(!m_p, "p == 0", "Leak detected");
        m_p = p;
        return *this;
    }

    T* operator->() const { return m_p.operator->(); }
    T& operator*() const { return *m_p; }
    T* Get() const { return m_p.Get(); }
    explicit operator bool() const { return static_cast<bool>(m_p); }

private:
    Ptr<T> m_p;
};

namespace internal {
template <class Id>
long long IdValue(const Id& id) {
    if constexpr (std::is_integral_v<Id> || std::is_enum_v<Id>)
        return static_cast<long long>(id);
    else if constexpr (std::is_pointer_v<Id>)  // handles that are record addresses
        return static_cast<long long>(reinterpret_cast<uintptr_t>(id));
    else
        return static_cast<long long>(id.Value());
}
}  // namespace internal

template <class T>
class OwnId {
public:
    OwnId() = default;
    explicit OwnId(T id) : m_id(id) {}
    ~OwnId() { tqVerifyMsgBreakLog(m_id == T(0), "p == T(0)", "Leak detected with ID %lld", internal::IdValue(m_id)); }
    OwnId(const OwnId&) = delete;
    OwnId& operator=(const OwnId&) = delete;

    // 0 releases; any other id over a held one is a leak, reported and then
    // taken anyway.
    OwnId& operator=(T id) {
        if (!(id == T(0)))
            tqVerifyMsgBreakLog(m_id == T(0), "p == T(0)", "Leak detected with ID %lld", internal::IdValue(m_id));
        m_id = id;
        return *this;
    }

    T Get() const { return m_id; }
    operator T() const { return m_id; }

private:
    T m_id = T(0);
};

}  // namespace tavik
