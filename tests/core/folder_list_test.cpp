// Folder listings in name order, whatever order the file system keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/os/os_folder.h"
#include "support/harness.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

using Listed = std::vector<std::pair<std::string, os::FolderEntryKind>>;

// The lambda captures nothing, so it can be passed as a plain function pointer; the output vector
// travels through the user pointer. Entries are appended, so callers clear the vector before using
// it again.
bool List(const std::string& path, Listed* out, s32* error) {
    return os::ListFolderSorted(
        path.c_str(),
        [](void* user, const char* name, os::FolderEntryKind kind) {
            static_cast<Listed*>(user)->emplace_back(name, kind);
        },
        out, error);
}

TEST(ListFolderSorted, OrdersByNameIgnoringCaseThenByBytes) {
    // mkdtemp replaces the six X characters in place, so templ holds the real folder name
    // afterwards.
    std::string templ = test::UserFolder() + "list-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const std::string dir = templ + "/";
    for (const char* name : {"b", "B", "a_x", "A", "a", "_"}) ASSERT_TRUE(test::WriteFile((dir + name).c_str(), ""));
    fs::create_directory(dir + "Folder");
    // A FIFO is neither a file nor a folder, which gives a case for Other.
    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);

    Listed listed;
    s32 error = 0;
    ASSERT_TRUE(List(dir, &listed, &error));
    using K = os::FolderEntryKind;
    // Case folds to lower case, so "_" (0x5F) sorts before the letters.
    const Listed expected = {{"_", K::File}, {"A", K::File}, {"a", K::File},     {"a_x", K::File},
                             {"B", K::File}, {"b", K::File}, {"fifo", K::Other}, {"Folder", K::Folder}};
    // \"A\" (0x41) and \"a\" (0x61) fold to the same name, so their bytes decide. \"fifo\"
    // precedes \"Folder\" because i comes before o.
    EXPECT_EQ(listed, expected);

    listed.clear();
    // The vector was emptied first, so finding it empty afterwards shows that no entry was
    // delivered.
    EXPECT_FALSE(List(dir + "missing/", &listed, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(listed.empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tavik
