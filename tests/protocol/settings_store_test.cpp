#include "protocol/settings_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "protocol/info_file.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

SensorSettings Sensor(std::string sn, char address = '3') {
  SensorSettings s;
  s.address = address;
  s.identity = "VAZAVAD BRN22 105SN";
  s.sn = std::move(sn);
  s.calibration = "1.5 2.5";
  s.calibration2 = "0.1 0.2";
  s.sensorType = 92;
  return s;
}

// The same sensor after an erase of its information memory.
SensorSettings Erased(const SensorSettings& s) {
  SensorSettings erased;
  erased.identity = s.identity;
  erased.sensorType = s.sensorType;
  return erased;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() : log_(dir_.File("store.errors.txt"), kLogVerbose) {}

  // A capture as the update run makes one: DPSaveInfo's file, then filed by the store.
  std::string Capture(SettingsStore& store, const SensorSettings& s, bool unfinished) {
    const std::string path = store.NewCapturePath();
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(WriteSettingsFile(s, path.c_str(), &log_), 1);
    return store.File(path, s, unfinished);
  }
  int FilesIn(const std::string& folder) const {
    int n = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      (void)entry;
      ++n;
    }
    return n;
  }

  test::TempDir dir_;
  KivoLog log_;
};

TEST_F(SettingsStoreTest, CapturesAreNamedBySerialNumberAndNeverShareAFile) {
  SettingsStore store(dir_.Path(), &log_);
  const std::string a = Capture(store, Sensor("0451/22"), true);
  const std::string b = Capture(store, Sensor("0451/22"), true);
  const std::string none = Capture(store, Sensor(""), false);
  EXPECT_EQ(fs::path(a).parent_path(), store.UnfinishedFolder());
  EXPECT_EQ(fs::path(a).filename().string().rfind("0451_22-", 0), 0u) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(none).parent_path(), store.ArchiveFolder());
  EXPECT_EQ(fs::path(none).filename().string().rfind("no-sn-", 0), 0u) << none;

  const auto unfinished = store.Unfinished();
  ASSERT_EQ(unfinished.size(), 2u);
  EXPECT_EQ(unfinished[0].settings.sn, "0451/22");
  EXPECT_EQ(unfinished[0].settings.identity, "VAZAVAD BRN22 105SN");
  EXPECT_EQ(unfinished[0].settings.sensorType, 92);
  EXPECT_EQ(store.Archived().size(), 1u);
}

TEST_F(SettingsStoreTest, FinishedCapturesMoveToTheArchiveAndAreNeverReplaced) {
  SettingsStore store(dir_.Path(), &log_);
  const std::string first = Capture(store, Sensor("A1"), true);
  const std::string archived = store.Finish(first);
  ASSERT_FALSE(archived.empty());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(fs::path(archived).parent_path(), store.ArchiveFolder());
  // A second file of the same name (same sensor, same second) lands beside it.
  const std::string again = Capture(store, Sensor("A1", '4'), true);
  const std::string second = store.Finish(again);
  EXPECT_NE(second, archived);
  EXPECT_EQ(FilesIn(store.ArchiveFolder()), 2);
  SensorSettings read;
  ASSERT_EQ(ReadSettingsFile(archived.c_str(), &read), 1);
  EXPECT_EQ(read.address, '3');
}

TEST_F(SettingsStoreTest, FilesOfEarlierVersionsCountAsUnfinishedAndUnreadableOnesArePassedOver) {
  const std::string legacy = dir_.File("Brenta 22 Anemometer.settings.txt");
  ASSERT_EQ(WriteSettingsFile(Sensor("OLD-7"), legacy.c_str(), &log_), 1);
  // The copy an earlier version kept aside, unseen, is one as well.
  const std::string kept = legacy + ".kept-20261101-101500";
  ASSERT_EQ(WriteSettingsFile(Sensor("OLD-8"), kept.c_str(), &log_), 1);
  test::WriteFile(dir_.File("Other.settings.txt"), "not a settings file");
  SettingsStore store(dir_.Path(), &log_);
  ASSERT_EQ(store.Unfinished().size(), 2u);
  EXPECT_FALSE(store.Finish(legacy).empty());
  const std::string archivedKept = store.Finish(kept);
  EXPECT_EQ(fs::path(archivedKept).filename(),
            "Brenta 22 Anemometer.kept-20261101-101500.settings.txt");
  EXPECT_TRUE(store.Unfinished().empty());
  EXPECT_EQ(store.Archived().size(), 2u);
}

TEST_F(SettingsStoreTest, AClaimedCaptureIsRefusedToAnotherRun) {
  SettingsStore mine(dir_.Path(), &log_);
  const std::string path = Capture(mine, Sensor("C3"), true);  // filed and claimed
#ifdef _WIN32
  // A second store stands for a second run: its lock goes through a handle of its
  // own, which the system refuses as it would another process's. It can still read.
  SettingsStore other(dir_.Path(), nullptr);
  EXPECT_FALSE(other.Claim(path)) << "the other run claimed a capture this run holds";
  EXPECT_EQ(other.Unfinished().size(), 1u);
#else
  // Another process stands for a second run at the same time.
  const pid_t child = fork();
  if (child == 0) {
    SettingsStore other(dir_.Path(), nullptr);
    _exit(other.Claim(path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other run claimed a capture this run holds";
#endif
  EXPECT_TRUE(mine.Claim(path));
}

TEST(SettingsComparison, PoorerCapturesAndWhatMayBelongToASensor) {
  const SensorSettings saved = Sensor("SN-1");
  struct Case {
    const char* name;
    SensorSettings fresh;
    bool poorer;
  };
  SensorSettings factoryAddress = saved;
  factoryAddress.address = '0';
  SensorSettings noSecond = saved;
  noSecond.calibration2.clear();
  SensorSettings longer = saved;
  longer.calibration = "9 9 9";
  const Case cases[] = {
      {"erased", Erased(saved), true},
      {"factory address", factoryAddress, true},
      {"second calibration lost", noSecond, true},
      {"the same", saved, false},
      {"other values, none missing", longer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPoorerThan(c.fresh, saved), c.poorer);
  }

  SensorSettings otherModel = Erased(saved);
  otherModel.identity = "VAZAVAD Q9S-X1 105";
  SensorSettings otherType = Erased(saved);
  otherType.sensorType = 93;
  EXPECT_TRUE(CouldBelongTo(saved, Erased(saved)));
  EXPECT_TRUE(CouldBelongTo(saved, SensorSettings{}));  // a loader knows nothing
  EXPECT_FALSE(CouldBelongTo(saved, Sensor("SN-2")));
  EXPECT_FALSE(CouldBelongTo(saved, otherModel));
  EXPECT_FALSE(CouldBelongTo(saved, otherType));
}

}  // namespace
}  // namespace kivo
