// Engine images made of chosen sections, built the way the embedded image is,
// so an engine can be constructed on them with its guards satisfied.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "loader/embedded_image.h"
#include "loader/image_text.h"

namespace kivo::test {

class TestImage {
 public:
  TestImage(const std::vector<ImageSection>& sections, const std::array<uint32_t, 16>& vectors)
      : text(EncodeImageText(sections)) {
    image.name = "test image";
    image.text = text.c_str();
    image.length = text.size();
    for (std::size_t i = 0; i < vectors.size(); ++i) image.vectors[i] = vectors[i];
    image.expectedLength = text.size();
    image.expectedSum = static_cast<uint32_t>(ImageTextCharacterSum(text));
  }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  std::string text;
  EmbeddedImage image{};
};

inline std::array<uint32_t, 16> CountingVectors() {
  std::array<uint32_t, 16> vectors{};
  for (uint32_t i = 0; i < vectors.size(); ++i) vectors[i] = 0x8000u + 2u * i;
  return vectors;
}

// Two sections, the first with two full blocks and a short one.
inline std::vector<ImageSection> SmallSections() {
  std::vector<ImageSection> sections(2);
  sections[0].address = 0x08000;
  for (int i = 0; i < 600; ++i) sections[0].bytes.push_back(static_cast<uint8_t>(i * 13 + 1));
  sections[1].address = 0x10000;
  for (int i = 0; i < 20; ++i) sections[1].bytes.push_back(static_cast<uint8_t>(0xF0 - i));
  return sections;
}

class SmallImage : public TestImage {
 public:
  SmallImage() : TestImage(SmallSections(), CountingVectors()) {}
};

}  // namespace kivo::test
