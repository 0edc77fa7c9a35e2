// frmWeb, the feedback form: the user describes a problem or a suggestion, and the
// form sends it with contact data, a description of the computer, the updater's
// error file and one optional file as a multipart post to the maker's web service.
// The form also carries the HTTP client the newer-version check uses.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "web/feedback_texts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kivo::web {

class WebClient;
class WebMessages;

// What the main window hands over before the form is shown.
struct FeedbackSetup {
  std::string productName;  // the main window's caption; the application's name when empty
  std::string versionText;  // the firmware image's name, "BRN22 1.07"
  std::string registeredName;
  std::string registeredCompany;
  std::string defaultRecipient;      // used when the form names no representative
  std::array<std::string, 3> files;  // attached when not empty; the error file first
  std::string programFolder;
};

// Where the contact data is kept ("Vazavad Devices, Inc" / "FeedbackForm").
inline constexpr char kFeedbackSettingsApplication[] = "FeedbackForm";

class FrmWeb : public QWidget {
  Q_OBJECT

 public:
  using WhenIdle = std::function<void(std::function<void()>)>;

  // `messages` must outlive the form.
  explicit FrmWeb(WebMessages& messages, QWidget* parent = nullptr);
  ~FrmWeb() override;

  WebClient& Client() { return *client_; }
  // The web service's host, for the connection-error message.
  void SetServiceHost(const std::string& host) { serviceHost_ = host; }
  // Message-showing work runs through this (at once by default).
  void SetWhenIdle(WhenIdle whenIdle) { whenIdle_ = std::move(whenIdle); }

  void SetUp(const FeedbackSetup& setup) { setup_ = setup; }
  const FeedbackSetup& Setup() const { return setup_; }

  // Asks the web service for "/" and shows the form when it answers; otherwise
  // tells the user and leaves the form hidden. A second call while the first test
  // is under way does nothing.
  void OpenAfterConnectionTest();

  bool Sending() const { return sending_; }
  int32_t LastSendResult() const { return lastSendResult_; }

 signals:
  // The connection test has ended; the form is shown when `reached`.
  void connectionTested(bool reached);
  // A send has ended: 1 sent, 0 an extra file could not be read, -1000 failed.
  void sendFinished(int result);
  // One upload step, after the progress bar was updated for it.
  void uploadProgressed(qint64 sent, qint64 total);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void FormShow();
  void ApplyFeedbackType();
  void btnSendClick();
  void btnSendFileClick();
  void LimitDescription();
  void SaveContact();
  // Starts the post; kSendFileUnreadable when the extra file could not be read.
  int32_t Send();
  void SendDone(int32_t result, const QString& errorMessage);
  void OnUploadProgress(qint64 sent, qint64 total);
  bool Show(const std::string& text, const char* title, int icon);
  QString ProductName() const;
  std::string Subject() const;

  WebMessages& messages_;
  WebClient* client_ = nullptr;
  FeedbackSetup setup_;
  std::string serviceHost_;
  WhenIdle whenIdle_;
  bool testing_ = false;  // a connection test is under way
  bool sending_ = false;
  QNetworkReply* post_ = nullptr;  // the send in flight
  bool uploadBegun_ = false;
  int32_t lastSendResult_ = 0;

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
