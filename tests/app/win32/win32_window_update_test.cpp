// A whole update started with the window's Start button, against kivobsl-sim on a
// COM port that Wine carries on the simulator's pseudo-terminal (tools/test-windows.sh
// names it in KIVO_WINDOW_TEST_PORT and checks the sensor afterwards). The user
// tries to close the window during the upload and keeps the run going.
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/win32/win32_window.h"
// windows.h (through the window's header) first.
#include <commctrl.h>

#include "app/sensor_update.h"
#include "tests/app/win32/win32_window_fixture.h"
#include "transport/platform.h"

namespace kivo::win32::test {
namespace {

struct UploadWatch {
  Win32Window* window = nullptr;
  int closedAtProgress = -1;
  bool busyDuringRun = false;
};
UploadWatch* gWatch = nullptr;

// Runs on the window's thread whenever the run's waits dispatch messages.
void CALLBACK WatchUpload(HWND, UINT, UINT_PTR, DWORD) {
  Win32Window& window = *gWatch->window;
  if (window.core().state().updateRunning && window.busyCursor()) gWatch->busyDuringRun = true;
  const int progress =
      static_cast<int>(SendMessageW(window.Part(WindowPart::kProgress), PBM_GETPOS, 0, 0));
  if (gWatch->closedAtProgress < 0 && progress >= 30 &&
      Win32WindowTest::Text(window.Part(WindowPart::kStatusText)) ==
          "Uploading new firmware code...") {
    gWatch->closedAtProgress = progress;
    SendMessageW(window.handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}

TEST_F(Win32WindowTest, StartUpdatesTheSimulatedSensorThroughItsComPort) {
  const char* port = std::getenv("KIVO_WINDOW_TEST_PORT");
  ASSERT_NE(port, nullptr) << "needs kivobsl-sim on a COM port: run tools/test-windows.sh";
  ports = {{port, std::string("Simulated Pravik (") + port + ")"}};
  auto window = Open();
  ASSERT_EQ(window->core().state().portName, port);

  UploadWatch watch;
  watch.window = window.get();
  gWatch = &watch;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &WatchUpload);
  Click(*window, WindowPart::kStart);
  ASSERT_TRUE(PumpUntil([&] { return window->core().lastRunResult() != 0; }));
  KillTimer(nullptr, timer);
  gWatch = nullptr;

  EXPECT_EQ(window->core().lastRunResult(), kRunUpdated);
  // The close guard came up during the upload, the user kept the run going.
  EXPECT_GE(watch.closedAtProgress, 30);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown[0].title, "Don't Quit Now!");
  EXPECT_FALSE(window->closed());
  EXPECT_TRUE(watch.busyDuringRun);
  EXPECT_FALSE(window->busyCursor());

  const std::string status = Text(window->Part(WindowPart::kStatusText));
  EXPECT_TRUE(
      std::regex_match(status, std::regex("Successfully updated firmware in \\d+ seconds\\.")))
      << status;
  EXPECT_EQ(SendMessageW(window->Part(WindowPart::kProgress), PBM_GETPOS, 0, 0), 100);
  EXPECT_TRUE(IsWindowEnabled(window->Part(WindowPart::kStart)));
  EXPECT_TRUE(IsWindowEnabled(window->Part(WindowPart::kClose)));
  // The capture was kept in the data folder below the application data named
  // outside ASCII, and archived once it was back in the sensor.
  bool archived = false;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(PathFromUtf8(DataFolder() + "/archive"), error)) {
    archived = archived || Utf8FromPath(entry.path()).ends_with(".settings.txt");
  }
  EXPECT_TRUE(archived) << DataFolder();
}

}  // namespace
}  // namespace kivo::win32::test
