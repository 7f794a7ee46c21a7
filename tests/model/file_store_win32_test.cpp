// The Windows file backend where Windows differs: the read-only attribute,
// a file another program holds, and the data folder in %LOCALAPPDATA%.

#include "model/file_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "model/system_win32.h"
#include "model/unit_backups.h"
#include "support/scoped_environment_win32.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileStoreOnWindows : public testing::Test {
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
        for (const auto& entry : fs::directory_iterator(dir, ignored))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    std::size_t FilesIn(const fs::path& folder)
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(FileStoreOnWindows, AReadOnlyFileStaysAsItWas)
{
    const fs::path file = dir / "kept.qsp";
    std::ofstream(file, std::ios::binary) << "old\r\n";
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_TRUE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY);
    const PresetFileResult r = ReplaceFileText(file, "new\r\n");
    EXPECT_EQ(r.status, PresetFileStatus::CantCreate);
    EXPECT_EQ(r.reason, "Permission denied");
    EXPECT_EQ(WhyCannotCreateFile(file), "Permission denied");
    EXPECT_EQ(ReadBytes(file), "old\r\n");
    EXPECT_EQ(FilesIn(dir), 1u);
}

TEST_F(FileStoreOnWindows, AFileAnotherProgramHoldsStaysAsItWas)
{
    const fs::path file = dir / "held.qsp";
    std::ofstream(file, std::ios::binary) << "old\r\n";
    // Held for reading, without letting others write, rename or delete it.
    const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const PresetFileResult r = ReplaceFileText(file, "new\r\n");
    ::CloseHandle(held);
    EXPECT_FALSE(r.Ok());
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(ReadBytes(file), "old\r\n");
    EXPECT_EQ(FilesIn(dir), 1u);
    // Once it is let go, the write goes through.
    EXPECT_TRUE(ReplaceFileText(file, "new\r\n"));
    EXPECT_EQ(ReadBytes(file), "new\r\n");
}

TEST_F(FileStoreOnWindows, BackupsGoToTheLocalApplicationDataFolder)
{
    {
        const ScopedEnvironment none("LOCALAPPDATA", "");
        std::string why;
        EXPECT_EQ(UserDataFolder(why), fs::path());
        EXPECT_EQ(why, "no data folder (LOCALAPPDATA is not set)");
        DeviceSettings unit{};
        ApplyDefaults(unit);
        const BackupResult backup = KeepUnitBackup(unit);
        EXPECT_FALSE(backup.kept);
        EXPECT_EQ(backup.reason, why);
    }
    const ScopedEnvironment local("LOCALAPPDATA", dir.string().c_str());
    std::string why;
    EXPECT_EQ(UserDataFolder(why), dir);
    EXPECT_EQ(BackupsRoot(), dir / "vizo" / "backups");

    DeviceSettings unit{};
    ApplyDefaults(unit);
    unit.model.assign("QS-KC+");
    unit.serial.assign("A12345678");
    unit.volume[2] = 61;
    const BackupResult backup = KeepUnitBackup(unit);
    ASSERT_TRUE(backup.kept) << backup.reason;
    EXPECT_EQ(backup.file.parent_path(), dir / "vizo" / "backups" / "QS-KC+-A12345678");
    DeviceSettings read{};
    PresetResponse response{};
    ASSERT_TRUE(ReadPresetFile(backup.file, read, response));
    EXPECT_EQ(read.volume[2], 61);
    const std::vector<UnitBackup> listed = ListUnitBackups("QS-KC+", "A12345678");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].file, backup.file);

    // File names here ignore case: serials that differ only in it keep
    // folders of their own all the same.
    EXPECT_TRUE(FileNamesIgnoreCase());
    EXPECT_EQ(UnitFolderName("QS-KC+", "ab"), "QS-KC+-%61%62");
    unit.serial.assign("ab");
    const BackupResult lower = KeepUnitBackup(unit);
    unit.serial.assign("AB");
    const BackupResult upper = KeepUnitBackup(unit);
    ASSERT_TRUE(lower.kept && upper.kept);
    EXPECT_NE(lower.file.parent_path(), upper.file.parent_path());
    EXPECT_EQ(ListUnitBackups("QS-KC+", "ab").size(), 1u);
    EXPECT_EQ(ListUnitBackups("QS-KC+", "AB").size(), 1u);
    EXPECT_EQ(OwnerOfBackup(lower.file)->identity, (UnitIdentity{"QS-KC+", "ab"}));
}

}  // namespace
