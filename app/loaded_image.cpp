/*
 * Copies what a newly loaded firmware image says into the shared updater state and returns the
 * four captions the window shows for it. The target name comes from the instrument-type table row
 * for the image's type, and that name is then used for the settings path and the captions.
 */
#include "app/loaded_image.h"

#include "app/startup.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/instrument_type_table.h"

namespace kivo {

LoadedImageCaptions ApplyLoadedImage(UpdaterState& state, KivoBSLHost& loader) {
  // This writes back into the loader, so later readers of imageType see the digital-sensor type as
  // well.
  if (loader.imageType == 0) loader.imageType = kDigitalSensorImageType;
  const std::string typeName = InstrumentTypeRowFor(loader.imageType).name;

  LoadedImageCaptions captions;
  captions.imageName = loader.imageName;
  captions.userText1 = UserText1For(typeName);
  captions.commLabel = CommLabelFor(typeName);
  state.targetName = typeName;
  captions.connectLabel = ConnectLabelFor(state.targetName);
  // A negative image version is stored as 0, which ConfirmFirmware takes to mean "no version to
  // compare".
  state.offeredVersion = loader.imageVersion < 0 ? 0 : static_cast<uint32_t>(loader.imageVersion);
  state.settingsPath = SettingsPath(state.dataFolder, state.targetName);
  // Each erase notification then moves the bar one point.
  state.eraseStep = 1;
  // An empty image would divide by zero; keep the previous step then.
  if (loader.imageLength > 0) {
    // For example, an image of 70656 bytes gives a step of 0.5, so each upload write notification
    // adds half a percent to the bar.
    state.uploadStep = 35328.0f / static_cast<float>(loader.imageLength);
  }
  return captions;
}

}  // namespace kivo
