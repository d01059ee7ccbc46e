/*
 * Checks named memory blocks that several SharedMemory objects can map at once. Objects made with
 * New live in a Scope, whose end releases their view and mapping; the created flag tells whether
 * an object made the block or joined an existing one. The tests use that flag, and the zeroed
 * bytes of a new block, to see whether a name was really removed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/shared_memory.h"

namespace tavik {
namespace {

// Names unique to this run, so parallel test processes never meet.
std::string UniqueName(const char* what) {
    std::random_device device;
    // Two random draws are joined, which makes a clash between runs very unlikely.
    return std::string("tavik_test_") + what + "_" + std::to_string(device()) + std::to_string(device());
}

TEST(SharedMemory, TwoObjectsOfOneNameShareBytes) {
    const std::string name = UniqueName("share");
    LocalScope<1024> scope("shm");
    SharedMemory* a = SharedMemory::New(scope, name.c_str(), 224);
    SharedMemory* b = SharedMemory::New(scope, name.c_str(), 224);
    ASSERT_TRUE(a->view && b->view);
    // The two views have different addresses, so the matching bytes below must come from shared
    // memory and not from one reused pointer.
    EXPECT_NE(a->view, b->view);
    EXPECT_TRUE(a->created);
    EXPECT_FALSE(b->created);
    EXPECT_EQ(a->name, name.c_str());
    auto* bytes = static_cast<unsigned char*>(a->view);
    for (int i = 0; i < 224; ++i) EXPECT_EQ(bytes[i], 0);  // a new block starts zeroed
    memcpy(a->view, "KOv1", 4);
    // Offset 223 is the last of the 224 bytes, so the whole length is shared and not just the
    // start.
    static_cast<unsigned char*>(a->view)[223] = 0x5A;
    EXPECT_EQ(memcmp(b->view, "KOv1", 4), 0);
    EXPECT_EQ(static_cast<unsigned char*>(b->view)[223], 0x5A);
    // A smaller view of an existing block is fine.
    SharedMemory* c = SharedMemory::New(scope, name.c_str(), 16);
    ASSERT_TRUE(c->view);
    EXPECT_EQ(memcmp(c->view, "KOv1", 4), 0);
}

TEST(SharedMemory, ReleasingTheCreatorRemovesTheName) {
    const std::string name = UniqueName("release");
    {
        LocalScope<1024> scope("shm");
        SharedMemory* a = SharedMemory::New(scope, name.c_str(), 64);
        ASSERT_TRUE(a->view);
        // The pattern makes a leftover block visible: if the name survived, the first byte below
        // would be 0xAB instead of 0.
        memset(a->view, 0xAB, 64);
    }
    LocalScope<1024> scope("shm");
    SharedMemory* again = SharedMemory::New(scope, name.c_str(), 64);
    ASSERT_TRUE(again->view);
    EXPECT_TRUE(again->created);
    EXPECT_EQ(static_cast<unsigned char*>(again->view)[0], 0);
    SharedMemory::Instance_Destruct(again);
    // Release resets both fields, and these values are what make a second release harmless.
    EXPECT_EQ(again->view, nullptr);
    EXPECT_EQ(again->mapping, -1);
    SharedMemory::Instance_Destruct(again);  // the scope's entry finds nothing left to release
}

TEST(SharedMemory, RefusalsLeaveNoView) {
    const std::string name = UniqueName("refuse");
    LocalScope<1024> scope("shm");
    // This block must stay alive through the loop, since the first case needs an existing 64-byte
    // block to ask too much of.
    SharedMemory* small = SharedMemory::New(scope, name.c_str(), 64);
    ASSERT_TRUE(small->view);
    struct Case {
        const char* name;
        u32 size;
    } cases[] = {
        {name.c_str(), 4096},  // larger than the existing block: mapping it would fault past the end
        {"", 64},
        {"a/b", 64},
        {name.c_str(), 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        SharedMemory* s = SharedMemory::New(scope, c.name, c.size);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s->view, nullptr);
        // A refused request still returns an object, so callers have to test view, not the pointer
        // from New.
        EXPECT_EQ(s->mapping, -1);
        EXPECT_NE(out.find("Could not create file mapping object ("), std::string::npos) << out;
        EXPECT_NE(out.find(").\r\n"), std::string::npos) << "one whole line: " << out;
    }
    EXPECT_TRUE(small->view);  // the refusals left the first block alone
}

TEST(SharedMemory, DestructorIsReported) {
    const std::string name = UniqueName("dtor");
    test::ExpectAssertions expect;
    {
        // Built directly instead of through New, so its own destructor runs at the brace and
        // reports.
        SharedMemory inPlace(name.c_str(), 32);
        ASSERT_TRUE(inPlace.view);
    }
    EXPECT_TRUE(expect.Saw("false"));
    SharedMemory::Instance_Destruct(nullptr);
    EXPECT_TRUE(expect.Saw("p"));
    // The destructor still released the block and its name.
    LocalScope<1024> scope("shm");
    // created is true only if the name was free again.
    EXPECT_TRUE(SharedMemory::New(scope, name.c_str(), 32)->created);
}

}  // namespace
}  // namespace tavik
