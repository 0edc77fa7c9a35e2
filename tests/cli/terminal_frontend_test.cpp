// The terminal front end's live line, fed the calls a failing update run makes.
#include "cli/terminal_frontend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kivo::cli {
namespace {

std::string Written(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

// A failed run hides its status before it sets the bar back to 0: the live line is
// not drawn again after the report ("0% Erasing..." would read as a new start).
TEST(TerminalFrontEnd, AFailedRunDrawsNoLineAfterItsReport) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    TerminalFrontEnd ui(AnswerPolicy::kAlwaysCancel, out, nullptr, true);
    ui.SetRunning(true);
    ui.ShowStatus("Connecting...");
    ui.SetStatusVisible(true);
    ui.SetRunProgress(8);
    ui.ShowStatus("Erasing firmware memory...");
    ui.SetRunProgress(10);
    ui.Report("Please try again.\n\n[Error -21]", "Firmware Erase Error", kReportError);
    ui.SetStatusVisible(false);
    ui.SetProgress(0);
    ui.SetConnectLabel("Connect the sensor to computer comm port.");
    ui.SetRunning(false);
  }
  const std::string text = Written(out);
  std::fclose(out);
  ASSERT_NE(text.find(" 10%  Erasing firmware memory..."), std::string::npos) << text;
  const std::string after = text.substr(text.find("[Error -21]"));
  EXPECT_EQ(after.find('%'), std::string::npos) << after;
  EXPECT_NE(after.find("Connect the sensor to computer comm port.\n"), std::string::npos) << after;
}

}  // namespace
}  // namespace kivo::cli
