// Start-up of the real window: switches, captions, the log, the port list and its
// preselection, the values kept between runs, and the launch-error report.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "loader/kivo_bsl_host.h"
#include "tests/app/gui/window_fixture.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo::gui::test {
namespace {

struct SwitchCase {
  std::vector<std::string> arguments;
  bool repMode;
  bool factoryMode;
};

TEST_F(WindowTest, CommandLineSwitchesShowTheirMenuItems) {
  const SwitchCase cases[] = {
      {{"-factory", "-rep"}, true, true},
      {{"-rep"}, true, false},
      {{"-Factory"}, false, false},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    auto window = Open(c.arguments);
    EXPECT_EQ(window->state().repMode, c.repMode);
    EXPECT_EQ(window->state().factoryMode, c.factoryMode);
    EXPECT_EQ(Action(*window, "OpenFirmwareFile1")->isEnabled(), c.repMode);
    EXPECT_EQ(Action(*window, "PromptforSerialNumber1")->isVisible(), c.factoryMode);
    EXPECT_EQ(Action(*window, "DontEraseData1")->isVisible(), c.factoryMode);
    EXPECT_EQ(Action(*window, "SensorSeparator1")->isVisible(), c.factoryMode);
    EXPECT_EQ(Action(*window, "Set1")->isVisible(), c.factoryMode);
    EXPECT_FALSE(Action(*window, "Set1")->isEnabled());

    std::vector<QString> shown;
    for (QAction* item : window->sensorItems()) {
      if (item->isVisible()) shown.push_back(item->text());
    }
    EXPECT_EQ(shown.size(), c.factoryMode ? 14u : 0u);
    for (const char* hidden : {"WS-9", "HV-7", "Brenta 22"}) {
      EXPECT_EQ(std::count(shown.begin(), shown.end(), QString::fromLatin1(hidden)), 0);
    }
  }
}

TEST_F(WindowTest, StartupNamesTheTargetInCaptionsLogAndMenus) {
  {
    // A saved "VerboseLog" is only written, never read back.
    QSettings settings(QString::fromLatin1(kSettingsOrganization),
                       QString::fromLatin1(kSettingsApplication));
    settings.setValue("VerboseLog", 0);
  }
  auto window = Open();
  const QString title = QStringLiteral("Brenta 22 Anemometer Firmware Updater");
  EXPECT_EQ(window->windowTitle(), title);
  EXPECT_EQ(window->applicationTitle(), "Brenta 22 Anemometer Updater");
  EXPECT_EQ(Action(*window, "About1")->text(),
            QStringLiteral("About Brenta 22 Anemometer Firmware Updater"));
  EXPECT_EQ(Find<QLabel>(*window, "userText1")->text(),
            QStringLiteral("This utility updates Brenta 22 Anemometer firmware to"));
  EXPECT_EQ(Find<QLabel>(*window, "userText2")->text(),
            QString::fromUtf8(window->loader()->imageName));
  EXPECT_EQ(Find<QLabel>(*window, "commLabel")->text(),
            QStringLiteral("Connect to Pravik and Digital Sensor with Comm Port"));
  EXPECT_EQ(Find<QLabel>(*window, "lblConnect")->text(),
            QStringLiteral("Connect Pravik to computer comm port."));
  EXPECT_EQ(window->versionCheckPath(), "/versionfinder/Brenta22-Firmware.txt");

  // Only the Brenta 22 item (hidden outside factory mode) carries the check mark.
  int checked = 0;
  for (QAction* item : window->sensorItems()) checked += item->isChecked() ? 1 : 0;
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(window->sensorItems()[14]->isChecked());
  EXPECT_EQ(window->sensorItems()[14]->text(), QStringLiteral("Brenta 22"));

  // The log lives in the per-user data folder, is named after the caption and
  // writes verbose lines whatever was saved for "VerboseLog".
  EXPECT_EQ(window->state().errorsPath,
            DataFolder() + "/Brenta 22 Anemometer Firmware Updater.errors.txt");
  EXPECT_EQ(window->log()->Path(), window->state().errorsPath);
  EXPECT_EQ(window->log()->Level(), kLogVerbose);
  EXPECT_TRUE(Action(*window, "VerboseErrorFile1")->isChecked());
  EXPECT_FALSE(Action(*window, "VerboseErrorFile1")->isEnabled());
  EXPECT_FALSE(Action(*window, "DumpFirmwareImage1")->isVisible());
  EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));

  EXPECT_EQ(window->state().offeredVersion, 107u);
  EXPECT_FLOAT_EQ(window->state().uploadStep, 0.4134831f);
}

TEST_F(WindowTest, SavedValuesComeBackAtTheNextStart) {
  ports = {{"ttyS3", "Port three"}, {"ttyS7", "Port seven"}};
  {
    auto window = Open();
    // Nothing saved yet: the first port, discovery without probing.
    EXPECT_EQ(window->state().portName, "ttyS3");
    EXPECT_FALSE(lastProbeAll);
    EXPECT_FALSE(Action(*window, "ForceFindAllCommPorts1")->isChecked());

    Action(*window, "ForceFindAllCommPorts1")->trigger();
    EXPECT_TRUE(window->state().findAllComms);
    auto* combo = Find<QComboBox>(*window, "cbCommPort");
    QTest::keyClick(combo, Qt::Key_Down);  // the user picks the second port
    EXPECT_EQ(window->state().portName, "ttyS7");
    EXPECT_EQ(window->state().portText, "Port seven");
    EXPECT_TRUE(window->close());
  }
  EXPECT_EQ(Saved("FindAllComms").toInt(), 1);
  EXPECT_EQ(Saved("VerboseLog").toInt(), 1);
  EXPECT_EQ(Saved("CommPort").toString(), QStringLiteral("ttyS7"));

  {
    auto window = Open();
    EXPECT_TRUE(lastProbeAll);
    EXPECT_TRUE(Action(*window, "ForceFindAllCommPorts1")->isChecked());
    EXPECT_EQ(window->state().portName, "ttyS7");
    EXPECT_EQ(Find<QComboBox>(*window, "cbCommPort")->currentIndex(), 1);
    EXPECT_TRUE(window->close());
  }

  // The saved port is gone: the first one is taken silently, and saved at close.
  ports = {{"ttyS3", "Port three"}};
  {
    auto window = Open();
    EXPECT_EQ(window->state().portName, "ttyS3");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(window->close());
  }
  EXPECT_EQ(Saved("CommPort").toString(), QStringLiteral("ttyS3"));

  // No port at all: Start is disabled and an empty port is saved.
  ports.clear();
  {
    auto window = Open();
    auto* combo = Find<QComboBox>(*window, "cbCommPort");
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("No Comm Ports Found"));
    EXPECT_FALSE(Find<QPushButton>(*window, "btnStart")->isEnabled());
    EXPECT_EQ(window->state().portName, "");
    EXPECT_TRUE(window->close());
  }
  EXPECT_TRUE(Saved("CommPort").isValid());
  EXPECT_EQ(Saved("CommPort").toString(), QString());
}

TEST_F(WindowTest, OpeningThePortListRediscoversAndKeepsThePortName) {
  ports = {{"ttyS0", "Port A"}, {"ttyS1", "Port B"}, {"ttyUSB0", "Adapter"}};
  auto window = Open();
  auto* combo = Find<QComboBox>(*window, "cbCommPort");
  QTest::keyClick(combo, Qt::Key_End);
  ASSERT_EQ(window->state().portName, "ttyUSB0");
  ASSERT_EQ(window->selectedPortIndex(), 2);

  // The adapter at index 2 was unplugged: the refreshed list selects item 0.
  ports.pop_back();
  const int before = discoveries;
  combo->showPopup();
  combo->hidePopup();
  EXPECT_EQ(discoveries, before + 1);
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(window->state().portName, "ttyUSB0");  // only a choice changes it

  // Everything unplugged: the list says so, and choosing that line picks no port.
  ports.clear();
  combo->showPopup();
  combo->hidePopup();
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("No Comm Ports Found"));
  emit combo->activated(0);
  EXPECT_EQ(window->state().portName, "");
}

TEST_F(WindowTest, CorruptEmbeddedImageIsReportedAndClosesTheWindow) {
  static const EmbeddedImage kCorrupt = {
      "BAD 1.00", "@0800012345678", 14, {}, 14, 1 /* wrong character sum */,
  };
  MainWindowOptions options;
  options.makeLoader = [](KivoLog* log) { return std::make_unique<KivoBSLHost>(log, kCorrupt); };
  auto window = Open({}, std::move(options));
  ASSERT_EQ(window->loader()->status, -101);
  EXPECT_TRUE(window->isVisible());  // the window comes first, the report after it

  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Application Launch Error"));
  EXPECT_EQ(dialogs.shown[0].kind, kReportError);
  EXPECT_EQ(dialogs.shown[0].text,
            QStringLiteral("The internal firware file for this Brenta 22 Anemometer Firmware "
                           "Updater is corrupt.\n\nPlease restart this application and try "
                           "again."));
  EXPECT_EQ(dialogs.beeps, std::vector<uint32_t>{0x10});
  const std::string log = window->state().errorsPath;
  EXPECT_TRUE(kivo::test::LogContains(log, "ErrorOK Told User:: The internal firware file"));
  EXPECT_TRUE(kivo::test::LogContains(
      log, "KivoBSL frmMain: HostBSL class got an constructor error (-101)"));
}

}  // namespace
}  // namespace kivo::gui::test
