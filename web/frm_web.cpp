#include "web/frm_web.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>
#include <vector>

#include "web/feedback_post.h"
#include "web/system_description.h"
#include "web/web_client.h"
#include "web/web_messages.h"
#include "web/qt_text.h"
#include "transport/stored_value.h"

namespace kivo::web {
namespace {

QSettings ContactSettings() {
  return QSettings(QString::fromLatin1(kSettingsOrganization),
                   QString::fromLatin1(kFeedbackSettingsApplication));
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

FrmWeb::FrmWeb(WebMessages& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), messages_(messages) {
  setObjectName(QStringLiteral("frmWeb"));
  setWindowTitle(QString::fromLatin1(kFeedbackFormCaption));
  client_ = new WebClient(this);
  whenIdle_ = [](std::function<void()> work) { work(); };
  BuildControls();
}

FrmWeb::~FrmWeb() = default;

void FrmWeb::BuildControls() {
  edName_ = Named(new QLineEdit(this), "edName");
  edCompany_ = Named(new QLineEdit(this), "edCompany");
  edEmail_ = Named(new QLineEdit(this), "edEmail");
  edTelephone_ = Named(new QLineEdit(this), "edTelephone");

  cbFeedbackType_ = Named(new QComboBox(this), "cbFeedbackType");
  for (const char* type : kFeedbackTypeChoices) cbFeedbackType_->addItem(QString::fromLatin1(type));
  cbRespondVia_ = Named(new QComboBox(this), "cbRespondVia");
  for (const char* via : kRespondViaChoices) cbRespondVia_->addItem(QString::fromLatin1(via));

  lblDescription_ = Named(new QLabel(this), "lblDescription");
  reDescription_ = Named(new QPlainTextEdit(this), "reDescription");
  reDescription_->setTabChangesFocus(true);

  edSendFile_ = Named(new QLineEdit(this), "edSendFile");
  edSendFile_->setReadOnly(true);
  btnSendFile_ = Named(new QPushButton(QStringLiteral("Browse..."), this), "btnSendFile");
  chkErrorLog_ = Named(new QCheckBox(this), "chkErrorLog");
  chkErrorLog_->setVisible(false);
  edEmailTo_ = Named(new QLineEdit(this), "edEmailTo");

  pbWeb_ = Named(new QProgressBar(this), "pbWeb");
  pbWeb_->setTextVisible(false);
  pbWeb_->setVisible(false);
  btnSend_ = Named(new QPushButton(QStringLiteral("Send"), this), "btnSend");
  btnSend_->setDefault(true);
  btnCancel_ = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");

  auto* contact = new QFormLayout;
  contact->addRow(QStringLiteral("Name (required)"), edName_);
  contact->addRow(QStringLiteral("Company Name"), edCompany_);
  contact->addRow(QStringLiteral("Email Address"), edEmail_);
  contact->addRow(QStringLiteral("Telephone (include area code)"), edTelephone_);
  contact->addRow(QStringLiteral("Feedback type"), cbFeedbackType_);
  contact->addRow(QStringLiteral("Respond via"), cbRespondVia_);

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
  page->addWidget(Named(new QLabel(QString::fromLatin1(kSendFileLabel), this), "lblSendFile"));
  page->addLayout(fileRow);
  page->addWidget(chkErrorLog_);
  page->addWidget(Named(
      new QLabel(
          QStringLiteral("Send the feedback to my Derivod Group Representative's email address:"),
          this),
      "lblEmailTo"));
  page->addWidget(edEmailTo_);
  page->addLayout(buttons);
  resize(460, 540);

  connect(cbFeedbackType_, &QComboBox::currentIndexChanged, this, &FrmWeb::ApplyFeedbackType);
  connect(reDescription_, &QPlainTextEdit::textChanged, this, &FrmWeb::LimitDescription);
  connect(btnSendFile_, &QPushButton::clicked, this, &FrmWeb::btnSendFileClick);
  connect(btnSend_, &QPushButton::clicked, this, [this] { whenIdle_([this] { btnSendClick(); }); });
  connect(btnCancel_, &QPushButton::clicked, this, &QWidget::close);
}

QString FrmWeb::ProductName() const {
  return setup_.productName.empty() ? QCoreApplication::applicationName() : Q(setup_.productName);
}

std::string FrmWeb::Subject() const {
  return FeedbackTypeFor(cbFeedbackType_->currentIndex()).subject;
}

void FrmWeb::OpenAfterConnectionTest() {
  if (testing_) return;
  testing_ = true;
  client_->Get(QStringLiteral("/"), [this](const WebReply& reply) {
    testing_ = false;
    if (reply.ok) {
      show();
      raise();
      activateWindow();
    } else {
      const std::string text =
          InternetAccessErrorMessage(serviceHost_, reply.errorMessage.toStdString());
      whenIdle_([this, text] { Show(text, kInternetAccessErrorTitle, kWebIconError); });
    }
    emit connectionTested(reply.ok);
  });
}

void FrmWeb::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void FrmWeb::FormShow() {
  QSettings saved = ContactSettings();
  edName_->setText(saved.value("Name").toString());
  edCompany_->setText(saved.value("Company").toString());
  edTelephone_->setText(saved.value("Phone").toString());
  edEmail_->setText(saved.value("Email").toString());
  if (!setup_.registeredName.empty()) edName_->setText(Q(setup_.registeredName));
  if (!setup_.registeredCompany.empty()) edCompany_->setText(Q(setup_.registeredCompany));
  chkErrorLog_->setText(QStringLiteral("Include ") + ProductName() +
                        QStringLiteral(" error log files"));
  edEmailTo_->setText(saved.value("EmailTo").toString());
  edSendFile_->clear();
  reDescription_->clear();
  cbRespondVia_->setCurrentIndex(kRespondViaDefault);
  cbFeedbackType_->setCurrentIndex(0);
  ApplyFeedbackType();
  pbWeb_->setVisible(false);
}

void FrmWeb::ApplyFeedbackType() {
  const FeedbackType type = FeedbackTypeFor(cbFeedbackType_->currentIndex());
  lblDescription_->setText(QString::fromLatin1(type.descriptionLabel));
  if (type.checksErrorFiles) chkErrorLog_->setChecked(true);
}

void FrmWeb::LimitDescription() {
  const QString text = reDescription_->toPlainText();
  if (text.size() <= kMaxDescriptionChars) return;
  reDescription_->setPlainText(text.left(kMaxDescriptionChars));
  reDescription_->moveCursor(QTextCursor::End);
}

void FrmWeb::btnSendFileClick() {
  const QString path = messages_.ChooseSendFile(this);
  if (path.isEmpty()) return;
  const qint64 size = QFileInfo(path).size();
  if (size > kMaxSendFileBytes) {
    Show(FileSizeErrorMessage(QFileInfo(path).fileName().toStdString(), size), kFileSizeErrorTitle,
         kWebIconWarning);
    return;
  }
  edSendFile_->setText(path);
}

void FrmWeb::btnSendClick() {
  if (sending_) return;
  FeedbackContact contact;
  contact.name = edName_->text().toStdString();
  contact.email = edEmail_->text().toStdString();
  contact.telephone = edTelephone_->text().toStdString();
  contact.emailTo = edEmailTo_->text().toStdString();
  contact.responseWanted = cbRespondVia_->currentIndex() != 0;
  const FeedbackProblem problem = CheckFeedbackContact(contact);
  if (problem.focus != FeedbackField::kNone) {
    Show(problem.text, problem.title.c_str(), kWebIconWarning);
    switch (problem.focus) {
      case FeedbackField::kName:
        edName_->setFocus();
        break;
      case FeedbackField::kTelephone:
        edTelephone_->setFocus();
        break;
      case FeedbackField::kEmailTo:
        edEmailTo_->setFocus();
        break;
      case FeedbackField::kEmail:
      case FeedbackField::kNone:
        edEmail_->setFocus();
        break;
    }
    return;
  }
  SaveContact();
  if (Send() == kSendFileUnreadable) {
    lastSendResult_ = kSendFileUnreadable;
    emit sendFinished(kSendFileUnreadable);
  }
}

void FrmWeb::SaveContact() {
  QSettings saved = ContactSettings();
  saved.setValue("Name", edName_->text());
  saved.setValue("Company", edCompany_->text());
  saved.setValue("Phone", edTelephone_->text());
  saved.setValue("Email", edEmail_->text());
  saved.setValue("EmailTo", edEmailTo_->text());
  saved.sync();
}

int32_t FrmWeb::Send() {
  FeedbackFields fields;
  fields.emailTo = edEmailTo_->text().isEmpty() ? Q(setup_.defaultRecipient) : edEmailTo_->text();
  fields.emailSubject = ProductName() + ' ' + Q(Subject());
  fields.name = edName_->text();
  fields.company = edCompany_->text();
  fields.email = edEmail_->text();
  fields.telephone = edTelephone_->text();
  fields.respondVia = cbRespondVia_->currentIndex() < 0 ? QString::fromLatin1(kUnknownRespondVia)
                                                        : cbRespondVia_->currentText();
  fields.registeredName = Q(setup_.registeredName);
  fields.registeredCompany = Q(setup_.registeredCompany);
  fields.softwareVersion = ProductName() + QStringLiteral(" version ") + Q(setup_.versionText);
  fields.installationPath = QCoreApplication::applicationFilePath();
  fields.computerInformation = Q(SystemDescription());
  fields.feedback = reDescription_->toPlainText();

  std::vector<Attachment> attachments;
  for (const std::string& file : setup_.files) {
    if (file.empty()) continue;
    // The updater's own files go along when they can be read; no one is told otherwise.
    AttachmentRead read = ReadAttachment(Q(file));
    if (read.ok) attachments.push_back(std::move(read.attachment));
  }
  if (!edSendFile_->text().isEmpty()) {
    AttachmentRead read = ReadAttachment(edSendFile_->text());
    if (!read.ok) {
      Show(FileReadErrorMessage(QFileInfo(edSendFile_->text()).fileName().toStdString(),
                                read.failure, read.errorMessage.toStdString()),
           kErrorReadingFileTitle, kWebIconError);
      return kSendFileUnreadable;
    }
    attachments.push_back(std::move(read.attachment));
  }

  sending_ = true;
  uploadBegun_ = false;
  btnSend_->setEnabled(false);
  post_ = client_->PostMultipart(
      QString::fromLatin1(kFeedbackScriptPath), BuildFeedbackPost(fields, attachments),
      [this](qint64 sent, qint64 total) { OnUploadProgress(sent, total); },
      [this](const WebReply& reply) {
        const bool completed = reply.ok && reply.body.contains(kScriptCompleted);
        QString error = reply.errorMessage;
        if (reply.ok && !completed) {
          error = QStringLiteral("The feedback service did not confirm the feedback.");
        }
        SendDone(completed ? kSendSucceeded : kSendFailed, error);
      });
  return kSendSucceeded;
}

void FrmWeb::OnUploadProgress(qint64 sent, qint64 total) {
  if (!uploadBegun_) {
    uploadBegun_ = true;
    pbWeb_->setRange(0, static_cast<int>(total));
    pbWeb_->setVisible(total > kProgressBarThresholdBytes);
  }
  pbWeb_->setValue(static_cast<int>(sent));
  emit uploadProgressed(sent, total);
  if (sent >= total) pbWeb_->setVisible(false);
}

void FrmWeb::SendDone(int32_t result, const QString& errorMessage) {
  sending_ = false;
  post_ = nullptr;
  uploadBegun_ = false;
  pbWeb_->setVisible(false);
  btnSend_->setEnabled(true);
  lastSendResult_ = result;
  const std::string subject = Subject();
  if (result == kSendSucceeded) {
    whenIdle_([this, subject] {
      hide();
      QCoreApplication::processEvents();
      Show(FeedbackSentMessage(subject), kFeedbackSentTitle, kWebIconInformation);
      close();
    });
  } else if (isVisible()) {
    const std::string text = FeedbackSendErrorMessage(subject, errorMessage.toStdString());
    whenIdle_([this, text] {
      if (isVisible()) Show(text, kFeedbackSendErrorTitle, kWebIconError);
    });
  }
  emit sendFinished(result);
}

void FrmWeb::closeEvent(QCloseEvent* event) {
  // Closing mid-send drops the connection; the send then ends quietly.
  if (sending_) client_->Abort(post_);
  QWidget::closeEvent(event);
}

bool FrmWeb::Show(const std::string& text, const char* title, int icon) {
  return messages_.Show(isVisible() ? this : parentWidget(), Q(text), QString::fromLatin1(title),
                        WebButtons::kOk, icon);
}

}  // namespace kivo::web
