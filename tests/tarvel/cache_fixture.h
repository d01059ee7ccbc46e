#pragma once
// A private application-data folder for one cache test, so files that an
// earlier test or run wrote are never this test's; the library's settings
// point at loopback servers for its length and go back to their defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/harness.h"
#include "tarvel-api/api/tarvel_settings.h"

namespace tavik::test {

class TarvelCacheTest : public ::testing::Test {
protected:
    TarvelCacheTest() {
        const char* base = std::getenv("XDG_DATA_HOME");
        if (base) m_saved = base;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_data = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                 (std::string("tarvel_cache_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_data);
        std::filesystem::create_directories(m_data);
        setenv("XDG_DATA_HOME", m_data.c_str(), 1);
    }
    ~TarvelCacheTest() override {
        GetTarvelSettings().Reset();
        if (m_saved.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_saved.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_data, ignored);
    }

    std::filesystem::path Root() const { return m_data / "Tarvel"; }
    // Writes text as root/folder/name, making the folders.
    void WriteCacheFile(const std::string& folder, const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(Root() / folder);
        std::ofstream(Root() / folder / name, std::ios::binary) << text;
    }
    std::string ReadCacheFile(const std::string& folder, const std::string& name) const {
        return ReadFile((Root() / folder / name).string());
    }

    std::filesystem::path m_data;

private:
    std::string m_saved;
};

}  // namespace tavik::test
