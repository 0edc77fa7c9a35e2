// Engine texts are std::string in UTF-8; the widgets take QString.
#pragma once

#include <QString>
#include <string>

namespace kivo {

inline QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace kivo
