// frmWeb, the feedback form on Qt Widgets: the controls of the toolkit-free
// FeedbackForm, which decides what they show and what sending does. The form
// also carries the HTTP client the newer-version check uses.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "web/feedback_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kivo::web {

class QtHttpRequests;
class WebClient;
class WebMessages;

class FrmWeb : public QWidget, private FeedbackFormView {
  Q_OBJECT

 public:
  using IdleRunner = std::function<void(std::function<void()>)>;

  // `messages` must outlive the form.
  explicit FrmWeb(WebMessages& messages, QWidget* parent = nullptr);
  ~FrmWeb() override;

  WebClient& Client() { return *client_; }
  FeedbackForm& Core() { return *core_; }
  // The web service's host, for the connection-error message.
  void SetServiceHost(const std::string& host) { core_->SetServiceHost(host); }
  // Message-showing work runs through this (at once by default).
  void SetWhenIdle(IdleRunner whenIdle) { whenIdle_ = std::move(whenIdle); }

  void SetUp(const FeedbackSetup& setup) { core_->SetUp(setup); }
  const FeedbackSetup& Setup() const { return core_->Setup(); }

  // Asks the web service for "/" and shows the form when it answers; otherwise
  // tells the user and leaves the form hidden.
  void OpenAfterConnectionTest() { core_->OpenAfterConnectionTest(); }

  bool Sending() const { return core_->Sending(); }
  int32_t LastSendResult() const { return core_->LastSendResult(); }

 signals:
  // The connection test has ended; the form is shown when `reached`.
  void connectionTested(bool reached);
  // A send has ended: 1 sent, 0 an extra file could not be read, -1000 failed.
  void sendFinished(int result);
  // One upload step, after the progress bar was updated for it.
  void uploadProgressed(qint64 sent, qint64 total);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QWidget* Control(FeedbackControl control) const;

  // --- FeedbackFormView ---
  std::string Text(FeedbackControl control) override;
  void SetText(FeedbackControl control, const std::string& text) override;
  int Choice(FeedbackControl control) override;
  void SetChoice(FeedbackControl control, int index) override;
  void SetChecked(FeedbackControl control, bool checked) override;
  void SetEnabled(FeedbackControl control, bool enabled) override;
  void Focus(FeedbackControl control) override;
  void SetUploadBar(bool shown, uint64_t maximum, uint64_t position) override;
  bool FormVisible() override;
  void ShowForm() override;
  void HideForm() override;
  void CloseForm() override;
  void LetPendingMessagesRun() override;
  void Message(const std::string& text, const std::string& title, int icon) override;
  std::string ChooseSendFile() override;
  std::optional<StoredValue> ReadContactValue(const std::string& name) override;
  void WriteContactValues(const std::vector<NamedStoredValue>& values) override;
  std::string ApplicationName() override;
  void WhenIdle(std::function<void()> work) override;
  void ConnectionTested(bool reached) override;
  void UploadProgressed(uint64_t sent, uint64_t total) override;
  void SendFinished(int32_t result) override;

  WebMessages& messages_;
  WebClient* client_ = nullptr;
  std::unique_ptr<QtHttpRequests> requests_;
  std::unique_ptr<FeedbackForm> core_;
  IdleRunner whenIdle_;

  QLineEdit* edName_ = nullptr;
  QLineEdit* edCompany_ = nullptr;
  QLineEdit* edEmail_ = nullptr;
  QLineEdit* edTelephone_ = nullptr;
  QComboBox* cbFeedbackType_ = nullptr;
  QComboBox* cbRespondVia_ = nullptr;
  QLabel* lblDescription_ = nullptr;
  QPlainTextEdit* reDescription_ = nullptr;
  QLineEdit* edSendFile_ = nullptr;
  QPushButton* btnSendFile_ = nullptr;
  QCheckBox* chkErrorLog_ = nullptr;
  QLineEdit* edEmailTo_ = nullptr;
  QProgressBar* pbWeb_ = nullptr;
  QPushButton* btnSend_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
};

}  // namespace kivo::web
