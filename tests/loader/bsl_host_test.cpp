// Construction of the loader engine: the embedded image is copied and checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/embedded_image.h"
#include "loader/kivo_bsl_host.h"

namespace kivo {
namespace {

// The sixteen vector words the engine should hold when it is built on the embedded image; the test
// compares the whole array, so order matters as well as values.
const std::array<uint32_t, 16> kDefaultVectors = {0x8112, 0x8112, 0xFFFF, 0x8112, 0x8032, 0x8024,
                                                  0x8092, 0x8488, 0x8112, 0x8112, 0x830C, 0x8118,
                                                  0x8112, 0x8112, 0x8112, 0x8584};

// With only a null log the engine takes the embedded firmware, and status 0 means the copy passed
// its guards; no line has been lent yet, so it is unconnected, with no handle and no read buffer.
TEST(BSLHostConstruction, FreshEngineHoldsTheEmbeddedImage) {
  KivoBSLHost host(nullptr);
  EXPECT_EQ(host.status, 0);
  EXPECT_STREQ(host.imageName, "BRN22 1.07");
  EXPECT_EQ(host.imageType, 10);
  EXPECT_EQ(host.imageLength, 85440u);
  EXPECT_EQ(host.imageText, std::string(EmbeddedFirmware().text, EmbeddedFirmware().length));
  EXPECT_EQ(host.vectors, kDefaultVectors);
  EXPECT_FALSE(host.imageFromFile);
  EXPECT_FALSE(host.connected);
  EXPECT_EQ(host.handle, kNoHandle);
  EXPECT_EQ(host.readBuffer, nullptr);
}

TEST(BSLHostConstruction, ImageFailingItsGuardsSetsStatusButStaysLoaded) {
  const EmbeddedImage& embedded = EmbeddedFirmware();
  const std::string intact(embedded.text, embedded.length);

  std::string oneDigitChanged = intact;
  // Swapping '0' and '1' moves the character sum by one but keeps all 85440 characters, so only
  // the sum guard can catch it.
  oneDigitChanged[1000] = oneDigitChanged[1000] == '0' ? '1' : '0';
  const std::string oneCharacterShort = intact.substr(0, intact.size() - 1);
  // One "0" (48) dropped and three others raised by 22 + 22 + 4: the sum still matches.
  std::string shortSameSum = intact;
  // Erasing a '0' takes 48 from the sum; raising three later zeros to 'F', 'F' and '4' adds 22 +
  // 22 + 4 = 48, so only the length differs. Each search starts past the previous hit, so each
  // change falls on a distinct zero.
  std::size_t zero = shortSameSum.find('0', 100);
  shortSameSum.erase(zero, 1);
  for (char raised : {'F', 'F', '4'}) {
    zero = shortSameSum.find('0', zero + 1);
    shortSameSum[zero] = raised;
  }

  struct Case {
    const char* what;
    // A reference is enough because every string named in the table lives until the loop ends.
    const std::string& text;
    int status;
  };
  const std::vector<Case> cases = {
      {"intact copy", intact, 0},
      {"one digit changed, same length", oneDigitChanged, -101},
      {"85439 characters", oneCharacterShort, -101},
      {"85439 characters with the expected sum", shortSameSum, -101},
  };
  for (const Case& c : cases) {
    // Only the text and its length are swapped, so the name, vectors and expected length and sum
    // still come from the intact embedded image and the guards compare against them.
    EmbeddedImage image = embedded;
    image.text = c.text.c_str();
    image.length = c.text.size();
    KivoBSLHost host(nullptr, image);
    // A failed guard is only reported through status: the engine still keeps the damaged text, its
    // length and the name.
    EXPECT_EQ(host.status, c.status) << c.what;
    EXPECT_EQ(host.imageText, c.text) << c.what;
    EXPECT_EQ(host.imageLength, c.text.size()) << c.what;
    EXPECT_STREQ(host.imageName, "BRN22 1.07") << c.what;
  }
}

TEST(BSLHostConstruction, LongImageNameIsCutAt64Characters) {
  const std::string longName(80, 'N');
  EmbeddedImage image = EmbeddedFirmware();
  image.name = longName.c_str();
  KivoBSLHost host(nullptr, image);
  // A name longer than 64 characters keeps only its first 64.
  EXPECT_EQ(std::string(host.imageName), longName.substr(0, 64));
}

}  // namespace
}  // namespace kivo
