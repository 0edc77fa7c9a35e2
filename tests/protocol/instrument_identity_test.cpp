/*
 * These tests cover how an instrument identity is built. ParseInstrumentVersion reads text such as
 * "QK 2.10" into an InstrumentIdentity: a type code word, then a version, stored as major × 100
 * plus a two-digit fraction. FillInstrumentIdentity copies the loader values and support rule of
 * one type row into the identity. For a digital sensor, FillTargetSensorParameters then replaces
 * those values from a sensor-code row, and GetSensorTypeName names sensor codes. Most checks are
 * parameterised tables, one row per case, including the rows at each support boundary.
 */
#include "protocol/instrument_identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace kivo {
namespace {

struct ParseCase {
  const char* text;
  // A value of 1 means the text was accepted. -30 means the code is unknown or the text cannot be
  // scanned; even then, a scanned version is still stored, as "XYZ 1.00" shows with 100.
  int result;
  uint8_t type;
  const char* name;
  uint32_t version;
  bool supported;
};

class ParseVersionText : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersionText, FillsTypeNameVersionAndSupport) {
  const ParseCase& c = GetParam();
  InstrumentIdentity identity;
  EXPECT_EQ(ParseInstrumentVersion(c.text, &identity), c.result);
  EXPECT_EQ(identity.type, c.type);
  EXPECT_STREQ(identity.name, c.name);
  EXPECT_EQ(identity.version, c.version);
  EXPECT_EQ(identity.supported, c.supported);
  // Besides the parsed fields, the identity keeps the input text as it was given.
  EXPECT_STREQ(identity.versionText, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseVersionText,
    testing::Values(ParseCase{"QK 2.10", 1, 14, "Pravik", 210, true},
                    ParseCase{"qk 2.1", 1, 14, "Pravik", 210, true},  // no patch digit: 0
                    ParseCase{"QSD 1.05", 1, 13, "QSD", 105, true},
                    ParseCase{"Tuvar 1.02", 1, 3, "Tuvar", 102, false},
                    ParseCase{"Tuvar 1.03", 1, 3, "Tuvar", 103, true},
                    ParseCase{"XYZ 1.00", -30, 0, "UNKNOWN", 100, false},
                    ParseCase{"QK", 1, 0, "UNKNOWN", 0, false},    // no "." at all
                    ParseCase{"QK 2", 1, 0, "UNKNOWN", 0, false},  // no "." at all
                    ParseCase{"SORVEL-TE 3.99", 1, 10, "Digital Sensor", 399, true},
                    ParseCase{"Humeta 1.00", -30, 0, "UNKNOWN", 100, false},  // word must be whole
                    ParseCase{"H4TDL 2.05", 1, 22, "Humeta 4 TDL", 205, true},  // not H4
                    ParseCase{"H4 2.05", 1, 15, "Humeta 4", 205, true}));

TEST(ParseInstrumentVersion, UnscannableTextLeavesIdentityUntouched) {
  InstrumentIdentity identity;
  FillInstrumentIdentity(14, 210, identity);
  // InstrumentIdentity is compared as a whole, so any field a refused parse changed would show.
  const InstrumentIdentity before = identity;
  // Version numbers beyond any firmware are refused, not wrapped: 42949676.0 once
  // came out as version 304, supported.
  for (const char* text : {"QK .5", "2.10", "QK 99999999.1", "QK 42949676.0", "QK 1000.00",
                           "QK -1.00", "QK 99999999999999999999999.1"}) {
    EXPECT_EQ(ParseInstrumentVersion(text, &identity), -30) << text;
    EXPECT_EQ(identity, before) << text;
  }
  EXPECT_EQ(ParseInstrumentVersion("QK 999.99", &identity), 1);
  EXPECT_EQ(identity.version, 99999u);
}

TEST(ParseInstrumentVersion, MissingArgumentsAreRefused) {
  InstrumentIdentity identity;
  // A null text, an empty text and a null identity each return -10.
  EXPECT_EQ(ParseInstrumentVersion(nullptr, &identity), -10);
  EXPECT_EQ(ParseInstrumentVersion("", &identity), -10);
  EXPECT_EQ(ParseInstrumentVersion("QK 2.10", nullptr), -10);
}

TEST(ParseInstrumentVersion, LongTextIsBoundedNotOverrun) {
  InstrumentIdentity identity;
  std::string longWord(60, 'Q');
  // A 60-character word matches no code and gives -30 without reading past the word.
  EXPECT_EQ(ParseInstrumentVersion((longWord + " 1.00").c_str(), &identity), -30);
  const std::string longText = "QK 2.10 built for the factory floor";
  EXPECT_EQ(ParseInstrumentVersion(longText.c_str(), &identity), 1);
  EXPECT_EQ(identity.type, 14);
  // Longer text is cut to kInstrumentVersionTextChars characters, while the type is still parsed
  // from its start.
  EXPECT_EQ(std::string(identity.versionText), longText.substr(0, kInstrumentVersionTextChars));
}

// Every row is reachable by its code and carries its display name.
struct TypeRowCase {
  const char* code;
  uint8_t type;
  const char* name;
};

class TypeTableRows : public testing::TestWithParam<TypeRowCase> {};

TEST_P(TypeTableRows, CodeSelectsRow) {
  const TypeRowCase& c = GetParam();
  InstrumentIdentity identity;
  // Every code is given version 9.99 so that each one parses, and only type and name are checked.
  // The support result is not checked here.
  EXPECT_EQ(ParseInstrumentVersion((std::string(c.code) + " 9.99").c_str(), &identity), 1);
  EXPECT_EQ(identity.type, c.type);
  EXPECT_STREQ(identity.name, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, TypeTableRows,
    testing::Values(TypeRowCase{"TUVIM", 1, "Tuvim"}, TypeRowCase{"TUVIB", 2, "Tuvib"},
                    TypeRowCase{"TUVAR", 3, "Tuvar"}, TypeRowCase{"QP", 4, "Pelorin"},
                    TypeRowCase{"QV", 5, "Vastrel"}, TypeRowCase{"HLITE", 6, "Humeta Lite"},
                    TypeRowCase{"CX", 7, "Calvex"}, TypeRowCase{"LX4", 8, "Lumbra LX-4"},
                    TypeRowCase{"SX", 9, "Stomex"}, TypeRowCase{"SORVEL-TE", 10, "Digital Sensor"},
                    TypeRowCase{"MDL", 11, "Mirdal IG"}, TypeRowCase{"HS3", 12, "Humeta Series 3"},
                    TypeRowCase{"QSD", 13, "QSD"}, TypeRowCase{"QK", 14, "Pravik"},
                    TypeRowCase{"H4", 15, "Humeta 4"}, TypeRowCase{"ORB", 16, "Humeta ORB"},
                    TypeRowCase{"DRV9", 17, "DRV9"}, TypeRowCase{"ZQ3", 18, "Zq3"},
                    TypeRowCase{"FDR", 19, "Fendra Logger"}, TypeRowCase{"PRE", 20, "Humeta Pre"},
                    TypeRowCase{"PLINET", 21, "Plinet"}, TypeRowCase{"H4TDL", 22, "Humeta 4 TDL"},
                    TypeRowCase{"MRS", 23, "Marsen"}, TypeRowCase{"VENTOR", 24, "Ventor"}));

// The support rules: "never", "always" and "from version N" at its boundary.
struct SupportCase {
  uint32_t type;
  uint32_t version;
  bool supported;
};

class SupportRules : public testing::TestWithParam<SupportCase> {};

TEST_P(SupportRules, FollowTheVersion) {
  const SupportCase& c = GetParam();
  InstrumentIdentity identity;
  FillInstrumentIdentity(c.type, c.version, identity);
  EXPECT_EQ(identity.supported, c.supported) << "type " << c.type << " version " << c.version;
}

// Types 0, 1, 5, 25 and 255 are never supported, and types 2 and 14 are supported even at version
// 0. The other pairs straddle a "from version" boundary: type 3 from 103, 4 from 105, 6 from 118,
// 8 from 150 and 12 from 351.
INSTANTIATE_TEST_SUITE_P(Boundaries, SupportRules,
                         testing::Values(SupportCase{0, 999, false}, SupportCase{1, 999, false},
                                         SupportCase{5, 999, false}, SupportCase{2, 0, true},
                                         SupportCase{3, 102, false}, SupportCase{3, 103, true},
                                         SupportCase{4, 104, false}, SupportCase{4, 105, true},
                                         SupportCase{6, 117, false}, SupportCase{6, 118, true},
                                         SupportCase{8, 149, false}, SupportCase{8, 150, true},
                                         SupportCase{12, 350, false}, SupportCase{12, 351, true},
                                         SupportCase{14, 0, true}, SupportCase{15, 100, true},
                                         SupportCase{25, 999, false},
                                         SupportCase{255, 999, false}));

struct LoaderCase {
  uint32_t type;
  uint32_t flashStart;
  uint32_t flashEnd;
  bool extendedAddressing;
  // infoStart, infoSegments and infoSegmentSize describe the information memory. versionMin and
  // versionMax count only when rangeApplies is true.
  uint32_t infoStart;
  uint32_t infoSegments;
  uint32_t infoSegmentSize;
  uint32_t loaderBaud;
  bool needsLogout;
  bool calibrationNotice;
  bool rangeApplies;
  uint32_t versionMin;
  uint32_t versionMax;
};

class LoaderValuesByType : public testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderValuesByType, AreCopiedFromTheRow) {
  const LoaderCase& c = GetParam();
  InstrumentIdentity identity;
  // The version is fixed at 210 for every row, and sensorType must stay 0 for these instrument
  // types.
  FillInstrumentIdentity(c.type, 210, identity);
  EXPECT_EQ(identity.flashStart, c.flashStart);
  EXPECT_EQ(identity.flashEnd, c.flashEnd);
  EXPECT_EQ(identity.extendedAddressing, c.extendedAddressing);
  EXPECT_EQ(identity.infoStart, c.infoStart);
  EXPECT_EQ(identity.infoSegments, c.infoSegments);
  EXPECT_EQ(identity.infoSegmentSize, c.infoSegmentSize);
  EXPECT_EQ(identity.loaderBaud, c.loaderBaud);
  EXPECT_EQ(identity.needsLogout, c.needsLogout);
  EXPECT_EQ(identity.calibrationNotice, c.calibrationNotice);
  EXPECT_EQ(identity.versionRangeApplies, c.rangeApplies);
  EXPECT_EQ(identity.versionMin, c.versionMin);
  EXPECT_EQ(identity.versionMax, c.versionMax);
  EXPECT_EQ(identity.sensorType, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoaderValuesByType,
    testing::Values(
        LoaderCase{0, 0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600, false, false, false, 0, 0},
        LoaderCase{6, 0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600, true, false, false, 0, 0},
        LoaderCase{8, 0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600, false, true, false, 0, 0},
        LoaderCase{9, 0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600, false, true, false, 0, 0},
        LoaderCase{14, 0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, false, false, false, 0, 0},
        LoaderCase{15, 0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, true, false, true, 202, 999},
        LoaderCase{16, 0x5C00, 0x3BFFF, true, 0x1800, 3, 128, 57600, false, false, false, 0, 0},
        LoaderCase{17, 0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600, true, false, false, 0, 0},
        LoaderCase{20, 0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600, true, false, false, 0, 0},
        LoaderCase{21, 0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, false, false, false, 0, 0},
        LoaderCase{22, 0x8000, 0x27FFF, true, 0x1800, 4, 128, 57600, false, false, true, 200, 299},
        LoaderCase{23, 0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, false, false, false, 0, 0},
        LoaderCase{24, 0x8000, 0xF9FF, false, 0x1000, 3, 64, 9600, false, false, false, 0, 0}));

TEST(FillInstrumentIdentity, DigitalSensorTakesTheTargetSensorRow) {
  InstrumentIdentity identity;
  FillInstrumentIdentity(kDigitalSensorInstrumentType, 999, identity);
  EXPECT_STREQ(identity.name, "Digital Sensor");
  EXPECT_EQ(identity.version, 999u);
  EXPECT_EQ(identity.sensorType, 92u);
  EXPECT_TRUE(identity.supported);
  EXPECT_TRUE(identity.extendedAddressing);
  EXPECT_EQ(identity.flashStart, 0x8000u);
  EXPECT_EQ(identity.flashEnd, 0x88000u);
  EXPECT_EQ(identity.infoStart, 0x1800u);
  EXPECT_EQ(identity.infoSegments, 4u);
  EXPECT_EQ(identity.infoSegmentSize, 128u);
  EXPECT_EQ(identity.loaderBaud, 9600u);
  EXPECT_FALSE(identity.versionRangeApplies);
}

TEST(FillInstrumentIdentity, RefillStartsFromZero) {
  InstrumentIdentity identity;
  // "H4 2.05" sets needsLogout, the version window and versionText, so the refill to type 14 must
  // clear all three instead of leaving them over.
  ASSERT_EQ(ParseInstrumentVersion("H4 2.05", &identity), 1);
  FillInstrumentIdentity(14, 210, identity);
  EXPECT_STREQ(identity.versionText, "");
  EXPECT_FALSE(identity.versionRangeApplies);
  EXPECT_FALSE(identity.needsLogout);
}

struct TargetCase {
  uint32_t sensorType;
  bool supported;
  uint32_t flashStart;
  uint32_t flashEnd;
  bool extendedAddressing;
  uint32_t infoStart;
  uint32_t infoSegments;
  uint32_t infoSegmentSize;
  bool rangeApplies;
  uint32_t versionMin;
  uint32_t versionMax;
};

class TargetSensorRows : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetSensorRows, SetLoaderValuesAndWindow) {
  const TargetCase& c = GetParam();
  InstrumentIdentity identity;
  // Each case starts from a digital sensor identity at version 400, and then the sensor code
  // replaces its loader values.
  FillInstrumentIdentity(kDigitalSensorInstrumentType, 400, identity);
  FillTargetSensorParameters(identity, c.sensorType);
  EXPECT_EQ(identity.sensorType, c.sensorType);
  EXPECT_EQ(identity.supported, c.supported);
  EXPECT_EQ(identity.versionRangeApplies, c.rangeApplies);
  // The loader baud rate stays 9600 for every code, supported or not.
  EXPECT_EQ(identity.loaderBaud, 9600u);
  // For an unsupported code, only support and the window flag are checked. Later checks are
  // skipped in the same way when no window applies.
  if (!c.supported) return;
  EXPECT_EQ(identity.flashStart, c.flashStart);
  EXPECT_EQ(identity.flashEnd, c.flashEnd);
  EXPECT_EQ(identity.extendedAddressing, c.extendedAddressing);
  EXPECT_EQ(identity.infoStart, c.infoStart);
  EXPECT_EQ(identity.infoSegments, c.infoSegments);
  EXPECT_EQ(identity.infoSegmentSize, c.infoSegmentSize);
  if (!c.rangeApplies) return;
  EXPECT_EQ(identity.versionMin, c.versionMin);
  EXPECT_EQ(identity.versionMax, c.versionMax);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TargetSensorRows,
    testing::Values(TargetCase{93, true, 0x8000, 0x88000, true, 0x1800, 4, 128, false, 0, 0},
                    TargetCase{264, true, 0x4400, 0x24400, true, 0x1800, 4, 128, false, 0, 0},
                    TargetCase{103, true, 0x4400, 0x24400, true, 0x1800, 4, 128, false, 0, 0},
                    TargetCase{117, true, 0x8000, 0xF9FF, false, 0x1000, 3, 64, false, 0, 0},
                    TargetCase{263, true, 0x8000, 0xF9FF, false, 0x1000, 3, 64, false, 0, 0},
                    TargetCase{125, true, 0x1100, 0xF9FF, false, 0x1000, 2, 128, false, 0, 0},
                    TargetCase{119, true, 0x8000, 0xF9FF, false, 0x1000, 3, 64, true, 100, 999},
                    TargetCase{112, true, 0x8000, 0xF9FF, false, 0x1000, 3, 64, true, 388, 999},
                    TargetCase{107, true, 0x8000, 0xF9FF, false, 0x1000, 3, 64, true, 406, 999},
                    TargetCase{120, true, 0x1100, 0xF9FF, false, 0x1000, 2, 128, true, 100, 249},
                    TargetCase{122, true, 0x1100, 0xF9FF, false, 0x1000, 2, 128, true, 100, 249},
                    TargetCase{102, false, 0, 0, false, 0, 0, 0, false, 0, 0},
                    TargetCase{115, false, 0, 0, false, 0, 0, 0, false, 0, 0}));

struct NameCase {
  uint32_t code;
  const char* name;
};

class SensorTypeNames : public testing::TestWithParam<NameCase> {};

TEST_P(SensorTypeNames, NameOrUnknownForm) {
  char buffer[kSensorTypeNameBytes];
  // The buffer is filled with 'x' first, so a missing terminator or a short name would show as
  // trailing x's.
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  GetSensorTypeName(GetParam().code, buffer);
  EXPECT_STREQ(buffer, GetParam().name);
}

// Codes 124, 126 and 127 share one name. A code without a name gets "Unknown Sensor (type N)" with
// N in decimal, and N may be as long as 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Codes, SensorTypeNames,
    testing::Values(NameCase{92, "Brenta 22 Anemometer"}, NameCase{93, "Brenta 41 Sensor Suite"},
                    NameCase{94, "RQ-4 Rain Gauge"}, NameCase{95, "WS-9 Anemometer"},
                    NameCase{102, "HV-7 Sensor"}, NameCase{103, "Sylta 12 Sensor"},
                    NameCase{104, "Sylta 11 Sensor"}, NameCase{107, "Sylta 21 Sensor"},
                    NameCase{108, "WP-8 Sensor"}, NameCase{109, "LM-5F Sensor"},
                    NameCase{112, "HV-6 Sensor"}, NameCase{113, "LM-5 Sensor"},
                    NameCase{116, "Q7C Sensor"}, NameCase{117, "DG9 Drain Gauge"},
                    NameCase{119, "Q5A Sensor"}, NameCase{120, "Q3B Sensor"},
                    NameCase{121, "WP-7 Sensor"}, NameCase{122, "Q3A Sensor"},
                    NameCase{123, "Brenta 14 Sensor"}, NameCase{124, "Sorvel-TE Sensor"},
                    NameCase{125, "QC-B Sensor"}, NameCase{126, "Sorvel-TE Sensor"},
                    NameCase{127, "Sorvel-TE Sensor"}, NameCase{260, "Q9S Family"},
                    NameCase{261, "WP-7 WP-8 Sylta 21"}, NameCase{262, "Q7C Family"},
                    NameCase{264, "Sylta 1x Family"}, NameCase{115, "Unknown Sensor (type 115)"},
                    NameCase{263, "Unknown Sensor (type 263)"},
                    NameCase{4294967295u, "Unknown Sensor (type 4294967295)"}));

}  // namespace
}  // namespace kivo
