// What a batch shows while its runs go on: on a terminal one live line per port
// (port, percent, stage), redrawn in place; elsewhere every line a run writes,
// after its port's name, so a log of the batch stays readable.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace kivo::cli {

// A run's progress line, "[ NN%] status"; false for any other line.
bool ParseProgressLine(const std::string& line, int* percent, std::string* status);

class BatchDisplay {
 public:
  BatchDisplay(std::FILE* out, bool live, const std::vector<std::string>& ports);

  // A line port `i`'s run wrote on its standard error.
  void RunLine(std::size_t i, const std::string& line);
  // The run of port `i` has ended: `summary` stays on its line.
  void Ended(std::size_t i, const std::string& summary);
  // Redraws the live lines when something changed (at most ten times a second).
  void Tick();
  // The last drawing; nothing more is drawn after it.
  void Close();

 private:
  struct Row {
    std::string port;
    int percent = 0;
    std::string stage = "Starting...";
    bool ended = false;
  };
  void Draw();
  std::string RowText(const Row& row) const;

  std::FILE* out_;
  bool live_;
  std::vector<Row> rows_;
  std::size_t portWidth_ = 0;
  bool drawn_ = false;
  bool changed_ = true;
  bool closed_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace kivo::cli
