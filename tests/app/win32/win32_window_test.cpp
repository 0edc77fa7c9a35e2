// The Win32 window driven by the messages a user's actions send: start-up from the
// command line, the menus, the close guard, the registry, names outside ASCII.
#include <filesystem>

#include "app/sensor_items.h"
#include "app/window_layout.h"
#include "loader/kivo_bsl_host.h"
#include "tests/app/win32/win32_window_fixture.h"
#include "transport/platform.h"
#include "transport/registry_values_win32.h"

namespace kivo::win32::test {
namespace {

// A small TI-Text file: one code section and the vector section.
constexpr char kTIText[] =
    "@8000\n31 40 00 24 B2 40 80 5A 20 01\n"
    "@FFE0\n"
    "00 80 00 80 00 80 00 80 00 80 00 80 00 80 00 80\n"
    "00 80 00 80 00 80 00 80 00 80 00 80 00 80 00 80\n"
    "q\n";

// Turns a sensor caption into its menu command by its position in SensorMenuItems. For example,
// the third item gives kFirstSensorItem + 2.
int SensorItemFor(const char* caption) {
  const auto items = SensorMenuItems();
  for (size_t i = 0; i < items.size(); ++i) {
    if (std::string(items[i].caption) == caption) return kFirstSensorItem + static_cast<int>(i);
  }
  // An unknown caption fails the test but still returns a valid command, so the caller can go on.
  ADD_FAILURE() << caption;
  return kFirstSensorItem;
}

TEST_F(Win32WindowTest, StartupFillsTheWindowAsTheCommandLineAsks) {
  struct Row {
    std::vector<std::string> arguments;
    bool openFileEnabled;
    bool factoryItems;
  };
  // Each row gives the arguments, then whether Open Firmware File is enabled and whether the
  // factory items exist. The last row expects neither, so "-Factory" with a capital letter and
  // "rep" without a dash are both treated as plain arguments.
  for (const Row& row : {Row{{}, false, false}, Row{{"-rep"}, true, false},
                         Row{{"-factory"}, true, true}, Row{{"-Factory", "rep"}, false, false}}) {
    SCOPED_TRACE(row.arguments.empty() ? "(none)" : row.arguments[0]);
    auto window = Open(row.arguments);
    EXPECT_EQ(Text(window->handle()), "Brenta 22 Anemometer Firmware Updater");
    EXPECT_EQ(Text(window->Part(WindowPart::kUserText1)),
              "This utility updates Brenta 22 Anemometer firmware to");
    EXPECT_EQ(Text(window->Part(WindowPart::kConnect)), "Connect Pravik to computer comm port.");
    EXPECT_EQ(PortItems(*window),
              (std::vector<std::string>{"Communications Port (COM1)", "USB Serial Port (COM3)"}));
    // With the fixture's two default ports, the first one is selected at start.
    EXPECT_EQ(PortSelection(*window), 0);
    EXPECT_TRUE(IsWindowEnabled(window->Part(WindowPart::kStart)));
    EXPECT_FALSE(IsWindowVisible(window->Part(WindowPart::kStatusText)));

    const auto open = MenuItem(*window, kMenuOpenFirmwareFile);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->text, "&Open Firmware File...\tCtrl+O");
    EXPECT_EQ(open->enabled, row.openFileEnabled);
    const auto verbose = MenuItem(*window, kMenuVerboseErrorFile);
    ASSERT_TRUE(verbose.has_value());
    EXPECT_TRUE(verbose->checked);
    EXPECT_FALSE(verbose->enabled);
    // The dump command has an id but no menu item, so the lookup finds nothing.
    EXPECT_FALSE(MenuItem(*window, kMenuDumpFirmwareImage).has_value());
    EXPECT_EQ(MenuItem(*window, kMenuAbout)->text, "About Brenta 22 Anemometer Firmware Updater");

    EXPECT_EQ(MenuItem(*window, kMenuReplaceSerialNumber).has_value(), row.factoryItems);
    EXPECT_EQ(MenuItem(*window, kMenuSetSensorHeading).has_value(), row.factoryItems);
    const auto q3a = MenuItem(*window, SensorItemFor("Q3A"));
    EXPECT_EQ(q3a.has_value(), row.factoryItems);
    if (q3a) {
      EXPECT_TRUE(q3a->radio);
      // The text is compared with "&&" as given, which the menu shows as a single ampersand.
      EXPECT_EQ(MenuItem(*window, SensorItemFor("WP-7 && WP-8"))->text, "WP-7 && WP-8");
      EXPECT_FALSE(MenuItem(*window, kMenuSetSensorHeading)->enabled);
      // Items the factory list does not show stay out of the menu.
      EXPECT_FALSE(MenuItem(*window, SensorItemFor("Brenta 22")).has_value());
    }

    // The client area is the layout's, in the window's own pixels.
    RECT client{};
    GetClientRect(window->handle(), &client);
    const UINT dpi = GetDpiForWindow(window->handle());
    // The layout is in 96-DPI units and scaled to the window's DPI. For example, a width of 400 at
    // 144 DPI gives MulDiv(400, 144, 96) = 600.
    EXPECT_EQ(client.right, MulDiv(kWindowClientWidth, static_cast<int>(dpi), 96));
    EXPECT_EQ(client.bottom, MulDiv(kWindowClientHeight, static_cast<int>(dpi), 96));
  }
}

TEST_F(Win32WindowTest, WithoutPortsStartWaitsForOne) {
  ports.clear();
  auto window = Open();
  // Discovery returned no ports, so the list holds only a placeholder and Start stays disabled.
  EXPECT_EQ(PortItems(*window), std::vector<std::string>{"No Comm Ports Found"});
  EXPECT_FALSE(IsWindowEnabled(window->Part(WindowPart::kStart)));
  // Opening the list again finds the port plugged in meanwhile.
  ports = {{"COM4", "USB Serial Port (COM4)"}};
  // The drop-down sent by ChoosePort runs discovery again, which now returns COM4.
  ChoosePort(*window, 0);
  EXPECT_EQ(window->core().state().portName, "COM4");
  EXPECT_TRUE(IsWindowEnabled(window->Part(WindowPart::kStart)));
}

TEST_F(Win32WindowTest, MenuCommandsReachTheCoreAndShowTheirDialogs) {
  auto window = Open({"-factory"});
  for (const char* caption : {"Q9S Family", "WP-7 && WP-8", "Q3A"}) {
    // Q3A is chosen last, so it ends up checked and the earlier choices are unchecked, as for
    // radio items.
    Menu(*window, SensorItemFor(caption));
  }
  EXPECT_TRUE(MenuItem(*window, SensorItemFor("Q3A"))->checked);
  EXPECT_FALSE(MenuItem(*window, SensorItemFor("Q9S Family"))->checked);
  EXPECT_EQ(window->core().state().targetName, "Q3A Sensor");
  EXPECT_EQ(Text(window->Part(WindowPart::kUserText1)),
            "This utility updates Q3A Sensor firmware to");

  Menu(*window, kMenuForceFindAllCommPorts);
  EXPECT_TRUE(MenuItem(*window, kMenuForceFindAllCommPorts)->checked);
  EXPECT_TRUE(window->core().state().findAllComms);

  Menu(*window, kMenuReplaceSerialNumber);
  EXPECT_TRUE(IsWindowVisible(window->Part(WindowPart::kNewSerialEdit)));
  EXPECT_EQ(GetFocus(), window->Part(WindowPart::kNewSerialEdit));

  Menu(*window, kMenuHelp);
  Menu(*window, kMenuAbout);
  // Help and About each show a message box, and each is answered with the default IDOK.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].title, "Help");
  EXPECT_NE(dialogs.shown[0].text.find("Brenta 22 Anemometer Firmware Updater"), std::string::npos);
  EXPECT_EQ(dialogs.shown[1].title, "About Q3A Sensor Firmware Updater");
  // The version comes from the program file's version resource.
  EXPECT_EQ(dialogs.shown[1].text.rfind(
                "Firmware Updater for Windows\n\nKivoBSL Engine version 1.0\n", 0),
            0u)
      << dialogs.shown[1].text;

  // Reports come up in the middle of the window (wherever the window is).
  SetWindowPos(window->handle(), nullptr, 37, 41, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT frame{};
  GetWindowRect(window->handle(), &frame);
  Menu(*window, kMenuHelp);
  // Both centres come from integer halving, so they may differ by one pixel.
  EXPECT_NEAR(dialogs.shown.back().centre.x, (frame.left + frame.right) / 2, 1);
  EXPECT_NEAR(dialogs.shown.back().centre.y, (frame.top + frame.bottom) / 2, 1);
}

TEST_F(Win32WindowTest, CloseGuardKeepsARunningUpdateAndClosesAnIdleWindow) {
  auto window = Open();
  // The flag is set directly in the core's state, so the close guard sees an update in progress
  // without a device.
  window->core().state().updateRunning = true;
  CloseBox(*window);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Don't Quit Now!");
  EXPECT_FALSE(window->closed());
  // The warning box gets the default answer, and the window stays open with the update still set
  // to continue.
  EXPECT_TRUE(window->core().state().continueUpdate);

  window->core().state().updateRunning = false;
  CloseBox(*window);
  EXPECT_TRUE(window->closed());
  // An idle window closes without any further dialog.
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(Win32WindowTest, SettingsGoToTheRegistryAtCloseAndComeBackAtTheNextStart) {
  ports = {{"COM3", "USB Serial Port (COM3)"}, {"COM7", "USB Serial Port (COM7)"}};
  {
    auto window = Open();
    // Index 1 selects COM7, the second fake port.
    ChoosePort(*window, 1);
    Menu(*window, kMenuForceFindAllCommPorts);
    Click(*window, WindowPart::kClose);
    ASSERT_TRUE(window->closed());
  }
  const RegistryValues saved(kSettingsOrganization, kSettingsApplication);
  EXPECT_EQ(saved.Read("FindAllComms"), std::optional<StoredValue>(uint32_t{1}));
  EXPECT_EQ(saved.Read("VerboseLog"), std::optional<StoredValue>(uint32_t{1}));
  // The settings are written when the window closes, including VerboseLog, which the test never
  // changed.
  EXPECT_EQ(saved.Read("CommPort"), std::optional<StoredValue>(std::string("COM7")));

  auto window = Open();
  EXPECT_EQ(PortSelection(*window), 1);
  EXPECT_EQ(window->core().state().portName, "COM7");
  EXPECT_TRUE(MenuItem(*window, kMenuForceFindAllCommPorts)->checked);
  // lastProbeAll shows that the saved FindAllComms setting reaches port discovery at the next
  // start.
  EXPECT_TRUE(lastProbeAll);
}

TEST_F(Win32WindowTest, FilesAndFoldersNamedOutsideAsciiWork) {
  auto window = Open({"-rep"});
  // The error file lives in the data folder below the redirected application data.
  Menu(*window, kMenuHelp);
  const std::string errors = DataFolder() + "/Brenta 22 Anemometer Firmware Updater.errors.txt";
  EXPECT_NE(kivo::test::ReadFile(errors).find("ErrorOK Told User:"), std::string::npos) << errors;

  // A firmware file in a folder of the same kind, chosen in the real open dialog.
  const std::string folder = AppData() + "/Prüfung ファーム";
  std::filesystem::create_directories(PathFromUtf8(folder));
  kivo::test::WriteFile(folder + "/firmware.txt", kTIText);
  kivo::test::WriteFile(folder + "/not-firmware.txt", "hello\n");

  dialogs.fileName = folder + "/not-firmware.txt";
  Menu(*window, kMenuOpenFirmwareFile);
  // shown[0] is the Help box from above, [1] the open dialog, and [2] the error about the file
  // that was not firmware.
  ASSERT_GE(dialogs.shown.size(), 3u);
  EXPECT_EQ(dialogs.shown[1].title, "Please select a firmware file");
  EXPECT_EQ(dialogs.shown[2].title, "File Error");
  EXPECT_NE(dialogs.shown[2].text.find("not-firmware.txt"), std::string::npos);

  const std::string before = Text(window->Part(WindowPart::kUserText2));
  dialogs.fileName = folder + "/firmware.txt";
  Menu(*window, kMenuOpenFirmwareFile);
  // Loading the firmware changes the second text line to the loaded image's name.
  EXPECT_NE(Text(window->Part(WindowPart::kUserText2)), before);
  EXPECT_EQ(Text(window->Part(WindowPart::kUserText2)), window->core().loader()->imageName);
  EXPECT_TRUE(IsWindowEnabled(window->Part(WindowPart::kStart)));

  // Cancelling the dialog changes nothing.
  const size_t shown = dialogs.shown.size();
  // The previous file dialog cleared fileName, so this dialog is cancelled, and it is the only new
  // entry in shown.
  Menu(*window, kMenuOpenFirmwareFile);
  EXPECT_EQ(dialogs.shown.size(), shown + 1);
  EXPECT_EQ(Text(window->Part(WindowPart::kUserText2)), window->core().loader()->imageName);

  // The hidden dump command answers its shortcut and writes into the same folder.
  dialogs.fileName = folder + "/dump.txt";
  // A high word of 1 in WM_COMMAND marks an accelerator, so this takes the path of the hidden
  // command's shortcut.
  SendMessageW(window->handle(), WM_COMMAND,
               MAKEWPARAM(kFirstMenuCommand + kMenuDumpFirmwareImage, 1), 0);
  EXPECT_EQ(dialogs.shown.back().title, "Save Firmware Image");
  const std::string dump = kivo::test::ReadFile(folder + "/dump.txt");
  // rfind with position 0 is a prefix test: the dump must start with "@08000".
  EXPECT_EQ(dump.rfind("@08000", 0), 0u) << dump;
}

}  // namespace
}  // namespace kivo::win32::test
