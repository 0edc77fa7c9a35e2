// Helpers shared by the SDI-12 layer's sources: its log line and the reading of
// an answer line's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdi12/kivo_sdi12.h"
#include "transport/kivo_log.h"

namespace kivo::sdi {

// One line with the tag "KivoSDI12" at level 30, when the context has a log.
void Log(const KivoSDI12& sdi, const char* format, ...) KIVO_PRINTF_FORMAT(2, 3);

// The data of an answer line: from its second character, one leading blank or tab
// skipped, at most `capacity` characters, cut at the first line end. A line end
// never counts as the skipped white space, so "0\r\n" has no data.
std::string AnswerData(std::string_view answer, std::size_t capacity);

inline bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// An answer as the operations read it: SDISendCommand's result and the reply
// text (empty after a failure).
struct Answer {
  int result;
  std::string text;
};
Answer Send(KivoSDI12& sdi, const std::string& command);

// True when `value` can travel inside an SDI-12 command: no "!" (it would end the
// command early), no control characters, and none of the communication device's
// own control characters "[", "]", "|" and "`" (they would cut the command).
bool FitsInCommand(std::string_view value);

// Which calibrations a sensor type has: the second is read ("Xa") by these types and
// written back ("Xb") by all of them but 108, which keeps its own.
bool ReadsSecondCalibration(uint8_t type);
bool WritesSecondCalibration(uint8_t type);
// Q3 sensors (122, 120) report unused terms as "-1"; they are stored as "+0".
bool IsQ3(uint8_t type);
bool RemoveMinusOnes(std::string& answer);

}  // namespace kivo::sdi
