// The readable description of the engine's image.
#include "loader/image_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "loader/embedded_image.h"
#include "loader/kivo_bsl_host.h"

namespace kivo {
namespace {

TEST(ImageSummary, DescribesTheEmbeddedImage) {
  KivoBSLHost host(nullptr);
  const std::string summary = DescribeImage(host);
  for (const char* expected :
       {"BRN22 1.07", "Version:       1.07", "Type:          10", "embedded", "85440 characters",
        "Character sum: 4678223", "@08000   28160 bytes", "@10000   13492 bytes",
        "@0F600    1024 bytes", "@0FFC0      32 bytes", "8112 8112 FFFF 8112", "8584",
        "passed (status 0)", "Self-check:    intact"}) {
    EXPECT_NE(summary.find(expected), std::string::npos) << expected << "\n" << summary;
  }
}

TEST(ImageSummary, ReportsAFailedCheckAndDamagedCode) {
  std::string text(EmbeddedFirmware().text, EmbeddedFirmware().length);
  text[500] = text[500] == '0' ? '1' : '0';
  EmbeddedImage image = EmbeddedFirmware();
  image.text = text.c_str();
  KivoBSLHost host(nullptr, image);
  const std::string summary = DescribeImage(host);
  EXPECT_NE(summary.find("FAILED (status -101)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Self-check:    failed"), std::string::npos) << summary;
}

}  // namespace
}  // namespace kivo
