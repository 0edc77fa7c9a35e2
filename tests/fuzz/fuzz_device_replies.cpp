// The communication device's replies: "get -ver\r", "show\r" and "get -batt\r" as
// the device layer reads them, and a version text as the instrument identity reads
// it. The first byte picks the parser; the rest is the reply (a reply buffer ends at
// its first NUL).
#include <cstring>
#include <string>

#include "device/device_replies.h"
#include "protocol/instrument_identity.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace kivo;

// An identified version line must carry a non-empty word and an in-range firmware version; any
// other outcome must leave the version at 0.
void Version(const std::string& reply) {
  VersionReply parsed;
  const VersionLine line = ParseVersionReply(reply.c_str(), &parsed);
  KIVO_FUZZ_CHECK(std::strlen(parsed.versionText) <= kDeviceVersionTextChars);
  if (line == VersionLine::kIdentified) {
    KIVO_FUZZ_CHECK(parsed.firmwareVersion >= 0);
    KIVO_FUZZ_CHECK(parsed.firmwareVersion <= kMaxMajorVersion * 100 + 99);
    KIVO_FUZZ_CHECK(parsed.word[0] != '\0');
  } else {
    KIVO_FUZZ_CHECK(parsed.firmwareVersion == 0);
  }
}

// Whatever the page holds, the error count stays in 0..31, the texts within their limits, and
// tooOld is set exactly when a version below kOldestShowVersion was found.
void Show(const std::string& reply) {
  ShowReply page;
  ParseShowReply(reply.c_str(), &page);
  KIVO_FUZZ_CHECK(page.errors >= 0 && page.errors <= 31);
  KIVO_FUZZ_CHECK(std::strlen(page.name) <= kDeviceNameChars);
  KIVO_FUZZ_CHECK(std::strlen(page.versionText) <= kDeviceVersionTextChars);
  if (page.hasVersion) {
    KIVO_FUZZ_CHECK(page.firmwareVersion >= 0);
    KIVO_FUZZ_CHECK(page.firmwareVersion <= kMaxMajorVersion * 100 + 99);
  }
  KIVO_FUZZ_CHECK(page.tooOld == (page.hasVersion && page.firmwareVersion < kOldestShowVersion));
}

void Battery(const std::string& reply) {
  // The sentinel shows that a refused battery reply leaves the output untouched.
  int32_t percent = -12345;
  if (!ParseBatteryReply(reply.c_str(), &percent)) KIVO_FUZZ_CHECK(percent == -12345);
}

void Identity(const std::string& text) {
  InstrumentIdentity identity;
  // The identity starts filled from 14 and 210 so a change can be seen: -10 is allowed only for
  // empty text that changed nothing, and a success or any change must leave type and version in
  // range.
  FillInstrumentIdentity(14, 210, identity);
  const InstrumentIdentity before = identity;
  const int result = ParseInstrumentVersion(text.c_str(), &identity);
  KIVO_FUZZ_CHECK(result == 1 || result == -10 || result == -30);
  if (result == -10) KIVO_FUZZ_CHECK(text.empty() && identity == before);
  if (result >= 0 || identity != before) {
    KIVO_FUZZ_CHECK(identity.type < kInstrumentTypeCount);
    KIVO_FUZZ_CHECK(identity.version <= static_cast<uint32_t>(kMaxMajorVersion * 100 + 99));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // An empty input has no selector byte.
  if (size == 0) return 0;
  // Cutting at the first NUL gives each parser what a C reply buffer would hold.
  const std::string reply = fuzz::CText(fuzz::Bytes(data + 1, size - 1));
  // The first byte modulo 4 picks one of the four parsers.
  switch (data[0] % 4) {
    case 0:
      Version(reply);
      break;
    case 1:
      Show(reply);
      break;
    case 2:
      Battery(reply);
      break;
    default:
      Identity(reply);
      break;
  }
  return 0;
}
