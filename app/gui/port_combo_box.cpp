/*
 * PortComboBox emits aboutToShowPopup before Qt opens the list.
 */
#include "app/gui/port_combo_box.h"

namespace kivo::gui {

void PortComboBox::showPopup() {
  // The signal comes before the base popup, so a handler that refills the items changes what the
  // opening list shows.
  emit aboutToShowPopup();
  QComboBox::showPopup();
}

}  // namespace kivo::gui
