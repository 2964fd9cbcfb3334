#include "shell/program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin::shell {
namespace {

using Params = std::vector<std::string>;

struct ScanCase {
  const char* name;
  Params parameters;
  int32_t command;
  bool auto_action;
  std::string rest;
};

class CommandLineScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CommandLineScanTest, FindsKeywordsFlagAndRest) {
  const ScanCase& c = GetParam();
  const CommandLineScan scan = ScanCommandLine(c.parameters, command::kNormalStart);
  EXPECT_EQ(scan.command, c.command);
  EXPECT_EQ(scan.auto_action, c.auto_action);
  EXPECT_EQ(scan.rest, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineScanTest,
    ::testing::Values(
        ScanCase{"none", {}, 0, false, ""},
        ScanCase{"slash_keyword", {"/FillForm"}, command::kFillForm, false, ""},
        ScanCase{"dash_lower_case", {"-fillform"}, command::kFillForm, false, ""},
        ScanCase{"no_prefix_keyword", {"GenPwd"}, command::kGenPwd, false, ""},
        ScanCase{"last_keyword_wins", {"/SaveForm", "/GenPwd"}, command::kGenPwd, false, ""},
        ScanCase{"open_app", {"/OpenVornak"}, command::kOpenApp, false, ""},
        ScanCase{"keyword_is_whole", {"/SaveForms"}, 0, false, "SaveForms"},
        ScanCase{"auto_action", {"/autoaction", "-FillForm"}, command::kFillForm, true, ""},
        ScanCase{"only_one_prefix_dropped", {"//add"}, 0, false, "/add"},
        ScanCase{
            "rest_joined_with_crlf", {"/add:Folder", "Name=x"}, 0, false, "add:Folder\r\nName=x"},
        ScanCase{"empty_parameters_add_nothing", {"", "a", "", "-", "b"}, 0, false, "a\r\nb"},
        ScanCase{"rest_around_keywords",
                 {"DbName=x", "/SaveForm", "silent"},
                 command::kSaveForm,
                 false,
                 "DbName=x\r\nsilent"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CommandLineScan, KeepsTheStartingCommandWithoutKeyword) {
  const Params parameters = {"x"};
  EXPECT_EQ(ScanCommandLine(parameters, 7).command, 7);
}

struct SwitchCase {
  const char* name;
  Params parameters;
  const char* switch_name;
  bool found;
  std::string value;
};

class SwitchValueTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchValueTest, ReadsTheValue) {
  const SwitchCase& c = GetParam();
  std::string value = "untouched";
  EXPECT_EQ(GetSwitchValue(c.parameters, c.switch_name, value), c.found);
  EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchValueTest,
    ::testing::Values(
        SwitchCase{"colon_value", {"/add:Folder"}, "add", true, "Folder"},
        SwitchCase{"dash_and_case", {"-ADD:x"}, "add", true, "x"},
        SwitchCase{"prefix_match", {"/addX"}, "add", true, "X"},
        SwitchCase{"long_form_matches_prefix", {"/synchronize"}, "sync", true, "hronize"},
        SwitchCase{"no_value", {"/add"}, "add", true, ""},
        SwitchCase{"not_a_switch_without_prefix", {"add:x"}, "add", false, ""},
        SwitchCase{"empty_parameter", {""}, "add", false, ""},
        SwitchCase{"shorter_than_name", {"/ad"}, "add", false, ""},
        SwitchCase{"first_match_wins", {"/add:1", "/add:2"}, "add", true, "1"},
        SwitchCase{"trim_before_colon", {"/add  :x "}, "add", true, "x"},
        SwitchCase{"no_trim_after_colon", {"/add: x"}, "add", true, " x"},
        SwitchCase{"control_characters_trimmed", {"/add\t:v\r\n"}, "add", true, "v"},
        SwitchCase{"quoted", {"/add:\"a b\""}, "add", true, "a b"},
        SwitchCase{"doubled_quotes", {"/add:\"say \"\"hi\"\"\""}, "add", true, "say \"hi\""},
        SwitchCase{"text_after_close_dropped", {"/add:\"a\"tail"}, "add", true, "a"},
        SwitchCase{"quote_after_space_is_not_unquoted", {"/add: \"a\""}, "add", true, " \"a\""},
        SwitchCase{"activesync_is_not_sync", {"/activesync:init"}, "sync", false, ""},
        SwitchCase{"activesync", {"/activesync:init"}, "activesync", true, "init"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StripQuotes, UnclosedOrUnquotedTextStays) {
  EXPECT_EQ(StripQuotes("plain"), "plain");
  EXPECT_EQ(StripQuotes("\"open"), "\"open");
  EXPECT_EQ(StripQuotes("\"\""), "");
  EXPECT_EQ(StripQuotes(""), "");
}

}  // namespace
}  // namespace pelorin::shell
