/*
 * A Qt Widgets window that serves as the view of the toolkit-free FeedbackForm core. The core
 * names controls by FeedbackControl, and the window resolves each one to the child widget with
 * that object name. The constructor creates the WebClient as a child of the window, then a
 * QtHttpRequests around it, then the core with this view and those requests, and last the
 * controls, whose signals call back into the core. The core's reports of the connection test,
 * upload progress and the end of a send are re-emitted as Qt signals.
 */
#include "web/frm_web.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <vector>

#include "transport/stored_value.h"
#include "web/qt_http_requests.h"
#include "web/qt_settings_values.h"
#include "web/qt_text.h"
#include "web/web_client.h"
#include "web/web_messages.h"

namespace kivo::web {
namespace {

// A fresh settings store is made on each call, under the organization name and the feedback
// application name; the saved contact values are read and written through it.
QtSettingsValues ContactSettings() {
  return QtSettingsValues(kSettingsOrganization, kFeedbackSettingsApplication);
}

// Setting the object name from FeedbackControlName is what lets Control() find the widget later;
// the widget is returned so that creation and naming fit in one line.
template <typename T>
T* Named(T* widget, FeedbackControl control) {
  widget->setObjectName(QString::fromLatin1(FeedbackControlName(control)));
  return widget;
}

QString Latin(const char* text) {
  return QString::fromLatin1(text);
}

// QProgressBar takes int, so 64-bit byte counts are clamped; for example, a 3000000000-byte total
// becomes 2147483647.
int ProgressValue(uint64_t value) {
  return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

}  // namespace

// Construction order matters here: requests_ holds a reference to *client_, and core_ takes
// *requests_, so each must exist before the next one is made.
FrmWeb::FrmWeb(WebMessages& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), messages_(messages) {
  setObjectName(QStringLiteral("frmWeb"));
  setWindowTitle(Latin(kFeedbackFormCaption));
  client_ = new WebClient(this);
  requests_ = std::make_unique<QtHttpRequests>(*client_);
  core_ = std::make_unique<FeedbackForm>(static_cast<FeedbackFormView&>(*this), *requests_);
  // The controls are built after core_ exists, because their signal lambdas call through core_.
  BuildControls();
}

FrmWeb::~FrmWeb() {
  // The form's answers stop before the client they come from goes.
  core_.reset();
}

void FrmWeb::BuildControls() {
  using C = FeedbackControl;
  edName_ = Named(new QLineEdit(this), C::kName);
  edCompany_ = Named(new QLineEdit(this), C::kCompany);
  edEmail_ = Named(new QLineEdit(this), C::kEmail);
  edTelephone_ = Named(new QLineEdit(this), C::kTelephone);

  cbFeedbackType_ = Named(new QComboBox(this), C::kFeedbackType);
  for (const char* type : kFeedbackTypeChoices) cbFeedbackType_->addItem(Latin(type));
  cbRespondVia_ = Named(new QComboBox(this), C::kRespondVia);
  for (const char* via : kRespondViaChoices) cbRespondVia_->addItem(Latin(via));

  lblDescription_ = Named(new QLabel(this), C::kDescriptionLabel);
  reDescription_ = Named(new QPlainTextEdit(this), C::kDescription);
  // Tab moves focus to the next control instead of typing a tab character into the description.
  reDescription_->setTabChangesFocus(true);

  edSendFile_ = Named(new QLineEdit(this), C::kSendFile);
  // The file path cannot be typed by the user; it changes only through SetText.
  edSendFile_->setReadOnly(true);
  btnSendFile_ = Named(new QPushButton(Latin(kBrowseButton), this), C::kSendFileButton);
  chkErrorLog_ = Named(new QCheckBox(this), C::kErrorLog);
  // The error-log box stays hidden, but SetChecked still ticks it by name.
  chkErrorLog_->setVisible(false);
  edEmailTo_ = Named(new QLineEdit(this), C::kEmailTo);

  pbWeb_ = Named(new QProgressBar(this), C::kProgress);
  pbWeb_->setTextVisible(false);
  // The progress bar stays hidden until SetUploadBar shows it.
  pbWeb_->setVisible(false);
  btnSend_ = Named(new QPushButton(Latin(kSendButton), this), C::kSend);
  // As the default button, Send is pressed by Enter.
  btnSend_->setDefault(true);
  btnCancel_ = Named(new QPushButton(Latin(kCancelButton), this), C::kCancel);

  auto* contact = new QFormLayout;
  contact->addRow(Latin(kNameLabel), edName_);
  contact->addRow(Latin(kCompanyLabel), edCompany_);
  contact->addRow(Latin(kEmailLabel), edEmail_);
  contact->addRow(Latin(kTelephoneLabel), edTelephone_);
  contact->addRow(Latin(kFeedbackTypeLabel), cbFeedbackType_);
  contact->addRow(Latin(kRespondViaLabel), cbRespondVia_);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(edSendFile_, 1);
  fileRow->addWidget(btnSendFile_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pbWeb_, 1);
  buttons->addStretch();
  buttons->addWidget(btnSend_);
  buttons->addWidget(btnCancel_);

  auto* page = new QVBoxLayout(this);
  page->addLayout(contact);
  page->addWidget(lblDescription_);
  page->addWidget(reDescription_, 1);
  auto* sendFileLabel = new QLabel(Latin(kSendFileLabel), this);
  sendFileLabel->setObjectName(QStringLiteral("lblSendFile"));
  page->addWidget(sendFileLabel);
  page->addLayout(fileRow);
  page->addWidget(chkErrorLog_);
  auto* emailToLabel = new QLabel(Latin(kEmailToLabel), this);
  emailToLabel->setObjectName(QStringLiteral("lblEmailTo"));
  page->addWidget(emailToLabel);
  page->addWidget(edEmailTo_);
  page->addLayout(buttons);
  resize(460, 540);

  // The connections come after the lists are filled, so adding their items does not call the core.
  connect(cbFeedbackType_, &QComboBox::currentIndexChanged, this,
          [this] { core_->FeedbackTypeChanged(); });
  connect(reDescription_, &QPlainTextEdit::textChanged, this,
          [this] { core_->DescriptionChanged(); });
  connect(btnSendFile_, &QPushButton::clicked, this, [this] { core_->SendFileClicked(); });
  // Unlike the other buttons, Send goes through WhenIdle, so when a runner is set, the runner
  // decides when the send starts.
  connect(btnSend_, &QPushButton::clicked, this,
          [this] { WhenIdle([this] { core_->SendClicked(); }); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { core_->CancelClicked(); });
}

QWidget* FrmWeb::Control(FeedbackControl control) const {
  // The child is looked up by name on every call, searching recursively; a name with no matching
  // child gives null, and the callers check for that.
  return findChild<QWidget*>(QString::fromLatin1(FeedbackControlName(control)));
}

// Widget kinds are tried in a fixed order; for a combo box, a button or an unknown control, the
// result is an empty string.
std::string FrmWeb::Text(FeedbackControl control) {
  QWidget* widget = Control(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return text->toPlainText().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* box = qobject_cast<QCheckBox*>(widget)) return box->text().toStdString();
  return {};
}

void FrmWeb::SetText(FeedbackControl control, const std::string& text) {
  QWidget* widget = Control(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(Q(text));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    plain->setPlainText(Q(text));
    // After the text is replaced, the cursor is moved to its end.
    plain->moveCursor(QTextCursor::End);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(Q(text));
  } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    box->setText(Q(text));
  }
}

int FrmWeb::Choice(FeedbackControl control) {
  auto* list = qobject_cast<QComboBox*>(Control(control));
  // The result is -1 when the control is not a combo box; an empty combo box also reports -1.
  return list != nullptr ? list->currentIndex() : -1;
}

void FrmWeb::SetChoice(FeedbackControl control, int index) {
  if (auto* list = qobject_cast<QComboBox*>(Control(control))) list->setCurrentIndex(index);
}

void FrmWeb::SetChecked(FeedbackControl control, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(Control(control))) box->setChecked(checked);
}

void FrmWeb::SetEnabled(FeedbackControl control, bool enabled) {
  if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
}

void FrmWeb::Focus(FeedbackControl control) {
  if (QWidget* widget = Control(control)) widget->setFocus();
}

void FrmWeb::SetUploadBar(bool shown, uint64_t maximum, uint64_t position) {
  // The range is set before the value, so the new position is not clamped to the old range.
  pbWeb_->setRange(0, ProgressValue(maximum));
  pbWeb_->setValue(ProgressValue(position));
  pbWeb_->setVisible(shown);
}

bool FrmWeb::FormVisible() {
  return isVisible();
}

void FrmWeb::ShowForm() {
  show();
  raise();
  activateWindow();
}

void FrmWeb::HideForm() {
  hide();
}

void FrmWeb::CloseForm() {
  close();
}

void FrmWeb::LetPendingMessagesRun() {
  QCoreApplication::processEvents();
}

void FrmWeb::Message(const std::string& text, const std::string& title, int icon) {
  // The message box is owned by this window while it is visible, and otherwise by its parent
  // widget, which may be null, for example while the connection test runs with the form hidden.
  messages_.Show(isVisible() ? this : parentWidget(), Q(text), Q(title), WebButtons::kOk, icon);
}

std::string FrmWeb::ChooseSendFile() {
  return messages_.ChooseSendFile(this).toStdString();
}

std::optional<StoredValue> FrmWeb::ReadContactValue(const std::string& name) {
  return ContactSettings().Read(name);
}

void FrmWeb::WriteContactValues(const std::vector<NamedStoredValue>& values) {
  ContactSettings().Write(values);
}

std::string FrmWeb::ApplicationName() {
  return QCoreApplication::applicationName().toStdString();
}

void FrmWeb::WhenIdle(std::function<void()> work) {
  // With no runner set, the work runs inside this call.
  if (whenIdle_) {
    whenIdle_(std::move(work));
  } else {
    work();
  }
}

void FrmWeb::ConnectionTested(bool reached) {
  emit connectionTested(reached);
}

void FrmWeb::UploadProgressed(uint64_t sent, uint64_t total) {
  emit uploadProgressed(static_cast<qint64>(sent), static_cast<qint64>(total));
}

void FrmWeb::SendFinished(int32_t result) {
  emit sendFinished(result);
}

void FrmWeb::closeEvent(QCloseEvent* event) {
  // The core is told first, and then the base class handles the event.
  core_->Closing();
  QWidget::closeEvent(event);
}

}  // namespace kivo::web
