// kivobsl-cli device against kivobsl-sim playing a data logger.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

using Args = std::vector<std::string>;

// Fixture for the device tests. Each Start brings up a kivobsl-sim through UpdateBench, and Device
// runs the CLI's device command against that simulator's port. Start must come first, because
// Device reads bench->Port().
class DeviceCommandTest : public testing::Test {
 protected:
  // This replaces any earlier bench. The loops below call Start once per case, so each case gets a
  // fresh simulator whose settings the case before has not changed.
  void Start(const Args& simArgs) {
    bench = std::make_unique<UpdateBench>(simArgs);
    ASSERT_FALSE(bench->Port().empty()) << "kivobsl-sim did not come up";
  }
  // The command line is the program, "device --port <port>", the caller's args and, by default,
  // --json. With json false the human-readable table is left in run.out, and tests expect stdout
  // empty on refusal.
  CliRun Device(const Args& args, bool json = true) {
    Args argv = {kCliProgram, "device", "--port", bench->Port()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (json) argv.push_back("--json");
    return bench->Run(argv);
  }
  // Copies a JSON array of strings into a vector. This lets a whole list, order included, be
  // checked with one EXPECT_EQ.
  static std::vector<std::string> Names(const Json& array) {
    std::vector<std::string> names;
    for (const Json& item : array) names.push_back(item.get<std::string>());
    return names;
  }

  // Held by pointer so that each Start can build a new one. It is empty until the first Start.
  std::unique_ptr<UpdateBench> bench;
};

// A full read of the cellular logger. The two secrets are left out of settings and named under
// hidden instead.
TEST_F(DeviceCommandTest, AllSettingsAreReadWithTheSecretsHidden) {
  Start({"--logger", "cellular"});
  CliRun run = Device({"--all"});
  ASSERT_TRUE(run.json) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const Json& j = *run.json;
  EXPECT_EQ(j.at("status").get<std::string>(), "done");
  EXPECT_EQ(j.at("device").at("type").get<std::string>(), "Tuvar");
  EXPECT_EQ(j.at("device").at("firmware").get<int>(), 202);
  const Json& s = j.at("settings");
  EXPECT_EQ(s.at("site").get<std::string>(), "Lake Ridge");
  EXPECT_EQ(s.at("time-zone").get<std::string>(), "+01:00");
  // ports is an array, so index 2 is its third value.
  EXPECT_EQ(s.at("ports").at(2).get<int>(), 3);
  EXPECT_EQ(s.at("radio-sub-channel").get<int>(), 6699);
  EXPECT_EQ(s.at("trait").get<std::string>(), "radio, cellular");
  EXPECT_EQ(s.at("apn").get<std::string>(), "internet.example");
  EXPECT_FALSE(s.contains("apn-password"));
  EXPECT_FALSE(s.contains("authkey"));
  // The comparison is of vectors, so hidden must list the names in exactly this order.
  EXPECT_EQ(Names(j.at("hidden")), (std::vector<std::string>{"apn-password", "authkey"}));
  // This searches the raw stdout, not just the parsed settings, so the secret may not appear in
  // any other field either.
  EXPECT_EQ(run.out.find("s3cret"), std::string::npos);

  // Asked for by name, they are shown.
  run = Device({"--get", "apn-password,authkey"});
  // This is the same bench as the run above, so the same simulator answers the named read.
  ASSERT_TRUE(run.json) << run.out << run.err;
  EXPECT_EQ((*run.json).at("settings").at("apn-password").get<std::string>(), "s3cret");
  EXPECT_EQ((*run.json).at("settings").at("authkey").get<std::string>(), "0123456789abcdef0123456789ABCDEF");
}

// Without --json, the output is a header with the device's type and version, then one line per
// setting with its name padded to a fixed column. The spacing and the newline are part of each
// match.
TEST_F(DeviceCommandTest, ATableOnTheTerminal) {
  Start({"--logger", "cellular"});
  CliRun run = Device({"--get", "site,latitude,radio-channel"}, false);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // In the JSON read the same cellular logger reports firmware 202, and here the header shows it
  // as 2.02.
  EXPECT_NE(run.out.find("Tuvar (TUVAR 2.02)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  site                   Lake Ridge\n"), std::string::npos) << run.out;
  // Latitude is printed with its sign and five decimals.
  EXPECT_NE(run.out.find("  latitude               +46.52010\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  radio-channel          3\n"), std::string::npos) << run.out;
}

TEST_F(DeviceCommandTest, WrittenValuesAreReadBack) {
  Start({"--logger", "cellular"});
  // All seven settings are given in one run.
  CliRun run = Device({"--set", "site=Upper Pond", "--set", "time-zone=-05:30", "--set",
                       "ports=4,5,6,7,8", "--set", "radio-channel=5", "--set", "latitude=none",
                       "--set", "apn-password=n3w", "--set", "adc15=1,2,3,4,5,6,7,8,9,10"});
  ASSERT_TRUE(run.json) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // written comes back in an order other than the command line's (latitude first, apn-password
  // last), so the expected vector fixes the order the command reports writes in.
  EXPECT_EQ(Names((*run.json).at("written")),
            (std::vector<std::string>{"latitude", "time-zone", "site", "ports", "radio-channel",
                                      "adc15", "apn-password"}));
  EXPECT_EQ(run.out.find("n3w"), std::string::npos);  // a written secret is not echoed

  // A second run reads back every written setting, secrets included, since they are asked for by
  // name.
  run = Device({"--get", "site,time-zone,ports,radio-channel,apn-password,adc15,latitude"});
  ASSERT_TRUE(run.json) << run.out << run.err;
  const Json& s = (*run.json).at("settings");
  EXPECT_EQ(s.at("site").get<std::string>(), "Upper Pond");
  EXPECT_EQ(s.at("time-zone").get<std::string>(), "-05:30");
  // ports was set to 4,5,6,7,8, so index 4, the fifth value, is 8.
  EXPECT_EQ(s.at("ports").at(4).get<int>(), 8);
  EXPECT_EQ(s.at("radio-channel").get<int>(), 5);
  EXPECT_EQ(s.at("apn-password").get<std::string>(), "n3w");
  // adc15 was set to 1 through 10, so index 9 holds 10.
  EXPECT_EQ(s.at("adc15").at(9).get<int>(), 10);
  // A position that is not set reads empty.
  EXPECT_EQ((*run.json).at("failed").at("latitude").get<std::string>(), "not read: not set on the device, or refused");
  // That one failed read alone gives exit code 3, though every other setting was read.
  EXPECT_EQ(run.exitCode, 3);
}

// One refused invocation. label names the test instance, args follow the fixed "device --port"
// prefix, and message is a substring looked for in stderr.
struct BadArguments {
  const char* label;
  Args args;
  const char* message;
};

// Inherits the fixture, so each parameter gets its own simulator through Start.
class DeviceCommandUsage : public DeviceCommandTest,
                           public testing::WithParamInterface<BadArguments> {};

// Refused before anything is sent: the logger keeps every setting.
TEST_P(DeviceCommandUsage, IsRefusedAndWritesNothing) {
  Start({"--logger", "cellular"});
  const BadArguments& c = GetParam();
  // This runs in table mode, so a refusal must leave stdout empty and put its reason only in
  // stderr.
  CliRun run = Device(c.args, false);
  // Exit code 2 marks arguments refused before the device is contacted.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;

  // Reads the settings that the cases try to change and compares them with the cellular logger's
  // starting values. PortValueTooBig pairs a valid site=Fine with a bad ports value, so even the
  // valid half must not have been written.
  run = Device({"--get", "site,name,ports,radio-channel,latitude,time-zone"});
  ASSERT_TRUE(run.json) << run.out << run.err;
  const Json& s = (*run.json).at("settings");
  EXPECT_EQ(s.at("site").get<std::string>(), "Lake Ridge");
  EXPECT_EQ(s.at("name").get<std::string>(), "CELL1");
  EXPECT_EQ(s.at("ports").at(2).get<int>(), 3);
  EXPECT_EQ(s.at("radio-channel").get<int>(), 3);
  EXPECT_EQ(s.at("time-zone").get<std::string>(), "+01:00");
}

// The name generator uses each label as the test name's suffix, so labels must be unique and valid
// gtest names.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DeviceCommandUsage,
    testing::Values(
        BadArguments{"PortValueTooBig",
                     {"--set", "site=Fine", "--set", "ports=1,2,300,4,5"},
                     "bad value \"1,2,300,4,5\" for ports: it must be 5 whole numbers from 0 to "
                     "255"},
        BadArguments{"FourPorts", {"--set", "ports=1,2,3,4"}, "for ports: it must be 5"},
        BadArguments{"LatitudeBeyondThePole",
                     {"--set", "latitude=91"},
                     "for latitude: it must be degrees from -90 to 90, or none"},
        BadArguments{"ZoneOffQuarterHour",
                     {"--set", "time-zone=+01:10"},
                     "for time-zone: it must be local or an offset from UTC"},
        BadArguments{"ChannelSeven",
                     {"--set", "radio-channel=7"},
                     "for radio-channel: it must be a whole number from 0 to 6"},
        BadArguments{"ReservedName", {"--set", "name=set"}, "for name: it must be 1 to 8"},
        BadArguments{
            "QuestionMarkInSite", {"--set", "site=Where?"}, "for site: it may not contain \"?\""},
        BadArguments{"ShortAuthKey",
                     {"--set", "authkey=abc"},
                     "for authkey: it must be 32 hexadecimal digits"},
        BadArguments{"FactorZero",
                     {"--set", "adc30=0,2,3,4,5,6,7,8,9,10"},
                     "for adc30: it must be 10 whole numbers from 1 to 254"},
        BadArguments{
            "ReadOnly", {"--set", "radio-version=1234"}, "radio-version cannot be written"},
        BadArguments{"UnknownName", {"--get", "site,colour"}, "unknown setting \"colour\""},
        // A control character in a value never reaches the terminal raw.
        BadArguments{"ControlCharacterInValue",
                     {"--set", "site=A\rB\x1b"},
                     "bad value \"A\\rB\\x1B\" for site"},
        BadArguments{"SetTwice", {"--set", "site=A", "--set", "site=B"}, "site is set twice"},
        BadArguments{"GetAndAll", {"--get", "site", "--all"}, "cannot be used together"},

        BadArguments{"NothingToDo", {}, "nothing to do"}),
    [](const testing::TestParamInfo<BadArguments>& info) { return info.param.label; });

// This older logger lacks site. With one unavailable setting in the request, the valid name=NEW1
// is not written either, and the run exits with 1.
TEST_F(DeviceCommandTest, ASettingTheDeviceLacksIsNotWritten) {
  Start({"--logger", "tuvar", "--logger-version", "1.04"});
  CliRun run = Device({"--set", "name=NEW1", "--set", "site=Upper Pond"}, false);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("site is not available on this device; nothing was written"),
            std::string::npos)
      << run.err;
  run = Device({"--get", "name,site"});
  ASSERT_TRUE(run.json) << run.out << run.err;
  // name still reads LOG1, so the whole set was withheld, not just site.
  EXPECT_EQ((*run.json).at("settings").at("name").get<std::string>(), "LOG1");
  // A plain read of the missing setting gives the shorter reason, and the failed entry alone gives
  // exit code 3.
  EXPECT_EQ((*run.json).at("failed").at("site").get<std::string>(), "not available on this device");
  EXPECT_EQ(run.exitCode, 3);
}

// Each setting that was not read or written says why: what the device answered, or
// that the run never reached it.
TEST_F(DeviceCommandTest, EachSettingNotDoneSaysWhy) {
  // One scenario: the simulator's arguments, including a fault, the CLI's arguments, the expected
  // exit code, and each failed setting with the start of its reason.
  struct Case {
    const char* name;
    Args sim;
    Args cli;
    int exitCode;
    std::vector<std::pair<std::string, std::string>> failed;  // setting, start of its reason
  };
  // Read failures exit with 3 and write failures with 1. In "silent, then not sent", site gets no
  // answer, so ports and apn, queued after it, are never sent.
  const Case cases[] = {
      {"refused", {"--logger", "tuvar", "--logger-fault", "error:get -build"},
       {"--get", "site,build"}, 3, {{"build", "not read: the device refused it"}}},
      {"silent, then not sent",
       {"--logger", "cellular", "--logger-fault", "silence:set -site Abc"},
       {"--set", "site=Abc", "--set", "ports=4,5,6,7,8", "--set", "apn=x.y"}, 1,
       {{"site", "not written: the device did not answer"},
        {"ports", "not written: never sent, as the device stopped answering before it"},
        {"apn", "not written: never sent, as the device stopped answering before it"}}},
      {"one radio mode only", {"--logger", "zq3"}, {"--set", "radio-mode=3"}, 1,
       {{"radio-mode", "not written: the device always runs in one radio mode"}}},
      {"module without firmware", {"--logger", "tuvar", "--radio-version", "0012"},
       {"--get", "site,radio-version"}, 3,
       {{"radio-version", "not read: the device has no working radio module"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.sim);
    CliRun run = Device(c.cli);
    ASSERT_TRUE(run.json) << run.out << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode);
    const Json& failed = (*run.json).at("failed");
    // The size check makes sure no other setting failed. For example, in "refused" site must be
    // read and only build may fail.
    EXPECT_EQ(failed.size(), c.failed.size()) << failed.dump();
    for (const auto& [setting, reason] : c.failed) {
      ASSERT_TRUE(failed.contains(setting)) << failed.dump();
      // rfind(reason, 0) == 0 checks only that the reason starts with the expected text, so any
      // detail after it may vary.
      EXPECT_EQ(failed.at(setting).get<std::string>().rfind(reason, 0), 0u)
          << failed.at(setting).get<std::string>();
    }
    // What the device is stays known whatever failed after it was identified.
    EXPECT_NE((*run.json).at("device").at("version").get<std::string>(), "");
  }
}

// Over a radio link the logger is reached by its name, or whoever answers, once the
// port's radio module is on its channel. A name or a channel that hears nothing
// costs the login's minute of wake-up calls (on the tests' clock, a few seconds) and
// ends in words that say what to check.
TEST_F(DeviceCommandTest, ALoggerIsReachedOverTheRadioLinkOrSaysWhatToCheck) {
  // An empty fails means the logger is expected to answer.
  struct Case {
    const char* name;
    Args sim;
    Args cli;
    std::string fails;  // empty: the logger answers
  };
  // In link the simulator's logger is reached over the radio link. In elsewhere the same logger is
  // also given --link-channel 1, so a CLI that names no channel hears nothing.
  const Args link = {"--logger", "tuvar", "--radio-link"};
  const Args elsewhere = {"--logger", "tuvar", "--radio-link", "--link-channel", "1"};
  // Hint text both failing cases must add after their own message.
  const std::string check = "Check the station's name, that the logger is switched on and in "
                            "range, and that the port's radio module is on the logger's channel";
  const Case cases[] = {
      {"whoever answers", link, {"--radio-link"}, ""},
      {"by its name", link, {"--radio-link", "--station", "LOG1"}, ""},
      {"its channel set", elsewhere,
       {"--radio-link", "--link-channel", "3", "--link-sub-channel", "6699"}, ""},
      {"another name", link, {"--radio-link", "--station", "LOG2"},
       "the logger \"LOG2\" did not answer over the radio link on"},
      {"the module elsewhere", elsewhere, {"--radio-link"}, "no logger answered over the radio link on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.sim);
    Args cli = c.cli;
    // Every case also asks for site, so a success can be checked by the value read back.
    cli.insert(cli.end(), {"--get", "site"});
    CliRun run = Device(cli);
    ASSERT_TRUE(run.json) << run.out << run.err;
    // On success the logger reads Lake Ridge and identifies itself as LOG1, whether it was named
    // or just answered.
    if (c.fails.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ((*run.json).at("settings").at("site").get<std::string>(), "Lake Ridge");
      EXPECT_EQ((*run.json).at("device").at("name").get<std::string>(), "LOG1");
      continue;
    }
    EXPECT_NE(run.exitCode, 0);
    // Both failure cases report the same result code in the JSON; only their stderr text differs.
    EXPECT_EQ((*run.json).at("result").get<int>(), -20) << run.out;
    EXPECT_NE(run.err.find(c.fails), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(check), std::string::npos) << run.err;
  }
}

// A line the command cannot use says in its own words what it found and what to do;
// with --json every run, a refused one too, prints one object that says the same.
TEST_F(DeviceCommandTest, WhatTheLineDidIsSaidInItsOwnWords) {
  struct Case {
    const char* name;
    Args sim;
    int result;
    std::string says;
  };
  // Each fault is appended to "--logger tuvar" and has its own result code and wording.
  const Case cases[] = {
      {"silent", {"--logger-fault", "silence"}, -20, "no device answered on"},
      {"echoing", {"--logger-fault", "echo"}, -32, "the line echoes"},
      {"empty answers", {"--logger-fault", "empty"}, -31, "gave only empty answers"},
      {"not identified", {"--logger-fault", "question"}, -35, "could not be identified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args sim = {"--logger", "tuvar"};
    sim.insert(sim.end(), c.sim.begin(), c.sim.end());
    Start(sim);
    CliRun run = Device({"--get", "site"});
    // Every line fault ends with exit code 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // The port itself works in all these cases, so the message must not blame it.
    EXPECT_EQ(run.err.find("is not a serial device"), std::string::npos) << run.err;
    ASSERT_TRUE(run.json) << run.out;
    EXPECT_EQ((*run.json).at("status").get<std::string>(), "failed");
    EXPECT_EQ((*run.json).at("result").get<int>(), c.result);
    // The wording checked in stderr must also appear in the JSON error field.
    EXPECT_NE((*run.json).at("error").get<std::string>().find(c.says), std::string::npos);
  }

  // A fresh bench after the loop. Four ports are refused before contact with exit code 2, yet a
  // JSON object is still printed, with status "refused".
  Start({"--logger", "tuvar"});
  CliRun refused = Device({"--set", "ports=1,2,3,4"});
  EXPECT_EQ(refused.exitCode, 2);
  ASSERT_TRUE(refused.json) << refused.out;
  EXPECT_EQ((*refused.json).at("status").get<std::string>(), "refused");
  EXPECT_NE((*refused.json).at("error").get<std::string>().find("for ports: it must be 5"),
            std::string::npos);
}

// Ctrl-C or SIGTERM in the middle: the run stops at the next command and still says
// what was written and read and what was not, with the cancelled status.
TEST_F(DeviceCommandTest, AStopRequestEndsTheRunAtTheNextCommandWithAReport) {
  // The scenario runs once per signal, each time with its own simulator.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The site is never answered: the run is stopped while it waits for it.
    Start({"--logger", "tuvar", "--logger-fault", "silence:get -site"});
    // The CLI logs to this file, which the test polls to learn when the name write has gone out.
    const std::string log = bench->File("device.log");
    // The CLI runs as a child process, not through bench->Run, so the test can signal it while it
    // waits.
    ChildProcess cli({kCliProgram, "device", "--port", bench->Port(), "--set", "name=NEW1",
                      "--get", "site,ports", "--json", "--log", log},
                     {}, true);
    ASSERT_TRUE(cli.Started());
    // The write has gone out and the site is being asked for: stop now.
    const std::string written = "NameCommand set device name to \"NEW1\"";
    // A 30-second deadline bounds the wait for the log line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!LogContains(log, written) && std::chrono::steady_clock::now() < deadline) {
      // The predicate never accepts, so each call just waits a short while, draining the child's
      // output, before the log is checked again.
      cli.ReadUntil([](const std::string&, const std::string&) { return false; }, 20);
    }
    // If the deadline passed without the write, the test stops here without signalling.
    ASSERT_TRUE(LogContains(log, written));
    cli.Signal(signal);
    ASSERT_TRUE(cli.Finish(60000)) << cli.Err();
    // Exit code 4 goes with the cancelled status.
    EXPECT_EQ(cli.ExitCode(), 4) << cli.Err();
    const std::optional<Json> json = ParseJson(cli.Out());
    ASSERT_TRUE(json) << cli.Out() << cli.Err();
    EXPECT_EQ(json->at("status").get<std::string>(), "cancelled");
    // name was written before the stop, so it is the only entry in written.
    EXPECT_EQ(Names(json->at("written")), std::vector<std::string>{"name"});
    // ports comes after site in the --get list, so it was never asked.
    EXPECT_EQ(json->at("failed").at("ports").get<std::string>(),
              "not read: stopped before it was asked");
    EXPECT_NE(cli.Err().find("stopped on request"), std::string::npos) << cli.Err();
  }
}

// The old model's settings come from another page, which has a measurement interval of 60 and no
// serial-number entry.
TEST_F(DeviceCommandTest, AnOldTuvimIsReadThroughItsShowPage) {
  Start({"--logger", "old-tuvim"});
  CliRun run = Device({"--all"});
  ASSERT_TRUE(run.json) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const Json& s = (*run.json).at("settings");
  EXPECT_EQ(s.at("name").get<std::string>(), "TUV1");
  EXPECT_EQ(s.at("measurement-interval").get<int>(), 60);
  EXPECT_EQ(s.at("radio-channel").get<int>(), 3);
  EXPECT_FALSE(s.contains("serial-number"));
}

}  // namespace
}  // namespace kivo::test
