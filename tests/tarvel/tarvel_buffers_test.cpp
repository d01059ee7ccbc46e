// Protected buffers through their three states, locked arrays, and the
// growth rule of the response buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/os/os_secure_memory.h"
#include "support/harness.h"
#include "tarvel-api/buffers/locked_array.h"
#include "tarvel-api/buffers/protected_buffer.h"
#include "tavik/web/curl_api.h"

namespace tavik {
namespace {

constexpr u8 kSecret[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

std::vector<u8> ByteList(const u8* data, s32 length) { return std::vector<u8>(data, data + length); }
const std::vector<u8> kSecretBytes = ByteList(kSecret, sizeof kSecret);

// The block as it lies in memory, looked at without opening a view.
std::vector<u8> AtRest(const ProtectedBuffer& buffer) {
    auto* block = const_cast<u8*>(buffer.GuardedBlock());
    os::SetGuardedAccess(block, os::GuardedAccess::ReadOnly);
    std::vector<u8> bytes = ByteList(block, buffer.Length());
    os::SetGuardedAccess(block, os::GuardedAccess::None);
    return bytes;
}

class TarvelProtectedBuffer : public ::testing::Test {
protected:
    void SetUp() override { os::GetSecureMemoryCounts() = {}; }
    const os::SecureMemoryCounts& Counts() const { return os::GetSecureMemoryCounts(); }
};

TEST_F(TarvelProtectedBuffer, PadsToWholeBlocksInEveryCall) {
    EXPECT_EQ(ProtectedBuffer::Padded(0), 0u);
    EXPECT_EQ(ProtectedBuffer::Padded(1), 16u);
    EXPECT_EQ(ProtectedBuffer::Padded(16), 16u);
    EXPECT_EQ(ProtectedBuffer::Padded(65), 80u);

    ProtectedBuffer buffer(20, kSecret, true);
    ASSERT_NE(buffer.GuardedBlock(), nullptr);
    // The block ends at its guard page: 32 bytes were asked for.
    const uintptr_t end = reinterpret_cast<uintptr_t>(buffer.GuardedBlock()) + 32;
    EXPECT_EQ(end % static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)), 0u);
    EXPECT_TRUE(buffer.IsEncrypted());
    EXPECT_EQ(Counts().protectCalls, 1u);
    EXPECT_EQ(Counts().lastProtectSize, 32u);
    {
        ProtectedBuffer::ReadView view = buffer.AcquireRead();
        EXPECT_EQ(ByteList(view.Data(), view.Length()), kSecretBytes);
        EXPECT_EQ(Counts().unprotectCalls, 1u);
        EXPECT_EQ(Counts().lastUnprotectSize, 32u);
    }
    EXPECT_EQ(Counts().protectCalls, 2u);
    EXPECT_EQ(Counts().lastProtectSize, 32u);
}

// The system refuses sizes that are not whole blocks, as the buffer never asks.
TEST_F(TarvelProtectedBuffer, TheOsLayerRefusesPartBlocksAndUndoesWholeOnes) {
    u8 bytes[32];
    memcpy(bytes, kSecret, sizeof kSecret);
    EXPECT_FALSE(os::ProtectMemory(bytes, 20));
    EXPECT_EQ(ByteList(bytes, 20), kSecretBytes);
    ASSERT_TRUE(os::ProtectMemory(bytes, 32));
    EXPECT_NE(ByteList(bytes, 20), kSecretBytes);
    ASSERT_TRUE(os::UnprotectMemory(bytes, 32));
    EXPECT_EQ(ByteList(bytes, 20), kSecretBytes);
}

TEST_F(TarvelProtectedBuffer, AnEmptyBufferHandsOutEmptyViews) {
    ProtectedBuffer buffer(0, kSecret, true);
    ProtectedBuffer::ReadView read = buffer.AcquireRead();
    ProtectedBuffer::WriteView write = buffer.AcquireWrite();
    EXPECT_EQ(read.Data(), nullptr);
    EXPECT_EQ(write.Length(), 0);
    EXPECT_EQ(buffer.Readers(), 0);
    read.Release();
    write.Release();
    EXPECT_EQ(Counts().protectCalls + Counts().unprotectCalls + Counts().accessChanges, 0u);
}

TEST_F(TarvelProtectedBuffer, NestedReadsDecryptOnceAndSealOnTheLastRelease) {
    ProtectedBuffer buffer(20, kSecret, true);
    const std::vector<u8> sealed = AtRest(buffer);
    EXPECT_NE(sealed, kSecretBytes);
    {
        ProtectedBuffer::ReadView outer = buffer.AcquireRead();
        {
            ProtectedBuffer::ReadView inner = buffer.AcquireRead();
            EXPECT_EQ(buffer.Readers(), 2);
            EXPECT_EQ(ByteList(inner.Data(), inner.Length()), kSecretBytes);
        }
        EXPECT_FALSE(buffer.IsEncrypted());
        EXPECT_EQ(Counts().protectCalls, 1u);  // only the construction's
        EXPECT_EQ(ByteList(outer.Data(), outer.Length()), kSecretBytes);
    }
    EXPECT_EQ(Counts().unprotectCalls, 1u);
    EXPECT_EQ(Counts().protectCalls, 2u);
    EXPECT_TRUE(buffer.IsEncrypted());
    EXPECT_EQ(AtRest(buffer), sealed);
}

TEST_F(TarvelProtectedBuffer, AWriteDuringAReadKeepsTheBytesPlainUntilBothClose) {
    struct Case {
        bool writeClosesFirst;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        os::GetSecureMemoryCounts() = {};
        ProtectedBuffer buffer(20, nullptr, true);
        ProtectedBuffer::ReadView read = buffer.AcquireRead();
        EXPECT_EQ(ByteList(read.Data(), read.Length()), std::vector<u8>(20, 0));
        ProtectedBuffer::WriteView write = buffer.AcquireWrite();
        EXPECT_EQ(write.Data(), read.Data());
        write.Data()[0] = 99;
        if (c.writeClosesFirst) {
            write.Release();
            EXPECT_FALSE(buffer.IsEncrypted());
            EXPECT_EQ(read.Data()[0], 99);  // still readable
            EXPECT_EQ(Counts().protectCalls, 1u);
            read.Release();
        } else {
            read.Release();
            EXPECT_FALSE(buffer.IsEncrypted());
            write.Data()[1] = 98;  // still writable
            write.Release();
        }
        EXPECT_TRUE(buffer.IsEncrypted()) << c.writeClosesFirst;
        EXPECT_EQ(Counts().protectCalls, 2u);
        ProtectedBuffer::ReadView again = buffer.AcquireRead();
        EXPECT_EQ(again.Data()[0], 99);
    }
}

// Closing the write view while a read is open leaves the block read-only.
TEST_F(TarvelProtectedBuffer, TheBlockFaultsWhereItsStateForbids) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ProtectedBuffer buffer(20, kSecret, true);
    EXPECT_DEATH(
        {
            volatile u8 byte = buffer.GuardedBlock()[0];
            (void)byte;
        },
        "");
    ProtectedBuffer::ReadView read = buffer.AcquireRead();
    {
        ProtectedBuffer::WriteView write = buffer.AcquireWrite();
        write.Data()[0] = 7;
    }
    EXPECT_EQ(read.Data()[0], 7);
    EXPECT_DEATH(const_cast<u8*>(read.Data())[0] = 8, "");
}

TEST_F(TarvelProtectedBuffer, AnUnprotectedBufferOnlyCountsItsViews) {
    ProtectedBuffer buffer(20, kSecret, false);
    EXPECT_EQ(ByteList(buffer.GuardedBlock(), 20), kSecretBytes);
    {
        ProtectedBuffer::WriteView write = buffer.AcquireWrite();
        ProtectedBuffer::ReadView read = buffer.AcquireRead();
        EXPECT_EQ(buffer.Writers(), 1);
        EXPECT_EQ(buffer.Readers(), 1);
    }
    EXPECT_EQ(buffer.Writers(), 0);
    EXPECT_EQ(Counts().protectCalls + Counts().unprotectCalls + Counts().accessChanges, 0u);
}

TEST_F(TarvelProtectedBuffer, MovingTakesTheBlockAndLeavesTheSourceEmpty) {
    ProtectedBuffer source(20, kSecret, true);
    const u8* block = source.GuardedBlock();
    ProtectedBuffer target(std::move(source));
    EXPECT_EQ(source.GuardedBlock(), nullptr);
    EXPECT_EQ(target.GuardedBlock(), block);
    EXPECT_EQ(source.AcquireRead().Data(), nullptr);

    ProtectedBuffer other(64, nullptr, true);
    other = std::move(target);
    EXPECT_EQ(target.GuardedBlock(), nullptr);
    EXPECT_EQ(other.Length(), 20);
    ProtectedBuffer::ReadView view = other.AcquireRead();
    EXPECT_EQ(ByteList(view.Data(), view.Length()), kSecretBytes);
}

TEST(TarvelLockedArray, ReadsZeroAfterItsWipe) {
    for (const u32 size : {32u, 34u}) {
        alignas(8) u8 storage[64];
        u8* bytes = nullptr;
        if (size == 32) {
            auto* array = new (storage) LockedArray<32>();
            memset(array->Data(), 0xAB, array->Size());
            bytes = array->Data();
            array->~LockedArray();
        } else {
            auto* array = new (storage) LockedArray<34>();
            memset(array->Data(), 0xAB, array->Size());
            bytes = array->Data();
            array->~LockedArray();
        }
        EXPECT_EQ(ByteList(bytes, static_cast<s32>(size)), std::vector<u8>(size, 0)) << size;
    }
}

TEST(TarvelReallocBuffer, GrowsToExactlyWhatIsAskedAndNeverShrinks) {
    ReallocBuffer buffer;
    ASSERT_TRUE(buffer.SetCapacity(16));
    memcpy(buffer.Begin(), "response", 9);
    buffer.m_size = 8;
    u8* block = buffer.Begin();
    for (const u64 asked : {16u, 4u, 0u}) {
        EXPECT_TRUE(buffer.SetCapacity(asked));
        EXPECT_EQ(buffer.Begin(), block) << asked;
        EXPECT_EQ(buffer.Capacity(), 16u);
        EXPECT_EQ(buffer.Size(), 8u);
    }
    ASSERT_TRUE(buffer.SetCapacity(17));
    EXPECT_EQ(buffer.Capacity(), 17u);
    EXPECT_EQ(buffer.Size(), 8u);
    EXPECT_STREQ(buffer.Text(), "response");
    ASSERT_TRUE(buffer.Trim());
    EXPECT_EQ(buffer.Capacity(), 9u);
    EXPECT_STREQ(buffer.Text(), "response");
}

}  // namespace
}  // namespace tavik
