// The window's controls, menus and timers, as they are before start-up runs.
#include "app/gui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "app/gui/dialog_provider.h"
#include "app/gui/event_pump.h"
#include "app/gui/port_combo_box.h"
#include "app/sensor_items.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/kivo_protocol.h"
#include "transport/kivo_log.h"

namespace kivo::gui {
namespace {

constexpr int kClientWidth = 346;
constexpr int kClientHeight = 262;

// The product picture: a sensor head on its mast with the SDI-12 cable.
QPixmap ProductPicture() {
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

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(QString::fromLatin1(name));
  timer->setInterval(intervalMs);
  timer->setSingleShot(true);
  return timer;
}

QAction* MakeAction(QMenu* menu, const char* name, const QString& caption,
                    const QKeySequence& shortcut = QKeySequence()) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("frmMain"));
  // Single fixed border, system menu and close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);

  BuildControls();
  BuildMenus();

  timerStart_ = MakeTimer(this, "timerStart", 100);
  timerConstructorErrors_ = MakeTimer(this, "timerConstructorErrors", 100);
  tWebCheck_ = MakeTimer(this, "tWebCheck", 500);
  connect(timerStart_, &QTimer::timeout, this, &MainWindow::timerStartTimer);
  connect(timerConstructorErrors_, &QTimer::timeout, this,
          &MainWindow::timerConstructorErrorsTimer);
  connect(tWebCheck_, &QTimer::timeout, this, &MainWindow::tWebCheckTimer);

  // The client area has a fixed size; the menu bar comes on top of it.
  centralWidget()->setFixedSize(kClientWidth, kClientHeight);
  adjustSize();
  setFixedSize(sizeHint());
}

MainWindow::~MainWindow() {
  if (startupDone_) RemoveEventPump();
}

DialogProvider& MainWindow::Dialogs() {
  if (options_.dialogs != nullptr) return *options_.dialogs;
  if (!ownDialogs_) ownDialogs_ = std::make_unique<QtDialogProvider>();
  return *ownDialogs_;
}

void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);

  Image1_ = MakeLabel(client, "Image1", QString(), QRect(8, 8, 48, 48));
  Image1_->setPixmap(ProductPicture());

  userText1_ =
      MakeLabel(client, "userText1", QStringLiteral("This utility updates instrument firmware to"),
                QRect(64, 6, 274, 28));
  // Long sensor names take a second line.
  userText1_->setWordWrap(true);
  userText1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  userText2_ = MakeLabel(client, "userText2", QStringLiteral("Instrument x.yy"),
                         QRect(64, 34, 224, 34), true);
  userText2_->setWordWrap(true);
  userText2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblConnect_ =
      MakeLabel(client, "lblConnect", QStringLiteral("Connect instrument to computer comm port."),
                QRect(8, 70, 330, 30), true);
  // "Do NOT disconnect <sensor> until finished." needs a second line in bold.
  lblConnect_->setWordWrap(true);
  lblConnect_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  commLabel_ = MakeLabel(client, "commLabel", QStringLiteral("Use computer comm port:"),
                         QRect(8, 102, 330, 16));

  cbCommPort_ = new PortComboBox(client);
  cbCommPort_->setObjectName(QStringLiteral("cbCommPort"));
  cbCommPort_->setEditable(false);
  cbCommPort_->setGeometry(8, 120, 330, 24);
  cbCommPort_->setToolTip(QStringLiteral("Pick your comm port from this list."));
  QFont bold = cbCommPort_->font();
  bold.setBold(true);
  cbCommPort_->setFont(bold);
  connect(cbCommPort_, &PortComboBox::aboutToShowPopup, this, &MainWindow::cbCommPortDropDown);
  // Only the user's choice changes the port; filling the list does not.
  connect(cbCommPort_, &QComboBox::activated, this, &MainWindow::cbCommPortChange);

  Label1_ = MakeLabel(client, "Label1", QStringLiteral("Status:"), QRect(8, 152, 52, 16), true);
  statusText_ = MakeLabel(client, "statusText", QString(), QRect(62, 152, 276, 16));
  statusText_->setVisible(false);

  statusBar_ = new QProgressBar(client);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setGeometry(8, 172, 330, 16);
  statusBar_->setRange(0, 100);
  statusBar_->setValue(0);
  statusBar_->setTextVisible(false);

  newSN_ = MakeLabel(client, "newSN", QStringLiteral("New Serial Number"), QRect(8, 198, 120, 16));
  newSN_->setVisible(false);
  newSNstr_ = new QLineEdit(client);
  newSNstr_->setObjectName(QStringLiteral("newSNstr"));
  newSNstr_->setGeometry(132, 195, 120, 22);
  newSNstr_->setMaxLength(15);
  newSNstr_->setVisible(false);

  btnClose_ = new QPushButton(QStringLiteral("Close"), client);
  btnClose_->setObjectName(QStringLiteral("btnClose"));
  btnClose_->setGeometry(176, 228, 75, 25);
  connect(btnClose_, &QPushButton::clicked, this, &MainWindow::btnCloseClick);

  btnStart_ = new QPushButton(QStringLiteral("Start"), client);
  btnStart_->setObjectName(QStringLiteral("btnStart"));
  btnStart_->setGeometry(263, 228, 75, 25);
  btnStart_->setDefault(true);
  connect(btnStart_, &QPushButton::clicked, this, &MainWindow::btnStartClick);

  // Escape works the Close button, as a dialog's cancel button would.
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cancel, &QShortcut::activated, this, [this] {
    if (btnClose_->isEnabled()) btnClose_->click();
  });
  // Return and Enter work whichever button is the default at the moment.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* accept = new QShortcut(QKeySequence(key), this);
    connect(accept, &QShortcut::activated, this, [this] {
      for (QPushButton* button : {btnStart_, btnClose_}) {
        if (button->isDefault() && button->isEnabled()) {
          button->click();
          return;
        }
      }
    });
  }
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  OpenFirmwareFile1_ = MakeAction(file, "OpenFirmwareFile1",
                                  QStringLiteral("&Open Firmware File..."), QKeySequence("Ctrl+O"));
  OpenFirmwareFile1_->setEnabled(false);
  UpdateFirmware1_ = MakeAction(file, "UpdateFirmware1", QStringLiteral("&Update Firmware"),
                                QKeySequence("Ctrl+F"));
  DumpFirmwareImage1_ =
      MakeAction(file, "DumpFirmwareImage1", QStringLiteral("&Dump Firmware Image..."),
                 QKeySequence("Ctrl+Alt+D"));
  DumpFirmwareImage1_->setVisible(false);
  // The hidden dump command still answers its shortcut.
  auto* dumpShortcut = new QShortcut(QKeySequence("Ctrl+Alt+D"), this);
  connect(dumpShortcut, &QShortcut::activated, this, &MainWindow::DumpFirmwareImage1Click);
  file->addSeparator();
  Exit1_ = MakeAction(file, "Exit1", QStringLiteral("&Exit"), QKeySequence("Ctrl+Q"));

  connect(OpenFirmwareFile1_, &QAction::triggered, this, &MainWindow::OpenFirmwareFile1Click);
  connect(UpdateFirmware1_, &QAction::triggered, this, &MainWindow::UpdateFirmware1Click);
  connect(DumpFirmwareImage1_, &QAction::triggered, this, &MainWindow::DumpFirmwareImage1Click);
  connect(Exit1_, &QAction::triggered, this, &MainWindow::Exit1Click);

  QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
  settings->setObjectName(QStringLiteral("Settings1"));
  VerboseErrorFile1_ =
      MakeAction(settings, "VerboseErrorFile1", QStringLiteral("&Verbose Error File"));
  VerboseErrorFile1_->setCheckable(true);
  VerboseErrorFile1_->setChecked(true);
  VerboseErrorFile1_->setEnabled(false);
  ForceFindAllCommPorts1_ =
      MakeAction(settings, "ForceFindAllCommPorts1", QStringLiteral("Force Find All &Comm Ports"));
  ForceFindAllCommPorts1_->setCheckable(true);
  DontEraseData1_ = MakeAction(settings, "DontEraseData1", QStringLiteral("&Don't Erase Data"));
  DontEraseData1_->setCheckable(true);
  DontEraseData1_->setVisible(false);
  PromptforSerialNumber1_ =
      MakeAction(settings, "PromptforSerialNumber1", QStringLiteral("&Replace Serial Number"));
  PromptforSerialNumber1_->setCheckable(true);
  PromptforSerialNumber1_->setVisible(false);
  sensorSeparator_ = settings->addSeparator();
  sensorSeparator_->setObjectName(QStringLiteral("SensorSeparator1"));
  sensorSeparator_->setVisible(false);
  Set1_ = MakeAction(settings, "Set1", QStringLiteral("Set Digital Sensor to:"));
  Set1_->setVisible(false);
  Set1_->setEnabled(false);
  // One target at a time. Optional, because a target code without an item of its
  // own leaves every item unchecked.
  auto* sensorChoice = new QActionGroup(this);
  sensorChoice->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const SensorMenuItem& item : SensorMenuItems()) {
    QAction* action = settings->addAction(QString::fromUtf8(item.caption));
    sensorChoice->addAction(action);
    action->setObjectName(QStringLiteral("SensorItem%1").arg(sensorItems_.size()));
    action->setCheckable(true);
    action->setVisible(false);
    const int32_t code = item.code;
    connect(action, &QAction::triggered, this, [this, code] { SetTargetSensor(code); });
    sensorItems_.append(action);
  }

  connect(VerboseErrorFile1_, &QAction::triggered, this, &MainWindow::VerboseErrorFile1Click);
  connect(ForceFindAllCommPorts1_, &QAction::triggered, this,
          &MainWindow::ForceFindAllCommPorts1Click);
  connect(DontEraseData1_, &QAction::triggered, this, &MainWindow::DontEraseData1Click);
  connect(PromptforSerialNumber1_, &QAction::triggered, this,
          &MainWindow::PromptforSerialNumber1Click);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  Help2_ = MakeAction(help, "Help2", QStringLiteral("&Help"), QKeySequence(Qt::Key_F1));
  SendFeedback1_ = MakeAction(help, "SendFeedback1", QStringLiteral("Send Feedback to Derivod..."));
  CheckforUpdates1_ =
      MakeAction(help, "CheckforUpdates1", QStringLiteral("Check for Newer Firmware Version"));
  help->addSeparator();
  About1_ = MakeAction(help, "About1", QStringLiteral("&About..."));

  connect(Help2_, &QAction::triggered, this, &MainWindow::Help2Click);
  connect(SendFeedback1_, &QAction::triggered, this, &MainWindow::feedbackRequested);
  connect(CheckforUpdates1_, &QAction::triggered, this,
          [this] { emit newerVersionCheckRequested(false); });
  connect(About1_, &QAction::triggered, this, &MainWindow::About1Click);
}

}  // namespace kivo::gui
