/*
 * Holds the fixed tables for the updater window: thirteen controls with their kind, name, first
 * text, position, size, boldness, wrapping and tool tip, the three menu titles, and every menu
 * row. The control table is indexed directly by WindowPart, so its order must follow the enum's.
 * The menu rows are built once on first request, with one checkable row added for each sensor item
 * between the Settings heading and the Help menu, and are then kept for the program's lifetime
 * together with the names they point into.
 */
#include "app/window_layout.h"

#include <array>
#include <string>
#include <vector>

#include "app/sensor_items.h"

namespace kivo {
namespace {

using enum WindowPart;

// Each entry reads part, kind, name, text, x, y, width, height, bold, wraps, tool tip. The buttons
// sit on one line: Close ends at 176 + 75 = 251, Start at 263 + 75 = 338, leaving an 8 pixel
// margin to the 346 wide client area, and their bottom at 228 + 25 = 253 leaves 9 pixels to the
// height of 262.
constexpr std::array<WindowPartLayout, 13> kParts = {{
    {kImage, PartKind::kPicture, "Image1", "", 8, 8, 48, 48, false, false, nullptr},
    {kUserText1, PartKind::kLabel, "userText1", "This utility updates instrument firmware to", 64,
     6, 274, 28, false, true, nullptr},
    {kUserText2, PartKind::kLabel, "userText2", "Instrument x.yy", 64, 34, 224, 34, true, true,
     nullptr},
    // "Do NOT disconnect <sensor> until finished." needs a second line in bold.
    {kConnect, PartKind::kLabel, "lblConnect", "Connect instrument to computer comm port.", 8, 70,
     330, 30, true, true, nullptr},
    {kCommLabel, PartKind::kLabel, "commLabel", "Use computer comm port:", 8, 102, 330, 16, false,
     false, nullptr},
    {kPortList, PartKind::kPortList, "cbCommPort", "", 8, 120, 330, 24, true, false,
     "Pick your comm port from this list."},
    {kStatusLabel, PartKind::kLabel, "Label1", "Status:", 8, 152, 52, 16, true, false, nullptr},
    {kStatusText, PartKind::kLabel, "statusText", "", 62, 152, 276, 16, false, false, nullptr},
    {kProgress, PartKind::kProgress, "statusBar", "", 8, 172, 330, 16, false, false, nullptr},
    {kNewSerialLabel, PartKind::kLabel, "newSN", "New Serial Number", 8, 198, 120, 16, false, false,
     nullptr},
    {kNewSerialEdit, PartKind::kEdit, "newSNstr", "", 132, 195, 120, 22, false, false, nullptr},
    {kClose, PartKind::kButton, "btnClose", "Close", 176, 228, 75, 25, false, false, nullptr},
    {kStart, PartKind::kButton, "btnStart", "Start", 263, 228, 75, 25, false, false, nullptr},
}};

constexpr std::array<WindowMenuTitle, 3> kTitles = {{
    {WindowMenu::kFile, "File1", "&File"},
    {WindowMenu::kSettings, "Settings1", "&Settings"},
    {WindowMenu::kHelp, "Help1", "&Help"},
}};

std::vector<WindowMenuRow> BuildRows() {
  using enum WindowMenu;
  std::vector<WindowMenuRow> rows = {
      {kFile, kMenuOpenFirmwareFile, "OpenFirmwareFile1", "&Open Firmware File...", "Ctrl+O",
       false},
      {kFile, kMenuUpdateFirmware, "UpdateFirmware1", "&Update Firmware", "Ctrl+F", false},
      {kFile, kMenuDumpFirmwareImage, "DumpFirmwareImage1", "&Dump Firmware Image...", "Ctrl+Alt+D",
       false},
      {kFile, kMenuSeparatorRow, "", "", nullptr, false},
      {kFile, kMenuExit, "Exit1", "&Exit", "Ctrl+Q", false},
      {kSettings, kMenuVerboseErrorFile, "VerboseErrorFile1", "&Verbose Error File", nullptr, true},
      {kSettings, kMenuForceFindAllCommPorts, "ForceFindAllCommPorts1",
       "Force Find All &Comm Ports", nullptr, true},
      {kSettings, kMenuDontEraseData, "DontEraseData1", "&Don't Erase Data", nullptr, true},
      {kSettings, kMenuReplaceSerialNumber, "PromptforSerialNumber1", "&Replace Serial Number",
       nullptr, true},
      {kSettings, kMenuSensorSeparator, "SensorSeparator1", "", nullptr, false},
      {kSettings, kMenuSetSensorHeading, "Set1", "Set Digital Sensor to:", nullptr, false},
  };
  // The names are static because every row keeps only a pointer to its name; a local vector would
  // leave those pointers dangling once this function returned.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (size_t i = 0; i < SensorMenuItems().size(); ++i) {
      made.push_back("SensorItem" + std::to_string(i));
    }
    return made;
  }();
  int index = 0;
  // Sensor rows follow the sensor list in order: the third item, for example, gets the id
  // kFirstSensorItem + 2 and the name "SensorItem2".
  for (const SensorMenuItem& item : SensorMenuItems()) {
    rows.push_back(
        {kSettings, kFirstSensorItem + index, names[index].c_str(), item.caption, nullptr, true});
    ++index;
  }
  const std::vector<WindowMenuRow> help = {
      {kHelp, kMenuHelp, "Help2", "&Help", "F1", false},
      {kHelp, kMenuSendFeedback, "SendFeedback1", "Send Feedback to Derivod...", nullptr, false},
      {kHelp, kMenuCheckForUpdates, "CheckforUpdates1", "Check for Newer Firmware Version", nullptr,
       false},
      {kHelp, kMenuSeparatorRow, "", "", nullptr, false},
      {kHelp, kMenuAbout, "About1", "&About...", nullptr, false},
  };
  // The Help rows go last, after all the sensor rows, so the vector is in menu order.
  rows.insert(rows.end(), help.begin(), help.end());
  return rows;
}

}  // namespace

std::span<const WindowPartLayout> WindowPartLayouts() {
  return kParts;
}

const WindowPartLayout& LayoutOf(WindowPart part) {
  // The index is the enum's value, so this holds only while kParts lists the parts in enum order.
  return kParts[static_cast<size_t>(part)];
}

std::span<const WindowMenuTitle> WindowMenuTitles() {
  return kTitles;
}

std::span<const WindowMenuRow> WindowMenuRows() {
  // Built on the first call only; the returned span points into this static vector and stays valid
  // until the program ends.
  static const std::vector<WindowMenuRow> rows = BuildRows();
  return rows;
}

}  // namespace kivo
