/*
 * Simulates a sensor's bootstrap loader on a byte stream. OnHostBytes records every byte. OnByte
 * then either treats a lone "\r" or "P" as a probe, or gathers bytes up to "\r" into a frame for
 * OnFrame. A frame is a letter, an argument, "." and four checksum digits: OnFrame checks it,
 * applies any injected refusal, and Execute acts on the SimFlash and the write pointer. Every
 * answer leaves through Answer, where the drop, garble and delay settings act. A "V" frame only
 * sets restartPending_, and OnFrame turns that into kNotRunning and onRestart after the answer is
 * written.
 */
#include "sim/sim_loader.h"

#include <cstdio>
#include <utility>

namespace kivo::sim {
namespace {

// Longer lines are refused anyway; keeping more of them would only cost memory.
constexpr std::size_t kMaxLine = 2048;
constexpr std::size_t kMaxDataDigits = 512;
constexpr std::size_t kVectorDigits = 4 * SimFlash::kVectorCount;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the host writes upper-case digits only
}

// Takes one to eight digits, which always fit in 32 bits; *value is written only on success, so a
// malformed "@" leaves the previous pointer.
bool ParseHex(std::string_view digits, uint32_t* value) {
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t v = 0;
  for (char c : digits) {
    const int d = HexValue(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

bool ParseAddress(std::string_view digits, uint32_t* address) {
  return (digits.size() == 4 || digits.size() == 5) && ParseHex(digits, address);
}

// Image words travel most significant digit first: "8112" is the byte 0x12
// followed by the byte 0x81.
bool ParseWords(std::string_view digits, std::vector<uint8_t>* bytes) {
  if (digits.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    uint32_t word = 0;
    if (!ParseHex(digits.substr(i, 4), &word)) return false;
    bytes->push_back(static_cast<uint8_t>(word & 0xFF));
    bytes->push_back(static_cast<uint8_t>(word >> 8));
  }
  return true;
}

// The frame's own check: letter, argument and "." summed modulo 65535.
bool ChecksumMatches(const std::string& line) {
  // Called only on well-formed lines of at least six characters, so dot indexes the "." and the
  // four characters after it are the expected sum. E.g. "g.0095": 'g' (103) plus '.' (46) is 149,
  // printed "0095".
  const std::size_t dot = line.size() - 5;
  uint32_t sum = 0;
  for (std::size_t i = 0; i <= dot; ++i) sum += static_cast<unsigned char>(line[i]);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04X", static_cast<unsigned>(sum % 0xFFFF));
  return line.compare(dot + 1, 4, expected) == 0;
}

}  // namespace

// state_ is declared before config_, so it reads the parameter before the move; flash_ follows
// config_ and reads the moved-in mainEnd.
SimLoader::SimLoader(SimLoaderConfig config)
    : state_(config.initialState), config_(std::move(config)), flash_(config_.mainEnd) {}

void SimLoader::SetState(LoaderState state) {
  state_ = state;
  line_.clear();
}

std::vector<LoaderEvent> SimLoader::Frames(char letter) const {
  std::vector<LoaderEvent> frames;
  for (const LoaderEvent& e : events_) {
    if (!e.probe && (letter == 0 || e.letter == letter)) frames.push_back(e);
  }
  return frames;
}

void SimLoader::ClearRecord() {
  events_.clear();
  received_.clear();
}

void SimLoader::RefuseNext(int count, char letter) {
  refuseCount_ = count;
  refuseLetter_ = letter;
}

// A positive count is spent in Silenced: GoSilent(2) lets two more frames or probes through and
// silences the third.
void SimLoader::GoSilent(int afterCommands) {
  if (afterCommands <= 0) {
    silent_ = true;
    silentAfter_ = -1;
  } else {
    silentAfter_ = afterCommands;
  }
}

void SimLoader::Wake() {
  silent_ = false;
  silentAfter_ = -1;
}

void SimLoader::DropNextAnswer() {
  dropNext_ = true;
}

void SimLoader::GarbleNextAnswer(std::size_t index, char replacement) {
  garbleNext_ = true;
  garbleIndex_ = index;
  garbleReplacement_ = replacement;
}

void SimLoader::OnHostBytes(std::string_view bytes, ReplySink& out) {
  received_.append(bytes);
  for (char c : bytes) OnByte(c, out);
}

void SimLoader::OnByte(char c, ReplySink& out) {
  switch (state_) {
    case LoaderState::kNotRunning:
      return;
    case LoaderState::kWaitingForConnection:
      // Other bytes are discarded without building a line, so nothing can be framed before the
      // connect probe.
      if (c == '\r' || c == 'P') OnProbe(c, out);
      return;
    case LoaderState::kCommandMode:
      // "P" never starts a frame, and an empty line is the "are you there" probe.
      if (line_.empty() && (c == '\r' || c == 'P')) {
        OnProbe(c, out);
      } else if (c == '\r') {
        std::string line;
        line.swap(line_);
        OnFrame(line, out);
      } else if (line_.size() < kMaxLine) {
        line_ += c;
      }
      return;
  }
}

bool SimLoader::Silenced() {
  if (silent_) return true;
  if (silentAfter_ == 0) {
    silent_ = true;
    silentAfter_ = -1;
    return true;
  }
  if (silentAfter_ > 0) --silentAfter_;
  return false;
}

bool SimLoader::ConsumeRefusal(char letter) {
  if (refuseCount_ == 0) return false;
  // Without a letter every frame letter qualifies but the 'P' probe does not; with one, only that
  // letter does. A negative count is never decremented, so it refuses indefinitely.
  if (refuseLetter_ == 0 ? letter == 'P' : refuseLetter_ != letter) return false;
  if (refuseCount_ > 0) --refuseCount_;
  return true;
}

void SimLoader::OnProbe(char c, ReplySink& out) {
  // The event is recorded before Silenced is asked, so a silenced probe stays in the record as
  // kUnanswered.
  LoaderEvent& event = events_.emplace_back();
  event.probe = true;
  event.text = std::string(1, c);
  event.letter = c;
  if (Silenced()) return;
  if (c == 'P') {
    if (ConsumeRefusal('P')) {
      event.reply = LoaderReply::kRefused;
      Answer("-\r", out);
      return;
    }
    state_ = LoaderState::kCommandMode;
    event.reply = LoaderReply::kProbeAnswered;
    Answer("#\r", out);
    return;
  }
  event.reply = LoaderReply::kProbeAnswered;
  Answer(state_ == LoaderState::kCommandMode ? "?\r" : config_.waitingAnswer, out);
}

void SimLoader::OnFrame(const std::string& line, ReplySink& out) {
  // Copied out before OnRestart may reach back into this loader.
  LoaderEvent event;
  event.text = line;
  event.letter = line.empty() ? '\0' : line[0];
  const bool wellFormed = line.size() >= 6 && line[line.size() - 5] == '.';
  if (wellFormed) event.argument = line.substr(1, line.size() - 6);
  events_.push_back(event);
  const std::size_t index = events_.size() - 1;
  if (Silenced()) return;

  std::string answer;
  // The checksum is tested before the refusal, so a corrupt frame does not use up an injected
  // refusal, and a refused frame never reaches Execute.
  const bool accepted = wellFormed && ChecksumMatches(line) && !ConsumeRefusal(event.letter) &&
                        Execute(event.letter, event.argument, &answer);
  events_[index].reply = accepted ? LoaderReply::kAcknowledged : LoaderReply::kRefused;
  Answer(accepted ? answer : std::string("-\r"), out);
  // The restart follows the answer, so the host still receives "+\r" for "V" before the loader
  // stops answering.
  if (restartPending_) {
    restartPending_ = false;
    SetState(LoaderState::kNotRunning);
    if (onRestart) onRestart();
  }
}

bool SimLoader::Execute(char letter, const std::string& argument, std::string* answer) {
  *answer = "+\r";
  switch (letter) {
    case 'g': {
      if (!argument.empty()) return false;
      *answer = "+" + std::to_string(config_.version) + "+\r";
      return true;
    }
    case '@':
      return ParseAddress(argument, &pointer_);
    case 'X': {
      uint32_t address = 0;
      return ParseAddress(argument, &address) &&
             flash_.EraseSegment(address) == SimFlash::Outcome::kDone;
    }
    case 'W': {
      std::vector<uint8_t> bytes;
      if (argument.empty() || argument.size() > kMaxDataDigits || !ParseWords(argument, &bytes)) {
        return false;
      }
      if (flash_.Program(pointer_, bytes) != SimFlash::Outcome::kDone) return false;
      // The pointer moves only after a successful program: eight digits written at 0x1000 leave it
      // at 0x1004.
      pointer_ += static_cast<uint32_t>(bytes.size());
      return true;
    }
    case 'V': {
      if (argument.size() != kVectorDigits) return false;
      // The vectors are words too, but as values, not as memory image text.
      std::array<uint16_t, SimFlash::kVectorCount> words{};
      for (int i = 0; i < SimFlash::kVectorCount; ++i) {
        uint32_t word = 0;
        // Unlike "W", the digits are read as a plain value: "1234" becomes 0x1234 with no byte
        // swap.
        if (!ParseHex(std::string_view(argument).substr(4 * i, 4), &word)) return false;
        words[i] = static_cast<uint16_t>(word);
      }
      flash_.WriteVectors(words);
      restartPending_ = true;
      return true;
    }
    default:
      return false;
  }
}

void SimLoader::Answer(std::string answer, ReplySink& out) {
  // A drop is taken first and leaves a pending garble for the answer after it; a garble whose
  // index lies past the answer's end is spent without changing anything.
  if (dropNext_) {
    dropNext_ = false;
    return;
  }
  if (garbleNext_) {
    garbleNext_ = false;
    if (garbleIndex_ < answer.size()) answer[garbleIndex_] = garbleReplacement_;
  }
  if (answerDelayMs_ > 0) out.Pause(answerDelayMs_);
  out.Write(answer);
}

}  // namespace kivo::sim
