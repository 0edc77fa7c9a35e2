// Web service messages that answer at once and remember what was shown.
#pragma once

#include <QString>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "web/web_messages.h"

namespace kivo::web::test {

struct WebMessage {
  QString text;
  QString title;
  bool yesNo;
  int icon;
};

class FakeWebMessages : public WebMessages {
 public:
  bool Show(QWidget*, const QString& text, const QString& title, WebButtons buttons,
            int icon) override {
    shown.push_back({text, title, buttons == WebButtons::kYesNo, icon});
    if (buttons != WebButtons::kYesNo || answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool OpenAddress(const QString& address) override {
    opened.push_back(address);
    return browserWorks;
  }
  QString ChooseSendFile(QWidget*) override { return chosenFile; }

  std::vector<QString> Titles() const {
    std::vector<QString> titles;
    for (const WebMessage& m : shown) titles.push_back(m.title);
    return titles;
  }

  std::deque<bool> answers;  // Yes or No for the questions in turn; No once they run out
  bool browserWorks = true;
  QString chosenFile;
  std::vector<WebMessage> shown;
  std::vector<QString> opened;
};

}  // namespace kivo::web::test
