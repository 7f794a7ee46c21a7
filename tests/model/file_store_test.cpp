// What both file backends (Linux, Windows) must do alike: a new or replaced
// file holds exactly the new bytes and nothing else is left in the folder,
// a file with a second name keeps both, and what cannot be read or written
// is refused in the same words. Built and run in the Linux and the Windows
// trees.

#include "model/file_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileStore : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        dir = fs::temp_directory_path() / ("vizo-file-store-" + std::to_string(random()) + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(dir));
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
};

TEST_F(FileStore, ANewAndAReplacedFileHoldExactlyTheNewBytes)
{
    const fs::path file = dir / "studio.qsp";
    const std::string first = "1\r\n2\r\n3\r\n\x00\xff end\r\n"s;
    ASSERT_TRUE(ReplaceFileText(file, first));
    EXPECT_EQ(ReadBytes(file), first);

    // Shorter and longer texts alike: nothing of the old one is left.
    std::vector<std::string> texts(3);
    texts[0] = "9\r\n";
    texts[1].assign(70000, 'x');
    for (const std::string& text : texts) {
        ASSERT_TRUE(ReplaceFileText(file, text));
        EXPECT_EQ(ReadBytes(file), text);
    }
    // No temporary file stays behind.
    EXPECT_EQ(Names(dir), std::vector<std::string>{"studio.qsp"});
}

TEST_F(FileStore, AFileWithASecondNameKeepsBoth)
{
    const fs::path file = dir / "a.qsp";
    const fs::path other = dir / "b.qsp";
    WriteBytes(file, "old content that is longer\r\n");
    fs::create_hard_link(file, other);
    ASSERT_TRUE(ReplaceFileText(file, "new\r\n"));
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    EXPECT_EQ(ReadBytes(other), "new\r\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.qsp", "b.qsp"}));
}

TEST_F(FileStore, WhatCannotBeWrittenIsRefusedInTheSameWords)
{
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path path;
        PresetFileStatus status;
        std::string reason;
    } cases[] = {
        {dir / "folder", PresetFileStatus::CantCreate, "Is a directory"},
        {dir / "missing" / "x.qsp", PresetFileStatus::CantCreate, "No such file or directory"},
    };
    for (const Case& c : cases) {
        const PresetFileResult r = ReplaceFileText(c.path, "1\r\n");
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.reason, c.reason) << c.path;
        EXPECT_EQ(WhyCannotCreateFile(c.path), c.reason) << c.path;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(Names(dir / "folder"), std::vector<std::string>{});

    // What can be written is not refused.
    WriteBytes(dir / "there.qsp", "1\r\n");
    EXPECT_EQ(WhyCannotCreateFile(dir / "there.qsp"), "");
    EXPECT_EQ(WhyCannotCreateFile(dir / "new.qsp"), "");
    EXPECT_FALSE(fs::exists(dir / "new.qsp"));
    // Proven by doing it, and nothing of the proof stays: the file as it
    // was, no file beside it.
    EXPECT_EQ(ReadBytes(dir / "there.qsp"), "1\r\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder", "there.qsp"}));
}

TEST_F(FileStore, AFolderThatPassesEveryAccessCheckButTakesNoFileIsRefused)
{
    // /proc lets root through access(), and still takes no new file.
    EXPECT_NE(WhyCannotCreateFile("/proc/room.qsp"), "");
    EXPECT_FALSE(fs::exists("/proc/room.qsp"));
}

TEST_F(FileStore, OnlyARegularFileIsReadAndAReaderMayStopEarly)
{
    fs::create_directory(dir / "folder");
    int calls = 0;
    const auto count = [&](std::string_view) { return ++calls, true; };
    const PresetFileResult folder = ReadRegularFileChunks(dir / "folder", count);
    EXPECT_EQ(folder.status, PresetFileStatus::CantOpen);
    EXPECT_EQ(folder.reason, "Is a directory");
    const PresetFileResult missing = ReadRegularFileChunks(dir / "missing.qsp", count);
    EXPECT_EQ(missing.status, PresetFileStatus::CantOpen);
    EXPECT_EQ(missing.reason, "No such file or directory");
    EXPECT_EQ(calls, 0);

    // 200000 bytes come in more than one chunk; a reader that has enough
    // after the first gets no more.
    const std::string text(200000, '7');
    WriteBytes(dir / "big.qsp", text);
    std::string all;
    ASSERT_TRUE(ReadRegularFileChunks(dir / "big.qsp", [&](std::string_view chunk) {
        all.append(chunk);
        return true;
    }));
    EXPECT_EQ(all, text);
    std::string first;
    ASSERT_TRUE(ReadRegularFileChunks(dir / "big.qsp", [&](std::string_view chunk) {
        first.append(chunk);
        return false;
    }));
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), text.size());
}

}  // namespace
