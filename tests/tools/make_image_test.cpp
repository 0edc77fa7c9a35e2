// The stand-in firmware image: the generator reproduces the committed source, and
// the image has the layout, guards and vectors the program relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "loader/embedded_image.h"
#include "loader/image_text.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

TEST(MakeImage, RegeneratesTheCommittedImageSourceByteForByte) {
  test::TempDir dir;
  const std::string output = dir.File("embedded_image_data.cpp");
  // Both paths are quoted so that spaces in the tool's path or the temporary folder's path survive
  // the shell.
  const std::string command = std::string("\"") + KIVO_MAKE_IMAGE + "\" \"" + output + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::string committed = test::ReadFile(KIVO_SOURCE_DIR "/loader/embedded_image_data.cpp");
  // An empty read means the committed file was not found; without this check, a generator that
  // wrote nothing would compare equal.
  ASSERT_FALSE(committed.empty());
  // Using EXPECT_TRUE on == keeps two whole source files out of the failure message, which points
  // to regeneration instead.
  EXPECT_TRUE(test::ReadFile(output) == committed)
      << "loader/embedded_image_data.cpp differs from the generator's output; regenerate it";
}

TEST(MakeImage, EmbeddedImageHasTheSectionLayoutAndGuards) {
  const EmbeddedImage& image = EmbeddedFirmware();
  const std::string text(image.text, image.length);
  // The stored length, the expected length and the stored sum must all agree with a fresh count of
  // the text, so the text and its guards cannot drift apart.
  EXPECT_EQ(image.length, 85440u);
  EXPECT_EQ(image.expectedLength, 85440u);
  EXPECT_EQ(image.expectedSum, 4678223u);
  EXPECT_EQ(ImageTextCharacterSum(text), 4678223u);
  // Only '@' markers and upper-case hex digits are allowed; a space, a newline or a lower-case
  // digit fails here.
  EXPECT_EQ(text.find_first_not_of("@0123456789ABCDEF"), std::string::npos);

  const auto sections = DecodeImageText(text);
  ASSERT_TRUE(sections.has_value());
  const std::vector<std::pair<uint32_t, std::size_t>> expected = {
      {0x08000, 28160}, {0x10000, 13492}, {0x0F600, 1024}, {0x0FFC0, 32}};
  ASSERT_EQ(sections->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*sections)[i].address, expected[i].first) << "section " << i;
    EXPECT_EQ((*sections)[i].bytes.size(), expected[i].second) << "section " << i;
  }

  const std::vector<uint32_t> vectors(image.vectors, image.vectors + 16);
  EXPECT_EQ(vectors, (std::vector<uint32_t>{0x8112, 0x8112, 0xFFFF, 0x8112, 0x8032, 0x8024, 0x8092,
                                            0x8488, 0x8112, 0x8112, 0x830C, 0x8118, 0x8112, 0x8112,
                                            0x8112, 0x8584}));
}

}  // namespace
}  // namespace kivo
