#pragma once
// Secret bytes that stay encrypted in place and page-inaccessible while no
// view is open. A buffer is sealed (encrypted, no access), reading (plain,
// read-only) or writing (plain, read-write); the first view opens it and the
// last one seals it again. One thread at a time: the counts are plain.
#include "tavik/core/types.h"

namespace tavik {

class ProtectedBuffer {
public:
    // Encryption in place takes whole blocks of this size.
    static constexpr u32 kBlockSize = 16;
    static constexpr u32 Padded(s32 length) {
        return length > 0 ? (static_cast<u32>(length) + kBlockSize - 1) / kBlockSize * kBlockSize : 0;
    }

    template <class Byte>
    class View {
    public:
        View() = default;
        View(View&& other) noexcept : m_data(other.m_data), m_owner(other.m_owner), m_length(other.m_length) {
            other.m_data = nullptr;
            other.m_owner = nullptr;
            other.m_length = 0;
        }
        View& operator=(View&&) = delete;
        View(const View&) = delete;
        ~View() { Release(); }

        Byte* Data() const { return m_data; }
        s32 Length() const { return m_length; }
        // Closes the view; a second call, or one on an empty view, does nothing.
        void Release();

    private:
        friend class ProtectedBuffer;
        View(Byte* data, ProtectedBuffer* owner, s32 length) : m_data(data), m_owner(owner), m_length(length) {}

        Byte* m_data = nullptr;
        ProtectedBuffer* m_owner = nullptr;
        s32 m_length = 0;
    };
    using ReadView = View<const u8>;
    using WriteView = View<u8>;

    ProtectedBuffer() = default;
    // length bytes from source, or zeros without one; sealed at once when
    // protected.
    ProtectedBuffer(s32 length, const void* source, bool isProtected);
    ~ProtectedBuffer();
    ProtectedBuffer(ProtectedBuffer&& other) noexcept;
    // Takes the other's block and state; every view of both must be closed.
    ProtectedBuffer& operator=(ProtectedBuffer&& other) noexcept;
    ProtectedBuffer(const ProtectedBuffer&) = delete;
    ProtectedBuffer& operator=(const ProtectedBuffer&) = delete;

    ReadView AcquireRead();
    WriteView AcquireWrite();

    s32 Length() const { return m_length; }
    bool IsProtected() const { return m_protected; }
    bool IsEncrypted() const { return m_encrypted; }
    s32 Readers() const { return m_readers; }
    s32 Writers() const { return m_writers; }
    // The guarded block itself, for checks of what lies in memory; touching
    // it while sealed faults.
    const u8* GuardedBlock() const { return m_data; }

private:
    void ReleaseRead();
    void ReleaseWrite();
    void Seal();
    // Decrypts when still encrypted; the block must be writable.
    void Decrypt();
    void TakeFrom(ProtectedBuffer& other);

    u8* m_data = nullptr;
    s32 m_length = 0;
    s32 m_readers = 0;
    s32 m_writers = 0;
    bool m_protected = false;
    bool m_encrypted = false;
};

}  // namespace tavik
