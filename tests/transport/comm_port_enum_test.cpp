/*
 * Checks port discovery against a fake sysfs and /dev tree in a temporary folder, where each /dev
 * entry links to a live pseudo-terminal. The fixture points discovery at this tree and restores
 * the default roots when it is destroyed. AddPort builds the facts that one port needs. Enumerate
 * wraps CommPortEnum's protocol, where the count goes in as the buffer's room and comes back as
 * the number of entries filled. DescribePort is checked to give the same text as the list, and
 * simulators come from links in a separate folder.
 */
#include "transport/comm_port_enum.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/pty_server.h"
#include "sim/scripted_peer.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// A fake /sys/class/tty and /dev: each port's /dev entry is a link to a real
// pseudo-terminal, so the busy check opens something real.
class CommPortEnumTest : public ::testing::Test {
 protected:
  CommPortEnumTest() {
    roots_.sysClassTty = dir_.File("sys/class/tty");
    roots_.dev = dir_.File("dev");
    roots_.simulatorLinks = dir_.File("sims");
    fs::create_directories(roots_.sysClassTty);
    fs::create_directories(roots_.dev);
    fs::create_directories(roots_.simulatorLinks);
    SetPortDiscoveryRootsForTesting(roots_);
  }
  // Restoring the default roots keeps later tests in the same program from enumerating this
  // fixture's deleted folder.
  ~CommPortEnumTest() override { SetPortDiscoveryRootsForTesting(PortDiscoveryRoots{}); }

  // A tty with a device; `usb` adds a USB device above it with these facts.
  void AddPort(const std::string& name, const std::string& product = "",
               const std::string& serial = "", const std::string& productId = "6001",
               const std::string& uartType = "4") {
    // The device folder sits three levels below sys/devices/<name>. The USB fact files go into its
    // usb ancestor only when a product is given; ports without one get the same folders but no
    // facts.
    std::string device = dir_.File("sys/devices/" + name + "/usb/port/tty");
    fs::create_directories(device);
    if (!product.empty()) {
      std::string usb = dir_.File("sys/devices/" + name + "/usb");
      test::WriteFile(usb + "/idProduct", productId + "\n");
      test::WriteFile(usb + "/product", product + "\n");
      test::WriteFile(usb + "/manufacturer", "Maker\n");
      test::WriteFile(usb + "/serial", serial + "\n");
    }
    std::string tty = roots_.sysClassTty + "/" + name;
    fs::create_directories(tty);
    fs::create_directory_symlink(device, tty + "/device");
    // The type is written as given: the default "4" lists the port, while "0" hides it unless
    // probeAll is set.
    test::WriteFile(tty + "/type", uartType + "\n");
    // Every port gets its own pseudo-terminal sharing one scripted peer, and lines_ keeps it alive
    // so the /dev link stays openable for the busy check.
    lines_.push_back(std::make_unique<sim::PtyServer>(peer_));
    fs::create_symlink(lines_.back()->SlavePath(), roots_.dev + "/" + name);
  }

  std::vector<CommPortEntry> Enumerate(bool probeAll, uint32_t capacity = 16,
                                       int* result = nullptr) {
    // CommPortEnum overwrites count with the number of entries filled, and resize trims the vector
    // to that number; 16 is more than any list these tests build.
    std::vector<CommPortEntry> entries(capacity);
    uint32_t count = capacity;
    SerialPort record;
    int r = CommPortEnum(record, entries.data(), &count, probeAll);
    if (result != nullptr) *result = r;
    entries.resize(count);
    return entries;
  }

  test::TempDir dir_;
  PortDiscoveryRoots roots_;
  sim::ScriptedPeer peer_;
  std::vector<std::unique_ptr<sim::PtyServer>> lines_;
};

TEST_F(CommPortEnumTest, SortsByKindAndNumberAndDescribesFromUsbFacts) {
  AddPort("ttyUSB7", "FT232R USB UART", "A1B2");
  AddPort("ttyUSB3");
  AddPort("ttyS1");
  AddPort("ttyACM0", "Vazavad TRV", "VAZAVAD_TRV[0042]", "8414");
  AddPort("tty5");  // a virtual terminal: not a serial port
  // tty5 is left out, so four ports are listed, ordered ttyS, then ttyUSB by number, then ttyACM.
  // A USB product and manufacturer appear in the description; product id 8414 gives a fixed,
  // non-generic description with the bracketed number taken from its serial.
  auto entries = Enumerate(false);
  ASSERT_EQ(entries.size(), 4u);
  struct Expect {
    const char* name;
    const char* description;
    bool generic;
  } expected[] = {
      {"ttyS1", "ttyS1 Communications Port", true},
      {"ttyUSB3", "ttyUSB3 Communications Port", true},
      {"ttyUSB7", "ttyUSB7 FT232R USB UART (Maker)", true},
      {"ttyACM0", "ttyACM0 Derivod USB Adapter [0042]", false},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_STREQ(entries[i].name, expected[i].name);
    EXPECT_STREQ(entries[i].description, expected[i].description);
    EXPECT_EQ(entries[i].genericAdapter, expected[i].generic);
    EXPECT_TRUE(entries[i].wired);
    EXPECT_FALSE(entries[i].busy);
  }
}

TEST_F(CommPortEnumTest, MarksAPortHeldByAnotherProgramBusy) {
  AddPort("ttyUSB0");
  SerialPort holder;
  // Holding the port through its /dev link keeps the pseudo-terminal open, so enumeration's own
  // try on that path finds it in use and appends " (busy)".
  ASSERT_EQ(DSOpen(holder, (roots_.dev + "/ttyUSB0").c_str(), 9600), 1);
  auto entries = Enumerate(false);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].busy);
  EXPECT_STREQ(entries[0].description, "ttyUSB0 Communications Port (busy)");
  DSClose(holder);
}

TEST_F(CommPortEnumTest, RadioModemAdapterIsNotWired) {
  // Only the product string differs from a plain USB port, yet it replaces the description and
  // clears wired.
  AddPort("ttyUSB1", "Digi PKG-U");
  auto entries = Enumerate(false);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_STREQ(entries[0].description, "ttyUSB1 Vazavad USB Vb7");
  EXPECT_FALSE(entries[0].wired);
}

TEST_F(CommPortEnumTest, ProbeAllAddsPlainPortsTheListDoesNotShow) {
  AddPort("ttyUSB0");
  AddPort("ttyS0", "", "", "", "0");  // placeholder UART: hidden unless probed
  EXPECT_EQ(Enumerate(false).size(), 1u);
  int result = 0;
  // probeAll appends the hidden ttyS0 after ttyUSB0, and the call returns 1.
  auto entries = Enumerate(true, 16, &result);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(entries[1].name, "ttyS0");
  EXPECT_STREQ(entries[1].description, "ttyS0 Communications Port");
  EXPECT_EQ(result, 1);
}

TEST_F(CommPortEnumTest, ListsRunningSimulatorsAndSkipsDeadLinks) {
  sim::PtyServer sim(peer_);
  fs::create_symlink(sim.SlavePath(), roots_.simulatorLinks + "/bench");
  // "stale" points at a path that never existed, so only "bench" is listed; its name is the full
  // link path, while the description uses the link's file name.
  fs::create_symlink(dir_.File("gone"), roots_.simulatorLinks + "/stale");
  auto entries = Enumerate(false);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::string(entries[0].name), roots_.simulatorLinks + "/bench");
  EXPECT_STREQ(entries[0].description, "bench Simulated device (kivobsl-sim)");
}

// A link folder deep in a long runtime path: the entry holds the whole path, which
// opens; a path longer than an entry holds is left out rather than listed cut.
TEST_F(CommPortEnumTest, ListsASimulatorLinkWithALongPathWhole) {
  // The 120 letters push the path past 64 characters; the 200-letter link name makes a second path
  // too long for an entry, so that link is dropped.
  roots_.simulatorLinks = dir_.File(std::string(120, 'r') + "/kivobsl-sim");
  fs::create_directories(roots_.simulatorLinks);
  SetPortDiscoveryRootsForTesting(roots_);
  sim::PtyServer sim(peer_);
  fs::create_symlink(sim.SlavePath(), roots_.simulatorLinks + "/bench");
  fs::create_symlink(sim.SlavePath(), roots_.simulatorLinks + "/" + std::string(200, 'n'));
  auto entries = Enumerate(false);
  ASSERT_EQ(entries.size(), 1u);
  const std::string path = roots_.simulatorLinks + "/bench";
  ASSERT_GT(path.size(), 64u);
  EXPECT_EQ(std::string(entries[0].name), path);
  SerialPort port;
  // A truncated name would not exist, so a successful open shows the whole path was stored.
  EXPECT_EQ(DSOpen(port, entries[0].name, 9600), 1);
  DSClose(port);
}

TEST_F(CommPortEnumTest, DescribesOnePortAsTheListWould) {
  AddPort("ttyUSB7", "FT232R USB UART", "A1B2");
  AddPort("ttyUSB1", "Digi PKG-U");
  AddPort("ttyUSB2");
  sim::PtyServer sim(peer_);
  fs::create_symlink(sim.SlavePath(), roots_.simulatorLinks + "/bench");
  SerialPort holder;
  // Holding ttyUSB2 makes DescribePort report it busy, just as the list does.
  ASSERT_EQ(DSOpen(holder, (roots_.dev + "/ttyUSB2").c_str(), 9600), 1);
  struct Case {
    std::string port;
    std::string description;
  } cases[] = {
      {"ttyUSB7", "ttyUSB7 FT232R USB UART (Maker)"},
      {roots_.dev + "/ttyUSB7", "ttyUSB7 FT232R USB UART (Maker)"},
      {"ttyUSB1", "ttyUSB1 Vazavad USB Vb7"},
      {"ttyUSB2", "ttyUSB2 Communications Port (busy)"},
      {roots_.simulatorLinks + "/bench", "bench Simulated device (kivobsl-sim)"},
      {dir_.File("elsewhere"), dir_.File("elsewhere")},
  };
  // A bare name and its /dev path describe the same port; a path that is neither a known port nor
  // a simulator link comes back unchanged.
  for (const Case& c : cases) EXPECT_EQ(DescribePort(c.port), c.description) << c.port;
  DSClose(holder);
}

TEST_F(CommPortEnumTest, StopsWhenTheListIsFullAndRefusesBadArguments) {
  AddPort("ttyUSB0");
  AddPort("ttyUSB1");
  AddPort("ttyS0", "", "", "", "0");
  // With room for one entry, only the first, ttyUSB0, is kept; ttyUSB1 and the probed ttyS0 are
  // dropped.
  auto entries = Enumerate(true, 1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_STREQ(entries[0].name, "ttyUSB0");

  SerialPort record;
  CommPortEntry one{};
  uint32_t zero = 0;
  // A null entry array or a null count gives -10, while a zero count with valid pointers gives the
  // separate code -11.
  EXPECT_EQ(CommPortEnum(record, nullptr, &zero, false), -10);
  EXPECT_EQ(CommPortEnum(record, &one, nullptr, false), -10);
  EXPECT_EQ(CommPortEnum(record, &one, &zero, false), -11);
}

}  // namespace
}  // namespace kivo
