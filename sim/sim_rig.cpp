/*
 * Builds the members in declaration order. The sensor comes first, then triggers whose actions
 * call back into this rig, then the tap that wraps the sensor. Last comes the device, which gets
 * the tap as its bus only when a sensor is wanted. The constructor body then applies the sensor
 * faults, loader options and device options.
 */
#include "sim/sim_rig.h"

namespace kivo::sim {

SimRig::SimRig(const SimOptions& o, std::function<void(const std::string&)> announce)
    : sensor_(o.sensorConfig),
      triggers_(o.triggers, o.holdMs,
                SimTriggers::Actions{
                    .powerCycleSensor = [this] { PowerCycleSensor(); },
                    .silenceLoader = [this] { sensor_.ResidentLoader().GoSilent(0); },
                    .powerCycleDevice = [this] { PowerCycleDevice(); },
                    .announce = std::move(announce),
                }),
      tap_(sensor_, o.loaderTap, &triggers_),
      device_(o.device, o.sensor ? static_cast<SdiBus*>(&tap_) : nullptr) {
  sensor_.Faults() = o.sensorFaults;
  SimLoader& loader = sensor_.ResidentLoader();
  if (o.loaderActive) loader.SetState(LoaderState::kCommandMode);
  // A zero refusal count refuses nothing, and a negative silent-after count leaves the loader
  // talking.
  if (o.loaderRefuse != 0) loader.RefuseNext(o.loaderRefuse, o.loaderRefuseLetter);
  if (o.loaderSilentAfter >= 0) loader.GoSilent(o.loaderSilentAfter);
  loader.SetAnswerDelay(o.loaderDelayMs);
  for (const auto& [fault, command] : o.deviceFaults) device_.Inject(fault, command);
  device_.SetMode(o.deviceMode);
  device_.AttachTap(&triggers_);
}

std::string SimRig::StateJson() const {
  nlohmann::ordered_json state = StateObject(sensor_.State());
  state["deviceMode"] = CommDeviceModeName(device_.Mode());
  return JsonText(state);
}

}  // namespace kivo::sim
