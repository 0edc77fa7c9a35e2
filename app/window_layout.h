// How the updater's window looks before start-up fills it in: each control's place
// in the 346 x 262 client area, its first text and its look, and the menu bar with
// its captions and shortcuts. Both windows build themselves from these tables.
#pragma once

#include <span>

#include "app/updater_window_view.h"

namespace kivo {

inline constexpr int kWindowClientWidth = 346;
inline constexpr int kWindowClientHeight = 262;

enum class PartKind { kPicture, kLabel, kPortList, kProgress, kEdit, kButton };

struct WindowPartLayout {
  WindowPart part;
  PartKind kind;
  const char* name;  // the control's name, for tests and tools that look for it
  const char* text;  // first text (a label's or a button's caption)
  int x, y, width, height;
  bool bold;
  bool wraps;           // a label whose long texts take a second line
  const char* toolTip;  // or nullptr
};

std::span<const WindowPartLayout> WindowPartLayouts();
const WindowPartLayout& LayoutOf(WindowPart part);

inline constexpr int kNewSerialNumberMaxChars = 15;

enum class WindowMenu { kFile, kSettings, kHelp };

struct WindowMenuTitle {
  WindowMenu menu;
  const char* name;
  const char* caption;  // "&" marks the access key
};
std::span<const WindowMenuTitle> WindowMenuTitles();

// One row of a menu: an item (WindowMenuItem), or a separator when `item` is
// kMenuSeparatorRow (the sensor separator is an item of its own, since it can hide).
inline constexpr int kMenuSeparatorRow = -1;

struct WindowMenuRow {
  WindowMenu menu;
  int item;
  const char* name;
  const char* caption;   // "&" marks the access key; "&&" shows one ampersand
  const char* shortcut;  // "Ctrl+O", "Ctrl+Alt+D", "F1", or nullptr
  bool checkable;
};

// Every row in menu order, the sensor items included (kFirstSensorItem + index).
std::span<const WindowMenuRow> WindowMenuRows();

}  // namespace kivo
