/*
 * Implements the SDI-12 layer's shared helpers: the verbose log line, extraction of an answer
 * line's data, a send wrapper that turns SDISendCommand's buffer into a string, and the check that
 * a value can be embedded in a command.
 */
#include "sdi12/sdi_internal.h"

#include <cstdarg>
#include <cstdio>

#include "transport/kivo_log.h"

namespace kivo::sdi {

void Log(const KivoSDI12& sdi, const char* format, ...) {
  // Returns before formatting, so disabled logging costs nothing.
  if (sdi.log == nullptr || !sdi.log->Enabled(kLogVerbose)) return;
  // Room for the longest calibration text and the words around it.
  char line[kSdiCalibrationChars + 256];
  va_list args;
  va_start(args, format);
  // Longer lines are truncated to the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Passing the line through "%s" keeps any "%" in a logged value from being read as a format.
  sdi.log->Print(kLogVerbose, "KivoSDI12", "%s", line);
}

std::string AnswerData(std::string_view answer, std::size_t capacity) {
  // One character is only the address, so there is no data.
  if (answer.size() < 2) return std::string();
  std::string_view data = answer.substr(1);
  if (data.front() == ' ' || data.front() == '\t') data.remove_prefix(1);
  const std::size_t end = data.find_first_of("\r\n");
  if (end != std::string_view::npos) data = data.substr(0, end);
  if (data.size() > capacity) data = data.substr(0, capacity);
  return std::string(data);
}

Answer Send(KivoSDI12& sdi, const std::string& command) {
  char buffer[kSdiReplyBytes];
  uint32_t length = sizeof buffer;
  uint32_t elapsed = 0;
  const int result = SDISendCommand(sdi, command.c_str(), buffer, &length, &elapsed);
  // On failure the length is not used and the text is empty.
  return {result, result < 0 ? std::string() : std::string(buffer, length)};
}

bool FitsInCommand(std::string_view value) {
  for (char c : value) {
    // The unsigned copy lets bytes above 0x7F pass, while a plain char could be negative and fail
    // the control-character test.
    const auto u = static_cast<unsigned char>(c);
    if (c == '!' || u < 0x20 || u == 0x7F) return false;
    // The communication device acts on these even in pass-through.
    if (c == '[' || c == ']' || c == '|' || c == '`') return false;
  }
  return true;
}

}  // namespace kivo::sdi
