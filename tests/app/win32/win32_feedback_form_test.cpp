// kivobsl.exe's feedback form over WinHTTP against kivobsl-websim on loopback
// (tools/test-windows.sh starts the services and names them in the environment):
// what it shows, the checks before a send and their focus, the post as the service
// stored it, the contact data in the registry, the progress bar, a post that got no
// answer and a send cut short by closing the form.
#include "tests/app/win32/win32_window_fixture.h"
// windows.h (through the fixture) first: commctrl.h builds on its types.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "transport/platform.h"
#include "transport/registry_values_win32.h"
#include "transport/utf16_win32.h"
#include "web/feedback_form.h"

namespace kivo::win32::test {
namespace {

using web::FeedbackControl;

// A stand-in web service the script started, and the folder its posts go to.
struct Service {
  std::string url;
  std::string store;
};

std::optional<Service> ServiceNamed(const char* urlVariable, const char* storeVariable) {
  const char* url = std::getenv(urlVariable);
  const char* store = std::getenv(storeVariable);
  if (url == nullptr || store == nullptr) return std::nullopt;
  return Service{url, store};
}

int StoredPosts(const Service& service) {
  int count = 0;
  for (char name[16]; std::snprintf(name, sizeof name, "/post-%04d", count + 1),
                      std::filesystem::exists(PathFromUtf8(service.store + name));) {
    ++count;
  }
  return count;
}

nlohmann::json StoredPost(const Service& service, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/post-%04d/post.json", n);
  return nlohmann::json::parse(kivo::test::ReadFile(service.store + name), nullptr, false);
}

class Win32FeedbackFormTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    Win32WindowTest::SetUp();
    contact_.Remove();
  }

  // A window whose feedback form asks `service`, with the form open.
  Win32FeedbackForm& OpenForm(const Service& service) {
    UseWebService(service.url);
    // The window's start-up check asks the same service, which offers a newer
    // version. Its offer is seen and declined before the form opens: an answer that
    // came late would otherwise show up among the form's own messages.
    dialogs.answers = {IDNO};
    window_ = Open();
    EXPECT_TRUE(PumpUntil([&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(dialogs.shown.size() == 1 ? dialogs.shown[0].title : "", "New Version Available");
    dialogs.shown.clear();
    Menu(*window_, kMenuSendFeedback);
    EXPECT_TRUE(PumpUntil(
        [&] { return window_->feedbackForm() != nullptr && window_->feedbackForm()->visible(); }));
    Win32FeedbackForm& form = *window_->feedbackForm();
    form.onSendFinished = [this](int32_t result) { result_ = result; };
    return form;
  }

  static std::string Field(Win32FeedbackForm& form, FeedbackControl control) {
    return Text(form.Control(control));
  }
  static void Type(Win32FeedbackForm& form, FeedbackControl control, const std::string& text) {
    SetWindowTextW(form.Control(control), Utf16(text).c_str());
  }
  static void Choose(Win32FeedbackForm& form, FeedbackControl control, int index) {
    SendMessageW(form.Control(control), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(form, control, CBN_SELCHANGE);
  }
  static void Press(Win32FeedbackForm& form, FeedbackControl control) {
    Notify(form, control, BN_CLICKED);
  }
  static void Notify(Win32FeedbackForm& form, FeedbackControl control, int notification) {
    SendMessageW(form.handle(), WM_COMMAND,
                 MAKEWPARAM(kFirstFeedbackControlId + static_cast<int>(control), notification),
                 reinterpret_cast<LPARAM>(form.Control(control)));
  }

  // Presses Send and waits for its end; nothing when the form stopped before sending.
  std::optional<int32_t> Send(Win32FeedbackForm& form) {
    result_.reset();
    Press(form, FeedbackControl::kSend);
    if (!result_ && !form.core().Sending()) return std::nullopt;
    EXPECT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    return result_;
  }

  RegistryValues contact_{kSettingsOrganization, web::kFeedbackSettingsApplication};
  std::unique_ptr<Win32Window> window_;
  std::optional<int32_t> result_;
};

TEST_F(Win32FeedbackFormTest, SendsTheFieldsInOrderWithTheFilesAndKeepsTheContact) {
  const std::optional<Service> service =
      ServiceNamed("KIVO_WINDOW_TEST_WEB_URL", "KIVO_WINDOW_TEST_WEB_STORE");
  ASSERT_TRUE(service) << "needs kivobsl-websim: run tools/test-windows.sh";
  ASSERT_TRUE(contact_.Write({{"Name", std::string("Ann Lee")},
                              {"Company", std::string("Old Co")},
                              {"Phone", std::string("555 0100")},
                              {"EmailTo", std::string("rep@derivod.example")}}));
  Win32FeedbackForm& form = OpenForm(*service);

  // What the form shows when it opens: the saved contact and the design's defaults.
  EXPECT_EQ(Text(form.handle()), "Send Feedback to Derivod");
  EXPECT_EQ(Field(form, FeedbackControl::kName), "Ann Lee");
  EXPECT_EQ(Field(form, FeedbackControl::kCompany), "Old Co");
  EXPECT_EQ(Field(form, FeedbackControl::kTelephone), "555 0100");
  EXPECT_EQ(Field(form, FeedbackControl::kEmail), "");
  EXPECT_EQ(Field(form, FeedbackControl::kEmailTo), "rep@derivod.example");
  EXPECT_EQ(Field(form, FeedbackControl::kRespondVia), "Email");
  EXPECT_EQ(Field(form, FeedbackControl::kFeedbackType), "General Feedback");
  EXPECT_EQ(Field(form, FeedbackControl::kDescriptionLabel), "Please describe the feedback below");
  EXPECT_FALSE(IsWindowVisible(form.Control(FeedbackControl::kErrorLog)));
  EXPECT_FALSE(IsWindowVisible(form.Control(FeedbackControl::kProgress)));
  EXPECT_EQ(Field(form, FeedbackControl::kErrorLog),
            "Include Brenta 22 Anemometer Firmware Updater error log files");

  // The checks before a send, in their order, each with the field it points to.
  struct Check {
    const char* what;
    const char* name;
    const char* email;
    const char* telephone;
    const char* emailTo;
    const char* title;
    FeedbackControl focus;
  };
  const Check checks[] = {
      {"no name", "", "ann@x.example", "", "", "Missing Information", FeedbackControl::kName},
      {"no way to answer", "Ann", "", "", "", "Missing Information", FeedbackControl::kTelephone},
      {"representative without @", "Ann", "ann@x.example", "", "rep.derivod.example",
       "Bad Email Address", FeedbackControl::kEmailTo},
      {"e-mail with a space", "Ann", "ann lee@x.example", "", "", "Bad Email Address",
       FeedbackControl::kEmail},
  };
  const int postsBefore = StoredPosts(*service);
  for (const Check& check : checks) {
    SCOPED_TRACE(check.what);
    dialogs.shown.clear();
    Type(form, FeedbackControl::kName, check.name);
    Type(form, FeedbackControl::kEmail, check.email);
    Type(form, FeedbackControl::kTelephone, check.telephone);
    Type(form, FeedbackControl::kEmailTo, check.emailTo);
    EXPECT_EQ(Send(form), std::nullopt);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, check.title);
    EXPECT_EQ(GetFocus(), form.Control(check.focus));
  }
  EXPECT_EQ(contact_.Read("Company"), StoredValue(std::string("Old Co")));  // nothing saved

  // A bug report with a file of the user's; no answer wanted, so a name is enough.
  const std::string extra = TempFile("wind-log.csv");
  kivo::test::WriteFile(extra, "time,speed\n10:00,4.2\n");
  Type(form, FeedbackControl::kName, "Jörg Ånström");
  Type(form, FeedbackControl::kCompany, "Field Co");
  Type(form, FeedbackControl::kEmail, "");
  Type(form, FeedbackControl::kTelephone, "");
  Type(form, FeedbackControl::kEmailTo, "");
  Choose(form, FeedbackControl::kRespondVia, 0);
  Choose(form, FeedbackControl::kFeedbackType, 2);
  EXPECT_EQ(Field(form, FeedbackControl::kDescriptionLabel),
            "Please describe the bug or issue below");
  EXPECT_EQ(SendMessageW(form.Control(FeedbackControl::kErrorLog), BM_GETCHECK, 0, 0), BST_CHECKED);
  Type(form, FeedbackControl::kDescription, "Stopped at 40 %.\nTwice.");
  dialogs.fileName = extra;
  Press(form, FeedbackControl::kSendFileButton);
  std::string chosen = extra;  // as the dialog gives it back: with the system's separators
  std::replace(chosen.begin(), chosen.end(), '/', '\\');
  EXPECT_EQ(Field(form, FeedbackControl::kSendFile), chosen);

  dialogs.shown.clear();
  EXPECT_EQ(Send(form), web::kSendSucceeded);
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.shown.empty(); }));
  EXPECT_EQ(dialogs.shown[0].title, "Feedback Successfully Sent");
  EXPECT_EQ(dialogs.shown[0].text, "Thank you for submitting your Bug Report.");
  EXPECT_FALSE(form.visible());

  ASSERT_EQ(StoredPosts(*service), postsBefore + 1);
  const nlohmann::json post = StoredPost(*service, postsBefore + 1);
  ASSERT_TRUE(post.is_object());
  EXPECT_EQ(post["userAgent"], "Mozilla/3.0 (compatible; Indy Library)");
  std::vector<std::string> names;
  for (const auto& field : post["fields"]) names.push_back(field["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "EmailTo", "EmailSubject", "Name", "Company Name", "Email", "Telephone",
                       "Respond Via", "Registered Name", "Registered Company", "Software Version",
                       "Installation Path", "Computer Information", "Feedback"}));
  const auto value = [&](size_t i) { return post["fields"][i]["value"].get<std::string>(); };
  EXPECT_EQ(value(0), "support@derivod.example");
  EXPECT_EQ(value(1), "Brenta 22 Anemometer Firmware Updater Bug Report");
  EXPECT_EQ(value(2), "Jörg Ånström");
  EXPECT_EQ(value(6), "No response necessary");
  EXPECT_EQ(value(9), "Brenta 22 Anemometer Firmware Updater version BRN22 1.07");
  EXPECT_NE(value(10).find("kivo_app_win32_tests.exe"), std::string::npos) << value(10);
  EXPECT_EQ(value(11).find(" (Version "), value(11).rfind(" (Version ")) << value(11);
  EXPECT_NE(value(11).find(" build "), std::string::npos) << value(11);
  EXPECT_EQ(value(12), "Stopped at 40 %.\nTwice.");
  ASSERT_EQ(post["files"].size(), 2u);
  EXPECT_EQ(post["files"][0]["name"], "Brenta 22 Anemometer Firmware Updater.errors.txt");
  EXPECT_EQ(post["files"][1]["name"], "wind-log.csv");
  EXPECT_EQ(post["files"][1]["contentType"], "text/csv");

  // The contact as sent is what the form offers next time.
  EXPECT_EQ(contact_.Read("Name"), StoredValue(std::string("Jörg Ånström")));
  EXPECT_EQ(contact_.Read("Company"), StoredValue(std::string("Field Co")));
  EXPECT_EQ(contact_.Read("EmailTo"), StoredValue(std::string()));
}

TEST_F(Win32FeedbackFormTest, UnansweredPostIsReportedOnceAndNotSentAgain) {
  const std::optional<Service> service =
      ServiceNamed("KIVO_WINDOW_TEST_DROPPING_URL", "KIVO_WINDOW_TEST_DROPPING_STORE");
  ASSERT_TRUE(service) << "needs kivobsl-websim: run tools/test-windows.sh";
  const int postsBefore = StoredPosts(*service);
  Win32FeedbackForm& form = OpenForm(*service);
  Type(form, FeedbackControl::kName, "Ann");
  Type(form, FeedbackControl::kEmail, "ann@x.example");
  dialogs.shown.clear();
  EXPECT_EQ(Send(form), web::kSendFailed);
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.shown.empty(); }));
  EXPECT_EQ(dialogs.shown[0].title, "Error Sending Feedback");
  EXPECT_TRUE(form.visible());  // the user may try again
  EXPECT_EQ(StoredPosts(*service), postsBefore + 1);
}

TEST_F(Win32FeedbackFormTest, LargeUploadShowsItsProgressAndClosingDropsItQuietly) {
  const std::optional<Service> service =
      ServiceNamed("KIVO_WINDOW_TEST_SLOW_URL", "KIVO_WINDOW_TEST_SLOW_STORE");
  ASSERT_TRUE(service) << "needs kivobsl-websim: run tools/test-windows.sh";
  Win32FeedbackForm& form = OpenForm(*service);
  Type(form, FeedbackControl::kName, "Ann");
  Type(form, FeedbackControl::kEmail, "ann@x.example");
  const std::string large = TempFile("upload.bin");
  kivo::test::WriteFile(large, std::string(3 * 1024 * 1024, 'u'));
  dialogs.fileName = large;
  Press(form, FeedbackControl::kSendFileButton);

  bool barShown = true;
  bool uploaded = false;
  HWND bar = form.Control(FeedbackControl::kProgress);
  form.onUploadProgressed = [&](uint64_t sent, uint64_t total) {
    barShown = barShown && IsWindowVisible(bar) &&
               SendMessageW(bar, PBM_GETRANGE, FALSE, 0) == static_cast<LRESULT>(total);
    uploaded = sent == total;
  };
  dialogs.shown.clear();
  result_.reset();
  Press(form, FeedbackControl::kSend);
  ASSERT_TRUE(form.core().Sending());
  // The service sits on its answer once the body is in; the user closes the form.
  ASSERT_TRUE(PumpUntil([&] { return uploaded; }));
  EXPECT_TRUE(barShown);
  EXPECT_FALSE(IsWindowVisible(bar));
  SendMessageW(form.handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
  EXPECT_EQ(result_, web::kSendFailed);
  EXPECT_FALSE(form.core().Sending());
  EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace kivo::win32::test
