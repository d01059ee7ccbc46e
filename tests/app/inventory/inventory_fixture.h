#pragma once
// A private user folder for one test, so the cache file that other suites'
// inventories write (they may run at the same time) is not this test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "online/inventory.h"
#include "support/harness.h"

namespace tavik::test {

class InventoryUserFolder {
public:
    InventoryUserFolder() {
        const char* base = std::getenv("XDG_DATA_HOME");
        if (base) m_saved = base;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                 (std::string("inventory_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    }
    ~InventoryUserFolder() {
        if (m_saved.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_saved.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    InventoryUserFolder(const InventoryUserFolder&) = delete;
    InventoryUserFolder& operator=(const InventoryUserFolder&) = delete;

    static std::string CachePath() { return UserFolder() + Inventory::kCacheFileName; }

private:
    std::string m_saved;
    std::filesystem::path m_root;
};

// The "Inventory" channel's INFO lines on for a scope.
struct InventoryLogOn {
    InventoryLogOn() { g_inventoryLog.Set(true); }
    ~InventoryLogOn() { g_inventoryLog.Set(false); }
};

// 32 bytes of fill, the last one tagged, so ids differ in their last byte too.
inline ItemInstanceId InventoryTestId(u8 fill) {
    ItemInstanceId id;
    for (u8& b : id.bytes) b = fill;
    id.bytes[31] = u8(fill ^ 0x5A);
    return id;
}

}  // namespace tavik::test
