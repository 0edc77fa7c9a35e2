// The readable description of the engine's image.
#include "loader/image_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "loader/embedded_image.h"
#include "loader/kivo_bsl_host.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

// The newline after "passed" makes sure nothing else follows on that line. Each section is listed
// with its five-digit address and byte count, and the vectors are printed in hex.
TEST(ImageSummary, DescribesTheEmbeddedImage) {
  KivoBSLHost host(nullptr);
  const std::string summary = DescribeImage(host);
  for (const char* expected :
       {"BRN22 1.07", "Version:       1.07", "Type:          10", "embedded", "85440 characters",
        "Character sum: 4678223", "@08000   28160 bytes", "@10000   13492 bytes",
        "@0F600    1024 bytes", "@0FFC0      32 bytes", "8112 8112 FFFF 8112", "8584",
        "Check:         passed\n", "Self-check:    intact"}) {
    EXPECT_NE(summary.find(expected), std::string::npos) << expected << "\n" << summary;
  }
}

TEST(ImageSummary, ReportsAFailedCheckAndDamagedCode) {
  std::string text(EmbeddedFirmware().text, EmbeddedFirmware().length);
  // A single swapped digit makes the summary report a failed check with -101, explain that the
  // embedded image is damaged, and also show a failed self-check.
  text[500] = text[500] == '0' ? '1' : '0';
  EmbeddedImage image = EmbeddedFirmware();
  image.text = text.c_str();
  KivoBSLHost host(nullptr, image);
  const std::string summary = DescribeImage(host);
  EXPECT_NE(summary.find("Check:         FAILED (error -101)\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("built into the program is damaged"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Self-check:    failed"), std::string::npos) << summary;
}

// Files whose data the sensor cannot take: the check fails and says where.
TEST(ImageSummary, ReportsAnImageThatDoesNotFitTheSensor) {
  struct Case {
    const char* file;
    const char* check;
    const char* address;
  };
  // The first file fits. The second places data at 0x90000, past the flash (-103), and the third
  // at 0xFE00, inside the loader's area (-104); the summary names the address in each failure.
  const Case cases[] = {
      {"@8000\n12 34\n@FFE0\n00 80\nq\n", "Check:         passed\n", ""},
      {"@8000\n12 34\n@90000\n01 02\n@FFE0\n00 80\nq\n", "Check:         FAILED (error -103)\n",
       "0x90000"},
      {"@8000\n12 34\n@FE00\n01 02\n@FFE0\n00 80\nq\n", "Check:         FAILED (error -104)\n",
       "0x0FE00"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = dir.File("BRN22 1.08.txt");
    test::WriteFile(path, c.file);
    // Each case uses a fresh engine and directory, so each file replaces the embedded image and is
    // judged alone.
    KivoBSLHost host(nullptr);
    ASSERT_EQ(host.BSLLoadTIFile(path.c_str()), 1) << c.file;
    const std::string summary = DescribeImage(host);
    EXPECT_NE(summary.find(c.check), std::string::npos) << summary;
    EXPECT_NE(summary.find(c.address), std::string::npos) << summary;
    // The digital-sensor check must return 0 exactly when no address is expected, so it agrees
    // with the summary's verdict.
    EXPECT_EQ(CheckImageForDigitalSensor(host, nullptr) == 0, c.address[0] == '\0') << c.file;
    // None of these files carries a self-check descriptor, so the summary reports none.
    EXPECT_NE(summary.find("Self-check:    none"), std::string::npos) << summary;
  }
}

}  // namespace
}  // namespace kivo
