#include "protocol/settings_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <ctime>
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
  std::string Capture(SettingsStore& store, const SensorSettings& s, bool unfinished,
                      const std::string& port = "/dev/ttyUSB0") {
    StoreError error;
    const std::string path = store.NewCapturePath(&error);
    EXPECT_FALSE(path.empty()) << error.Describe();
    EXPECT_EQ(WriteSettingsFile(s, path.c_str(), &log_), 1);
    return store.KeepCapture(path, s, unfinished, port, &error);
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
  // Erased or default settings are no sensor's own: not archived as if they were.
  const std::string blank = Capture(store, Erased(Sensor("")), false);
  EXPECT_TRUE(blank.empty()) << blank;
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
  EXPECT_EQ(unfinished[0].port, "/dev/ttyUSB0");
  EXPECT_EQ(store.Archived().size(), 1u);
  EXPECT_EQ(FilesIn(store.ArchiveFolder()), 1);
}

// A fresh capture has a hidden name until the store has claimed it for its run, so no
// other run can see it, let alone take it, in between.
TEST_F(SettingsStoreTest, AFreshCaptureIsUnseenUntilClaimed) {
  SettingsStore store(dir_.Path(), &log_);
  StoreError error;
  const std::string path = store.NewCapturePath(&error);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(WriteSettingsFile(Sensor("H1"), path.c_str(), &log_), 1);
  EXPECT_EQ(fs::path(path).filename().string()[0], '.');
  EXPECT_TRUE(store.Unfinished().empty());
  const std::string filed = store.KeepCapture(path, Sensor("H1"), true, "COM5", &error);
  ASSERT_FALSE(filed.empty());
  EXPECT_TRUE(store.Holds(filed));
  ASSERT_EQ(store.Unfinished().size(), 1u);
}

TEST_F(SettingsStoreTest, FinishedCapturesMoveToTheArchiveAndAreNeverReplaced) {
  SettingsStore store(dir_.Path(), &log_);
  const std::string first = Capture(store, Sensor("A1"), true);
  const std::string archived = store.Finish(first, nullptr);
  ASSERT_FALSE(archived.empty());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(fs::path(archived).parent_path(), store.ArchiveFolder());
  // A second file of the same name (same sensor, same second) lands beside it.
  const std::string again = Capture(store, Sensor("A1", '4'), true);
  const std::string second = store.Finish(again, nullptr);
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
  EXPECT_FALSE(store.Finish(legacy, nullptr).empty());
  const std::string archivedKept = store.Finish(kept, nullptr);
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
}

TEST(SettingsComparison, OnlyTheSensorsSerialNumberConfirmsACapture) {
  StoredCapture saved;
  saved.settings = Sensor("SN-1");
  SensorSettings otherModel = Erased(saved.settings);
  otherModel.identity = "VAZAVAD Q9S-X1 105";
  SensorSettings otherType = Erased(saved.settings);
  otherType.sensorType = 93;
  SensorSettings noSerialNumber = saved.settings;
  noSerialNumber.sn.clear();
  struct Case {
    const char* name;
    SensorSettings sensor;
    CaptureIdentity identity;
  };
  const Case cases[] = {
      {"the same serial number", Sensor("SN-1", '0'), CaptureIdentity::kConfirmed},
      {"erased", Erased(saved.settings), CaptureIdentity::kUnconfirmed},
      {"loader running", SensorSettings{}, CaptureIdentity::kUnconfirmed},
      {"running, no serial number", noSerialNumber, CaptureIdentity::kUnconfirmed},
      {"another serial number", Sensor("SN-2"), CaptureIdentity::kOtherSensor},
      {"another model", otherModel, CaptureIdentity::kOtherSensor},
      {"another type", otherType, CaptureIdentity::kOtherSensor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CaptureIdentityOf(saved, c.sensor), c.identity);
  }
}

// What a sensor is offered: confirmed captures first, then those of its own port;
// one capture per serial number, but every capture without one stands alone; a batch
// run never sees another port's unless the sensor confirms it.
TEST_F(SettingsStoreTest, CandidatesComeInTheOrderTheyMayBeOffered) {
  SettingsStore store(dir_.Path(), &log_);
  const std::string a = Capture(store, Sensor("A1"), true, "/dev/ttyA");
  const std::string older = Capture(store, Sensor("B2"), true, "/dev/ttyB");
  const std::string b = Capture(store, Sensor("B2"), true, "/dev/ttyB");
  const std::string none1 = Capture(store, Sensor(""), true, "/dev/ttyB");
  const std::string none2 = Capture(store, Sensor(""), true, "/dev/ttyA");
  // Equal times would leave the order to the names: give each its own second.
  std::time_t t = std::time(nullptr) - 100;
  for (const std::string& p : {a, older, b, none1, none2}) {
    fs::last_write_time(
        p, fs::file_time_type::clock::now() - std::chrono::seconds(std::time(nullptr) - t));
    t += 10;
  }
  auto paths = [](const std::vector<CaptureCandidate>& found) {
    std::vector<std::string> p;
    for (const CaptureCandidate& c : found) p.push_back(c.capture.path);
    return p;
  };
  // A loader that knows nothing on port B: port B's captures (newest first), then A's.
  EXPECT_EQ(paths(store.Candidates(SensorSettings{}, "/dev/ttyB", false)),
            (std::vector<std::string>{none1, b, none2, a}));
  EXPECT_EQ(paths(store.Candidates(SensorSettings{}, "/dev/ttyB", true)),
            (std::vector<std::string>{none1, b}));
  // Sensor A, erased but its firmware running with its serial number set again, on
  // port B in a batch: its own capture, confirmed, and nothing else.
  SensorSettings erasedA = Erased(Sensor("A1"));
  erasedA.sn = "A1";
  const std::vector<CaptureCandidate> forA = store.Candidates(erasedA, "/dev/ttyB", true);
  ASSERT_EQ(paths(forA), std::vector<std::string>{a});
  EXPECT_EQ(forA[0].identity, CaptureIdentity::kConfirmed);
  EXPECT_FALSE(forA[0].samePort);
  // A sensor that holds all it had is offered nothing.
  EXPECT_TRUE(store.Candidates(Sensor("A1"), "/dev/ttyA", false).empty());
}

TEST_F(SettingsStoreTest, AFolderThatCannotTakeACaptureIsFoundAndNamed) {
  SettingsStore store(dir_.Path(), &log_);
  EXPECT_TRUE(store.CheckWritable(nullptr));
  // A regular file where the archive should be stops even root.
  fs::remove_all(store.ArchiveFolder());
  test::WriteFile(store.ArchiveFolder(), "in the way");
  StoreError error;
  EXPECT_FALSE(store.CheckWritable(&error));
  EXPECT_EQ(error.folder, store.ArchiveFolder());
  EXPECT_NE(
      error.Describe().find("the data folder " + store.ArchiveFolder() + " cannot be written ("),
      std::string::npos)
      << error.Describe();
  // The archive step of a finished run says the same instead of failing quietly.
  const std::string unfinished = Capture(store, Sensor("F1"), true);
  StoreError finish;
  EXPECT_TRUE(store.Finish(unfinished, &finish).empty());
  EXPECT_EQ(finish.folder, store.ArchiveFolder());
  EXPECT_TRUE(fs::exists(unfinished));
}

// Killed runs leave hidden captures, temporary files and (earlier versions) empty
// capture files; they go once stale or unheld. Whole captures always stay.
TEST_F(SettingsStoreTest, LeftoversOfKilledRunsAreRemovedAndCapturesKept) {
  SettingsStore store(dir_.Path(), &log_);
  const std::string whole = Capture(store, Sensor("K1"), true);
  StoreError error;
  const std::string stale = store.NewCapturePath(&error);
  const std::string fresh = store.NewCapturePath(&error);
  const std::string temp = store.ArchiveFolder() + "/.new-4242";
  fs::create_directories(store.ArchiveFolder());
  test::WriteFile(temp, "half");
  const std::string empty = store.UnfinishedFolder() + "/capture-20261101-101500-77-1.settings.txt";
  test::WriteFile(empty, "");
  const std::string emptyHeld =
      store.UnfinishedFolder() + "/capture-20261101-101500-78-1.settings.txt";
  test::WriteFile(emptyHeld, "");
  SettingsStore other(dir_.Path(), nullptr);  // another run, still working on its file
  ASSERT_TRUE(other.Claim(emptyHeld));

  const std::time_t now = std::time(nullptr) + 5;
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(11));
  fs::last_write_time(temp, fs::file_time_type::clock::now() - std::chrono::minutes(11));
  EXPECT_EQ(store.RemoveLeftovers(now), 3);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(emptyHeld));
  EXPECT_TRUE(fs::exists(whole));
}

}  // namespace
}  // namespace kivo
