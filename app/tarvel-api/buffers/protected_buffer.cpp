#include "tarvel-api/buffers/protected_buffer.h"

#include <cstring>
#include <type_traits>

#include "core/os/os_secure_memory.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

static_assert(ProtectedBuffer::kBlockSize == os::kProtectMemoryBlockSize);

template <class Byte>
void ProtectedBuffer::View<Byte>::Release() {
    ProtectedBuffer* owner = m_owner;
    m_owner = nullptr;
    m_data = nullptr;
    m_length = 0;
    if (!owner) return;
    if constexpr (std::is_const_v<Byte>)
        owner->ReleaseRead();
    else
        owner->ReleaseWrite();
}

template class ProtectedBuffer::View<const u8>;
template class ProtectedBuffer::View<u8>;

ProtectedBuffer::ProtectedBuffer(s32 length, const void* source, bool isProtected)
    : m_length(length > 0 ? length : 0), m_protected(isProtected) {
    if (m_length == 0) return;
    m_data = static_cast<u8*>(os::AllocateGuarded(Padded(m_length)));
    if (!m_data) {
        // An empty buffer hands out empty views; the secret is not kept.
        tqLogError("Account", "No guarded memory for a protected buffer of %d bytes", m_length);
        m_length = 0;
        return;
    }
    if (source)
        memcpy(m_data, source, static_cast<size_t>(m_length));
    else
        memset(m_data, 0, static_cast<size_t>(m_length));
    if (m_protected) Seal();
}

ProtectedBuffer::~ProtectedBuffer() {
    tqAssertMsg(m_readers == 0 && m_writers == 0, "views closed");
    os::FreeGuarded(m_data);
}

ProtectedBuffer::ProtectedBuffer(ProtectedBuffer&& other) noexcept { TakeFrom(other); }

ProtectedBuffer& ProtectedBuffer::operator=(ProtectedBuffer&& other) noexcept {
    if (this == &other) return *this;
    tqAssertMsg(m_readers == 0 && m_writers == 0, "views closed");
    os::FreeGuarded(m_data);
    TakeFrom(other);
    return *this;
}

// The other keeps its fields but no block, so its end frees nothing.
void ProtectedBuffer::TakeFrom(ProtectedBuffer& other) {
    tqAssertMsg(other.m_readers == 0 && other.m_writers == 0, "views closed");
    m_data = other.m_data;
    m_length = other.m_length;
    m_readers = other.m_readers;
    m_writers = other.m_writers;
    m_protected = other.m_protected;
    m_encrypted = other.m_encrypted;
    other.m_data = nullptr;
}

// From a writable block to sealed.
void ProtectedBuffer::Seal() {
    m_encrypted = os::ProtectMemory(m_data, Padded(m_length));
    os::SetGuardedAccess(m_data, os::GuardedAccess::None);
}

void ProtectedBuffer::Decrypt() {
    if (m_encrypted) m_encrypted = !os::UnprotectMemory(m_data, Padded(m_length));
}

ProtectedBuffer::ReadView ProtectedBuffer::AcquireRead() {
    if (!m_data) return {};
    if (m_protected && m_readers == 0 && m_writers == 0) {
        if (m_encrypted) {
            os::SetGuardedAccess(m_data, os::GuardedAccess::ReadWrite);
            Decrypt();
        }
        os::SetGuardedAccess(m_data, os::GuardedAccess::ReadOnly);
    }
    ++m_readers;
    return ReadView(m_data, this, m_length);
}

ProtectedBuffer::WriteView ProtectedBuffer::AcquireWrite() {
    if (!m_data) return {};
    if (m_protected && m_writers == 0) {
        os::SetGuardedAccess(m_data, os::GuardedAccess::ReadWrite);
        Decrypt();
    }
    ++m_writers;
    return WriteView(m_data, this, m_length);
}

void ProtectedBuffer::ReleaseRead() {
    if (!tqVerifyMsg(m_readers > 0, "open readers")) return;
    --m_readers;
    if (!m_protected || m_readers != 0 || m_writers != 0) return;
    // Read-only pages cannot be encrypted in place: writable first.
    os::SetGuardedAccess(m_data, os::GuardedAccess::ReadWrite);
    Seal();
}

void ProtectedBuffer::ReleaseWrite() {
    if (!tqVerifyMsg(m_writers > 0, "open writers")) return;
    --m_writers;
    if (!m_protected || m_writers != 0) return;
    if (m_readers == 0) {
        Seal();
        return;
    }
    // Readers still open: back to plain read-only bytes.
    Decrypt();
    os::SetGuardedAccess(m_data, os::GuardedAccess::ReadOnly);
}

}  // namespace tavik
