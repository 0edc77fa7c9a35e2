// The check that runs before anything on the sensor is erased: the image against
// the target's memory map and against its own self-check.
#include "loader/image_fit_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "loader/embedded_image.h"
#include "loader/image_self_check.h"
#include "loader/image_text.h"
#include "loader/kivo_bsl_host.h"
#include "tests/loader/test_image.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {
namespace {

// The flash end is exclusive: a section ending at 0x87FFF fits, while one reaching 0x88000 is
// refused and named by that address.
constexpr uint32_t kFlashStart = 0x8000;  // the digital sensor's, from the type table
constexpr uint32_t kFlashEnd = 0x88000;

ImageSection Section(uint32_t address, std::size_t bytes, uint8_t fill = 0x3C) {
  return {address, std::vector<uint8_t>(bytes, fill)};
}

// Code at 0x8000 and a self-check descriptor at 0x0F600 covering the code and the
// vectors, as the image generator lays it out. `tamper` changes the sections or
// vectors after the descriptor was written.
struct SelfCheckedImage {
  std::vector<ImageSection> sections;
  std::array<uint32_t, 16> vectors = CountingVectors();
};

// The CRC is taken over the flash built from the sections and vectors, so the 32 bytes at 0xFFE0
// hold the vectors; that is why changing a vector breaks the check.
SelfCheckedImage WithSelfCheck(const std::function<void(SelfCheckedImage&)>& tamper =
                                   [](SelfCheckedImage&) {}) {
  SelfCheckedImage image;
  ImageSection code{0x8000, {}};
  for (int i = 0; i < 300; ++i) code.bytes.push_back(static_cast<uint8_t>(i * 7));
  const std::vector<SelfCheckRange> ranges = {{0x8000, 300}, {0xFFE0, 32}};
  // The descriptor section starts as 64 bytes of 0xFF, and the encoded descriptor overwrites its
  // opening bytes.
  image.sections = {code, Section(kSelfCheckDescriptorAddress, 64, 0xFF)};
  const auto flash = FlashFromImage(EncodeImageText(image.sections), image.vectors);
  const uint32_t crc = SelfCheckCrc(ranges, [&](uint32_t a) { return (*flash)[a]; });
  const std::vector<uint8_t> descriptor = EncodeSelfCheckDescriptor(ranges, crc);
  std::copy(descriptor.begin(), descriptor.end(), image.sections[1].bytes.begin());
  // Tampering runs after the descriptor is written, so the stored CRC still describes the
  // untouched image.
  tamper(image);
  return image;
}

TEST(BSLCheckImageFits, RefusesWhatTheSensorCannotTakeAndNamesTheAddress) {
  struct Case {
    const char* what;
    std::vector<ImageSection> sections;
    std::array<uint32_t, 16> vectors;
    uint32_t flashStart;
    uint32_t flashEnd;
    int result;
    std::string named;  // in the problem text
  };
  const auto v = CountingVectors();
  const SelfCheckedImage intact = WithSelfCheck();
  const SelfCheckedImage codeChanged =
      WithSelfCheck([](SelfCheckedImage& i) { i.sections[0].bytes[123] ^= 0x01; });
  const SelfCheckedImage vectorChanged =
      WithSelfCheck([](SelfCheckedImage& i) { i.vectors[15] = 0x8110; });
  const SelfCheckedImage badFormat =
      WithSelfCheck([](SelfCheckedImage& i) { i.sections[1].bytes[4] = 2; });
  // Four 0xFF bytes make the first range start 0xFFFFFFFF, which no 20-bit address can reach.
  const SelfCheckedImage rangeBeyond20Bits = WithSelfCheck([](SelfCheckedImage& i) {
    std::fill_n(i.sections[1].bytes.begin() + 8, 4, uint8_t{0xFF});  // first range's start
  });
  // The vector area 0xFFC0 to 0xFFFF passes even when the target's flash does not include it. The
  // loader's area is refused from 0xFA00 up to 0xFFBF, whatever the flash range. Addresses are
  // named with five hex digits, so 0x7FFE reads "0x07FFE". Self-check faults return -101 and name
  // the descriptor at 0x0F600. A flash range that is empty or exceeds 20 bits returns -11 and
  // names its offending bound, before any section is judged.
  const std::vector<Case> cases = {
      {"small image", SmallSections(), v, kFlashStart, kFlashEnd, 0, ""},
      {"first and last byte of the flash",
       {Section(0x8000, 2), Section(0x87FFE, 2)},
       v,
       kFlashStart,
       kFlashEnd,
       0,
       ""},
      {"the vector area in full", {Section(0xFFC0, 64)}, v, kFlashStart, kFlashEnd, 0, ""},
      {"the vector area outside the target's flash",
       {Section(0xFFC0, 32), Section(0x10000, 4)},
       v,
       0x10000,
       0x20000,
       0,
       ""},
      {"one byte past the flash",
       {Section(0x87FFE, 3)},
       v,
       kFlashStart,
       kFlashEnd,
       -103,
       "0x88000"},
      {"section beyond the flash",
       {Section(0x8000, 2), Section(0x90000, 2)},
       v,
       kFlashStart,
       kFlashEnd,
       -103,
       "0x90000"},
      {"below the flash", {Section(0x7FFE, 4)}, v, kFlashStart, kFlashEnd, -103, "0x07FFE"},
      {"information memory", {Section(0x1800, 2)}, v, kFlashStart, kFlashEnd, -103, "0x01800"},
      {"section inside the loader's area",
       {Section(0xFE00, 2)},
       v,
       kFlashStart,
       kFlashEnd,
       -104,
       "0x0FE00"},
      {"section running into the loader's area",
       {Section(0xF900, 0x200)},
       v,
       kFlashStart,
       kFlashEnd,
       -104,
       "0x0FA00"},
      {"last byte below the vectors",
       {Section(0xFFBF, 1)},
       v,
       kFlashStart,
       kFlashEnd,
       -104,
       "0x0FFBF"},
      {"loader's area outside the target's flash",
       {Section(0xFA00, 2)},
       v,
       0x10000,
       0x20000,
       -104,
       "0x0FA00"},
      {"intact self-check", intact.sections, intact.vectors, kFlashStart, kFlashEnd, 0, ""},
      {"self-check, code changed", codeChanged.sections, codeChanged.vectors, kFlashStart,
       kFlashEnd, -101, "0x0F600"},
      {"self-check, vector changed", vectorChanged.sections, vectorChanged.vectors, kFlashStart,
       kFlashEnd, -101, "0x0F600"},
      {"self-check, unknown format", badFormat.sections, badFormat.vectors, kFlashStart, kFlashEnd,
       -101, "0x0F600"},
      {"self-check, range beyond 20 bits", rangeBeyond20Bits.sections, rangeBeyond20Bits.vectors,
       kFlashStart, kFlashEnd, -101, "0x0F600"},
      {"empty flash range", SmallSections(), v, 0x8000, 0x8000, -11, "0x08000"},
      {"flash range beyond 20 bits", SmallSections(), v, 0x8000, 0x100001, -11, "0x100001"},
  };
  for (const Case& c : cases) {
    // Building the image through TestImage gives it a matching length and character sum, so the
    // engine's own guards pass and only the fit check can refuse it.
    const TestImage image(c.sections, c.vectors);
    const KivoBSLHost host(nullptr, image.image);
    ASSERT_EQ(host.status, 0) << c.what;
    std::string problem = "untouched";
    // Each case is checked twice, with and without a problem string, and must give the same
    // result. On success the string is left untouched; on failure it is one line ending in a
    // period that contains the named address.
    EXPECT_EQ(BSLCheckImageFits(host, c.flashStart, c.flashEnd, &problem), c.result) << c.what;
    EXPECT_EQ(BSLCheckImageFits(host, c.flashStart, c.flashEnd, nullptr), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(problem, "untouched") << c.what;
    } else {
      EXPECT_NE(problem.find(c.named), std::string::npos) << c.what << ": " << problem;
      EXPECT_EQ(problem.back(), '.') << c.what << ": " << problem;
      EXPECT_EQ(std::count(problem.begin(), problem.end(), '\n'), 0) << c.what;
    }
  }
}

TEST(BSLCheckImageFits, JudgesTheImageInUse) {
  const EmbeddedImage& embedded = EmbeddedFirmware();
  std::string damaged(embedded.text, embedded.length);
  damaged[1000] = damaged[1000] == '0' ? '1' : '0';
  EmbeddedImage damagedImage = embedded;
  damagedImage.text = damaged.c_str();

  std::string problem;
  KivoBSLHost intact(nullptr);
  EXPECT_EQ(BSLCheckImageFits(intact, kFlashStart, kFlashEnd, &problem), 0) << problem;

  KivoBSLHost host(nullptr, damagedImage);
  ASSERT_EQ(host.status, -101);
  // The fit check repeats the engine's -101 for the damaged embedded copy, and the message
  // mentions that the image is built into the program.
  EXPECT_EQ(BSLCheckImageFits(host, kFlashStart, kFlashEnd, &problem), -101);
  EXPECT_NE(problem.find("built into the program"), std::string::npos) << problem;

  // A file that replaced the damaged image is judged on its own.
  TempDir dir;
  const std::string file = dir.File("BRN22 1.08.txt");
  WriteFile(file, "@8000\n12 81\n@FFE0\n12 81\nq\n");
  // Loading the file replaces the damaged text, and the file is then judged on its own content.
  ASSERT_EQ(host.BSLLoadTIFile(file.c_str()), 1);
  EXPECT_EQ(BSLCheckImageFits(host, kFlashStart, kFlashEnd, &problem), 0) << problem;

  // Only what an upload would send is judged, and there must be something.
  host.imageText = "@08000FFFF@0";
  host.imageLength = 10;
  EXPECT_EQ(BSLCheckImageFits(host, kFlashStart, kFlashEnd, &problem), 0) << problem;
  host.imageLength = 12;
  EXPECT_EQ(BSLCheckImageFits(host, kFlashStart, kFlashEnd, &problem), -11);
  host.imageText.clear();
  host.imageLength = 0;
  EXPECT_EQ(BSLCheckImageFits(host, kFlashStart, kFlashEnd, &problem), -10);
}

}  // namespace
}  // namespace kivo::test
