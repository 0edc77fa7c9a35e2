#include "protocol/info_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <string>

#include "protocol/kivo_protocol.h"
#include "tests/support/file_access.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr const char* kHeader = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";

class InfoFileTest : public ::testing::Test {
 protected:
  InfoFileTest() : log_(dir_.File("protocol.errors.txt"), kLogVerbose), context_(&log_) {
    context_.deviceType = kDigitalSensorInstrumentType;
  }

  KivoSDI12& Sdi() { return context_.sdi; }
  void Capture(char address, std::string identity, std::string calibration,
               std::string calibration2, std::string sn) {
    Sdi().address = address;
    Sdi().identity = std::move(identity);
    Sdi().calibration = std::move(calibration);
    Sdi().calibration2 = std::move(calibration2);
    Sdi().sn = std::move(sn);
  }
  std::string Path() const { return dir_.File("Brenta 22 Anemometer.settings.txt"); }
  // Files in the folder besides the log.
  int FilesBesidesTheLog() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().filename() != "protocol.errors.txt") ++count;
    }
    return count;
  }

  TempDir dir_;
  KivoLog log_;
  Kivo_protocol context_;
};

TEST_F(InfoFileTest, DocumentedLayoutByteForByte) {
  Capture('a', "VENDOR01MODEL1400SN123", "1.0 +0 2.0", "1 1.5", "");
  ASSERT_EQ(WriteInfoFile(context_, Path().c_str()), 1);
  EXPECT_EQ(ReadFile(Path()), std::string(kHeader) +
                                  "type=\"Digital Sensor\"\r\n"
                                  "identity=\"VENDOR01MODEL1400SN123\"\r\n"
                                  "address=\"a\"\r\n"
                                  "addressInt=\"97\"\r\n"
                                  "calibration=\"1.0 +0 2.0\"\r\n"
                                  "calibration2=\"1 1.5\"\r\n"
                                  "sn=\"\"\r\n");
  EXPECT_EQ(FilesBesidesTheLog(), 1);  // no temporary file left behind

  Capture('0', "other", "x", "y", "before");
  Sdi().calibrationXO = "another sensor's";
  Sdi().calibrationXOValid = true;
  ASSERT_EQ(ReadInfoFile(context_, Path().c_str()), 1);
  EXPECT_FALSE(Sdi().calibrationXOValid);
  EXPECT_EQ(Sdi().address, 'a');
  EXPECT_EQ(Sdi().calibration, "1.0 +0 2.0");
  EXPECT_EQ(Sdi().calibration2, "1 1.5");
  EXPECT_EQ(Sdi().sn, "");
  EXPECT_EQ(Sdi().identity, "other");  // not read back
}

TEST_F(InfoFileTest, ThirdCalibrationIsKeptOnlyForASensorThatHasOne) {
  Capture('1', "VAZAVAD BRN41 400", "1 2", "3 4", "");
  Sdi().calibrationXO = "5.5 6.5";
  Sdi().calibrationXOValid = true;
  ASSERT_EQ(WriteInfoFile(context_, Path().c_str()), 1);
  const std::string text = ReadFile(Path());
  const std::string tail = "\r\nsn=\"\"\r\ncalibrationXO=\"5.5 6.5\"\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  Capture('0', "other", "x", "y", "");
  ASSERT_EQ(ReadInfoFile(context_, Path().c_str()), 1);
  EXPECT_TRUE(Sdi().calibrationXOValid);
  EXPECT_EQ(Sdi().calibrationXO, "5.5 6.5");
  EXPECT_EQ(Sdi().calibration, "1 2");

  Sdi().calibrationXO = "bad \" quote";
  EXPECT_EQ(WriteInfoFile(context_, Path().c_str()), -11);
  EXPECT_EQ(ReadFile(Path()), text);
}

TEST_F(InfoFileTest, ReadingKeepsWhatTheFieldsHold) {
  const std::string body = std::string(kHeader) +
                           "type=\"Digital Sensor\"\r\n"
                           "addressInt=\"51\"\r\n"
                           "calibration=\"" +
                           std::string(600, 'c') +
                           "\"\r\n"
                           "sn=\"" +
                           std::string(70, 's') + "\"\r\n";
  WriteFile(Path(), body);
  Sdi().calibration2 = "stale";
  Sdi().sensorType = 92;  // another sensor's
  ASSERT_EQ(ReadInfoFile(context_, Path().c_str()), 1);
  EXPECT_EQ(Sdi().address, '3');
  EXPECT_EQ(Sdi().calibration, std::string(512, 'c'));
  EXPECT_EQ(Sdi().calibration2, "");  // a missing key empties its field
  EXPECT_EQ(Sdi().sn, std::string(kInfoFileSerialNumberChars, 's'));
  EXPECT_EQ(Sdi().sensorType, 0);  // the seven original lines record no type
}

TEST_F(InfoFileTest, TypeTravelsOnAnExtraLineAfterTheDocumentedOnes) {
  Capture('2', "VAZAVAD BRN41 400", "1 2", "3 4", "77");
  Sdi().sensorType = 93;
  ASSERT_EQ(WriteInfoFile(context_, Path().c_str()), 1);
  const std::string text = ReadFile(Path());
  const std::string tail = "\r\nsn=\"77\"\r\nsensorType=\"93\"\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  Capture('0', "", "", "", "");
  Sdi().sensorType = 0;
  ASSERT_EQ(ReadInfoFile(context_, Path().c_str()), 1);
  EXPECT_EQ(Sdi().sensorType, 93);
  EXPECT_EQ(Sdi().calibration2, "3 4");
}

TEST_F(InfoFileTest, KeysAreMatchedOnlyAtTheStartOfTheirLine) {
  // An identity and calibrations that hold other keys' names, as text a sensor may report.
  Capture('7', "VENDORsnMODELcalibration", "sn 1 calibration2 2", "cal sn", "SN-9");
  ASSERT_EQ(WriteInfoFile(context_, Path().c_str()), 1);
  Capture('0', "", "", "", "");
  ASSERT_EQ(ReadInfoFile(context_, Path().c_str()), 1);
  EXPECT_EQ(Sdi().address, '7');
  EXPECT_EQ(Sdi().calibration, "sn 1 calibration2 2");
  EXPECT_EQ(Sdi().calibration2, "cal sn");
  EXPECT_EQ(Sdi().sn, "SN-9");
}

TEST_F(InfoFileTest, ValuesThatWouldNotReadBackAreRefused) {
  WriteFile(Path(), "earlier");
  struct Case {
    const char* name;
    std::string calibration;
    std::string identity;
    std::string sn;
    char address;
  };
  const Case cases[] = {
      {"quote in calibration", "1 \"2\"", "id", "1", '0'},
      {"line end in identity", "1", "id\nsn=\"X\"", "1", '0'},
      {"serial number longer than a read keeps", "1", "id",
       std::string(kInfoFileSerialNumberChars + 1, '5'), '0'},
      {"calibration longer than a read keeps", std::string(513, '1'), "id", "1", '0'},
      {"quote as the address", "1", "id", "1", '"'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capture(c.address, c.identity, c.calibration, "2", c.sn);
    EXPECT_EQ(WriteInfoFile(context_, Path().c_str()), kInfoFileBadValue);
    EXPECT_EQ(ReadFile(Path()), "earlier");
  }
  EXPECT_TRUE(test::LogContains(log_.Path(), "Kivo_protocol: WriteInfoFile refused calibration"));
}

#ifndef _WIN32  // a file size limit that makes write() fail: POSIX only
TEST_F(InfoFileTest, FailedWriteLeavesTheEarlierFileWhole) {
  Capture('1', "id", std::string(400, '1'), std::string(400, '2'), "9");
  WriteFile(Path(), "earlier settings");
  // A disk that fills up in the middle of the write: the size limit makes write() fail.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 300;
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = WriteSensorInfoFile(Sdi(), Path().c_str(), nullptr);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(result, -EFBIG);
  EXPECT_EQ(ReadFile(Path()), "earlier settings");
  EXPECT_EQ(FilesBesidesTheLog(), 1);
}
#endif

TEST_F(InfoFileTest, FileErrors) {
  EXPECT_EQ(WriteInfoFile(context_, ""), kInfoFileNoPath);
  EXPECT_EQ(ReadInfoFile(context_, nullptr), kInfoFileNoPath);
  EXPECT_EQ(ReadInfoFile(context_, dir_.File("missing.txt").c_str()), kInfoFileMissing);
  EXPECT_EQ(WriteInfoFile(context_, dir_.File("no/such/folder.txt").c_str()), -ENOENT);
  EXPECT_TRUE(test::LogContains(log_.Path(),
                                "Kivo_protocol: WriteInfoFile got error 2 trying to open settings "
                                "file " +
                                    dir_.File("no/such/folder.txt")));
  EXPECT_EQ(ReadInfoFile(context_, dir_.Path().c_str()), -EISDIR);
#ifndef _WIN32  // file modes: POSIX only
  WriteFile(Path(), "x");
  std::filesystem::permissions(Path(), std::filesystem::perms::none);
  test::FileModesApply modes;  // for root too
  ASSERT_TRUE(modes.Ok());
  EXPECT_EQ(ReadInfoFile(context_, Path().c_str()), kInfoFileAccessDenied);
#endif
}

TEST_F(InfoFileTest, OnlyADigitalSensorFileIsRead) {
  Sdi().address = '5';
  Sdi().calibration = "keep";
  WriteFile(Path(), std::string(kHeader) +
                        "identity=\"x\"\r\naddressInt=\"49\"\r\ncalibration=\"new\"\r\n");
  EXPECT_EQ(ReadInfoFile(context_, Path().c_str()), kInfoFileNotSensorFile);
  EXPECT_EQ(Sdi().address, '5');
  EXPECT_EQ(Sdi().calibration, "keep");

  // Other instrument types have no layout here.
  context_.deviceType = 3;
  EXPECT_EQ(WriteInfoFile(context_, dir_.File("logger.txt").c_str()), kInfoFileNoLayout);
  EXPECT_FALSE(test::FileExists(dir_.File("logger.txt")));
  EXPECT_EQ(ReadInfoFile(context_, Path().c_str()), kInfoFileNoLayout);
}

TEST_F(InfoFileTest, AddressLineStandsInForAMissingAddressCode) {
  WriteFile(Path(), std::string(kHeader) + "type=\"Digital Sensor\"\r\naddress=\"b\"\r\n");
  ASSERT_EQ(ReadInfoFile(context_, Path().c_str()), 1);
  EXPECT_EQ(Sdi().address, 'b');
}

}  // namespace
}  // namespace kivo
