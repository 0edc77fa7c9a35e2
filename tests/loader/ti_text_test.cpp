// TI-Text firmware files: loading (checked against srecord's srec_cat as an
// independent TI-Text writer), refusing malformed files without touching the
// image, the identity taken from the file name, and the image dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "loader/embedded_image.h"
#include "loader/image_text.h"
#include "loader/kivo_bsl_host.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

using Vectors = std::array<uint32_t, 16>;

// A device that opens like a file, which a firmware file must not be.
#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
// Loading this path must return -EINVAL in the tests below, so the loader has to refuse a device
// before it tries to parse it.
constexpr const char* kNullDevice = "/dev/null";
#endif

// These are the sixteen vector words of erased flash. They are the expected vectors when a file's
// @FFE0 section sets none, and FlashFromImage lays them over the image so that the vector area
// compares erased.
constexpr Vectors kErasedVectors = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// Each test gets a fresh temporary folder, a log file inside it and a host that writes to that
// log. The members below depend on their declaration order: dir_ must exist before log_ names a
// file in it, and embedded_ reads host_ after host_ is built.
class TITextTest : public ::testing::Test {
 protected:
  // Writing to a name that is already there overwrites that file. This lets a loop reuse one name
  // for every case.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_.File(name);
    test::WriteFile(path, content);
    return path;
  }
  // This does a substring search over the whole log file, so it also matches lines written by
  // earlier calls in the same test.
  bool Logged(const std::string& needle) { return test::LogContains(log_.Path(), needle); }
  // The check only describes the current case when ClearLog ran just before it.
  bool NothingLogged() { return test::ReadFile(log_.Path()).empty(); }
  void ClearLog() { test::WriteFile(log_.Path(), ""); }

  // Everything a load may set, byte for byte.
  struct ImageInUse {
    std::string text;
    // The length is kept apart from text so that a load can be checked for setting imageLength to
    // text.size().
    uint32_t length;
    Vectors vectors;
    // Holds one byte more than kImageNameChars, for the terminator.
    std::array<char, kImageNameChars + 1> name;
    int32_t version;
    uint8_t type;
    bool fromFile;
    int32_t status;
    // The defaulted comparison takes in every field. Because name is compared as a whole array,
    // bytes left after the terminator also count.
    bool operator==(const ImageInUse&) const = default;
  };
  ImageInUse InUse() const {
    // now{} zero-fills the structure, so name bytes that are not copied over stay zero on both
    // sides of a comparison.
    ImageInUse now{};
    now.text = host_.imageText;
    now.length = host_.imageLength;
    now.vectors = host_.vectors;
    // Copies the whole imageName array, not just the string up to its terminator.
    std::copy(std::begin(host_.imageName), std::end(host_.imageName), now.name.begin());
    now.version = host_.imageVersion;
    now.type = host_.imageType;
    now.fromFile = host_.imageFromFile;
    now.status = host_.status;
    return now;
  }

  // The engine still holds the embedded image it was built with, vectors included.
  void ExpectEmbeddedImageKept(const std::string& what) {
    EXPECT_TRUE(InUse() == embedded_) << what;
    EXPECT_EQ(host_.imageText, std::string(EmbeddedFirmware().text, EmbeddedFirmware().length))
        << what;
    EXPECT_EQ(host_.vectors[15], 0x8584u) << what;
  }

  test::TempDir dir_;
  // The log lives in the temporary folder, so Logged and ClearLog act only on what this fixture's
  // host writes.
  KivoLog log_{dir_.File("errors.txt"), kLogTraffic, true};
  KivoBSLHost host_{&log_};
  // This snapshot is taken once the host is built and before any load. It is the state every
  // failed load in the tests must leave untouched.
  const ImageInUse embedded_ = InUse();
};

// Files that are not TI-Text as this program reads it, with what the refusal
// says about them. Those without a leading "@" or without "q" are refused without
// a log line.
struct MalformedFile {
  const char* what;
  std::string content;
  // When true, the refusal must write a log line naming the file and containing why. When false,
  // the log must stay empty.
  bool logged;
  // This is a substring that must appear in host_.loadProblem, so it can name only the end of the
  // message.
  std::string why;
};

// A function-local static builds the list once and shares it between two tests. Each entry must
// make BSLLoadTIFile return -100.
const std::vector<MalformedFile>& MalformedFiles() {
  // Four address faults give this one message: a bare "@", non-hex digits, 0x100000 (which needs
  // 21 bits), and a value far beyond 64 bits.
  const std::string badAddress = "line 1: \"@\" is not followed by a hexadecimal address";
  // Two of these entries show that any section starting at an odd address from 0xFFE1 upward is
  // judged as a vector section, including @FFFF and @FFFD. @FFFFF with two bytes would reach
  // 0x100000.
  static const std::vector<MalformedFile> files = {
      {"empty file", "", false, "line 1: the file does not start with \"@\""},
      {"garbage", "\x01\x02garbage\xff", false, "line 1: the file does not start with \"@\""},
      {"no q", "@8000\n12 34\n@FFE0\n12 34\n", false, "no \"q\" marks the end of the data"},
      {"leading blank", " @8000\n12 34\n@FFE0\nq\n", false, "does not start with \"@\""},
      {"no vector section", "@8000\n12 34\nq\n", true, "no vector section"},
      {"incomplete vector word", "@FFE0\n12 34 56\nq\n", true,
       "line 1: the vector section @FFE0 ends in an incomplete word"},
      {"vector section at an odd address", "@8000\n12 34\n@FFE1\n34 12 78 56\nq\n", true,
       "line 3: the vector section @FFE1 starts at an odd address"},
      {"odd vector section running on past 0xFFFF", "@FFFD\n34 12 78 56 9A\nq\n", true,
       "line 1: the vector section @FFFD starts at an odd address"},
      {"section at 0xFFFF", "@FFFF\n12\n@FFE0\n34 12\nq\n", true,
       "line 1: the vector section @FFFF starts at an odd address"},
      {"address missing", "@\n12 34\n@FFE0\nq\n", true, badAddress},
      {"address not hexadecimal", "@zz\n12 34\n@FFE0\nq\n", true, badAddress},
      {"address beyond 20 bits", "@100000\n12 34\n@FFE0\nq\n", true, badAddress},
      {"huge address", "@FFFFFFFFFFFFFFFF8000\n12 34\n@FFE0\nq\n", true, badAddress},
      {"address line without line feed", "@8000 12 34 @FFE0\n12 34\nq", true,
       "line 1: the section address @8000 does not end its line"},
      {"data past the 20-bit address space", "@FFFFF\n12 34\n@FFE0\nq\n", true,
       "line 1: the section @FFFFF runs past the 20-bit address space"},
  };
  return files;
}

// --- agreement with an independent TI-Text writer ---

bool HaveSrecCat() {
#ifdef _WIN32
  return false;  // srecord's srec_cat is a Debian tool
#else
  // "command -v" exits with 0 only when srec_cat is on the PATH. Its output is thrown away.
  return std::system("command -v srec_cat >/dev/null 2>&1") == 0;
#endif
}

// Each block is written as a raw binary file and placed at its address by srec_cat's -offset
// option.
struct Block {
  uint32_t address;
  std::vector<uint8_t> bytes;
};

TEST_F(TITextTest, LoadGivesExactlyTheBytesSrecCatWrote) {
  if (!HaveSrecCat()) {
    GTEST_SKIP() << "srec_cat not found: install the Debian package 'srecord' to compare "
                    "against an independent TI-Text writer";
  }
  // A fixed seed gives the same bytes on every run, so a reported difference can be reproduced.
  std::mt19937 random(20261212);
  const auto randomBytes = [&](std::size_t count) {
    std::vector<uint8_t> bytes(count);
    // The cast keeps only the low 8 bits of each 32-bit draw.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  };
  // Below and above 64 KiB, odd start addresses and odd lengths, one block across
  // 0x20000, a block in the loader's own area (skipped) and the vector section,
  // which srec_cat runs together with the code at 0x10000 into one section.
  const std::vector<Block> blocks = {
      {0x01100, randomBytes(5)},     {0x08000, randomBytes(4000)}, {0x09001, randomBytes(301)},
      {0x0F600, randomBytes(1000)},  {0x0FA00, randomBytes(64)},   {0x0FFC0, randomBytes(17)},
      {0x10000, randomBytes(13491)}, {0x1FFF0, randomBytes(40)},   {0x0FFE0, randomBytes(32)},
  };
  std::ostringstream command;
  command << "srec_cat";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::string bin = dir_.File("block" + std::to_string(i) + ".bin");
    test::WriteFile(bin, std::string(blocks[i].bytes.begin(), blocks[i].bytes.end()));
    // The single quotes keep each path as one shell argument. Resetting to decimal leaves the
    // stream as it was found.
    command << " '" << bin << "' -binary -offset 0x" << std::hex << blocks[i].address << std::dec;
  }
  const std::string tiText = dir_.File("BRN22 1-08.txt");
  command << " -o '" << tiText << "' -ti-txt";
  // A nonzero exit status means srec_cat failed. The full command is printed so it can be rerun by
  // hand.
  ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();

  ASSERT_EQ(host_.BSLLoadTIFile(tiText.c_str()), 1);
  EXPECT_TRUE(host_.imageFromFile);
  EXPECT_EQ(host_.imageLength, host_.imageText.size());
  EXPECT_TRUE(Logged("KivoBSL: BSLLoadTIFile loaded file " + tiText + " ("));

  // The expected flash starts all erased (0xFF). Each block is then copied in, except the loader
  // area, which the loader drops, and the vector section, which goes into expectedVectors instead.
  std::vector<uint8_t> expected(kAddressSpace, 0xFF);
  Vectors expectedVectors{};
  for (const Block& block : blocks) {
    if (block.address == 0x0FA00) continue;
    if (block.address == 0x0FFE0) {
      for (std::size_t i = 0; i < 16; ++i) {
        // Vector words are little-endian, and << binds tighter than |. For example, bytes 34 12
        // give 0x34 | 0x12 << 8 = 0x1234.
        expectedVectors[i] = block.bytes[2 * i] | block.bytes[2 * i + 1] << 8;
      }
      continue;
    }
    std::copy(block.bytes.begin(), block.bytes.end(), expected.begin() + block.address);
  }
  EXPECT_EQ(host_.vectors, expectedVectors);

  // Decoded back to bytes the image must equal what srec_cat wrote: with no
  // vectors written on top, the vector area is compared erased on both sides.
  const auto flash = FlashFromImage(host_.imageText, kErasedVectors);
  ASSERT_TRUE(flash.has_value()) << "the loaded image is not well-formed image text";
  for (uint32_t a = 0; a < kAddressSpace; ++a) {
    // ASSERT stops at the first differing byte, so one wrong section reports one address in hex
    // instead of thousands of lines.
    ASSERT_EQ((*flash)[a], expected[a]) << "first difference at 0x" << std::hex << a;
  }
  // An odd-length block ends in a word whose high byte is 0xFF.
  const auto sections = DecodeImageText(host_.imageText);
  ASSERT_TRUE(sections.has_value());
  for (const ImageSection& section : *sections) {
    // Every section holds whole 16-bit words.
    EXPECT_EQ(section.bytes.size() % 2, 0u);
    EXPECT_NE(section.address, 0x0FA00u) << "the loader's area must be skipped";
  }
}

// --- conversion details ---

TEST_F(TITextTest, ConvertsSectionsAndVectors) {
  struct Case {
    const char* what;
    std::string file;
    std::string imageText;
    Vectors vectors;
  };
  Vectors lastTwo = kErasedVectors;
  lastTwo[14] = 0x1234;
  lastTwo[15] = 0x5678;
  Vectors first = kErasedVectors;
  first[0] = 0x8112;
  const std::vector<Case> cases = {
      {"odd byte at a section's end", "@8000\n12 81 34\n@FFE0\n12 81\nq\n", "@080008112FF34",
       first},
      {"vector section at 0xFFFC", "@8000\n12 81\n@FFFC\n34 12 78 56\nq\n", "@080008112", lastTwo},
      {"lower case, CR LF, blanks and text in the data",
       "@8000 start\r\n12 81 34 56\r\n\tab cd // x\r\n@fffc\r\n34 12\t78 56\r\nq\r\n",
       "@0800081125634CDAB", lastTwo},
      {"odd digit count is padded with F", "@8000\n123\n@FFE0\n\nq", "@080003F12", kErasedVectors},
      {"20-bit address", "@1FFFE\nAA BB\n@FFE0\nq\n", "@1FFFEBBAA", kErasedVectors},
      {"0x prefix", "@0x8000\n01 02\n@0xFFE0\nq\n", "@080000201", kErasedVectors},
      {"loader area skipped", "@FA00\n11 22\n@8000\n01 02\n@FFE0\nq\n", "@080000201",
       kErasedVectors},
      {"everything after q ignored", "@8000\n01 02\n@FFE0\nq\n@9000\n11 22\n", "@080000201",
       kErasedVectors},
      {"data running on past the vectors", "@FFFC\n34 12 78 56 55 66 77\nq\n", "@100006655FF77",
       lastTwo},
      {"empty section kept", "@8000\n@9000\n01 02\n@FFE0\nq", "@08000@090000201", kErasedVectors},
  };
  for (const Case& c : cases) {
    // All cases run on one host, one after another. Erased vectors are expected right after a case
    // that set lastTwo, so each load must start its vectors erased instead of keeping the previous
    // file's vectors.
    ASSERT_EQ(host_.BSLLoadTIFile(Write("image.txt", c.file).c_str()), 1) << c.what;
    EXPECT_EQ(host_.imageText, c.imageText) << c.what;
    EXPECT_EQ(host_.imageLength, c.imageText.size()) << c.what;
    EXPECT_EQ(host_.vectors, c.vectors) << c.what;
  }
}

TEST_F(TITextTest, MalformedFilesAreRefusedAndTheImageStays) {
  for (const MalformedFile& c : MalformedFiles()) {
    // The log is emptied per case so that NothingLogged judges only this file.
    ClearLog();
    const std::string path = Write("bad.txt", c.content);
    EXPECT_EQ(host_.BSLLoadTIFile(path.c_str()), -100) << c.what;
    ExpectEmbeddedImageKept(c.what);
    // why is matched as a substring anywhere in loadProblem. The full problem is printed if it is
    // missing.
    EXPECT_NE(host_.loadProblem.find(c.why), std::string::npos)
        << c.what << ": \"" << host_.loadProblem << "\"";
    if (c.logged) {
      EXPECT_TRUE(Logged("KivoBSL: BSLLoadTIFile: file " + path + " is not a valid TI-Text file ("))
          << c.what;
      EXPECT_TRUE(Logged(c.why)) << c.what;
    } else {
      EXPECT_TRUE(NothingLogged()) << c.what;
    }
  }
}

TEST_F(TITextTest, FilesThatCannotBeReadGiveMinusErrno) {
  // Opening a folder as the firmware file must give -EISDIR.
  std::filesystem::create_directory(dir_.File("folder"));
  // A name below a regular file cannot be opened by anyone, root included.
  const std::string plain = Write("plain.txt", "@8000\n12 34\n@FFE0\nq\n");
#ifdef _WIN32
  constexpr int kBelowAFile = -ENOENT;
#else
  constexpr int kBelowAFile = -ENOTDIR;
#endif
  struct Case {
    const char* what;
    std::string path;
    int result;
  };
  const std::vector<Case> cases = {
      {"missing file", dir_.File("missing.txt"), -ENOENT},
      {"folder", dir_.File("folder"), -EISDIR},
      {"device", kNullDevice, -EINVAL},
      {"below a regular file", plain + "/firmware.txt", kBelowAFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.BSLLoadTIFile(c.path.c_str()), c.result) << c.what;
    // The log shows the positive errno, while the return value is its negative.
    EXPECT_TRUE(Logged("KivoBSL: BSLLoadTIFile got error " + std::to_string(-c.result) +
                       " trying to open datafile " + c.path))
        << c.what;
    ExpectEmbeddedImageKept(c.what);
  }
  // A null path is refused with -EINVAL. No log line is checked for it.
  EXPECT_EQ(host_.BSLLoadTIFile(nullptr), -EINVAL);
}

// The file is 1 GiB: "@8000\n" followed by zero bytes. The refusal must name its size, not a parse
// error.
TEST_F(TITextTest, HugeFileIsRefusedWithoutReadingIt) {
  const std::string path = Write("huge.txt", "@8000\n");
  std::filesystem::resize_file(path, 1LL << 30);  // sparse where it can be: no disk space
  EXPECT_EQ(host_.BSLLoadTIFile(path.c_str()), -100);
  EXPECT_TRUE(Logged("is not a valid TI-Text file"));
  EXPECT_NE(host_.loadProblem.find("larger than any firmware file"), std::string::npos)
      << host_.loadProblem;
  ExpectEmbeddedImageKept("huge");
}

// The good file sets every field away from the embedded image. Its name gives type 14, and @FFFE
// "34 12" sets vectors[15] to 0x1234. Every failure after that must leave all of this untouched,
// name and version included.
TEST_F(TITextTest, EveryFailedLoadLeavesALoadedImageByteForByte) {
  const std::string good = Write("QK 2.10.txt", "@8000\n12 81\n@FFFE\n34 12\nq\n");
  ASSERT_EQ(host_.BSLLoadTIFile(good.c_str()), 1);
  const ImageInUse loaded = InUse();
  ASSERT_EQ(loaded.text, "@080008112");
  ASSERT_EQ(loaded.vectors[15], 0x1234u);
  ASSERT_EQ(loaded.type, 14);

  std::filesystem::create_directory(dir_.File("folder"));
  const std::string huge = Write("huge.txt", "@8000\n");
  std::filesystem::resize_file(huge, 1LL << 30);
  struct Case {
    std::string what;
    std::string path;
    int result;
  };
  // Each bad file is named so that a load taking its identity too early would
  // show: type 22, version 300.
  int files = 0;
  // Each bad file gets its own folder so that the same name can be used each time without
  // overwriting the previous file.
  const auto badFile = [&](const std::string& content) {
    const std::string folder = "bad" + std::to_string(++files);
    std::filesystem::create_directory(dir_.File(folder));
    return Write(folder + "/H4TDL 3.00.txt", content);
  };
  std::vector<Case> cases = {
      {"missing file", dir_.File("H4TDL 3.00.txt"), -ENOENT},
      {"folder", dir_.File("folder"), -EISDIR},
      {"device", kNullDevice, -EINVAL},
      {"huge file", huge, -100},
      {"vectors given, then an incomplete one", badFile("@9000\n01 02\n@FFE0\n11 22 33\nq\n"),
       -100},
  };
  // The malformed list is reused here against a loaded image instead of the embedded one.
  for (const MalformedFile& m : MalformedFiles()) {
    cases.push_back({m.what, badFile(m.content), -100});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(host_.BSLLoadTIFile(c.path.c_str()), c.result) << c.what;
    // The whole snapshot is compared: text, length, vectors, name bytes, version, type, the
    // from-file flag and status.
    EXPECT_TRUE(InUse() == loaded) << c.what;
  }
}

// --- identity from the file name ---

TEST_F(TITextTest, NameTypeAndVersionComeFromTheFileName) {
  std::filesystem::create_directory(dir_.File("fw"));
  struct Case {
    std::string fileName;  // inside the temporary folder
    std::string imageName;
    int type;  // the engine starts each case at type 3
    int32_t version;
  };
  const std::vector<Case> cases = {
      {"Q3A 1.07.txt", "Q3A 1.07", 10, 107},
      {"q3b-2.00.txt", "q3b-2.00", 10, 200},
      {"fw/QK-2-10.txt", "QK-2.10", 14, 210},
#ifdef _WIN32
      {"fw\\ventor_1.20.txt", "ventor_1.20", 24, 0},  // a real folder on Windows
#else
      {"C:\\Firmware\\ventor_1.20.txt", "ventor_1.20", 24, 0},
#endif
      {"SORVEL-TE 2.05.txt", "SORVEL-TE 2.05", 3, 205},
      {"H4TDL 2.5.1.txt", "H4TDL 2.5.1", 22, 251},
      {"BRN22 1.07.txt.bak", "BRN22 1.07", 3, 107},
      {"firmware.TXT", "firmware.TXT", 3, 0},
      {"MRS 99999999999999.txt", "MRS 99999999999999", 23, 0},
      {"Sensor 1-07 build 3.txt", "Sensor 1.07 build 3", 3, 1073},
      {std::string(70, 'X') + " 1.00.txt", std::string(64, 'X'), 3, 0},
  };
  for (const Case& c : cases) {
    // Resetting the type before each load means an expected 3 shows that the name supplied no
    // type.
    host_.imageType = 3;
    const std::string path = Write(c.fileName, "@8000\n12 34\n@FFE0\nq\n");
    ASSERT_EQ(host_.BSLLoadTIFile(path.c_str()), 1) << c.fileName;
    EXPECT_STREQ(host_.imageName, c.imageName.c_str()) << c.fileName;
    EXPECT_EQ(host_.imageType, c.type) << c.fileName;
    EXPECT_EQ(host_.imageVersion, c.version) << c.fileName;
  }
}

// --- dump ---

TEST_F(TITextTest, DumpOfTheEmbeddedImageHasTheListingLayout) {
  const std::string path = dir_.File("dump.txt");
  ASSERT_EQ(host_.BSLWriteTIFile(path.c_str()), 1);
  EXPECT_TRUE(Logged("KivoBSL: BSLWriteTIFile wrote file " + path + " ("));

  std::vector<std::string> lines;
  std::istringstream in(test::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Line count: the "@08000" header and 1760 full lines, "@10000" and 843 lines, a short line
  // ending in "@0F600" and 64 lines, "@0FFC0" and 2 lines, an empty line, "@FFE0", and 2 vector
  // lines.
  ASSERT_EQ(lines.size(), 1u + 1760 + 1 + 843 + 1 + 64 + 1 + 2 + 1 + 1 + 2);

  std::size_t n = 0;
  EXPECT_EQ(lines[n++], "@08000");
  // Each full line holds 16 bytes as 32 hex digits. For example, 1760 × 16 = 0x6E00 bytes, which
  // runs from 0x8000 to 0xEE00.
  for (int i = 0; i < 1760; ++i, ++n) ASSERT_EQ(lines[n].size(), 32u) << "line " << n;
  EXPECT_EQ(lines[n++], "@10000");
  for (int i = 0; i < 843; ++i, ++n) ASSERT_EQ(lines[n].size(), 32u) << "line " << n;
  // A section's address follows the previous section's last data on the same line. Here that is 8
  // digits (4 bytes), then "@0F600".
  EXPECT_EQ(lines[n].size(), 8u + 6u);
  EXPECT_EQ(lines[n++].substr(8), "@0F600");
  for (int i = 0; i < 64; ++i, ++n) ASSERT_EQ(lines[n].size(), 32u) << "line " << n;
  EXPECT_EQ(lines[n++], "@0FFC0");
  EXPECT_EQ(lines[n++], "81128112811281128112811281128112");
  EXPECT_EQ(lines[n++], "81128112811281128112811281128112");
  EXPECT_EQ(lines[n++], "");
  EXPECT_EQ(lines[n++], "@FFE0");
  // Vector words are printed as four hex digits each, 8 words per line. Index 2 is erased (FFFF)
  // and index 15 is 0x8584.
  EXPECT_EQ(lines[n++], "81128112FFFF81128032802480928488");
  EXPECT_EQ(lines[n++], "81128112830C81188112811281128584");

  // Without its line breaks and vector lines the listing is the image text.
  std::string joined;
  // "i + 4 < size" leaves out the last four lines: the empty line, "@FFE0" and the two vector
  // lines.
  for (std::size_t i = 0; i + 4 < lines.size(); ++i) joined += lines[i];
  EXPECT_EQ(joined, host_.imageText);

  // A listing is not firmware, and a load says why.
  EXPECT_EQ(host_.BSLLoadTIFile(path.c_str()), -100);
  // Nothing in the listing ends with "q", so the load stops at that check.
  EXPECT_EQ(host_.loadProblem, "no \"q\" marks the end of the data");
}

TEST_F(TITextTest, DumpOfALoadedImage) {
  const std::string file = Write("small.txt", "@8000\n12 81 34\n@1FFFE\nAA BB\n@FFFC\n34 12\nq\n");
  ASSERT_EQ(host_.BSLLoadTIFile(file.c_str()), 1);
  const std::string path = dir_.File("small-dump.txt");
  ASSERT_EQ(host_.BSLWriteTIFile(path.c_str()), 1);
  const std::string erased4 = "FFFFFFFFFFFFFFFF";  // four erased vectors
  // In the last line, words 12 to 15 read FFFF FFFF 1234 FFFF, because @FFFC "34 12" set
  // vectors[14].
  EXPECT_EQ(test::ReadFile(path), "@08000\n8112FF34@1FFFE\nBBAA\n@FFE0\n" + erased4 + erased4 +
                                      "\n" + erased4 + "FFFFFFFF1234FFFF\n");
}

// --- TI-Text dump ---

TEST_F(TITextTest, TITextDumpHasTheTITextLayout) {
  const std::string file = Write("small.txt", "@8000\n12 81 34\n@1FFFE\nAA BB\n@FFFC\n34 12\nq\n");
  ASSERT_EQ(host_.BSLLoadTIFile(file.c_str()), 1);
  const std::string path = dir_.File("small-ti.txt");
  ASSERT_EQ(host_.BSLWriteTITextFile(path.c_str()), 1);
  EXPECT_TRUE(Logged("KivoBSL: BSLWriteTITextFile wrote file " + path + " ("));
  const std::string erased = "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\n";
  // TI-Text puts bytes in file order, low byte first and separated by spaces. The odd byte at 8002
  // comes back with an FF after it. The vectors always appear as a full 32-byte @FFE0 section, 16
  // bytes per line, with 34 12 at offsets 28 and 29. The file ends with "q".
  EXPECT_EQ(test::ReadFile(path), "@8000\n12 81 34 FF\n@1FFFE\nAA BB\n@FFE0\n" + erased +
                                      "FF FF FF FF FF FF FF FF FF FF FF FF 34 12 FF FF\nq\n");
}

// What `kivobsl-cli dump` writes loads back as the image it was written from.
TEST_F(TITextTest, TITextDumpLoadsBackAsTheSameImage) {
  struct Case {
    const char* what;
    std::string file;  // loaded first; the embedded image when empty
  };
  const std::vector<Case> cases = {
      {"embedded image", ""},
      {"odd byte, empty section, 20-bit section, some vectors",
       "@8000\n12 81 34\n@9000\n@1FFFE\nAA BB\n@FFFC\n34 12\nq\n"},
      {"data running on past the vectors", "@FFFC\n34 12 78 56 55 66 77\nq\n"},
  };
  for (const Case& c : cases) {
    // A null log is passed here. These hosts are only compared with each other, and nothing checks
    // the log.
    KivoBSLHost source(nullptr);
    if (!c.file.empty()) {
      ASSERT_EQ(source.BSLLoadTIFile(Write("in.txt", c.file).c_str()), 1) << c.what;
    }
    const std::string path = dir_.File("dump.txt");
    ASSERT_EQ(source.BSLWriteTITextFile(path.c_str()), 1) << c.what;

    KivoBSLHost reader(nullptr);
    ASSERT_EQ(reader.BSLLoadTIFile(path.c_str()), 1) << c.what << ": " << reader.loadProblem;
    EXPECT_EQ(reader.imageText, source.imageText) << c.what;
    EXPECT_EQ(reader.vectors, source.vectors) << c.what;
    EXPECT_EQ(reader.loadProblem, "") << c.what;

    // Every section address stands on a line of its own.
    std::istringstream in(test::ReadFile(path));
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find('@');
      // "@" may appear only in column 0, on a line of at most 6 characters: "@" plus up to five
      // hex digits.
      ASSERT_TRUE(at == std::string::npos || (at == 0 && line.size() <= 6))
          << c.what << ": " << line;
    }
  }
}

TEST_F(TITextTest, DumpFailuresGiveMinusErrno) {
  struct Writer {
    const char* name;
    // A pointer to member lets one loop run the same failure checks on both writers.
    int (KivoBSLHost::*write)(const char*);
  };
  for (const Writer& w : {Writer{"BSLWriteTIFile", &KivoBSLHost::BSLWriteTIFile},
                          Writer{"BSLWriteTITextFile", &KivoBSLHost::BSLWriteTITextFile}}) {
    const std::string name = w.name;
    const std::string missingFolder = dir_.File("no/such/folder/dump.txt");
    // The folder chain does not exist, so opening fails with ENOENT, which the log shows as "error
    // 2".
    EXPECT_EQ((host_.*w.write)(missingFolder.c_str()), -ENOENT) << name;
    EXPECT_TRUE(
        Logged("KivoBSL: " + name + " got error 2 trying to open datafile " + missingFolder))
        << name;

#ifndef _WIN32  // Windows has no device that is always full
    // A full disk must not pass for a written file.
    EXPECT_EQ((host_.*w.write)("/dev/full"), -ENOSPC) << name;
    // /dev/full accepts the open but fails every write with ENOSPC. A failed write must be logged
    // as error -28 and returned as -ENOSPC, not as 1.
    EXPECT_TRUE(Logged("KivoBSL: " + name + " failed with error -28 (")) << name;
#endif
  }
}

}  // namespace
}  // namespace kivo
