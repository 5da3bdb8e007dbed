// RebootSystem against a logind stand-in on a private system bus.
#include "core/reboot.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "logind_stand_in.h"
#include "support/private_bus.h"
#include "support/scoped_env.h"
#include "support/sandbox.h"

namespace {

using testing_support::PrivateBus;

enum class Service { Accepting, Refusing, Absent };

struct Case {
  const char* name;
  Service service;
  bool expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RebootTest : public testing::TestWithParam<Case> {};

TEST_P(RebootTest, AsksLogindWithoutPromptingAndReportsItsAnswer) {
  const Case& c = GetParam();
  PrivateBus bus("DBUS_SYSTEM_BUS_ADDRESS");
  std::optional<LogindStandIn> logind;
  if (c.service != Service::Absent) {
    logind.emplace(bus.Address(),
                   c.service == Service::Accepting ? LogindStandIn::Answer::Accept : LogindStandIn::Answer::Refuse);
  }
  EXPECT_EQ(RebootSystem(), c.expected);
  if (logind) {
    EXPECT_EQ(logind->RebootCalls(), std::vector<bool>{false});
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, RebootTest,
                         testing::Values(Case{"Accepted", Service::Accepting, true},
                                         Case{"Refused", Service::Refusing, false},
                                         Case{"NoLogind", Service::Absent, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RebootNoBusTest, NoSystemBusIsAFailure) {
  const testing_support::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS",
                                         "unix:path=" + testing_support::SandboxRoot() + "/no-system-bus");
  EXPECT_FALSE(RebootSystem());
}

}  // namespace
