// A main window on the offscreen platform with its settings and data folder in a
// temporary folder, a port list the test chooses and dialogs that answer at once.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QSettings>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/gui/main_window.h"
#include "tests/app/gui/fake_dialogs.h"
#include "tests/support/temp_dir.h"

namespace kivo::gui::test {

// One entry for the fake discovery to report. The window receives name and description copied into
// its fixed-size fields.
struct FakePort {
  std::string name;
  std::string description;
};

class WindowTest : public ::testing::Test {
 protected:
  // Settings are redirected into the temporary folder, so each test starts with nothing saved and
  // never touches the user's own settings. XDG_DATA_HOME points the data folder there too.
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.File("config")));
    // The old value is remembered so that TearDown can put it back.
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
  }

  void TearDown() override {
    if (oldDataHome_) {
      setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  // A shown window: start-up has run when this returns.
  std::unique_ptr<MainWindow> Open(std::vector<std::string> arguments = {},
                                   MainWindowOptions options = {}) {
    options.arguments = std::move(arguments);
    options.dialogs = &dialogs;
    // This fake discovery replaces real port discovery. It counts its calls and records probeAll
    // for the tests, and it fills entries from ports.
    options.discoverPorts = [this](SerialPort&, CommPortEntry* entries, uint32_t* count,
                                   bool probeAll) {
      ++discoveries;
      lastProbeAll = probeAll;
      // *count arrives as the capacity and leaves as the number filled. For example, a capacity of
      // 2 with three ports fills 2.
      const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(ports.size()));
      for (uint32_t i = 0; i < n; ++i) {
        entries[i] = CommPortEntry{};
        std::strncpy(entries[i].name, ports[i].name.c_str(), kPortEntryNameChars);
        std::strncpy(entries[i].description, ports[i].description.c_str(),
                     kPortEntryDescriptionChars);
      }
      *count = n;
      // The result is 0 when no port was found and 1 otherwise.
      return n == 0 ? 0 : 1;
    };
    auto window = std::make_unique<MainWindow>(std::move(options));
    window->show();
    EXPECT_TRUE(window->startupDone());
    return window;
  }

  // What the window saved when it closed.
  QVariant Saved(const char* key) {
    // The same organization and application names that the window saves under are read back, from
    // the redirected path.
    QSettings settings(QString::fromLatin1(kSettingsOrganization),
                       QString::fromLatin1(kSettingsApplication));
    return settings.value(key);
  }

  template <typename T>
  static T* Find(const MainWindow& window, const char* name) {
    // findChild searches the whole tree by object name. A missing child records a failure and
    // returns null, and the test goes on.
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  static QAction* Action(const MainWindow& window, const char* name) {
    return Find<QAction>(window, name);
  }

  const std::string& DataFolder() const { return dataFolder_; }
  std::string TempFile(const std::string& name) const { return dir_.File(name); }

  FakeDialogs dialogs;
  // The default list has two ports, so the first is preselected when nothing is saved.
  std::vector<FakePort> ports = {{"ttyS0", "Communications Port (ttyS0)"},
                                 {"ttyUSB0", "USB Serial Port (ttyUSB0)"}};
  int discoveries = 0;
  bool lastProbeAll = false;

 private:
  kivo::test::TempDir dir_;
  // This is initialized after dir_ because it is declared after it. It matches the folder that
  // MakeDataFolder builds under XDG_DATA_HOME.
  std::string dataFolder_ = dir_.File("data") + "/Vazavad/KivoBSL";
  std::optional<std::string> oldDataHome_;
};

}  // namespace kivo::gui::test
