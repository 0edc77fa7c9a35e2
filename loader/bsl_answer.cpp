#include "loader/bsl_answer.h"

#include <cstddef>
#include <string_view>

namespace kivo {

// The rules both kinds of command share come first; `numeric` selects the rules
// that differ between them.
int BSLClassifyAnswer(const BSLExchange& x, const char* answer, bool numeric) {
  const auto first = static_cast<unsigned char>(answer[0]);
  const std::string_view text(answer, static_cast<std::size_t>(x.received));
  if (x.received >= 1 && first == '+' && x.lastSerial > 0) return x.received;
  if (x.received >= 2 && answer[1] == '+') return x.received;
  if (x.received >= 1 && (first == '?' || first == '-')) return -1;
  if (!numeric && x.received >= 1 && first == '\r') return -1;
  if (numeric && text.find("ERROR") != std::string_view::npos) return -1;
  if (x.received >= 1 && first == 'e') return x.received;
  if (!numeric && x.received >= 1 && (first == 0xC3 || first == 0xF0)) return x.received;
  if (numeric && x.received >= 1 && first == ';') return x.received;
  return x.provisional < 0 ? x.provisional : -1;
}

}  // namespace kivo
