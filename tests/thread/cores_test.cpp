/*
 * Checks how the number of physical cores is worked out, first from a ready table of logical
 * processors per core and then from the Linux topology files that fill such a table. The file
 * tests read from an in-memory map through FakeRead, so they behave alike on any machine. Only the
 * last test asks the real system.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/os/os_thread.h"
#include "support.h"
#include "tavik/core/thread/thread.h"

namespace tavik {
namespace {

// logicalPerCore has one entry for each core, giving its number of logical processors.
struct CountCase {
    const char* name;
    std::vector<u32> logicalPerCore;
    bool amd;
    u32 expected;
};

TEST(NumberOfPhysicalCores, CountsFromTheCoreTable) {
    // Differs from every count the tables can give, so a result of 6 shows that the fallback was
    // used.
    const u32 system = 6;
    const CountCase cases[] = {
        {"4 cores, 8 threads", {2, 2, 2, 2}, false, 4},
        {"4 cores, 8 threads, AuthenticAMD", {2, 2, 2, 2}, true, 8},
        {"no hyperthreads", {1, 1, 1}, false, 3},
        {"no core entries", {}, false, system},
        {"no core entries, AuthenticAMD", {}, true, system},
        {"AuthenticAMD with no logical processors", {0, 0}, true, system},
    };
    for (const CountCase& c : cases) {
        // Normally the entries are counted, so {2, 2, 2, 2} gives 4; with amd set they are summed
        // to 8. An empty table or a sum of zero falls back to system.
        EXPECT_EQ(internal::CountPhysicalCores(c.logicalPerCore.data(), static_cast<u32>(c.logicalPerCore.size()),
                                               c.amd, system),
                  c.expected)
            << c.name;
    }
}

std::map<std::string, std::string> g_files;

bool FakeRead(const char* path, char* out, u32 capacity) {
    auto it = g_files.find(path);
    // The extra byte is for the terminating zero, which is copied too. Text that does not fit is
    // refused, not cut short.
    if (it == g_files.end() || it->second.size() + 1 > capacity) return false;
    memcpy(out, it->second.c_str(), it->second.size() + 1);
    return true;
}

std::string Siblings(int cpu) {
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list";
}

struct TopologyCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<u32> expected;
};

TEST(NumberOfPhysicalCores, ReadsTheTopologyOfOnlineProcessors) {
    const std::string online = "/sys/devices/system/cpu/online";
    // Processors with the same siblings form one core, and only online ones count: with 0-2
    // online, the list 2-3 gives a core of one. Any missing or malformed file gives no cores at
    // all, not a partial table.
    const TopologyCase cases[] = {
        {"4 cores with 2 threads each",
         {{online, "0-7\n"},
          {Siblings(0), "0,4\n"},
          {Siblings(1), "1,5\n"},
          {Siblings(2), "2,6\n"},
          {Siblings(3), "3,7\n"},
          {Siblings(4), "0,4\n"},
          {Siblings(5), "1,5\n"},
          {Siblings(6), "2,6\n"},
          {Siblings(7), "3,7\n"}},
         {2, 2, 2, 2}},
        {"siblings given as ranges, one processor offline",
         {{online, "0-2\n"}, {Siblings(0), "0-1\n"}, {Siblings(1), "0-1\n"}, {Siblings(2), "2-3\n"}},
         {2, 1}},
        {"gaps in the online list", {{online, "0,2\n"}, {Siblings(0), "0\n"}, {Siblings(2), "2\n"}}, {1, 1}},
        {"no online list", {}, {}},
        {"a missing siblings file", {{online, "0-1\n"}, {Siblings(0), "0\n"}}, {}},
        {"a list that is not a list", {{online, "0-1\n"}, {Siblings(0), "zero\n"}, {Siblings(1), "1\n"}}, {}},
        {"a reversed range", {{online, "3-1\n"}}, {}},
    };
    for (const TopologyCase& c : cases) {
        g_files = c.files;
        u32 table[16] = {};
        const u32 cores = os::ReadCoreTopology(&FakeRead, table, 16);
        EXPECT_EQ(std::vector<u32>(table, table + cores), c.expected) << c.name;
    }
    g_files = {{online, "0-3,8\n"}};
    // The limit is the highest online number plus one, 8 + 1, and not the five processors that are
    // online.
    EXPECT_EQ(os::OnlineProcessorLimit(&FakeRead), 9u);
    g_files = {{online, "0-7\n"}};
    // Each processor is its own only sibling, which makes eight cores for a table of four.
    for (int i = 0; i < 8; ++i) g_files[Siblings(i)] = std::to_string(i);
    u32 small[4];
    EXPECT_EQ(os::ReadCoreTopology(&FakeRead, small, 4), 0u) << "more cores than the table holds";
}

TEST(NumberOfPhysicalCores, GivesAtLeastOneOnThisMachine) {
    test::HeapScope scope;
    const u32 n = NumberOfPhysicalCores(scope);
    EXPECT_GE(n, 1u);
}

}  // namespace
}  // namespace tavik
