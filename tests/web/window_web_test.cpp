// The web services on the main window: the start-up check, the Help menu's check
// and feedback items, the error file handed to the form, and messages held back
// while an update runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/gui/web_services.h"
#include "tests/app/gui/window_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/web/fake_web_messages.h"
#include "tests/web/websim_process.h"
#include "transport/kivo_log.h"
#include "web/frm_web.h"
#include "web/version_check.h"

namespace kivo::gui::test {
namespace {

using kivo::test::LogContains;
using kivo::test::ReadFile;
using kivo::web::test::FakeWebMessages;
using kivo::web::test::WebSim;

class WindowWebTest : public WindowTest {
 protected:
  // A shown window with its web services pointed at the stand-in service.
  std::unique_ptr<MainWindow> OpenWithWeb(std::vector<std::string> arguments = {}) {
    auto window = Open(std::move(arguments));
    // The window owns its web services.
    web = new WebServices(*window, WebServicesOptions{&messages, sim.Url(), 0});
    checksStarted = checksFinished = 0;
    QObject::connect(window.get(), &MainWindow::newerVersionCheckRequested, web,
                     [this] { ++checksStarted; });
    QObject::connect(&web->Check(), &web::VersionCheck::finished, web,
                     [this] { ++checksFinished; });
    return window;
  }

  bool WaitForMessages(std::size_t count) {
    return QTest::qWaitFor([&] { return messages.shown.size() >= count; }, 30000);
  }

  WebSim sim;
  FakeWebMessages messages;
  WebServices* web = nullptr;
  int checksStarted = 0;   // the window asked for a check (start-up's or the menu's)
  int checksFinished = 0;  // a check has had its answer and told what it tells
};

TEST_F(WindowWebTest, StartupCheckAsksTheStartTargetsFinderQuietly) {
  struct Case {
    const char* answer;
    std::vector<QString> titles;
  };
  const Case cases[] = {
      {"1.08\nhttp://dl.derivod.example/Brenta22.exe\n", {"New Version Available"}},
      {"1.07\nhttp://www.derivod.example/brenta22.html\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    sim.SetVersionFinder("Brenta22-Firmware.txt", c.answer);
    messages = FakeWebMessages();
    const std::size_t asked = std::count(sim.Output().begin(), sim.Output().end(), '\n');
    auto window = OpenWithWeb();
    // Start-up is over before the check goes out.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const std::string& out = sim.Output(10);
          return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) > asked;
        },
        10000));
    EXPECT_TRUE(sim.Said("GET /versionfinder/Brenta22-Firmware.txt 200", 2000)) << sim.Output();
    // Whatever the check tells, it has told once it has finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return checksFinished > 0; }, 10000));
    EXPECT_EQ(messages.Titles(), c.titles);
    if (!c.titles.empty()) {
      EXPECT_TRUE(
          messages.shown[0].text.contains("newer version of Brenta 22 Anemometer Firmware "
                                          "Updater available for download"));
    }
  }
}

TEST_F(WindowWebTest, MenuCheckFollowsTheChosenSensor) {
  sim.SetVersionFinder("Q3A-Firmware.txt", "1.07\nhttp://www.derivod.example/q3a.html\n");
  auto window = OpenWithWeb({"-factory"});
  for (QAction* item : window->sensorItems()) {
    if (item->text() == QStringLiteral("Q3A")) item->trigger();
  }
  Action(*window, "CheckforUpdates1")->trigger();
  ASSERT_TRUE(WaitForMessages(1));
  EXPECT_TRUE(sim.Said("GET /versionfinder/Q3A-Firmware.txt 200", 2000)) << sim.Output();
  EXPECT_EQ(messages.shown[0].title, QStringLiteral("Version Finder"));
  EXPECT_EQ(messages.shown[0].text,
            QStringLiteral("You are using the latest version of Q3A Sensor Firmware Updater."));
}

TEST_F(WindowWebTest, FeedbackItemShortensTheErrorFileAndSendsIt) {
  auto window = OpenWithWeb();
  const std::string errors = window->log()->Path();
  for (int i = 0; i < 2000; ++i) {
    window->log()->Print(kLogError, "KivoBSL", "line %04d of an earlier run's trouble", i);
  }
  ASSERT_GT(window->log()->FileSize(), 60000);

  Action(*window, "SendFeedback1")->trigger();
  web::FrmWeb& form = web->Form();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 30000));
  EXPECT_LE(window->log()->FileSize(), 32768);
  EXPECT_TRUE(LogContains(errors, "line 1999 of an earlier run's trouble"));
  const std::string kept = ReadFile(errors);

  form.findChild<QLineEdit*>("edName")->setText("Ann");
  form.findChild<QComboBox*>("cbRespondVia")->setCurrentIndex(0);
  form.findChild<QPushButton*>("btnSend")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.Said("stored post-0001", 10); }, 30000));
  const std::string sent =
      ReadFile(sim.Post(1) + "/files/" + std::filesystem::path(errors).filename().string());
  EXPECT_EQ(sent, kept);
  EXPECT_TRUE(WaitForMessages(1));

  // An empty error file is noted in it instead.
  std::filesystem::resize_file(errors, 0);
  Action(*window, "SendFeedback1")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 30000));
  EXPECT_TRUE(LogContains(errors,
                          "Brenta 22 Anemometer Firmware Updater: Launching web feedback "
                          "with an empty error file."));
}

TEST_F(WindowWebTest, MessagesWaitUntilTheRunHasEnded) {
  sim.SetVersionFinder("Brenta22-Firmware.txt", "1.07\nhttp://www.derivod.example/b22.html\n");
  auto window = OpenWithWeb();
  window->state().updateRunning = true;
  Action(*window, "CheckforUpdates1")->trigger();
  // Both checks, start-up's and ours, have had their answers.
  ASSERT_TRUE(QTest::qWaitFor([&] { return checksStarted == 2 && checksFinished == 2; }, 10000));
  EXPECT_TRUE(messages.shown.empty());

  window->state().updateRunning = false;
  window->core().RunDeferredWork();
  EXPECT_EQ(messages.Titles(), std::vector<QString>{"Version Finder"});
}

}  // namespace
}  // namespace kivo::gui::test
