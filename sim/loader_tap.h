// The sensor's bus as the device sees it when loader faults or triggers must act
// between two frames: it passes pass-through commands on to the sensor untouched
// and hands the loader the host's bytes one at a time, so that a fault can start
// after the K-th frame of one letter ("--loader-refuse -1:X@4" lets the four INFO
// segments be erased and refuses the main flash), one letter can be slowed
// ("--loader-delay 10:W") and a tap sees each frame before the loader does.
//
// Called on the line's thread under PtyServer::Lock(), like the sensor itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/sdi_bus.h"
#include "sim/sim_endpoint.h"
#include "sim/sim_sensor.h"
#include "sim/sim_tap.h"

namespace kivo::sim {

struct LoaderTapConfig {
  // Refuse `refuseCount` frames of `refuseLetter` (-1: all) once `refuseAfter` of
  // them went through.
  int refuseCount = 0;
  char refuseLetter = 0;
  int refuseAfter = 0;
  // Pause `delayMs` before the answer to each frame of `delayLetter`.
  uint32_t delayMs = 0;
  char delayLetter = 0;
};

class LoaderTap : public SdiBus, public SimEndpoint {
 public:
  // `tap` (may be null, not owned) sees every frame, and every connect probe "P".
  LoaderTap(SimSensor& sensor, LoaderTapConfig config, SimTap* tap);

  std::string Command(std::string_view command) override { return sensor_.Command(command); }
  void Break() override { sensor_.Break(); }
  SimEndpoint* Loader() override { return sensor_.Loader() != nullptr ? this : nullptr; }
  void PowerCycle() override;

  void OnHostBytes(std::string_view bytes, ReplySink& out) override;

 private:
  SimSensor& sensor_;
  LoaderTapConfig config_;
  SimTap* tap_;
  int refuseAfter_ = 0;
  int powerCycles_ = 0;
  char first_ = 0;  // the letter of the frame being received
};

}  // namespace kivo::sim
