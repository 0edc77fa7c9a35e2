// A digital sensor on the simulated communication device's SDI-12 bus. It answers
// the standard commands ("a!", "aI!", "aAb!") and the maker's extended ones:
//
//   "aX4!" / "aX5<v>!"   first calibration        "aXa!" / "aXb<v>!"  second
//   "aXO!" / "aXO<v>!"   third                    "aX#!" / "aX#<v>!"  serial number
//   "aX8!"               type: "a<c>" or "a <n>"  "aX9 <c or n>!"     set the type
//   "aB!"                starts the resident loader, or "aNo BSL" without one
//   "apost!"             "aCode Good" / "aCode Corrupt", by checking the flash
//
// "a" is the sensor's address or the wildcard "?"; writes answer "aOK". Like the
// real firmware it keeps its address, serial number, type and calibrations in the
// information memory (0x1800..0x19FF of its flash): erasing that memory (as an
// update does) returns them to the factory defaults when the sensor restarts.
//
// The loader is a SimLoader on the same flash, reached through the device's "]"
// bridge; after "V" it restarts the sensor into the firmware it now holds, which
// from then on reports its own version: the one the image names in its constants
// ("BRN22 1.07" after the self-check descriptor), else kEmbeddedImageVersion.
// A power cycle (PowerCycle) restarts whatever the flash holds: the firmware when
// it is intact, else the loader, waiting for a connection. Either way the version
// stays what it was, since only "V" puts new firmware in charge.
//
// Not synchronised by itself: like the device it hangs on, it is called under
// PtyServer::Lock(), and tests read or change it under that same lock.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sdi_bus.h"
#include "sim/sim_loader.h"

namespace kivo::sim {

struct SimSensorConfig {
  int type = 92;               // type code, "\" (92) the Brenta 22 Anemometer
  bool typeIsNumeric = false;  // "?X8!" answers "0 92" rather than "0\"
  uint32_t version = 400;      // three digits in the identification
  // The identification "?I!" answers: address, SDI-12 version, vendor (8 characters),
  // model (6), the version's three digits and the rest.
  std::string sdiVersion = "13";
  std::string vendor = "VAZAVAD";
  std::string model = "BRN22";
  std::string identificationRest = "SN0001";
  // Settings the sensor starts with.
  char address = '0';
  std::string sn = "00123";  // empty: the sensor has no serial number ("?X#!" answers "0")
  std::string calibration = "1.0 0.5 0.25";
  std::string calibration2 = "1 1.5 2.5";
  std::string calibrationXO;
  bool hasLoader = true;        // false: "?B!" answers "No BSL"
  bool firmwareInPlace = true;  // the flash starts with the embedded image programmed
  // The version the firmware reports once "V" restarted the sensor into it (0: the
  // version the image names, else kEmbeddedImageVersion).
  uint32_t updatedVersion = 0;
};

// What the firmware a reflash put in does wrong, from the first restart into it on.
// Writes go by name: "X#", "X5", "Xb", "XO", "X9" and "A" (the address change); a
// read of "X#" or "XO" is no write and is answered as usual.
struct SimReflashFaults {
  std::set<std::string> ignore;  // the write gets no answer and is not stored
  std::set<std::string> drop;    // answered as if taken ("aOK", "b" for "aAb!"), not stored
  std::set<std::string> refuse;  // answered "aERROR", not stored
  // The new firmware has no type of its own: with its information memory erased (as
  // an update leaves it) "aX8!" answers the address alone until "aX9" stores a type.
  bool noType = false;
};

// What a faulty sensor does. Change it under the line's lock.
struct SimSensorFaults {
  bool silent = false;          // answers nothing at all
  bool onlyProbe = false;       // answers "?!" (and "a!") only
  bool onlyAfterBreak = false;  // answers a command only when a break came before it
  bool refuseWrites = false;    // "ERROR" to every write (X5, Xb, XO, X#, X9)
  bool corruptReflash = false;  // a byte of the new image is damaged when the sensor restarts
  int dropAnswers = 0;          // the next n answers are not sent
  // Commands answered with nothing, by name: "I", "A", "X4", "X5", "Xa", "Xb", "XO",
  // "X#", "X8", "X9", "B", "post" (a read and a write of "XO" and "X#" share the name).
  std::set<std::string> ignored;
  // Commands answered "aERROR", by the same names.
  std::set<std::string> refused;
  SimReflashFaults afterReflash;
};

// A snapshot of the sensor for tools and tests (ToJson gives it as one JSON object).
struct SimSensorState {
  char address = '0';
  std::string sn;
  std::string calibration;
  std::string calibration2;
  std::string calibrationXO;
  int type = 0;
  bool typeIsNumeric = false;
  uint32_t version = 0;
  std::string identification;  // the "?I!" answer without its line end
  bool hasLoader = true;
  std::string loaderState;      // "not running", "waiting for a connection", "command mode"
  bool settingsErased = false;  // the information memory holds no settings (factory defaults)
  bool firmwareIntact = false;  // the flash passes the image self-check
  int restarts = 0;             // restarts by the loader's "V"
};
// The state as one JSON object, and as its text (one line; bytes that are not UTF-8
// are written as U+FFFD).
nlohmann::ordered_json StateObject(const SimSensorState& state);
std::string JsonText(const nlohmann::ordered_json& object);
std::string ToJson(const SimSensorState& state);

class SimSensor : public SdiBus {
 public:
  explicit SimSensor(SimSensorConfig config = {});

  // --- the bus ---
  std::string Command(std::string_view commandUpToBang) override;
  void Break() override;
  SimEndpoint* Loader() override;
  // Power off and on: a silenced loader wakes; the sensor starts its firmware when
  // the flash holds it intact, else its loader waits for a connection.
  void PowerCycle() override;

  // --- state ---
  SimSensorState State() const;
  // The settings as the information memory holds them now (factory defaults when erased).
  char Address() const;
  std::string SerialNumber() const;
  std::string Calibration() const;
  std::string Calibration2() const;
  std::string CalibrationXO() const;
  int Type() const;
  bool FirmwareIntact() const;

  SimLoader& ResidentLoader() { return loader_; }
  SimFlash& Flash() { return loader_.Flash(); }
  SimSensorFaults& Faults() { return faults_; }
  SimSensorConfig& Config() { return config_; }

  // --- record ---
  // Every command the bus brought, as written ("?I!"); breaks as "|".
  const std::vector<std::string>& Received() const { return received_; }
  int Count(std::string_view item) const;
  void ClearReceived() { received_.clear(); }

 private:
  struct Settings {
    char address = '0';
    int type = 0;
    std::string sn;
    std::string calibration;
    std::string calibration2;
    std::string calibrationXO;
  };

  std::string Answer(char address, std::string_view body);
  std::string ApplyWrite(char address, std::string_view name, std::string_view value);
  // The answer of the new firmware's faulty write, or nullopt when it has no fault.
  std::optional<std::string> ReflashFault(char address, std::string_view name,
                                          std::string_view value) const;
  bool Reflashed() const { return restarts_ > 0; }
  Settings Load() const;
  bool Store(const Settings& settings);
  Settings Factory() const;
  void OnRestart();
  void DamageImage();
  std::string Identification(char address) const;

  SimSensorConfig config_;
  SimSensorFaults faults_;
  SimLoader loader_;
  bool breakSeen_ = false;
  int restarts_ = 0;
  uint32_t version_;  // of the firmware running now
  std::vector<std::string> received_;
};

}  // namespace kivo::sim
