#include "platform/power_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/power_dbus.h"
#include "tests/platform/process_test_helpers.h"

namespace {

// Records every call as one letter: I/R for sleep, i/r for the display.
class FakePowerBackend : public PowerBackend {
public:
    bool InhibitSleep() override { return Record('I'); }
    bool ReleaseSleep() override { return Record('R'); }
    bool InhibitDisplaySleep() override { return Record('i'); }
    bool ReleaseDisplaySleep() override { return Record('r'); }

    std::string calls;
    bool succeed = true;

private:
    bool Record(char call) {
        calls += call;
        return succeed;
    }
};

class PowerStateTest : public ::testing::Test {
protected:
    void SetUp() override { SetPowerBackend(&fake_); }
    void TearDown() override { SetPowerBackend(nullptr); }
    FakePowerBackend fake_;
};

struct Step {
    bool allow;
    bool backendSucceeds;
    bool expectedResult;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
    const char *expectedCalls;  // for the system; the display's are the same in lower case
};

TEST_F(PowerStateTest, OnlyChangesReachTheBackendAndOnlySuccessesAreRecorded) {
    const Case cases[] = {
        {"allow without an earlier refusal", {{true, true, true}}, ""},
        {"refuse twice", {{false, true, true}, {false, true, true}}, "I"},
        {"refuse then allow", {{false, true, true}, {true, true, true}}, "IR"},
        {"refusal fails, then succeeds",
         {{false, false, false}, {true, true, true}, {false, true, true}},
         "II"},
        {"release fails and is tried again",
         {{false, true, true}, {true, false, false}, {true, true, true}, {true, true, true}},
         "IRR"},
    };
    for (bool display : {false, true}) {
        for (const Case &c : cases) {
            SetPowerBackend(&fake_);
            fake_.calls.clear();
            for (const Step &step : c.steps) {
                fake_.succeed = step.backendSucceeds;
                bool result =
                    display ? AllowDisplaySleep(step.allow) : AllowSystemSleep(step.allow);
                EXPECT_EQ(result, step.expectedResult) << c.name << (display ? " (display)" : "");
            }
            std::string expected = c.expectedCalls;
            if (display)
                for (char &call : expected) call = static_cast<char>(call + ('a' - 'A'));
            EXPECT_EQ(fake_.calls, expected) << c.name << (display ? " (display)" : "");
        }
    }
}

TEST_F(PowerStateTest, SystemAndDisplayAreIndependent) {
    EXPECT_TRUE(AllowSystemSleep(false));
    EXPECT_TRUE(AllowDisplaySleep(false));
    EXPECT_TRUE(AllowSystemSleep(true));
    EXPECT_TRUE(AllowDisplaySleep(false));
    EXPECT_TRUE(AllowDisplaySleep(true));
    EXPECT_EQ(fake_.calls, "IiRr");
}

TEST(PowerDbusTest, WithoutABusEveryRequestFailsQuietly) {
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus");
    PowerBackend &backend = SystemPowerBackend();
    EXPECT_FALSE(backend.InhibitSleep());
    EXPECT_FALSE(backend.InhibitDisplaySleep());
    // Nothing is held, so letting go always works.
    EXPECT_TRUE(backend.ReleaseSleep());
    EXPECT_TRUE(backend.ReleaseDisplaySleep());

    SetPowerBackend(nullptr);
    EXPECT_FALSE(AllowSystemSleep(false));
    EXPECT_TRUE(AllowSystemSleep(true));  // still allowed: nothing to undo
}

}  // namespace
