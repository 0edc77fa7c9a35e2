// The Win32 window's newer-version check over WinHTTP: the silent start-up check
// and the menu's, against kivobsl-websim on loopback (tools/test-windows.sh names it
// in KIVO_WINDOW_TEST_WEB_URL; it offers version 1.08 of the Brenta 22 firmware).
#include <cstdlib>

#include "tests/app/win32/win32_window_fixture.h"

namespace kivo::win32::test {
namespace {

TEST_F(Win32WindowTest, NewerVersionIsOfferedAtStartUpAndFromTheMenu) {
  const char* service = std::getenv("KIVO_WINDOW_TEST_WEB_URL");
  ASSERT_NE(service, nullptr) << "needs kivobsl-websim: run tools/test-windows.sh";
  UseWebService(service);
  dialogs.answers = {IDNO, IDNO};
  auto window = Open();
  // The silent check at start-up says nothing but the offer of a newer version.
  ASSERT_TRUE(PumpUntil([&] { return dialogs.shown.size() == 1; }));
  EXPECT_EQ(dialogs.shown[0].title, "New Version Available");
  // The address names a program: the offer is a download.
  EXPECT_NE(dialogs.shown[0].text.find("download this new version"), std::string::npos)
      << dialogs.shown[0].text;

  Menu(*window, kMenuCheckForUpdates);
  ASSERT_TRUE(PumpUntil([&] { return dialogs.shown.size() == 2; }));
  EXPECT_EQ(dialogs.shown[1].title, "New Version Available");
}

TEST_F(Win32WindowTest, UnreachableServiceIsToldOnlyFromTheMenu) {
  auto window = Open();  // the fixture's service refuses every connection
  // The silent check has ended (its outcome is in the error file) and said nothing.
  const std::string errors = window->core().state().errorsPath;
  ASSERT_TRUE(PumpUntil([&] { return kivo::test::LogContains(errors, "Version check of"); }));
  EXPECT_TRUE(dialogs.shown.empty());

  Menu(*window, kMenuCheckForUpdates);
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.shown.empty(); }));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Version Check Error");
  EXPECT_NE(dialogs.shown[0].text.find("Error connecting to Derivod Group's version check"),
            std::string::npos)
      << dialogs.shown[0].text;
}

}  // namespace
}  // namespace kivo::win32::test
