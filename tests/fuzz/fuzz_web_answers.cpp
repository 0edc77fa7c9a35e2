// What the web services read from outside: the version finder's answer and a web
// service address (typed, stored in the settings or in the environment), and the
// multipart body built around whatever the user attached.
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "web/multipart_body.h"
#include "web/version_answer.h"
#include "web/web_service_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kivo::web;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const VersionAnswer answer = ParseVersionAnswer(text);
  KIVO_FUZZ_CHECK(answer.error == 0 || answer.error == kVersionCheckParseError);
  if (answer.error == 0) {
    KIVO_FUZZ_CHECK(answer.version >= 0);
    KIVO_FUZZ_CHECK(answer.address.rfind("http", 0) == 0);
    KIVO_FUZZ_CHECK(answer.address.size() <= kMaxVersionAddressChars);
  }

  // An accepted address is a bare scheme, host and port that reads back as itself.
  const WebServiceAddress address = ParseWebServiceUrl(text);
  if (address.valid) {
    KIVO_FUZZ_CHECK(address.url.rfind("http://", 0) == 0 || address.url.rfind("https://", 0) == 0);
    KIVO_FUZZ_CHECK(!address.host.empty());
    const WebServiceAddress again = ParseWebServiceUrl(address.url);
    KIVO_FUZZ_CHECK(again.valid && again.url == address.url && again.host == address.host);
  } else {
    KIVO_FUZZ_CHECK(!address.error.empty());
  }

  // The boundary never appears inside a part, and the body ends with it.
  const MultipartBody body =
      BuildMultipartBody({{"Feedback", "", "", text}, {text, text, "text/plain", text}});
  const std::string::size_type quote = body.contentType.find('"');
  KIVO_FUZZ_CHECK(quote != std::string::npos);
  const std::string boundary =
      body.contentType.substr(quote + 1, body.contentType.size() - quote - 2);
  KIVO_FUZZ_CHECK(text.find(boundary) == std::string::npos);
  KIVO_FUZZ_CHECK(body.bytes.size() >= boundary.size() + 6 &&
                  body.bytes.compare(body.bytes.size() - boundary.size() - 6, std::string::npos,
                                     "--" + boundary + "--\r\n") == 0);
  return 0;
}
