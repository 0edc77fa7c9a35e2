// The feedback form frmWeb against kivobsl-websim: its defaults, the connection
// test, the checks before a send, the post as the service received it, the extra
// file, the progress bar, failed sends and a send cut short by closing the form.
#include "web/frm_web.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/web/fake_web_messages.h"
#include "tests/web/websim_process.h"
#include "web/system_description.h"
#include "web/web_client.h"

namespace kivo::web::test {
namespace {

using kivo::test::ReadFile;
using kivo::test::WriteFile;

// The product name shows up in the error-log checkbox label, the e-mail subject and the software
// version field checked below.
constexpr char kProduct[] = "Brenta 22 Anemometer Firmware Updater";

// respondVia is an index into cbRespondVia. Index 0 is sent as "No response necessary", and index
// 2 also wants a response.
struct Contact {
  QString name;
  QString email;
  QString telephone;
  int respondVia = 1;  // "Email"
  QString emailTo;
};

// Each test starts with a form set up for one product whose error log exists in the temp
// directory, talking to its own simulator.
class FrmWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // User-scope native settings are redirected into the temp directory, so saved contacts start
    // empty and real settings are never touched.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.File("config")));
    errorFile_ = dir_.File("Brenta 22 Anemometer Firmware Updater.errors.txt");
    // The log is written so the post can be compared byte for byte with what the service stored.
    WriteFile(errorFile_, "1 Jan 2027 9:00:00 - KivoBSL: BSLAttach failed with error -110\r\n");
    setup_.productName = kProduct;
    setup_.versionText = "BRN22 1.07";
    setup_.defaultRecipient = "support@derivod.example";
    // Only the first slot is filled, and it becomes the first of the files the post carries.
    setup_.files[0] = errorFile_;
    setup_.programFolder = dir_.Path();
    // Tests that change setup_ call SetUp again before Open.
    form.SetUp(setup_);
    Point(web.Url());
  }

  // Only the client's base address changes. The host named in messages is set separately by
  // SetServiceHost.
  void Point(const std::string& url) { form.Client().SetBaseUrl(QString::fromStdString(url)); }

  // The menu item: the connection test, then the form. Whether it was shown.
  bool Open() {
    // reached stays empty until connectionTested fires. Its value says whether the service
    // answered, and the form must be visible exactly then.
    std::optional<bool> reached;
    // A single-shot connection removes itself after the first emission, so repeated Open calls
    // don't leave lambdas bound to dead locals.
    QObject::connect(
        &form, &FrmWeb::connectionTested, &form, [&](bool r) { reached = r; },
        Qt::SingleShotConnection);
    form.OpenAfterConnectionTest();
    // qWaitFor keeps processing events for up to 30 s while the test runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached.has_value(); }, 30000));
    EXPECT_EQ(form.isVisible(), reached.value_or(false));
    return reached.value_or(false);
  }

  // Sets every contact field at once, so each case replaces whatever an earlier case typed.
  void Fill(const Contact& c) {
    Find<QLineEdit>("edName")->setText(c.name);
    Find<QLineEdit>("edEmail")->setText(c.email);
    Find<QLineEdit>("edTelephone")->setText(c.telephone);
    Find<QComboBox>("cbRespondVia")->setCurrentIndex(c.respondVia);
    Find<QLineEdit>("edEmailTo")->setText(c.emailTo);
  }

  // Presses Send; the send's result, or nothing when the form stopped before sending.
  std::optional<int> Send(const std::function<void()>& whileSending = {}) {
    std::optional<int> result;
    QObject::connect(
        &form, &FrmWeb::sendFinished, &form, [&](int r) { result = r; }, Qt::SingleShotConnection);
    Find<QPushButton>("btnSend")->click();
    // If the click neither finished the send nor left the form sending, a check stopped it before
    // anything went out, and nullopt reports that.
    if (!result && !form.Sending()) return std::nullopt;
    // whileSending runs while the request is in flight, for example to close the form.
    if (whileSending) whileSending();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    return result;
  }

  // Reads the JSON summary the simulator writes in the n-th post's folder. A missing or unparsable
  // file gives an empty object.
  QJsonObject StoredPost(int n) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(web.Post(n) + "/post.json")))
        .object();
  }

  template <typename T>
  T* Find(const char* name) {
    // findChild searches all descendants by object name. A missing widget fails the test with its
    // name.
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  std::string TempFile(const std::string& name) const { return dir_.File(name); }

  kivo::test::TempDir dir_;
  std::string errorFile_;
  FeedbackSetup setup_;
  WebSim web;
  FakeWebMessages messages;
  // Declared after messages, which it uses for its dialogs, so messages is built before it and
  // destroyed after it.
  FrmWeb form{messages};
};

TEST_F(FrmWebTest, OpensWithDesignTimeDefaultsAndTheSavedContact) {
  {
    // Scoped so this QSettings is destroyed, writing its values out, before the form reads them.
    QSettings saved(QStringLiteral("Vazavad Devices, Inc"), QStringLiteral("FeedbackForm"));
    saved.setValue("Name", "Ann Lee");
    saved.setValue("Company", "Old Co");
    saved.setValue("Phone", "555 0100");
    saved.setValue("Email", "ann@x.example");
    saved.setValue("EmailTo", "rep@derivod.example");
  }
  setup_.registeredCompany = "Registered Co";
  // Saved values fill the form, except Company, which the registered company from the setup
  // replaces.
  form.SetUp(setup_);
  ASSERT_TRUE(Open());
  // The connection test requested / and got 200.
  EXPECT_TRUE(web.Said("GET / 200", 2000)) << web.Output();

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Send Feedback to Derivod"));
  EXPECT_EQ(Find<QLineEdit>("edName")->text(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(Find<QLineEdit>("edCompany")->text(), QStringLiteral("Registered Co"));
  EXPECT_EQ(Find<QLineEdit>("edTelephone")->text(), QStringLiteral("555 0100"));
  EXPECT_EQ(Find<QLineEdit>("edEmail")->text(), QStringLiteral("ann@x.example"));
  EXPECT_EQ(Find<QLineEdit>("edEmailTo")->text(), QStringLiteral("rep@derivod.example"));
  EXPECT_EQ(Find<QComboBox>("cbRespondVia")->currentText(), QStringLiteral("Email"));
  EXPECT_EQ(Find<QComboBox>("cbRespondVia")->count(), 5);
  EXPECT_EQ(Find<QComboBox>("cbFeedbackType")->currentText(), QStringLiteral("General Feedback"));
  EXPECT_TRUE(Find<QLineEdit>("edSendFile")->text().isEmpty());
  EXPECT_TRUE(Find<QLineEdit>("edSendFile")->isReadOnly());
  EXPECT_EQ(Find<QLabel>("lblSendFile")->text(), QStringLiteral("Attach a file (up to 7 MB):"));
  // Neither the progress bar nor the error-log checkbox is visible when the form opens.
  EXPECT_FALSE(Find<QProgressBar>("pbWeb")->isVisible());
  QCheckBox* errorLog = Find<QCheckBox>("chkErrorLog");
  EXPECT_FALSE(errorLog->isVisible());
  EXPECT_EQ(errorLog->text(),
            QStringLiteral("Include Brenta 22 Anemometer Firmware Updater error log files"));

  struct Type {
    const char* label;
    bool ticksErrorLog;
  };
  // Type index i sets the description label. Only the bug type, index 2, ticks the error log.
  const Type types[] = {{"Please describe the feedback below", false},
                        {"Please describe the feature suggestion below", false},
                        {"Please describe the bug or issue below", true},
                        {"Please describe the other feedback below", false}};
  for (int i = 0; i < 4; ++i) {
    // Unticked before each change, so each step shows whether that type ticks it rather than
    // keeping an earlier tick.
    errorLog->setChecked(false);
    Find<QComboBox>("cbFeedbackType")->setCurrentIndex(i);
    EXPECT_EQ(Find<QLabel>("lblDescription")->text(), QString::fromLatin1(types[i].label));
    EXPECT_EQ(errorLog->isChecked(), types[i].ticksErrorLog) << i;
  }

  // The description holds at most 2048 characters.
  Find<QPlainTextEdit>("reDescription")->setPlainText(QString(3000, 'x'));
  // Text of 3000 characters is cut to 2048.
  EXPECT_EQ(Find<QPlainTextEdit>("reDescription")->toPlainText().size(), 2048);

  // The menu item again while the form is open brings it forward with what was typed.
  Find<QLineEdit>("edName")->setText(QStringLiteral("Typed Name"));
  // Opening again must not reset the fields.
  ASSERT_TRUE(Open());
  EXPECT_EQ(Find<QLineEdit>("edName")->text(), QStringLiteral("Typed Name"));
  EXPECT_EQ(Find<QPlainTextEdit>("reDescription")->toPlainText().size(), 2048);
}

TEST_F(FrmWebTest, UnreachableServiceIsToldAndTheFormStaysHidden) {
  // The host in the message comes from SetServiceHost, not from the refused loopback address the
  // client really uses.
  form.SetServiceHost("www.derivod.example");
  Point("http://127.0.0.1:" + std::to_string(RefusedLoopbackPort()));
  EXPECT_FALSE(Open());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].title, QStringLiteral("Internet Access Error"));
  EXPECT_EQ(messages.shown[0].icon, kWebIconError);
  EXPECT_TRUE(messages.shown[0].text.startsWith(
      "Error connecting to Derivod Group's customer feedback internet service.\n\n"
      "This feature requires your computer to be connected to the internet\n"
      "and able to reach Derivod Group's web site (www.derivod.example).\n\n"
      "Please make a connection to the internet and try again.\n\nError: "))
      << messages.shown[0].text.toStdString();
}

// With a one-second timeout, both a trickling answer and an endless one fail the connection test.
// The message names which limit ended it.
TEST_F(FrmWebTest, TricklingOrEndlessAnswersEndTheConnectionTest) {
  struct Case {
    std::vector<std::string> service;
    const char* why;
  };
  // A byte every 0.2 s never lets a silence of one second run out.
  const Case cases[] = {{{"--trickle", "200"}, "within 1 seconds"},
                        {{"--endless"}, "was too long"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WebSim service(c.service);
    Point(service.Url());
    // The timeout is set on the form's own client, so it stays for the later cases of this loop.
    form.Client().SetTimeoutMs(1000);
    messages.shown.clear();
    EXPECT_FALSE(Open());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromLatin1(c.why)))
        << messages.shown[0].text.toStdString();
  }
}

// The simulator takes the post but never answers. The send fails with kSendFailed and the form
// doesn't resend on its own, so the service counts exactly one post.
TEST_F(FrmWebTest, PostThatGetsNoAnswerIsReportedNotSentAgain) {
  WebSim dropping({"--drop-posts"});
  Point(dropping.Url());
  ASSERT_TRUE(Open());
  Fill({QStringLiteral("Ann Lee"), QStringLiteral("ann@example.com"), QString(), 1, QString()});
  EXPECT_EQ(Send(), kSendFailed);
  // The maker received it once; the user is told it failed, and may send it again.
  EXPECT_EQ(dropping.Posts(), 1);
}

// Each failing check shows one dialog, stops before any post, and moves focus to the widget for
// that check.
TEST_F(FrmWebTest, ChecksStopTheSendAndMoveTheFocus) {
  ASSERT_TRUE(Open());
  struct Case {
    const char* what;
    Contact contact;
    const char* title;
    const char* focus;
    bool spaceLine;
  };
  const Case cases[] = {
      {"name empty", {"", "ann@x.example", "", 1, ""}, "Missing Information", "edName", false},
      {"no e-mail or phone, response wanted",
       {"Ann", "", "", 2, ""},
       "Missing Information",
       "edTelephone",
       false},
      {"representative without @",
       {"Ann", "ann@x.example", "", 1, "rep.derivod.example"},
       "Bad Email Address",
       "edEmailTo",
       false},
      {"e-mail with a space",
       {"Ann", "ann lee@x.example", "", 1, ""},
       "Bad Email Address",
       "edEmail",
       true},
      {"e-mail without @",
       {"Ann", "ann.x.example", "", 1, ""},
       "Bad Email Address",
       "edEmail",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.shown.clear();
    Fill(c.contact);
    // nullopt means the form stopped before sending.
    EXPECT_EQ(Send(), std::nullopt);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QString::fromLatin1(c.title));
    EXPECT_EQ(messages.shown[0].text.contains("Please remove any space characters"), c.spaceLine);
    ASSERT_NE(form.focusWidget(), nullptr);
    EXPECT_EQ(form.focusWidget()->objectName(), QString::fromLatin1(c.focus));
  }
  // No case reached the service, so its log shows no POST.
  EXPECT_FALSE(web.Said("POST", 200)) << web.Output();
  // Nothing was saved either.
  QSettings saved(QStringLiteral("Vazavad Devices, Inc"), QStringLiteral("FeedbackForm"));
  // Failed checks leave nothing saved, unlike the successful send below.
  EXPECT_FALSE(saved.contains("Name"));
}

// A bug report with a picked extra file. The post must carry its named fields in a fixed order and
// two files: the error log first and the chosen file second.
TEST_F(FrmWebTest, PostCarriesTheFieldsInOrderAndTheFiles) {
  const std::string extra = TempFile("wind-log.csv");
  WriteFile(extra, "time,speed\n10:00,4.2\n");
  messages.chosenFile = QString::fromStdString(extra);
  ASSERT_TRUE(Open());
  // No response wanted: a name alone is enough.
  Fill({"Ann Lee", "", "", 0, ""});
  Find<QLineEdit>("edCompany")->setText("Field Co");
  // Index 2 is the bug type, which names the subject "Bug Report" and ticks the error log.
  Find<QComboBox>("cbFeedbackType")->setCurrentIndex(2);
  Find<QPlainTextEdit>("reDescription")->setPlainText("The update stopped at 40 %.\nTwice.");
  // The button asks the fake for a file, gets chosenFile, and shows its path.
  Find<QPushButton>("btnSendFile")->click();
  EXPECT_EQ(Find<QLineEdit>("edSendFile")->text(), QString::fromStdString(extra));

  // Result 1 marks a completed send. The form hides and shows one information dialog.
  EXPECT_EQ(Send(), 1);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].title, QStringLiteral("Feedback Successfully Sent"));
  EXPECT_EQ(messages.shown[0].text, QStringLiteral("Thank you for submitting your Bug Report."));
  EXPECT_EQ(messages.shown[0].icon, kWebIconInformation);
  EXPECT_FALSE(form.isVisible());

  // The simulator numbers stored posts from 0001.
  ASSERT_TRUE(web.Said("POST /php-bin/app_feedback.php 200 stored post-0001", 2000))
      << web.Output();
  const QJsonObject post = StoredPost(1);
  EXPECT_EQ(post["userAgent"].toString(), QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
  // With the representative field empty, EmailTo falls back to the default recipient. Registered
  // name and company are empty because this setup_ leaves them unset. Installation Path is this
  // test executable.
  const std::vector<std::pair<QString, QString>> expected = {
      {"EmailTo", "support@derivod.example"},
      {"EmailSubject", "Brenta 22 Anemometer Firmware Updater Bug Report"},
      {"Name", "Ann Lee"},
      {"Company Name", "Field Co"},
      {"Email", ""},
      {"Telephone", ""},
      {"Respond Via", "No response necessary"},
      {"Registered Name", ""},
      {"Registered Company", ""},
      {"Software Version", "Brenta 22 Anemometer Firmware Updater version BRN22 1.07"},
      {"Installation Path", QCoreApplication::applicationFilePath()},
      {"Computer Information", QString::fromStdString(SystemDescription())},
      {"Feedback", "The update stopped at 40 %.\nTwice."},
  };
  // Gathered as name/value pairs so the comparison checks order as well as values.
  std::vector<std::pair<QString, QString>> fields;
  for (const QJsonValue& field : post["fields"].toArray()) {
    fields.emplace_back(field["name"].toString(), field["value"].toString());
  }
  EXPECT_EQ(fields, expected);

  const QJsonArray files = post["files"].toArray();
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0]["name"].toString(),
            QStringLiteral("Brenta 22 Anemometer Firmware Updater.errors.txt"));
  EXPECT_EQ(files[0]["contentType"].toString(), QStringLiteral("text/plain"));
  // stored is the name the simulator gave the file inside the post's folder.
  EXPECT_EQ(ReadFile(web.Post(1) + "/" + files[0]["stored"].toString().toStdString()),
            ReadFile(errorFile_));
  EXPECT_EQ(files[1]["name"].toString(), QStringLiteral("wind-log.csv"));
  EXPECT_EQ(ReadFile(web.Post(1) + "/" + files[1]["stored"].toString().toStdString()),
            ReadFile(extra));

  QSettings saved(QStringLiteral("Vazavad Devices, Inc"), QStringLiteral("FeedbackForm"));
  EXPECT_EQ(saved.value("Name").toString(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(saved.value("Company").toString(), QStringLiteral("Field Co"));
  // EmailTo is saved as typed, which is empty, not as the default recipient the post used.
  EXPECT_EQ(saved.value("EmailTo").toString(), QString());
}

// Only a confirmed completion counts as sent. A 200 answer lacking the completion marker and a
// server error both give -1000, with the error part quoted in the message, and the form stays
// open.
TEST_F(FrmWebTest, OnlyScriptCompletedCountsAsSent) {
  struct Case {
    std::vector<std::string> service;
    const char* errorPart;
  };
  const Case cases[] = {
      {{"--no-completed"}, "did not confirm"},
      {{"--fail-posts"}, "Internal Server Error"},
  };
  for (const Case& c : cases) {
    WebSim service(c.service);
    Point(service.Url());
    messages.shown.clear();
    ASSERT_TRUE(Open());
    Fill({"Ann", "ann@x.example", "", 1, "rep@derivod.example"});
    EXPECT_EQ(Send(), -1000);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Error Sending Feedback"));
    EXPECT_TRUE(messages.shown[0].text.startsWith(
        "There was an error trying to send your General Feedback to Derivod Group.\n\n"
        "Please try again.\n\nError: "))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(c.errorPart))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(form.isVisible());  // the user may try again
  }
}

TEST_F(FrmWebTest, ExtraFileSizeAndReadErrors) {
  ASSERT_TRUE(Open());
  const std::string tooLarge = TempFile("big.bin");
  // One byte over the limit is refused when picked. The message gives the size, 7340033 bytes
  // here, and the field stays empty.
  WriteFile(tooLarge, std::string(kMaxSendFileBytes + 1, 'b'));
  messages.chosenFile = QString::fromStdString(tooLarge);
  Find<QPushButton>("btnSendFile")->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].title, QStringLiteral("File Size Error"));
  EXPECT_TRUE(messages.shown[0].text.contains("7 megabytes (this file is 7340033 bytes)"));
  EXPECT_TRUE(Find<QLineEdit>("edSendFile")->text().isEmpty());

  // The limit itself is accepted; a file gone by the time of sending is reported.
  const std::string atLimit = TempFile("limit.bin");
  // A file of exactly kMaxSendFileBytes is accepted.
  WriteFile(atLimit, std::string(kMaxSendFileBytes, 'l'));
  messages.chosenFile = QString::fromStdString(atLimit);
  Find<QPushButton>("btnSendFile")->click();
  EXPECT_EQ(Find<QLineEdit>("edSendFile")->text(), QString::fromStdString(atLimit));
  // Removed after picking, so the check at pick time passed but the read at send time finds
  // nothing.
  std::remove(atLimit.c_str());

  messages.shown.clear();
  Fill({"Ann", "ann@x.example", "", 1, ""});
  // sendFinished reports 0 for a send abandoned on the file error, and no POST reaches the
  // service.
  EXPECT_EQ(Send(), 0);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].title, QStringLiteral("Error Reading File"));
  EXPECT_EQ(messages.shown[0].icon, kWebIconError);
  EXPECT_EQ(messages.shown[0].text,
            QStringLiteral("Error sending the file \"limit.bin\"\nThe file is empty or can't be "
                           "found on the system.\n\nPlease check your file name and try again."));
  EXPECT_FALSE(web.Said("POST", 200));
}

// A 100 KiB upload keeps the bar hidden. A 3 MiB upload shows it, with its maximum set to the
// whole request size that uploadProgressed reports.
TEST_F(FrmWebTest, ProgressBarShowsForUploadsAboveTwoMegabytes) {
  struct Case {
    std::size_t fileBytes;
    bool barShown;
  };
  const Case cases[] = {{100 * 1024, false}, {3 * 1024 * 1024, true}};
  // Counts posts to match the simulator's numbering, which starts at 1.
  int post = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileBytes);
    const std::string file = TempFile("upload.bin");
    WriteFile(file, std::string(c.fileBytes, 'u'));
    messages.chosenFile = QString::fromStdString(file);
    // Opened on every pass because the previous successful send hid the form.
    ASSERT_TRUE(Open());
    Fill({"Ann", "ann@x.example", "", 1, ""});
    Find<QPushButton>("btnSendFile")->click();

    bool shown = false;
    qint64 shownMaximum = 0;
    qint64 total = 0;
    QProgressBar* bar = Find<QProgressBar>("pbWeb");
    // total is the request size from the latest progress signal. shownMaximum is taken only while
    // the bar is visible.
    QObject::connect(&form, &FrmWeb::uploadProgressed, &form, [&](qint64, qint64 size) {
      total = size;
      if (bar->isVisible()) {
        shown = true;
        shownMaximum = bar->maximum();
      }
    });
    EXPECT_EQ(Send(), 1);
    // Disconnected so the lambda can't outlive this pass's locals.
    QObject::disconnect(&form, &FrmWeb::uploadProgressed, &form, nullptr);
    EXPECT_EQ(shown, c.barShown);
    if (c.barShown) {
      EXPECT_EQ(shownMaximum, total);
    }
    // The request also carries the fields and the error log, so it is larger than the file alone.
    EXPECT_GT(total, static_cast<qint64>(c.fileBytes));
    EXPECT_FALSE(bar->isVisible());
    ++post;
    ASSERT_TRUE(web.Said("stored post-000" + std::to_string(post), 2000));
    // The stored copy has the uploaded size.
    EXPECT_EQ(ReadFile(web.Post(post) + "/files/upload.bin").size(), c.fileBytes);
  }
}

// Closing the form while the service holds back its answer ends the send with -1000 and no dialog.
// Sending becomes false, and the client closes the connection, which the simulator logs.
TEST_F(FrmWebTest, ClosingTheFormMidSendDropsTheRequestQuietly) {
  WebSim slow({"--post-delay", "20000"});
  Point(slow.Url());
  ASSERT_TRUE(Open());
  Fill({"Ann", "ann@x.example", "", 1, ""});
  messages.shown.clear();
  bool uploaded = false;
  QObject::connect(&form, &FrmWeb::uploadProgressed, &form,
                   [&](qint64 sent, qint64 total) { uploaded = sent == total; });
  const std::optional<int> result = Send([&] {
    // The post has gone out; the service sits on its answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return uploaded; }, 10000));
    // Closing here, with the answer still pending, is what drops the request.
    form.close();
  });
  EXPECT_EQ(result, -1000);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(form.Sending());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return slow.Said("dropped: the client closed the connection before the answer", 20); },
      10000))
      << slow.Output();
}

}  // namespace
}  // namespace kivo::web::test
