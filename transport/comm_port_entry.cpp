/*
 * Fills one port-list entry: name and description are copied into fixed buffers, cut to fit, with
 * the busy mark applied first. The adapter rules are then checked against the stored description.
 */
#include "transport/comm_port_entry.h"

#include <cstdio>

namespace kivo {
namespace {

void CopyText(char* dest, std::size_t capacity, const std::string& text) {
  std::snprintf(dest, capacity, "%s", text.c_str());
}

}  // namespace

void FillPortEntry(CommPortEntry& e, const std::string& name, const std::string& description,
                   int number, bool busy) {
  std::string shown = description;
  if (busy) {
    // Cutting to 57 characters leaves room for the 7 of " (busy)" within the 64.
    shown = shown.substr(0, kPortEntryDescriptionChars - 7) + " (busy)";
    e.busy = true;
  }
  CopyText(e.name, sizeof e.name, name);
  CopyText(e.description, sizeof e.description, shown);
  e.number = number;
  e.wired = true;
  e.genericAdapter = true;
  // The checks read the stored text, so a long description cut short can lose the words they look
  // for.
  const std::string d = e.description;
  if (d.find("Vazavad TRV") != std::string::npos ||
      d.find("Derivod USB Adapter") != std::string::npos) {
    e.genericAdapter = false;
  } else if (d.find("MaxStream PKG-U") != std::string::npos ||
             d.find("Digi PKG-U") != std::string::npos) {
    // The whole description is replaced by the port name and a fixed adapter text.
    CopyText(e.description, sizeof e.description, name + " Vazavad USB Vb7");
    e.wired = false;
  }
}

}  // namespace kivo
