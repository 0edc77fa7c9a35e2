// The settings-file reader: any file text is refused changing nothing, or read
// into fields no longer than the reader keeps.
#include <string>

#include "protocol/info_file.h"
#include "sdi12/kivo_sdi12.h"
#include "tests/fuzz/fuzz_check.h"
#include "transport/serial_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kivo;
  SerialPort unused;
  KivoSDI12 sdi(nullptr, unused);
  sdi.calibration = "before";
  const int result = ParseSensorInfoText(fuzz::Bytes(data, size), sdi);
  KIVO_FUZZ_CHECK(result == 1 || result == kInfoFileNotSensorFile);
  if (result != 1) {
    KIVO_FUZZ_CHECK(sdi.calibration == "before");
    return 0;
  }
  KIVO_FUZZ_CHECK(sdi.calibration.size() <= kInfoFileCalibrationChars);
  KIVO_FUZZ_CHECK(sdi.calibration2.size() <= kInfoFileCalibrationChars);
  KIVO_FUZZ_CHECK(sdi.calibrationXO.size() <= kInfoFileCalibrationChars);
  KIVO_FUZZ_CHECK(sdi.sn.size() <= kInfoFileSerialNumberChars);
  KIVO_FUZZ_CHECK(sdi.calibrationXOValid || sdi.calibrationXO.empty());
  return 0;
}
