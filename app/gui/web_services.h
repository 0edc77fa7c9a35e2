// Hangs the web services off the main window: "Send Feedback to Derivod..." opens
// the feedback form after a connection test, "Check for Newer Firmware Version"
// and the start-up timer run the newer-version check. Nothing that shows a message
// runs while an update is in progress: it waits for the run to end.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivo::web {
class FrmWeb;
class VersionCheck;
class WebMessages;
}  // namespace kivo::web

namespace kivo::gui {

class MainWindow;

struct WebServicesOptions {
  web::WebMessages* messages = nullptr;  // not owned; the real message boxes when absent
  std::string baseUrl;                   // the web service; resolved from the settings when empty
  int timeoutMs = 0;                     // 0: the client's default
};

class WebServices : public QObject {
  Q_OBJECT

 public:
  // Creates the feedback form frmWeb as a window of its own. `window` owns both
  // the form and this object.
  explicit WebServices(MainWindow& window, WebServicesOptions options = {});
  ~WebServices() override;

  web::FrmWeb& Form() { return *form_; }
  web::VersionCheck& Check() { return *check_; }

 private:
  void SendFeedbackClick();
  void CheckforUpdatesClick(bool silent);
  void WhenIdle(std::function<void()> work);

  MainWindow& window_;
  std::unique_ptr<web::WebMessages> ownMessages_;
  web::WebMessages* messages_ = nullptr;
  web::FrmWeb* form_ = nullptr;
  web::VersionCheck* check_ = nullptr;
  std::string host_;
};

}  // namespace kivo::gui
