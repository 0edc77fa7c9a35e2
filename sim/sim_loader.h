// The sensor's resident bootstrap loader, simulated: it answers the attach and
// check probes, executes framed commands on a SimFlash, records everything the
// host sent, and can be told to misbehave.
//
// Not synchronised by itself: the PtyServer (or the endpoint in front of it)
// calls it under PtyServer::Lock(), and tests inspect or reconfigure it under
// that same lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_endpoint.h"
#include "sim/sim_flash.h"

namespace kivo::sim {

enum class LoaderState {
  kNotRunning,            // the sensor runs its firmware; the loader answers nothing
  kWaitingForConnection,  // "\r" gets "$\r"; "P" gets "#\r" and enters command mode
  kCommandMode,           // "\r" gets "?\r", "P" gets "#\r"; framed commands are executed
};

// What the loader did with one thing the host sent.
enum class LoaderReply {
  kAcknowledged,   // a frame executed and answered "+..."
  kRefused,        // a frame answered "-\r": bad checksum, bad argument, flash refused, injected
  kProbeAnswered,  // a probe ("\r" or "P") answered
  kUnanswered,     // not running, silent, or a probe the state has no answer for
};

struct LoaderEvent {
  bool probe = false;    // an unframed "\r" or "P" rather than a frame
  std::string text;      // the frame without its carriage return, or the probe character
  char letter = 0;       // the frame's command letter, or the probe character
  std::string argument;  // between the letter and the "." (empty for probes)
  LoaderReply reply = LoaderReply::kUnanswered;
};

struct SimLoaderConfig {
  LoaderState initialState = LoaderState::kCommandMode;
  uint32_t version = 100;             // answered to "g" as "+100+\r"
  std::string waitingAnswer = "$\r";  // answer to "\r" while waiting for a connection
  uint32_t mainEnd = SimFlash::kDefaultMainEnd;
};

class SimLoader : public SimEndpoint {
 public:
  explicit SimLoader(SimLoaderConfig config = {});

  void OnHostBytes(std::string_view bytes, ReplySink& out) override;

  // Called right after the answer to "V": the loader has stored the vectors and
  // restarted the sensor into its firmware (the loader is then kNotRunning).
  // Runs on the line's thread, under the line's lock.
  std::function<void()> onRestart;

  LoaderState State() const { return state_; }
  // E.g. a simulated sensor starting its loader on request.
  void SetState(LoaderState state);

  SimFlash& Flash() { return flash_; }
  const SimFlash& Flash() const { return flash_; }
  // The loader's write pointer ("@" sets it, every accepted "W" moves it on).
  uint32_t WritePointer() const { return pointer_; }

  // --- recorded traffic ---
  const std::vector<LoaderEvent>& Events() const { return events_; }
  // The frames (not probes), optionally only those of one letter.
  std::vector<LoaderEvent> Frames(char letter = 0) const;
  // Every byte received, in order, whatever the state.
  const std::string& Received() const { return received_; }
  void ClearRecord();

  // --- faults ---
  // The next `count` frames (count < 0: all from now on) are answered "-\r" and
  // not executed. `letter` limits this to one command letter; 'P' refuses the
  // connect probe instead (answered "-\r", the state stays).
  void RefuseNext(int count, char letter = 0);
  // Stops answering and executing after `afterCommands` more frames or probes
  // (0: at once). Bytes keep being recorded.
  void GoSilent(int afterCommands = 0);
  void Wake();
  // The next answer is not sent, though its command is executed.
  void DropNextAnswer();
  // The next answer is sent with the byte at `index` replaced by `replacement`.
  void GarbleNextAnswer(std::size_t index = 0, char replacement = '~');
  // Every answer is preceded by this pause on the line (0: answer at once).
  void SetAnswerDelay(uint32_t ms) { answerDelayMs_ = ms; }

 private:
  void OnByte(char c, ReplySink& out);
  void OnProbe(char c, ReplySink& out);
  void OnFrame(const std::string& line, ReplySink& out);
  // Executes a well-formed frame; false refuses it.
  bool Execute(char letter, const std::string& argument, std::string* answer);
  bool Silenced();
  bool ConsumeRefusal(char letter);
  void Answer(std::string answer, ReplySink& out);

  LoaderState state_;
  SimLoaderConfig config_;
  SimFlash flash_;
  uint32_t pointer_ = 0;
  std::string line_;
  bool restartPending_ = false;

  std::vector<LoaderEvent> events_;
  std::string received_;

  int refuseCount_ = 0;
  char refuseLetter_ = 0;
  int silentAfter_ = -1;  // -1: never
  bool silent_ = false;
  bool dropNext_ = false;
  bool garbleNext_ = false;
  std::size_t garbleIndex_ = 0;
  char garbleReplacement_ = '~';
  uint32_t answerDelayMs_ = 0;
};

}  // namespace kivo::sim
