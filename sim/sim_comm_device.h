// The communication device, simulated: a Pravik hand-held reader, a Sorvel Comm
// Device, an unknown device or an old-firmware logger, speaking the device text
// protocol at its command prompt, relaying SDI-12 commands to an SdiBus in
// pass-through, and bridging the line to the sensor's bootstrap loader.
//
// Command prompt. Lines end in "\r"; each answer is "\r" + text + "\r>", an answer
// without text is "\r\r>":
//   "get -ver\r"     -> the version text, e.g. "\rQK 2.10\r>" (an old-firmware logger
//                       answers "\rERROR\r>")
//   "get -hver\r"    -> the hardware revision letter, e.g. "\rB\r>" (none: ERROR)
//   "get -batt\r"    -> the battery text, e.g. "\r87\r>" (none: ERROR)
//   "set -baud %d\r" -> "\rOK\r>", then the device runs at the code's rate (0 9600,
//                       1 19200, 2 38400, 3 57600, 4 115200, 5 230400, 6 460800) and
//                       reports it with ReplySink::SetBaud; a bad code: ERROR
//   "show\r"         -> "\rID: <name>\rVersion: <v>\rRadio: <n>\rWake: <n>\rResets: <n>\r>"
//   "logout\r"       -> "\rOK\r>"
//   "\r"             -> "\r>"
//   anything else    -> "\rERROR\r>"
//
// Control characters, one byte each, nothing is answered:
//   "["  pass-through, from any mode: every command up to its "!" goes to
//        SdiBus::Command and the sensor's answer line comes back as it is;
//   "|"  in pass-through (and in the bridge): a break on the bus, SdiBus::Break;
//   "]"  from the prompt or pass-through: bridges the line to SdiBus::Loader(), raw
//        bytes both ways (the loader's SetBaud is not passed on: the line keeps the
//        device's rate); in the bridge "]" changes nothing;
//   "`"  back to the command prompt from pass-through or the bridge.
// The loader protocol's frames and probes use only letters, hexadecimal digits, ".",
// "@" and "\r", so none of these four can be mistaken for loader traffic. At the
// prompt a control character drops a half-received line; "|" and "`" do nothing there.
// In pass-through they count only between commands: inside one (after its first
// character, up to its "!") they are data, as in the type command "?X9 ]!".
//
// The device powers its SDI-12 bus: switching it off and on (PowerCycle) brings it
// back at its prompt at 9600 baud with nothing half-received, and restarts the
// sensor. Bytes the host had sent in the same write are lost.
//
// Not synchronised by itself: the PtyServer calls it under PtyServer::Lock(), and
// tests read or change it under that same lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/comm_faults.h"
#include "sim/sdi_bus.h"
#include "sim/sim_endpoint.h"
#include "sim/sim_tap.h"

namespace kivo::sim {

struct CommDeviceConfig {
  std::string versionText = "QK 2.10";  // first line of the "get -ver\r" answer
  bool answersVersion = true;           // false: old firmware, "get -ver\r" is refused
  char hardwareRevision = 0;            // "get -hver\r"; 0: refused
  std::string battery;                  // "get -batt\r"; empty: refused
  bool canChangeBaud = true;            // "set -baud %d\r" accepted
  // The "show\r" page.
  std::string name = "KIVOSIM";
  std::string showVersion = "2.10";
  int radioMode = 0;
  int wakeInterval = 60;
  int resets = 0;
  // Timing of the faults kBabble and kLastMoment.
  uint32_t babbleIntervalMs = 50;
  uint32_t lastMomentMs = 380;  // just inside the host's 400 ms wait for "get -ver\r"
};

// A Pravik: "QK <version>", a hardware revision and a battery charge.
CommDeviceConfig PravikConfig(std::string_view version = "2.10", char hardwareRevision = 'B',
                              std::string_view battery = "87");
// A Sorvel Comm Device: "QSD <version>", no hardware revision, no battery.
CommDeviceConfig SorvelConfig(std::string_view version = "1.05");
// Any version text, e.g. "XYZ 1.00" (unknown) or "Tuvar 1.18" (not a comm device).
CommDeviceConfig OtherDeviceConfig(std::string_view versionText);
// A Tuvim logger whose firmware predates "get -ver\r": it answers only "show\r".
CommDeviceConfig OldLoggerConfig(std::string_view version = "1.12", std::string_view name = "TUV1");

enum class CommDeviceMode { kPrompt, kPassThrough, kLoaderBridge };
// "prompt", "pass-through", "bridge".
const char* CommDeviceModeName(CommDeviceMode mode);

class SimCommDevice : public SimEndpoint {
 public:
  static constexpr int kAlways = -1;

  explicit SimCommDevice(CommDeviceConfig config = PravikConfig(), SdiBus* bus = nullptr);

  void OnHostBytes(std::string_view bytes, ReplySink& out) override;
  bool TakesBytes() const override { return takesBytes_; }
  uint32_t TickMs() const override { return babbling_ ? config_.babbleIntervalMs : 0; }
  void OnTick(ReplySink& out) override;

  CommDeviceConfig& Config() { return config_; }
  // The bus the sensor hangs on; null attaches the empty bus. Not owned.
  void AttachBus(SdiBus* bus);
  // Shown every command line, control character and pass-through command before
  // they are carried out; null removes it. Not owned.
  void AttachTap(SimTap* tap) { tap_ = tap; }

  // The mode a run left the device in ("[" or "]" sent, "`" never came).
  void SetMode(CommDeviceMode mode);
  // Switched off and on: prompt, 9600 baud, no half-received line; the bus (and the
  // sensor on it) is power-cycled too. Fault rules stay.
  void PowerCycle();

  // --- faults at the command prompt ---
  // Answers the next `times` lines equal to `command` (every line when `command` is
  // empty; kAlways: from now on) with `fault`. kEcho, kSilence and kNoTerminator only
  // spoil the answer: the command is still carried out (a baud change happens). The
  // other faults replace the command. Rules are consulted in the order given.
  void Inject(CommFault fault, std::string_view command = {}, int times = kAlways);
  // Same, answering with exactly `bytes` instead (e.g. "\rHelp: get -? \r>", or a
  // 40-byte line); the command is not carried out.
  void InjectReply(std::string_view bytes, std::string_view command = {}, int times = kAlways);
  void ClearFaults() { rules_.Clear(); }

  // --- state and record ---
  CommDeviceMode Mode() const { return mode_; }
  uint32_t Baud() const { return baud_; }
  // In order: command lines with their "\r" ("get -ver\r"), control characters ("[",
  // "]", "`", "|") and pass-through commands with their "!" ("?I!"). Bytes sent
  // across the loader bridge are not listed (the loader records them).
  const std::vector<std::string>& Received() const { return received_; }
  // How many entries of Received() equal `item`.
  int Count(std::string_view item) const;
  void ClearReceived() { received_.clear(); }

 private:
  void OnPromptByte(char c, ReplySink& out);
  void OnPassThroughByte(char c, ReplySink& out);
  void OnControl(char c, ReplySink& out);
  void OnLine(const std::string& line, ReplySink& out);
  // The normal answer to a line, and whether it changes the line rate (0: no).
  std::string NormalAnswer(const std::string& line, uint32_t* newBaud) const;
  std::string ShowPage() const;
  void Bridge(std::string_view bytes, ReplySink& out);

  CommDeviceConfig config_;
  EmptySdiBus emptyBus_;
  SdiBus* bus_;
  SimTap* tap_ = nullptr;
  int powerCycles_ = 0;  // a change during OnHostBytes drops the rest of its bytes
  CommDeviceMode mode_ = CommDeviceMode::kPrompt;
  uint32_t baud_ = 9600;
  std::string line_;
  std::string sdiCommand_;
  CommFaultRules rules_;
  std::vector<std::string> received_;
  bool babbling_ = false;   // kBabble struck
  bool takesBytes_ = true;  // cleared by kStopReading
};

}  // namespace kivo::sim
