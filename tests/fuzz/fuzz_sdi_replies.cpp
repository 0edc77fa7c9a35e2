// The sensor's SDI-12 answers: identification, serial number, type, the three
// calibrations, and the conversion of an old calibration layout. The first two
// bytes pick the sensor type and firmware version the answer is read for, the
// third the parser; the rest is the answer (a reply buffer ends at its first NUL).
#include <cmath>
#include <cstdio>
#include <string>

#include "sdi12/kivo_sdi12.h"
#include "sdi12/sdi_replies.h"
#include "tests/fuzz/fuzz_check.h"
#include "transport/serial_port.h"

namespace {

using namespace kivo;

// A calibration the conversion produced holds six finite numbers.
void CheckConverted(const std::string& text) {
  double v[6];
  char rest = 0;
  KIVO_FUZZ_CHECK(std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf%c", &v[0], &v[1], &v[2], &v[3],
                              &v[4], &v[5], &rest) == 6);
  for (double x : v) KIVO_FUZZ_CHECK(std::isfinite(x));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The types and versions whose answers are read differently.
  constexpr uint8_t kTypes[] = {92, 93, 94, 103, 104, 107, 108, 116, 117, 119, 120, 121, 122};
  constexpr uint32_t kVersions[] = {0,   105, 300, 339, 340, 352, 353,
                                    355, 356, 399, 400, 401, 402, 999};
  const uint8_t type = kTypes[data[0] % sizeof kTypes];
  const uint32_t version = kVersions[data[1] % (sizeof kVersions / sizeof kVersions[0])];
  const std::string answer = fuzz::CText(fuzz::Bytes(data + 3, size - 3));

  switch (data[2] % 6) {
    case 0: {
      const sdi::Identification id = sdi::ParseIdentification(answer);
      KIVO_FUZZ_CHECK(id.identity.size() <= kSdiIdentityChars);
      KIVO_FUZZ_CHECK(id.identity.find('\r') == std::string::npos);
      KIVO_FUZZ_CHECK(id.version <= 999);
      break;
    }
    case 1: {
      std::string sn = "kept";
      if (sdi::ParseSerialNumber(answer, &sn)) {
        KIVO_FUZZ_CHECK(sn.size() <= kSdiReplyBytes);
        KIVO_FUZZ_CHECK(sn.find_first_of("\r\n") == std::string::npos);
      } else {
        KIVO_FUZZ_CHECK(sn == "kept");
      }
      break;
    }
    case 2: {
      const sdi::SensorTypeAnswer parsed = sdi::ParseSensorType(answer);
      KIVO_FUZZ_CHECK(!parsed.numeric || (answer.size() > 1));
      break;
    }
    case 3: {
      bool rewritten = false;
      const std::string calibration = sdi::ParseFirstCalibration(type, answer, &rewritten);
      KIVO_FUZZ_CHECK(calibration.size() <= kSdiCalibrationChars);
      KIVO_FUZZ_CHECK(!rewritten || type == 120 || type == 122);
      if (rewritten) KIVO_FUZZ_CHECK(calibration.find("-1 ") == std::string::npos);
      break;
    }
    case 4: {
      bool defaulted = false;
      const int result = answer.empty() ? -22 : static_cast<int>(answer.size());
      const std::string calibration =
          sdi::ParseSecondCalibration(type, version, result, answer, &defaulted);
      KIVO_FUZZ_CHECK(calibration.size() <= kSdiCalibrationChars);
      KIVO_FUZZ_CHECK(calibration.find_first_of("\r\n") == std::string::npos);
      break;
    }
    default: {
      SerialPort unused;
      KivoSDI12 sdi(nullptr, unused);
      sdi.version = version;
      sdi.calibration = answer.substr(0, kSdiCalibrationChars);
      const std::string before = sdi.calibration;
      const int result = SDIConvertCalibration(sdi);
      KIVO_FUZZ_CHECK(result == 1 || result == 0 || result == kSdiNotTaken);
      if (result == 1) {
        CheckConverted(sdi.calibration);
      } else {
        KIVO_FUZZ_CHECK(sdi.calibration == before);
      }
      break;
    }
  }
  return 0;
}
