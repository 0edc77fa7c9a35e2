// The window's controls, menus, keys and timers, built from the shared layout.
#include "app/gui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include "app/gui/dialog_provider.h"
#include "app/gui/event_pump.h"
#include "app/gui/port_combo_box.h"
#include "app/window_layout.h"
#include "web/qt_text.h"

namespace kivo::gui {
namespace {

// The product picture: a sensor head on its mast with the SDI-12 cable.
QPixmap ProductPicture() {
  // The picture is drawn in code on a transparent 48 by 48 pixmap; arc angles are in sixteenths of
  // a degree, so a start of 90*16 with a span of -180*16 draws a half circle clockwise from the
  // top.
  QPixmap picture(48, 48);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 2));
  painter.drawLine(24, 20, 24, 44);
  painter.drawLine(14, 44, 34, 44);
  painter.setBrush(QColor(40, 110, 170));
  painter.drawEllipse(QRect(12, 4, 24, 16));
  painter.setPen(QPen(QColor(200, 140, 30), 2));
  painter.drawArc(QRect(24, 26, 20, 18), 90 * 16, -180 * 16);
  return picture;
}

// Builds one control from one layout row. Every row's kind must be one of the cases below, since
// the name, geometry and font are then set on the widget the case made.
QWidget* MakePart(const WindowPartLayout& layout, QWidget* parent) {
  QWidget* widget = nullptr;
  switch (layout.kind) {
    case PartKind::kPicture: {
      auto* label = new QLabel(parent);
      label->setPixmap(ProductPicture());
      widget = label;
      break;
    }
    case PartKind::kLabel: {
      auto* label = new QLabel(QString::fromUtf8(layout.text), parent);
      if (layout.wraps) {
        // Wrapping labels are top-aligned, except the connect label, which is centred vertically
        // in its box.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | (layout.part == WindowPart::kConnect ? Qt::AlignVCenter
                                                                                 : Qt::AlignTop));
      }
      widget = label;
      break;
    }
    case PartKind::kPortList: {
      auto* box = new PortComboBox(parent);
      // Not editable, so a port can only be chosen from the list's own entries.
      box->setEditable(false);
      widget = box;
      break;
    }
    case PartKind::kProgress: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case PartKind::kEdit: {
      auto* edit = new QLineEdit(parent);
      // Caps how many characters can be typed as the new serial number.
      edit->setMaxLength(kNewSerialNumberMaxChars);
      widget = edit;
      break;
    }
    case PartKind::kButton:
      widget = new QPushButton(QString::fromUtf8(layout.text), parent);
      break;
  }
  widget->setObjectName(QString::fromLatin1(layout.name));
  // Controls are placed at absolute positions inside the client widget, with no layout manager, so
  // the layout rows alone decide where everything sits.
  widget->setGeometry(layout.x, layout.y, layout.width, layout.height);
  if (layout.bold) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
  }
  if (layout.toolTip != nullptr) widget->setToolTip(QString::fromUtf8(layout.toolTip));
  return widget;
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), dialogs_(options.dialogs), core_(*this, options) {
  setObjectName(QStringLiteral("frmMain"));
  // Single fixed border, system menu and close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);

  // Controls, menus and timers must exist before ShowInitialState, because the core sets the
  // initial state through the view calls that use them.
  BuildControls();
  BuildMenus();
  BuildKeys();
  for (WindowTimer timer :
       {WindowTimer::kStart, WindowTimer::kConstructorErrors, WindowTimer::kWebCheck}) {
    auto* qtimer = new QTimer(this);
    qtimer->setSingleShot(true);
    // Each single-shot timer tells the core which WindowTimer expired; timers_ maps each
    // WindowTimer to its QTimer.
    connect(qtimer, &QTimer::timeout, this, [this, timer] { core_.TimerExpired(timer); });
    timers_[timer] = qtimer;
  }
  core_.ShowInitialState();

  // The client area has a fixed size; the menu bar comes on top of it.
  centralWidget()->setFixedSize(kWindowClientWidth, kWindowClientHeight);
  adjustSize();
  setFixedSize(sizeHint());
}

MainWindow::~MainWindow() {
  // Only a window that installed the pump removes it, so the hook is left alone otherwise.
  if (pumpInstalled_) RemoveEventPump();
}

DialogProvider& MainWindow::Dialogs() {
  // An injected provider is always used; otherwise the Qt provider is created on first use and
  // kept for the window's life.
  if (dialogs_ != nullptr) return *dialogs_;
  if (!ownDialogs_) ownDialogs_ = std::make_unique<QtDialogProvider>();
  return *ownDialogs_;
}

void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);
  for (const WindowPartLayout& layout : WindowPartLayouts()) {
    // parts_ is indexed by the WindowPart value, so every part in the layout must have a value
    // below the array's size of 13.
    parts_[static_cast<size_t>(layout.part)] = MakePart(layout, client);
  }
  // These casts rely on the layout giving these parts the port-list, progress and edit kinds.
  portList_ = static_cast<PortComboBox*>(Part(WindowPart::kPortList));
  progress_ = static_cast<QProgressBar*>(Part(WindowPart::kProgress));
  newSerial_ = static_cast<QLineEdit*>(Part(WindowPart::kNewSerialEdit));

  // Opening the list's popup lets the core refresh the ports before the user picks one.
  connect(portList_, &PortComboBox::aboutToShowPopup, this, [this] { core_.PortListOpening(); });
  // Only the user's choice changes the port; filling the list does not.
  connect(portList_, &QComboBox::activated, this, [this](int index) { core_.PortChosen(index); });
  connect(static_cast<QPushButton*>(Part(WindowPart::kClose)), &QPushButton::clicked, this,
          [this] { core_.CloseClicked(); });
  connect(static_cast<QPushButton*>(Part(WindowPart::kStart)), &QPushButton::clicked, this,
          [this] { core_.StartClicked(); });
}

void MainWindow::BuildMenus() {
  std::map<WindowMenu, QMenu*> menus;
  for (const WindowMenuTitle& title : WindowMenuTitles()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title.caption));
    menu->setObjectName(QString::fromLatin1(title.name));
    menus[title.menu] = menu;
  }
  // One target at a time. Optional, because a target code without an item of its
  // own leaves every item unchecked.
  auto* sensorChoice = new QActionGroup(this);
  sensorChoice->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const WindowMenuRow& row : WindowMenuRows()) {
    QMenu* menu = menus[row.menu];
    // A separator row adds a plain separator that is not recorded, so it cannot be addressed later
    // by item number.
    if (row.item == kMenuSeparatorRow) {
      menu->addSeparator();
      continue;
    }
    // A sensor separator keeps its separator action, so it gets a name, goes into menuItems_ and
    // can be shown or hidden by item number like any item.
    QAction* action = row.item == kMenuSensorSeparator
                          ? menu->addSeparator()
                          : menu->addAction(QString::fromUtf8(row.caption));
    action->setObjectName(QString::fromLatin1(row.name));
    if (row.shortcut != nullptr)
      action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
    action->setCheckable(row.checkable);
    // Items numbered from kFirstSensorItem up join the exclusive group and sensorItems_ in menu
    // order, so a sensor's index there is its position among the sensor rows.
    if (row.item >= kFirstSensorItem) {
      sensorChoice->addAction(action);
      sensorItems_.append(action);
    }
    const int item = row.item;
    connect(action, &QAction::triggered, this, [this, item] { core_.MenuChosen(item); });
    // Keyed by item number; a later row with the same number replaces the earlier action in the
    // map.
    menuItems_[row.item] = action;
  }
}

void MainWindow::BuildKeys() {
  // The hidden dump command still answers its shortcut.
  auto* dump = new QShortcut(menuItems_[kMenuDumpFirmwareImage]->shortcut(), this);
  connect(dump, &QShortcut::activated, this, [this] { core_.MenuChosen(kMenuDumpFirmwareImage); });
  // Escape works the Close button, as a dialog's cancel button would.
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cancel, &QShortcut::activated, this, [this] {
    auto* close = static_cast<QPushButton*>(Part(WindowPart::kClose));
    // When Close is disabled, such as while Start's run is being armed, Escape does nothing.
    if (close->isEnabled()) close->click();
  });
  // Return and Enter work whichever button is the default at the moment.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* accept = new QShortcut(QKeySequence(key), this);
    connect(accept, &QShortcut::activated, this, [this] {
      // Start is checked before Close; only the first button that is both default and enabled is
      // clicked.
      for (WindowPart part : {WindowPart::kStart, WindowPart::kClose}) {
        auto* button = static_cast<QPushButton*>(Part(part));
        if (button->isDefault() && button->isEnabled()) {
          button->click();
          return;
        }
      }
    });
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Once startup is done, later shows neither recentre the window nor call Shown again.
  if (core_.startupDone()) return;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    // Centres the whole frame, title bar included, on the primary screen's available area.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  core_.Shown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The core decides; ignoring the event keeps the window open.
  if (core_.CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kivo::gui
