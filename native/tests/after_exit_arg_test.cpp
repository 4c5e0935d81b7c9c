/*
 * Table-driven tests of after_exit_arg. Each case gives an argument list and the process id
 * expected, or nullopt when no argument parses.
 */
#include "app/after_exit_arg.h"

#include <gtest/gtest.h>

namespace wisplet::app {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::uint32_t> pid;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AfterExitArgTest : public testing::TestWithParam<Case> {};

TEST_P(AfterExitArgTest, FindsTheFirstArgumentThatParses) {
  EXPECT_EQ(after_exit_arg(GetParam().args), GetParam().pid);
}

// The cases show what the parser accepts. The lowercase prefix must start an argument and carry
// its value in that same argument. At most one plus sign may lead, then decimal digits only, up to
// 4294967295, the largest uint32. The first argument that parses wins, and that may be the first
// element of the list.
const Case kCases[] = {
    {"no_arguments", {"wisplet"}, std::nullopt},
    {"plain_pid", {"wisplet", "--after-exit=42"}, 42},
    {"leading_plus", {"wisplet", "--after-exit=+42"}, 42},
    {"nothing_after_prefix", {"wisplet", "--after-exit="}, std::nullopt},
    {"lone_plus", {"wisplet", "--after-exit=+"}, std::nullopt},
    {"negative", {"wisplet", "--after-exit=-1"}, std::nullopt},
    {"largest", {"wisplet", "--after-exit=4294967295"}, 4294967295u},
    {"too_large", {"wisplet", "--after-exit=4294967296"}, std::nullopt},
    {"far_too_large", {"wisplet", "--after-exit=99999999999999999999999"}, std::nullopt},
    {"trailing_letter", {"wisplet", "--after-exit=12a"}, std::nullopt},
    {"inner_space", {"wisplet", "--after-exit=1 2"}, std::nullopt},
    {"two_signs", {"wisplet", "--after-exit=++1"}, std::nullopt},
    {"leading_zeros", {"wisplet", "--after-exit=007"}, 7},
    {"capital_prefix", {"wisplet", "--AFTER-EXIT=42"}, std::nullopt},
    {"prefix_inside_argument", {"wisplet", "x--after-exit=42"}, std::nullopt},
    {"separate_value_is_not_taken", {"wisplet", "--after-exit", "42"}, std::nullopt},
    {"first_that_parses_wins", {"wisplet", "--after-exit=x", "--after-exit=7", "--after-exit=9"}, 7},
    {"program_path_is_looked_at_too", {"--after-exit=5"}, 5},
    {"among_other_arguments", {"wisplet", "--verbose", "--after-exit=300", "file"}, 300},
};

// Names each instance after its case, so a failure reads like
// Cases/AfterExitArgTest.FindsTheFirstArgumentThatParses/too_large.
INSTANTIATE_TEST_SUITE_P(Cases, AfterExitArgTest, testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace wisplet::app
