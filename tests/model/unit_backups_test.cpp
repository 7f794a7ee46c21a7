// Backups of a unit: where they go (XDG), how they are named and listed,
// that the newest 100 stay, and that a backup that cannot be kept says why.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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
    EXPECT_EQ(UnitFolderName("QS-KC+", "../../etc"), "QS-KC+-%2E%2E%2F%2E%2E%2Fetc");
    EXPECT_EQ(UnitFolderName("", ".."), "-%2E%2E");
    EXPECT_EQ(UnitFolderName("Unknown", "A 1\t/2"), "Unknown-A%201%09%2F2");
}

TEST_F(UnitBackups, EveryIdentityHasAFolderOfItsOwnWhoseNameGivesItBack)
{
    // Serials that differ only in what cannot stand in a file name, and the
    // ones the earlier naming took for "unknown".
    const std::vector<UnitIdentity> units = {
        {"QS-KC+", "a/b"},       {"QS-KC+", "a_b"},       {"QS-KC+", "a\\b"}, {"QS-KC+", "a%2Fb"},
        {"QS-KC+", ""},          {"QS-KC+", "."},         {"QS-KC+", ".."},   {"QS-KC+", "unknown"},
        {"QS-KC+", "a-b"},       {"QS-KC+-a", "b"},       {"", "QS-KC+-a"},   {"Unknown", "A12345678"},
        {"QS-KC+", "A\x01\xff"}, {"QS-KC+", "A12345678"},
    };
    std::set<std::string> names;
    for (const UnitIdentity& u : units) {
        SCOPED_TRACE(u.model + " / " + u.serial);
        const std::string name = UnitFolderName(u.model, u.serial);
        EXPECT_TRUE(names.insert(name).second) << name << " is another unit's too";
        EXPECT_EQ(IdentityOfFolderName(name), u);
        EXPECT_EQ(name.find_first_of("/\\.:\0 "), std::string::npos) << name;
        // Kept there, with the identity written inside.
        const BackupResult r = KeepUnitBackup(Unit(u.model.c_str(), u.serial.c_str()));
        ASSERT_TRUE(r.kept) << r.reason;
        EXPECT_EQ(r.file.parent_path(), BackupsRoot() / name);
        const std::optional<BackupOwner> owner = OwnerOfBackup(r.file);
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->identity, u);
        EXPECT_EQ(ListUnitBackups(u.model, u.serial).size(), 1u);
    }
    std::ifstream identity(UnitBackupFolder("QS-KC+", "a/b") / kUnitIdentityFile);
    std::ostringstream text;
    text << identity.rdbuf();
    EXPECT_EQ(text.str(), "model=QS-KC+\nserial=a%2Fb\n");
    // A name that is not made this way gives nothing back.
    for (const char* name : {"QSKC", "QS-KC+-a%2fb", "QS-KC+-a%2", "QS-KC+-a.b", "QS-KC+-%41"})
        EXPECT_FALSE(IdentityOfFolderName(name).has_value()) << name;
    // A file outside every unit's folder is no unit's backup.
    std::ofstream(dir / "mine.qsp") << "0\n";
    EXPECT_FALSE(OwnerOfBackup(dir / "mine.qsp").has_value());
}

TEST_F(UnitBackups, TheLatestIsTheLastWrittenWhateverTheClockSaid)
{
    const auto now = system_clock::from_time_t(1767225600);    // 2026-01-01
    const auto ahead = system_clock::from_time_t(1893456000);  // 2030-01-01
    ASSERT_TRUE(KeepUnitBackup(Unit(), now).kept);
    ASSERT_TRUE(KeepUnitBackup(Unit(), ahead).kept);  // the clock once ran ahead
    const BackupResult last = KeepUnitBackup(Unit(), now + std::chrono::minutes(1));
    ASSERT_TRUE(last.kept);
    const std::vector<UnitBackup> listed = ListUnitBackups("QS-KC+", "A12345678");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.back().file, last.file);
    EXPECT_EQ(listed[1].time, ahead);
    EXPECT_EQ(last.file.filename(), "000003-2026-01-01T00-01-00.000Z.qsp");

    // A full folder: the oldest written goes, never the one just made.
    for (int i = 0; i < kBackupsKeptPerUnit; ++i) ASSERT_TRUE(KeepUnitBackup(Unit(), ahead).kept);
    const BackupResult behind = KeepUnitBackup(Unit(), now - std::chrono::hours(24 * 365));
    ASSERT_TRUE(behind.kept);
    EXPECT_TRUE(fs::exists(behind.file));
    const std::vector<UnitBackup> kept = ListUnitBackups("QS-KC+", "A12345678");
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kBackupsKeptPerUnit));
    EXPECT_EQ(kept.back().file, behind.file);
    EXPECT_EQ(kept.front().number, 5u);
}

TEST_F(UnitBackups, BackupsOfTheEarlierNamingAreReadWhereTheirNameCanOnlyBeTheUnits)
{
    const fs::path root = dir / "data" / "vizo" / "backups";
    const auto old = [&](const std::string& folder, const std::string& name) {
        fs::create_directories(root / folder);
        std::ofstream(root / folder / name) << FormatPresetFile(Unit(), PresetResponse{});
        return root / folder / name;
    };
    // This unit's: the earlier name is its new one too.
    const fs::path own = old("QS-KC+-A12345678", "2024-05-01T10-00-00.000Z.qsp");
    // A serial with a dot: its earlier folder has another name than its new one.
    const fs::path dotted = old("QS-KC+-A1.2", "2024-05-01T10-00-00.000Z.qsp");
    // "_" stood for any other character: a_b's and a/b's backups shared it.
    old("QS-KC+-a_b", "2024-05-01T10-00-00.000Z.qsp");
    // "unknown" stood for an empty serial as well.
    old("QS-KC+-unknown", "2024-05-01T10-00-00.000Z.qsp");

    // Read first, before any numbered one; a new backup goes after them.
    const BackupResult next = KeepUnitBackup(Unit(), system_clock::from_time_t(1000000000));
    ASSERT_TRUE(next.kept);
    std::vector<UnitBackup> listed = ListUnitBackups("QS-KC+", "A12345678");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].file, own);
    EXPECT_EQ(listed[1].file, next.file);
    EXPECT_EQ(OwnerOfBackup(own)->identity, (UnitIdentity{"QS-KC+", "A12345678"}));

    listed = ListUnitBackups("QS-KC+", "A1.2");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].file, dotted);
    EXPECT_EQ(OwnerOfBackup(dotted)->identity, (UnitIdentity{"QS-KC+", "A1.2"}));

    // Whose it was cannot be told: no unit takes it, and its owner is not named.
    for (const char* serial : {"a_b", "a/b", "unknown", ""}) {
        SCOPED_TRACE(serial);
        EXPECT_TRUE(ListUnitBackups("QS-KC+", serial).empty());
    }
    const std::optional<BackupOwner> shared = OwnerOfBackup(root / "QS-KC+-a_b" / "2024-05-01T10-00-00.000Z.qsp");
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->folder, "QS-KC+-a_b");
    EXPECT_FALSE(shared->identity.has_value());
    // Once unit a_b keeps a backup there (its new folder has that name),
    // the numbered one is its, the older one still no one's.
    const BackupResult ab = KeepUnitBackup(Unit("QS-KC+", "a_b"));
    ASSERT_TRUE(ab.kept);
    EXPECT_EQ(ab.file.parent_path(), root / "QS-KC+-a_b");
    listed = ListUnitBackups("QS-KC+", "a_b");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].file, ab.file);
    EXPECT_FALSE(OwnerOfBackup(root / "QS-KC+-a_b" / "2024-05-01T10-00-00.000Z.qsp")->identity.has_value());
    EXPECT_EQ(OldNameIsTheUnits("QS-KC+", "A12345678"), true);
    EXPECT_EQ(OldNameIsTheUnits("QS-KC+", "a_b"), false);
    EXPECT_EQ(OldNameIsTheUnits("QS-KC+", "a-b"), false);
    EXPECT_EQ(OldNameIsTheUnits("QS-KC+", ""), false);
}

TEST_F(UnitBackups, ABackupIsTheUnitsSettingsNamedByTheTime)
{
    DeviceSettings s = Unit();
    s.volume[3] = 44;
    s.eq[2].level[5] = -35;
    const auto when = system_clock::from_time_t(1767225600) + std::chrono::milliseconds(123);  // 2026-01-01
    const BackupResult r = KeepUnitBackup(s, when);
    ASSERT_TRUE(r.kept) << r.reason;
    EXPECT_EQ(r.file, dir / "data/vizo/backups/QS-KC+-A12345678/000001-2026-01-01T00-00-00.123Z.qsp");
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
    EXPECT_EQ(again.file.filename(), "000002-2026-01-01T00-00-00.123Z.qsp");

    const std::vector<UnitBackup> listed = ListUnitBackups("QS-KC+", "A12345678");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].file, r.file);
    EXPECT_EQ(listed[0].unit, "QS-KC+-A12345678");
    EXPECT_EQ(listed[0].identity, (UnitIdentity{"QS-KC+", "A12345678"}));
    EXPECT_EQ(listed[0].number, 1u);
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
