// A drop-down list that says when it is about to open, so the port list can be
// refreshed at that moment.
#pragma once

#include <QComboBox>

namespace kivo::gui {

class PortComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void showPopup() override;

 signals:
  void aboutToShowPopup();
};

}  // namespace kivo::gui
