// A peer that answers every carriage return the host sends with one fixed text
// (or stays silent when it is empty), for exchanges whose answer matters more
// than the loader behind it.
#pragma once

#include <memory>
#include <string>

#include "sim/scripted_peer.h"

namespace kivo::test {

inline sim::ScriptedPeer::Handler AnswerEveryLine(std::string answer) {
  return [answer](std::string_view bytes, sim::ReplySink& out) {
    for (char c : bytes) {
      if (c == '\r' && !answer.empty()) out.Write(answer);
    }
  };
}

}  // namespace kivo::test
