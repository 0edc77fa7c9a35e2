// The blocking GET of kivobsl-cli.exe and the window's version check, on WinHTTP.
#include <memory>

#include "web/http_transport.h"
#include "web/winhttp_exchange_win32.h"

namespace kivo::web {
namespace {

class WinHttpTransport : public HttpTransport {
 public:
  HttpAnswer Get(const std::string& url, const HttpLimits& limits) override {
    HttpExchange exchange;
    exchange.url = url;
    exchange.limits = limits;
    return ExchangeOverWinHttp(exchange, nullptr);
  }
};

}  // namespace

std::unique_ptr<HttpTransport> MakeSystemHttpTransport() {
  return std::make_unique<WinHttpTransport>();
}

}  // namespace kivo::web
