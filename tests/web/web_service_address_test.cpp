// The web service's address: what is accepted, and which source wins.
#include "web/web_service_address.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace kivo::web {
namespace {

TEST(WebServiceAddressTest, AcceptsHttpsAndNamedHttpOnly) {
  struct Case {
    const char* text;
    const char* url;  // nullptr: refused
    const char* host;
  };
  const Case cases[] = {
      {"www.derivod.example", "https://www.derivod.example", "www.derivod.example"},
      {"https://www.derivod.example/", "https://www.derivod.example", "www.derivod.example"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "127.0.0.1"},
      {"HTTP://Example.COM:81", "http://example.com:81", "example.com"},
      {"http://[::1]:8080", "http://[::1]:8080", "::1"},
      {"ftp://www.derivod.example", nullptr, nullptr},
      {"https://www.derivod.example/feedback", nullptr, nullptr},
      {"https://www.derivod.example/?a=1", nullptr, nullptr},
      {"https://user@www.derivod.example", nullptr, nullptr},
      {"http://", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const WebServiceAddress address = ParseWebServiceUrl(c.text);
    EXPECT_EQ(address.valid, c.url != nullptr) << address.error;
    if (c.url != nullptr) {
      EXPECT_EQ(address.url, c.url);
      EXPECT_EQ(address.host, c.host);
    } else {
      // Each refusal's error quotes the text that was refused.
      EXPECT_NE(address.error.find(c.text), std::string::npos) << address.error;
    }
  }
}

// Each test gets its own temp settings folder and an unset environment variable, so neither the
// machine's saved address nor the caller's environment leaks into the results.
class ResolveWebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // User-scope settings in native format are redirected into the temp folder, so Save never
    // writes the real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.File("config")));
    // The caller's value is kept here, and TearDown restores it or unsets the variable again.
    if (const char* old = std::getenv(kWebServiceEnvVar)) oldEnv_ = old;
    unsetenv(kWebServiceEnvVar);
  }
  void TearDown() override {
    if (oldEnv_) {
      setenv(kWebServiceEnvVar, oldEnv_->c_str(), 1);
    } else {
      unsetenv(kWebServiceEnvVar);
    }
  }
  static void Save(const char* url) {
    // The OptionThen… test shows ResolveWebService reads this key under these organization and
    // application names.
    QSettings settings(QStringLiteral("Vazavad Devices, Inc"), QStringLiteral("KivoBSL"));
    settings.setValue(kWebServiceSettingKey, QString::fromLatin1(url));
    // Written out to the file before the resolver reads it.
    settings.sync();
  }

 private:
  kivo::test::TempDir dir_;
  std::optional<std::string> oldEnv_;
};

// Each step adds a higher source while the lower ones stay set. The winner at each step therefore
// shows the order: option, then environment, then settings, then the built-in default.
TEST_F(ResolveWebServiceTest, OptionThenEnvironmentThenSettingsThenDefault) {
  ResolvedWebService resolved = ResolveWebService();
  EXPECT_EQ(resolved.source, WebServiceSource::kDefault);
  EXPECT_EQ(resolved.address.url, kDefaultWebServiceUrl);

  Save("http://127.0.0.1:9001");
  resolved = ResolveWebService();
  EXPECT_EQ(resolved.source, WebServiceSource::kSettings);
  EXPECT_EQ(resolved.address.url, "http://127.0.0.1:9001");

  setenv(kWebServiceEnvVar, "http://127.0.0.1:9002", 1);
  resolved = ResolveWebService();
  EXPECT_EQ(resolved.source, WebServiceSource::kEnvironment);
  EXPECT_EQ(resolved.address.url, "http://127.0.0.1:9002");

  resolved = ResolveWebService("http://127.0.0.1:9003");
  EXPECT_EQ(resolved.source, WebServiceSource::kOption);
  EXPECT_EQ(resolved.address.url, "http://127.0.0.1:9003");
}

// An unusable saved address is not skipped for the default. It is returned with source kSettings,
// marked invalid, and its error quotes the saved text.
TEST_F(ResolveWebServiceTest, BadSettingIsReportedNotReplaced) {
  Save("gopher://old.example");
  const ResolvedWebService resolved = ResolveWebService();
  EXPECT_EQ(resolved.source, WebServiceSource::kSettings);
  EXPECT_FALSE(resolved.address.valid);
  EXPECT_NE(resolved.address.error.find("gopher://old.example"), std::string::npos);
}

}  // namespace
}  // namespace kivo::web
