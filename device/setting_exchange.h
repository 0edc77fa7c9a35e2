// The shape every one-setting command shares: a get or set command through
// DeviceCommand, what an accepted write answers, how a value is cut from a reply,
// and the one failure line per member.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

struct KivoSerial;

constexpr uint32_t kSettingTimeoutMs = 1500;
constexpr uint32_t kSettingReplyBytes = 32;

class SettingExchange {
 public:
  SettingExchange(KivoSerial& context, const char* member);

  KivoSerial& Context() const { return context_; }
  const char* Member() const { return member_; }
  // Milliseconds since the member started.
  int Elapsed() const;

  // Sends a set command. 1 when the reply holds `accepted`, -30 when it does not,
  // else the transaction's code.
  int Set(const char* command, const char* accepted = "OK");
  // The accepted text of a write that old firmware answers with its bare prompt.
  const char* AcceptedForOldFirmware() const;

  // Sends a get command; the reply lands in `reply` (`bytes` long). Returns the
  // transaction's result.
  int Get(const char* command, char* reply, uint32_t bytes);

  // Logs "<member> failed with error %d (%d ms)" at level 1 and returns `code`.
  int Fail(int code) const;
  // Logs "<member> <phrase> \"<value>\" (%d ms)" at level 30 and returns 1.
  int Text(const char* phrase, const char* value) const;
  // Logs "<member> <phrase> <value> (%d ms)" at level 30 and returns 1.
  int Number(const char* phrase, long value) const;
  // Logs "<member> <line> (%d ms)" at level 30 (no blank before a line that starts
  // with ":").
  void Note(const char* line) const;

 private:
  KivoSerial& context_;
  const char* member_;
  uint32_t start_;
};

// Reads are direction 0, writes direction 1; nothing else.
inline bool ValidDirection(int direction) {
  return direction == 0 || direction == 1;
}

// The reply after its first carriage return (the whole reply when it has none).
const char* AfterFirstReturn(const char* reply);

// A text value: leading white space skipped, then up to the next carriage return
// or the end, at most `chars` characters. -31 when the first non-blank is the
// prompt, -30 when nothing is left to copy, else 1.
int CopyTextValue(const char* reply, char* field, std::size_t chars);

// A text value that starts right at `text` and runs to the next carriage return,
// at most `chars` characters. -31 when it starts with the prompt, -30 when empty.
int CopyLineValue(const char* text, char* field, std::size_t chars);

}  // namespace kivo
