// A test peer whose answers come from a function: the simplest SimEndpoint.
// It records every byte the host sent.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sim/sim_endpoint.h"

namespace kivo::sim {

class ScriptedPeer : public SimEndpoint {
 public:
  using Handler = std::function<void(std::string_view bytes, ReplySink& out)>;

  ScriptedPeer() = default;
  explicit ScriptedPeer(Handler handler) : handler_(std::move(handler)) {}

  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  void OnHostBytes(std::string_view bytes, ReplySink& out) override {
    received_.append(bytes);
    if (handler_) handler_(bytes, out);
  }
  // Everything received so far (read under PtyServer::Lock()).
  const std::string& Received() const { return received_; }

  // Stops (or resumes) taking the host's bytes off the line.
  void SetTakesBytes(bool takes) { takesBytes_ = takes; }
  bool TakesBytes() const override { return takesBytes_; }

 private:
  bool takesBytes_ = true;
  Handler handler_;
  std::string received_;
};

}  // namespace kivo::sim
