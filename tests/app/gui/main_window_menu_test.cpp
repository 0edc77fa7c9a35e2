// The window's menu commands: target sensor, firmware files, help and about, and
// the close guard.
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "loader/kivo_bsl_host.h"
#include "tests/app/gui/window_fixture.h"
#include "tests/support/temp_dir.h"

namespace kivo::gui::test {
namespace {

using kivo::test::LogContains;
using kivo::test::WriteFile;

// A small TI-Text file: one code section and the vector section.
constexpr char kTIText[] =
    "@8000\n31 40 00 24 B2 40 80 5A 20 01\n"
    "@FFE0\n"
    "00 80 00 80 00 80 00 80 00 80 00 80 00 80 00 80\n"
    "00 80 00 80 00 80 00 80 00 80 00 80 00 80 00 80\n"
    "q\n";

// Looks an item up by its caption. An unknown caption records a non-fatal failure naming it.
QAction* SensorItem(const MainWindow& window, const char* caption) {
  for (QAction* item : window.sensorItems()) {
    if (item->text() == QString::fromLatin1(caption)) return item;
  }
  ADD_FAILURE() << caption;
  return nullptr;
}

std::vector<QString> CheckedItems(const MainWindow& window) {
  std::vector<QString> checked;
  for (QAction* item : window.sensorItems()) {
    if (item->isChecked()) checked.push_back(item->text());
  }
  return checked;
}

// The items must act as one exclusive choice: each trigger must uncheck the previous item and
// update the target sensor state and the version-check path.
TEST_F(WindowTest, ChoosingSensorsLeavesExactlyTheLastOneChecked) {
  auto window = Open({"-factory"});
  // One choice, shown as such: every item is in the same exclusive group.
  QActionGroup* group = window->sensorItems().front()->actionGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::None);
  for (QAction* item : window->sensorItems()) EXPECT_EQ(item->actionGroup(), group);

  // "&&" is how Qt action text shows a literal "&", so the caption is compared in that raw form.
  for (const char* caption : {"Q9S Family", "WP-7 && WP-8", "Brenta 41", "Q3A"}) {
    SensorItem(*window, caption)->trigger();
  }
  // After four choices only the last stays checked.
  EXPECT_EQ(CheckedItems(*window), std::vector<QString>{QStringLiteral("Q3A")});
  EXPECT_EQ(window->state().targetSensorType, 'z');
  EXPECT_EQ(window->state().targetName, "Q3A Sensor");
  EXPECT_EQ(window->versionCheckPath(), "/versionfinder/Q3A-Firmware.txt");

  // Choosing the checked item again keeps it checked.
  SensorItem(*window, "Q3A")->trigger();
  EXPECT_EQ(CheckedItems(*window), std::vector<QString>{QStringLiteral("Q3A")});

  // Q5R's code has no known sensor name, so the target falls back to the "Unknown Sensor (type N)"
  // form and userText1 follows it.
  SensorItem(*window, "Q5R")->trigger();
  EXPECT_EQ(window->state().targetName, "Unknown Sensor (type 118)");
  EXPECT_EQ(Find<QLabel>(*window, "userText1")->text(),
            QStringLiteral("This utility updates Unknown Sensor (type 118) firmware to"));
  // The caption and the other start-up texts stay.
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Brenta 22 Anemometer Firmware Updater"));
  EXPECT_EQ(window->state().windowTitle, "Brenta 22 Anemometer Firmware Updater");

  // A code without an item of its own checks nothing and keeps the path.
  window->SetTargetSensor(115);
  EXPECT_TRUE(CheckedItems(*window).empty());
  // The path still names Q5R from the previous choice.
  EXPECT_EQ(window->versionCheckPath(), "/versionfinder/Q5R-Firmware.txt");
}

// Each of the three failing opens must give a single error report and a log entry, and must change
// no image, caption, target or offered version.
TEST_F(WindowTest, FirmwareFileErrorsLeaveImageAndCaptionsAlone) {
  auto window = Open({"-rep"});
  const QString imageBefore = Find<QLabel>(*window, "userText2")->text();
  const std::string textBefore = window->loader()->imageText;
  // The file ends like a firmware file but does not start with "@", so it fails on content rather
  // than on opening.
  WriteFile(TempFile("notes.txt"), "These are not firmware.\nq\n");
  std::filesystem::create_directory(TempFile("adir"));

  struct Case {
    std::string path;
    QString text;
  };
  // Three failures: bad content, a missing path and a folder. Only the first is worded as an
  // invalid firmware file.
  const Case cases[] = {
      {TempFile("notes.txt"),
       QStringLiteral("The file \"notes.txt\" is not a valid firmware file.\n"
                      "Please choose a new firmware file to open.\nWhat is wrong: line 1: the file "
                      "does not start with \"@\"")},
      {TempFile("missing.txt"),
       QStringLiteral("The Brenta 22 Anemometer Firmware Updater could not opening "
                      "\"missing.txt\".\nPlease try again.\nError -2\n"
                      "What is wrong: there is no such file.")},
      {TempFile("adir"),
       QStringLiteral("The Brenta 22 Anemometer Firmware Updater could not opening "
                      "\"adir\".\nPlease try again.\nError -21\n"
                      "What is wrong: it is a folder, not a firmware file.")},
  };
  for (const Case& c : cases) {
    // shown is cleared for each case so that each open is checked for exactly one report.
    dialogs.shown.clear();
    dialogs.openPath = QString::fromStdString(c.path);
    Action(*window, "OpenFirmwareFile1")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.path;
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("File Error"));
    EXPECT_EQ(dialogs.shown[0].kind, kReportError);
    EXPECT_EQ(dialogs.shown[0].text.toStdString(), c.text.toStdString());
    // Only the first 30 characters of the message are looked for after the log prefix.
    EXPECT_TRUE(LogContains(window->state().errorsPath,
                            "ErrorOK Told User:: " + c.text.left(30).toStdString()));
  }
  EXPECT_EQ(Find<QLabel>(*window, "userText2")->text(), imageBefore);
  EXPECT_EQ(window->loader()->imageText, textBefore);
  EXPECT_EQ(window->state().targetName, "Brenta 22 Anemometer");
  EXPECT_EQ(window->state().offeredVersion, 107u);

  // Cancelling the dialog does nothing at all.
  dialogs.shown.clear();
  // An empty open path stands for the user cancelling the file dialog.
  dialogs.openPath.clear();
  Action(*window, "OpenFirmwareFile1")->trigger();
  EXPECT_TRUE(dialogs.shown.empty());
}

struct OpenCase {
  const char* fileName;
  uint8_t typeBefore;  // what the engine held before the load
  const char* imageName;
  const char* targetName;
  uint32_t version;
};

// Each case starts from a fresh window with the Start button and the update action disabled, so it
// can check that a good load enables them again.
TEST_F(WindowTest, OpeningFirmwareRenamesTheTargetAndResetsTheSteps) {
  const OpenCase cases[] = {
      {"SX 2-05.txt", 10, "SX 2.05", "Stomex", 205},
      {"Q3A 1.07.txt", 10, "Q3A 1.07", "Digital Sensor", 107},
      // A type the engine could not tell is taken as a digital sensor.
      {"ZZZ 3.10.txt", 0, "ZZZ 3.10", "Digital Sensor", 310},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.fileName);
    auto window = Open({"-rep"});
    Find<QPushButton>(*window, "btnStart")->setEnabled(false);
    Action(*window, "UpdateFirmware1")->setEnabled(false);
    // Every case writes the same file contents, so the differences come only from the file name
    // and the image type held before the load. With a type of 0, the target becomes "Digital
    // Sensor".
    window->loader()->imageType = c.typeBefore;
    WriteFile(TempFile(c.fileName), kTIText);
    dialogs.openPath = QString::fromStdString(TempFile(c.fileName));
    dialogs.beeps.clear();
    Action(*window, "OpenFirmwareFile1")->trigger();

    EXPECT_TRUE(dialogs.shown.empty());
    // A successful load shows no message but makes one beep.
    EXPECT_EQ(dialogs.beeps, std::vector<uint32_t>{0x40});
    const std::string target = c.targetName;
    EXPECT_EQ(window->state().targetName, target);
    EXPECT_EQ(Find<QLabel>(*window, "userText2")->text(), QString::fromLatin1(c.imageName));
    EXPECT_EQ(Find<QLabel>(*window, "userText1")->text().toStdString(),
              "This utility updates " + target + " firmware to");
    EXPECT_EQ(Find<QLabel>(*window, "commLabel")->text().toStdString(),
              "Connect to " + target + " with Comm Port");
    EXPECT_EQ(Find<QLabel>(*window, "lblConnect")->text().toStdString(),
              "Connect " + target + " to computer comm port.");
    EXPECT_EQ(window->state().offeredVersion, c.version);
    // The settings file is named after the new target, inside the data folder.
    EXPECT_EQ(window->state().settingsPath, DataFolder() + "/" + target + ".settings.txt");
    EXPECT_EQ(window->state().eraseStep, 1);
    ASSERT_GT(window->loader()->imageLength, 0u);
    // The upload step must equal a fixed constant divided by the loaded image's length, so the
    // length must be non-zero first.
    EXPECT_FLOAT_EQ(window->state().uploadStep,
                    35328.0f / static_cast<float>(window->loader()->imageLength));
    EXPECT_TRUE(Find<QPushButton>(*window, "btnStart")->isEnabled());
    EXPECT_TRUE(Action(*window, "UpdateFirmware1")->isEnabled());
    // The caption keeps its start-up text.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brenta 22 Anemometer Firmware Updater"));
  }
}

TEST_F(WindowTest, DumpWritesTheImageOrWarnsWithTheCode) {
  auto window = Open();
  dialogs.savePath = QString::fromStdString(TempFile("image.txt"));
  // The item is hidden, but its shortcut works.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(dialogs.shown.empty());
  // The dump writes the loaded image as text starting with an address line.
  EXPECT_TRUE(kivo::test::ReadFile(TempFile("image.txt")).starts_with("@08000\n"));

  // A path under a folder that does not exist makes the save fail, which gives a warning with its
  // code.
  dialogs.savePath = QString::fromStdString(TempFile("no/such/folder/image.txt"));
  Action(*window, "DumpFirmwareImage1")->trigger();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Error saving firmware image: -2"));
  EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Error"));
  EXPECT_EQ(dialogs.shown[0].kind, kReportWarning);
  // The successful dump above made no beep, so the only beep comes from the warning.
  EXPECT_EQ(dialogs.beeps, std::vector<uint32_t>{0x30});
}

TEST_F(WindowTest, HelpAndAboutAreReportedAndLogged) {
  auto window = Open();
  Action(*window, "Help2")->trigger();
  Action(*window, "About1")->trigger();
  // The two reports arrive in the order they were triggered.
  ASSERT_EQ(dialogs.shown.size(), 2u);

  const ShownMessage& help = dialogs.shown[0];
  EXPECT_EQ(help.title, QStringLiteral("Help"));
  EXPECT_EQ(help.kind, kReportPlain);
  EXPECT_TRUE(help.text.startsWith(
      QStringLiteral("The Brenta 22 Anemometer Firmware Updater replaces the firmware that "
                     "operates your Brenta 22 Anemometer.\n")));
  EXPECT_TRUE(help.text.contains(
      QStringLiteral("If you have trouble with this Brenta 22 Anemometer Firmware Updater, "
                     "Please contact Derivod or\n")));

  const ShownMessage& about = dialogs.shown[1];
  EXPECT_EQ(about.title, QStringLiteral("About Brenta 22 Anemometer Firmware Updater"));
  EXPECT_EQ(about.kind, kReportInformation);
  // The test program carries no version.
  EXPECT_TRUE(about.text.startsWith(
      QStringLiteral("Firmware Updater for Linux\n\nKivoBSL Engine version Unknown\n"
                     "Communication Protocol version 1.8.4\n\n")));
  // The beep list holds one sound per report, in the order the reports were shown.
  EXPECT_EQ(dialogs.beeps, (std::vector<uint32_t>{0x30, 0x40}));
  // The whole Help text is written to the errors log.
  EXPECT_TRUE(LogContains(window->state().errorsPath, help.text.toStdString()));
}

// The window is built without Open, so it has no log yet; ReportToUser must still show the report
// and beep.
TEST_F(WindowTest, ReportBeforeTheLogExistsIsStillShown) {
  MainWindowOptions options;
  options.dialogs = &dialogs;
  MainWindow window(std::move(options));
  ASSERT_EQ(window.log(), nullptr);
  window.ReportToUser("Shown anyway.", "Note", kReportPlain);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Shown anyway."));
  EXPECT_EQ(dialogs.beeps, std::vector<uint32_t>{0x30});
}

// The serial-number item toggles the edit and its label between hidden and shown.
TEST_F(WindowTest, SerialNumberItemShowsItsEdit) {
  auto window = Open({"-factory"});
  auto* edit = Find<QLineEdit>(*window, "newSNstr");
  EXPECT_FALSE(edit->isVisible());
  Action(*window, "PromptforSerialNumber1")->trigger();
  EXPECT_TRUE(window->state().replaceSerialNumber);
  EXPECT_TRUE(edit->isVisible());
  EXPECT_TRUE(Find<QLabel>(*window, "newSN")->isVisible());
  // The edit accepts at most 15 characters.
  EXPECT_EQ(edit->maxLength(), 15);
  Action(*window, "PromptforSerialNumber1")->trigger();
  EXPECT_FALSE(edit->isVisible());
  // This item only sets the state flag; nothing on screen is checked.
  Action(*window, "DontEraseData1")->trigger();
  EXPECT_TRUE(window->state().dontEraseData);
}

// The run is faked by setting the flags directly; no update is running.
TEST_F(WindowTest, CloseGuardKeepsARunningUpdateAndClosesAnIdleWindow) {
  auto window = Open();
  window->state().updateRunning = true;
  window->state().continueUpdate = true;

  // Title-bar close and "Exit" both ask; OK keeps the run going.
  EXPECT_FALSE(window->close());
  Action(*window, "Exit1")->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->state().continueUpdate);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Don't Quit Now!"));
  // -2 is the fake's marker for an OK-only warning.
  EXPECT_EQ(dialogs.shown[0].kind, -2);
  EXPECT_EQ(dialogs.shown[0].text,
            QStringLiteral("The Brenta 22 Anemometer Firmware Updater is updating your Brenta 22 "
                           "Anemometer!\nThis process should NOT be interrupted.\n\nYour Brenta "
                           "22 Anemometer may be unusable or have missing settings\nuntil you "
                           "complete the firmware update process.\n\nClick OK to continue "
                           "updating your Brenta 22 Anemometer.\n"));

  // Any other answer lets the window close and tells the run to stop.
  dialogs.answers = {false};
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->state().continueUpdate);

  // Idle: the window closes at once, without a question.
  dialogs.shown.clear();
  // Each idle window is new, and all of them share the fixture's fake dialogs, so the cleared
  // shown list must stay empty across the Exit item and the Close button.
  auto idle = Open();
  Action(*idle, "Exit1")->trigger();
  EXPECT_FALSE(idle->isVisible());
  auto viaButton = Open();
  QTest::mouseClick(Find<QPushButton>(*viaButton, "btnClose"), Qt::LeftButton);
  EXPECT_FALSE(viaButton->isVisible());
  EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace kivo::gui::test
