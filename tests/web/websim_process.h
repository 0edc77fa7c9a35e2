// kivobsl-websim started by a test on a free loopback port, with a folder of
// version-finder files and a folder for the posts it stores.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kivo::web::test {

class WebSim {
 public:
  explicit WebSim(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {KIVO_WEBSIM_PATH,           "--root",
                                     dir_.File("versionfinder"), "--store",
                                     dir_.File("posts"),         "--exit-with-parent"};
    argv.insert(argv.end(), options.begin(), options.end());
    std::filesystem::create_directories(dir_.File("versionfinder"));
    child_ = std::make_unique<kivo::test::ChildProcess>(argv, std::vector<std::string>{}, false);
    child_->ReadUntil([](const std::string& out,
                         const std::string&) { return out.find('\n') != std::string::npos; },
                      10000);
    const std::string& out = child_->Out();
    const std::string marker = "listening on ";
    const std::size_t at = out.find(marker);
    if (at != std::string::npos) {
      url_ = out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
    }
  }

  // "http://127.0.0.1:PORT"; empty when the service did not start.
  const std::string& Url() const { return url_; }

  // Serves `text` as /versionfinder/<name>.
  void SetVersionFinder(const std::string& name, const std::string& text) {
    kivo::test::WriteFile(dir_.File("versionfinder/" + name), text);
  }

  // What the service said so far (one line per request after the first line),
  // reading for up to `waitMs`.
  const std::string& Output(int waitMs = 0) {
    child_->ReadUntil([](const std::string&, const std::string&) { return false; }, waitMs);
    return child_->Out();
  }
  // Whether the service said `needle`, waiting up to `waitMs` for it.
  bool Said(const std::string& needle, int waitMs = 0) {
    return child_->ReadUntil(
               [&](const std::string& out, const std::string&) {
                 return out.find(needle) != std::string::npos;
               },
               waitMs) ||
           child_->Out().find(needle) != std::string::npos;
  }

  // How many posts the service has stored so far.
  int Posts() const {
    int n = 0;
    while (std::filesystem::exists(Post(n + 1))) ++n;
    return n;
  }

  // The folder of the n-th stored post (1-based).
  std::string Post(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "posts/post-%04d", n);
    return dir_.File(name);
  }

 private:
  kivo::test::TempDir dir_;
  std::unique_ptr<kivo::test::ChildProcess> child_;
  std::string url_;
};

// A loopback port nothing listens on: connections to it are refused.
inline int RefusedLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

}  // namespace kivo::web::test
