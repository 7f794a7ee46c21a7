#include "model/path_utf8.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "model/file_store.h"

namespace fs = std::filesystem;

namespace {

// Names with two-, three- and four-byte characters of UTF-8, the last a
// surrogate pair in UTF-16.
const char* const kNames[] = {"José", "Réglages № 1 – 日本.qsp", "Mike’s sub.qsp", "€ 5 😀.qsp"};

TEST(PathUtf8, ANameReachesTheFileSystemAsWrittenAndComesBackWhole)
{
    // A folder of this process's own: the suite's trees may run at once.
    const fs::path dir = fs::temp_directory_path() / ("vizo-path-utf8-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const fs::path path = dir / PathFromUtf8(name);
        EXPECT_EQ(Utf8FromPath(path.filename()), name);
#ifdef _WIN32
        // What Windows' wide file functions are given.
        const std::u8string utf8(reinterpret_cast<const char8_t*>(name));
        EXPECT_EQ(path.filename().wstring(), fs::path(utf8).wstring());
#else
        EXPECT_EQ(path.filename().string(), name);
#endif
        ASSERT_TRUE(ReplaceFileText(path, "1\r\n"));
        bool listed = false;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            listed = listed || Utf8FromPath(entry.path().filename()) == name;
        EXPECT_TRUE(listed);
    }
    fs::remove_all(dir);
}

}  // namespace
