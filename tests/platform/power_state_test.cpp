/*
 * Checks that AllowSystemSleep and AllowDisplaySleep pass only real changes of state to the
 * installed PowerBackend, and that they record a new state only when the backend call succeeded. A
 * fake backend logs each call as a letter and fails the letters named for the current step. A
 * table of cases runs a sequence of allow and refuse steps and compares the complete log. A second
 * test uses SystemPowerBackend with both D-Bus addresses pointed at missing sockets, so every
 * request fails without a bus.
 */
#include "platform/power_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/power_dbus.h"
#include "tests/platform/process_test_helpers.h"

namespace {

// Records every call as one letter: I/R for sleep, i/r for the display. Calls whose letter is in
// `failing` fail.
class FakePowerBackend : public PowerBackend {
public:
    bool InhibitSleep() override { return Record('I'); }
    bool ReleaseSleep() override { return Record('R'); }
    bool InhibitDisplaySleep() override { return Record('i'); }
    bool ReleaseDisplaySleep() override { return Record('r'); }

    std::string calls;
    std::string failing;

private:
    // The letter is logged before the outcome is decided, so failed calls still show in the log.
    // An empty `failing` makes every call succeed.
    bool Record(char call) {
        calls += call;
        return failing.find(call) == std::string::npos;
    }
};

class PowerStateTest : public ::testing::Test {
protected:
    void SetUp() override { SetPowerBackend(&fake_); }
    // Clearing the backend means no pointer to fake_ outlives the fixture that owns it.
    void TearDown() override { SetPowerBackend(nullptr); }
    FakePowerBackend fake_;
};

enum Kind { kSystem, kDisplay };

struct Step {
    Kind kind;
    // false refuses sleep, which takes a hold; true allows it again.
    bool allow;
    const char *failing;  // back-end calls that fail during this step
    bool expectedResult;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
    // The letters of all backend calls over every step, in call order.
    const char *expectedCalls;
};

TEST_F(PowerStateTest, OnlyChangesReachTheBackendAndOnlySuccessesAreRecorded) {
    // Each display case also traces the system hold. In "system release fails after the
    // display's", step 2 logs r, then a failing R, so it returns false and the display is taken
    // again with i. Step 3 then repeats r and R, which gives "iIrRirR".
    const Case cases[] = {
        {"allow without an earlier refusal", {{kSystem, true, "", true}}, ""},
        {"refuse twice", {{kSystem, false, "", true}, {kSystem, false, "", true}}, "I"},
        {"refuse then allow", {{kSystem, false, "", true}, {kSystem, true, "", true}}, "IR"},
        {"refusal fails, then succeeds",
         {{kSystem, false, "I", false}, {kSystem, true, "", true}, {kSystem, false, "", true}},
         "II"},
        {"release fails and is tried again",
         {{kSystem, false, "", true},
          {kSystem, true, "R", false},
          {kSystem, true, "", true},
          {kSystem, true, "", true}},
         "IRR"},
        // The display kept on keeps the system awake with it.
        {"display allow without an earlier refusal", {{kDisplay, true, "", true}}, ""},
        {"display refuse twice", {{kDisplay, false, "", true}, {kDisplay, false, "", true}}, "iI"},
        {"display refuse then allow",
         {{kDisplay, false, "", true}, {kDisplay, true, "", true}},
         "iIrR"},
        {"display refusal fails, then succeeds",
         {{kDisplay, false, "i", false}, {kDisplay, true, "", true}, {kDisplay, false, "", true}},
         "iiI"},
        {"display kept on but the system cannot be held: nothing stays held",
         {{kDisplay, false, "I", false}, {kDisplay, true, "", true}},
         "iIr"},
        {"display release fails and is tried again",
         {{kDisplay, false, "", true},
          {kDisplay, true, "r", false},
          {kDisplay, true, "", true},
          {kDisplay, true, "", true}},
         "iIrrR"},
        {"system release fails after the display's: the display is held again",
         {{kDisplay, false, "", true}, {kDisplay, true, "R", false}, {kDisplay, true, "", true}},
         "iIrRirR"},
        // One system hold serves both; it goes when neither needs it.
        {"system then display, released in the same order",
         {{kSystem, false, "", true},
          {kDisplay, false, "", true},
          {kSystem, true, "", true},
          {kDisplay, true, "", true}},
         "IirR"},
        {"display then system, released in the same order",
         {{kDisplay, false, "", true},
          {kSystem, false, "", true},
          {kDisplay, true, "", true},
          {kSystem, true, "", true}},
         "iIrR"},
    };
    for (const Case &c : cases) {
        // Installing the backend again must forget what the previous case left held. After "refuse
        // twice" the system counts as held, yet "refuse then allow" expects its first refusal to
        // reach the backend as I.
        SetPowerBackend(&fake_);
        fake_.calls.clear();
        for (const Step &step : c.steps) {
            // Failures apply to one step only, so the next step finds a backend that works again
            // and can retry.
            fake_.failing = step.failing;
            const bool result = step.kind == kDisplay ? AllowDisplaySleep(step.allow)
                                                      : AllowSystemSleep(step.allow);
            EXPECT_EQ(result, step.expectedResult) << c.name;
        }
        // Comparing the whole log also catches calls that must not happen, as in the allow-only
        // cases whose log stays "".
        EXPECT_EQ(fake_.calls, c.expectedCalls) << c.name;
    }
}

TEST(PowerDbusTest, WithoutABusEveryRequestFailsQuietly) {
    // Both buses point at sockets that do not exist, so no connection can be made.
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus");
    PowerBackend &backend = SystemPowerBackend();
    EXPECT_FALSE(backend.InhibitSleep());
    EXPECT_FALSE(backend.InhibitDisplaySleep());
    // Nothing is held, so letting go always works.
    EXPECT_TRUE(backend.ReleaseSleep());
    EXPECT_TRUE(backend.ReleaseDisplaySleep());

    // With no backend installed and the buses still unreachable, the refusal fails and records no
    // hold.
    SetPowerBackend(nullptr);
    EXPECT_FALSE(AllowSystemSleep(false));
    EXPECT_TRUE(AllowSystemSleep(true));  // still allowed: nothing to undo
}

}  // namespace
