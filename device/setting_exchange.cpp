/*
 * Carries out one setting command and its logging. The constructor records the start time. Set and
 * Get send a command through DeviceCommand, waiting for the '>' prompt with a 1500 ms timeout, and
 * Set checks the reply for the acceptance text. Fail, Text, Number and Note prefix the member name
 * and append the elapsed milliseconds. The free helpers cut a value out of a reply.
 */
#include "device/setting_exchange.h"

#include <cctype>
#include <cstring>

#include "device/device_command.h"
#include "device/device_log.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {

SettingExchange::SettingExchange(KivoSerial& context, const char* member)
    : context_(context), member_(member), start_(MsClock()) {}

int SettingExchange::Elapsed() const {
  // Unsigned subtraction keeps the elapsed time right across a wrap of MsClock.
  return static_cast<int>(MsClock() - start_);
}

int SettingExchange::Set(const char* command, const char* accepted) {
  char reply[kSettingReplyBytes] = {};
  uint32_t capacity = sizeof reply;
  int result = DeviceCommand(context_, command, '>', kSettingTimeoutMs, reply, &capacity, nullptr);
  if (result < 0) return result;
  // The acceptance text may appear anywhere in the reply; with "\r>", old firmware is accepted
  // when a carriage return precedes its prompt.
  return std::strstr(reply, accepted) != nullptr ? 1 : -30;
}

const char* SettingExchange::AcceptedForOldFirmware() const {
  return context_.info.newFirmware ? "OK" : "\r>";
}

int SettingExchange::Get(const char* command, char* reply, uint32_t bytes) {
  uint32_t capacity = bytes;
  // The reply length that DeviceCommand reports in `capacity` is discarded; callers rely on the
  // zeroed buffer being terminated.
  return DeviceCommand(context_, command, '>', kSettingTimeoutMs, reply, &capacity, nullptr);
}

int SettingExchange::Fail(int code) const {
  DeviceLog(context_, kLogError, "%s failed with error %d (%d ms)", member_, code, Elapsed());
  return code;
}

int SettingExchange::Text(const char* phrase, const char* value) const {
  DeviceLog(context_, kLogVerbose, "%s %s \"%s\" (%d ms)", member_, phrase, value, Elapsed());
  return 1;
}

int SettingExchange::Number(const char* phrase, long value) const {
  DeviceLog(context_, kLogVerbose, "%s %s %ld (%d ms)", member_, phrase, value, Elapsed());
  return 1;
}

void SettingExchange::Note(const char* line) const {
  // "PortsCommand: ports are ..." joins the member's name without a blank.
  const char* blank = line[0] == ':' ? "" : " ";
  DeviceLog(context_, kLogVerbose, "%s%s%s (%d ms)", member_, blank, line, Elapsed());
}

const char* AfterFirstReturn(const char* reply) {
  const char* cr = std::strchr(reply, '\r');
  return cr != nullptr ? cr + 1 : reply;
}

int CopyLineValue(const char* text, char* field, std::size_t chars) {
  // A reply that starts with the prompt holds no value, which counts as an empty read (-31).
  if (*text == '>') return -31;
  std::size_t n = 0;
  while (n < chars && text[n] != '\0' && text[n] != '\r') ++n;
  if (n == 0) return -30;
  // The field must hold chars + 1 bytes; for example, with chars 8, nine bytes including the
  // terminator.
  std::memcpy(field, text, n);
  field[n] = '\0';
  return 1;
}

int CopyTextValue(const char* reply, char* field, std::size_t chars) {
  while (*reply != '\0' && std::isspace(static_cast<unsigned char>(*reply))) ++reply;
  // Leading blanks, including a carriage return, are skipped first, so "\r\nabc\r>" yields "abc".
  return CopyLineValue(reply, field, chars);
}

}  // namespace kivo
