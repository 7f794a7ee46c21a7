// Backups of a unit: where they go (XDG), how they are named and listed,
// that the newest 100 stay, and that a backup that cannot be kept says why.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "model/preset_file.h"
#include "model/unit_backups.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

class UnitBackups : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vizo-backups-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* v = getenv(name);
            saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(dir);
    }

    static DeviceSettings Unit(const char* model = "QS-KC+", const char* serial = "A12345678")
    {
        DeviceSettings s{};
        ApplyDefaults(s);
        s.model.assign(model);
        s.serial.assign(serial);
        return s;
    }

    fs::path dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(UnitBackups, TheFolderFollowsXdgAndTheUnit)
{
    EXPECT_EQ(BackupsRoot(), dir / "data" / "vizo" / "backups");
    EXPECT_EQ(UnitBackupFolder("QS-KC+", "A12345678"), dir / "data/vizo/backups/QS-KC+-A12345678");
    // A relative XDG_DATA_HOME does not count; the home's .local/share does.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(BackupsRoot(), dir / ".local/share/vizo/backups");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(BackupsRoot(), dir / ".local/share/vizo/backups");
    unsetenv("HOME");
    EXPECT_EQ(BackupsRoot(), fs::path());
    const BackupResult none = KeepUnitBackup(Unit());
    EXPECT_FALSE(none.kept);
    EXPECT_EQ(none.reason, "no home folder (neither XDG_DATA_HOME nor HOME is set)");

    // What the unit reports cannot lead out of the folder.
    EXPECT_EQ(UnitFolderName("QS-KC+", "../../etc"), "QS-KC+-.._.._etc");
    EXPECT_EQ(UnitFolderName("", ".."), "unknown-unknown");
    EXPECT_EQ(UnitFolderName("Unknown", "A 1\t/2"), "Unknown-A_1__2");
}

TEST_F(UnitBackups, ABackupIsTheUnitsSettingsNamedByTheTime)
{
    DeviceSettings s = Unit();
    s.volume[3] = 44;
    s.eq[2].level[5] = -35;
    const auto when = system_clock::from_time_t(1767225600) + std::chrono::milliseconds(123);  // 2026-01-01
    const BackupResult r = KeepUnitBackup(s, when);
    ASSERT_TRUE(r.kept) << r.reason;
    EXPECT_EQ(r.file, dir / "data/vizo/backups/QS-KC+-A12345678/2026-01-01T00-00-00.123Z.qsp");
    DeviceSettings back{};
    PresetResponse response{};
    ASSERT_TRUE(ReadPresetFile(r.file, back, response));
    back.model = s.model;
    back.serial = s.serial;
    EXPECT_EQ(back, s);
    EXPECT_EQ(response[0], -100.0f);

    // Two within the same millisecond get names of their own.
    const BackupResult again = KeepUnitBackup(s, when);
    ASSERT_TRUE(again.kept);
    EXPECT_EQ(again.file.filename(), "2026-01-01T00-00-00.124Z.qsp");

    const std::vector<UnitBackup> listed = ListUnitBackups("QS-KC+", "A12345678");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].file, r.file);
    EXPECT_EQ(listed[0].unit, "QS-KC+-A12345678");
    EXPECT_EQ(listed[0].time, when);
    EXPECT_EQ(BackupTimeText(listed[0].time), "2026-01-01 00:00:00 UTC");
}

TEST_F(UnitBackups, TheNewestHundredOfEachUnitStay)
{
    const auto start = system_clock::from_time_t(1767225600);
    // Files of the person's own in the folder are none of the backups.
    const fs::path folder = UnitBackupFolder("QS-KC+", "A12345678");
    fs::create_directories(folder);
    std::ofstream(folder / "mine.qsp") << "0\n";
    for (int i = 0; i < kBackupsKeptPerUnit + 5; ++i)
        ASSERT_TRUE(KeepUnitBackup(Unit(), start + std::chrono::minutes(i)).kept);
    ASSERT_TRUE(KeepUnitBackup(Unit("QS-KA+", "B1"), start).kept);

    const std::vector<UnitBackup> kept = ListUnitBackups("QS-KC+", "A12345678");
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kBackupsKeptPerUnit));
    EXPECT_EQ(kept.front().time, start + std::chrono::minutes(5));
    EXPECT_EQ(kept.back().time, start + std::chrono::minutes(kBackupsKeptPerUnit + 4));
    EXPECT_TRUE(fs::exists(folder / "mine.qsp"));

    // Every unit, by unit and then by time.
    const std::vector<UnitBackup> all = ListUnitBackups();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kBackupsKeptPerUnit) + 1);
    EXPECT_EQ(all.front().unit, "QS-KA+-B1");
    EXPECT_EQ(all.back().unit, "QS-KC+-A12345678");
}

TEST_F(UnitBackups, ABackupThatCannotBeKeptSaysWhy)
{
    // The data folder is a file: nothing can be made under it.
    std::ofstream(dir / "file") << "x";
    setenv("XDG_DATA_HOME", (dir / "file").c_str(), 1);
    const BackupResult r = KeepUnitBackup(Unit());
    EXPECT_FALSE(r.kept);
    EXPECT_NE(r.reason.find((dir / "file").string()), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find("Not a directory"), std::string::npos) << r.reason;
    EXPECT_TRUE(ListUnitBackups().empty());
}

}  // namespace
