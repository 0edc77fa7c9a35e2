// The newer-version check: asks the web service's version finder for the target's
// latest version, compares it with the local one and offers the download or the
// page about it. From the menu every outcome is told; the start-up check is silent
// except for the offer of a newer version.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "web/version_answer.h"
#include "web/version_verdict.h"

namespace kivo::web {

class WebClient;
class WebMessages;

class VersionCheck : public QObject {
  Q_OBJECT

 public:
  // Runs a piece of work that shows messages, now or once the updater is idle.
  using WhenIdle = std::function<void(std::function<void()>)>;

  // `client` and `messages` must outlive the check; message boxes sit over `parent`.
  VersionCheck(WebClient& client, WebMessages& messages, QWidget* parent);

  // Defaults to running at once.
  void SetWhenIdle(WhenIdle whenIdle) { whenIdle_ = std::move(whenIdle); }

  // Starts one check; false when it does not run (empty path or local version 0),
  // in which case nothing is sent and nothing is shown.
  bool Run(const VersionCheckRequest& request);

 signals:
  // A check has ended: the web version (0 or more), or -1001 or -1002.
  void finished(int result);

 private:
  void Conclude(const VersionCheckRequest& request, int32_t error, const std::string& errorMessage,
                const VersionAnswer& answer);
  bool Show(const std::string& text, const std::string& title, bool yesNo, int icon);

  WebClient& client_;
  WebMessages& messages_;
  QPointer<QWidget> parent_;
  WhenIdle whenIdle_;
};

}  // namespace kivo::web
