// The display put to sleep and woken through a backend of the test's own:
// DPMS where the X server offers it, sway's output power with the word the
// running sway knows, and nothing where neither is there.
#include "desktop/DisplayPower.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using desktop::DisplayPower;
using desktop::DisplayPowerBackend;

struct Fake {
    bool dpms = false;
    bool sway = false;
    std::vector<bool> forced;                   // the levels DPMS was forced to (true: on)
    std::vector<std::vector<std::string>> ran;  // every program run
    std::vector<std::string> fails;             // words a run fails on
    DisplayPowerBackend Backend() {
        DisplayPowerBackend backend;
        backend.dpmsOffered = [this] { return dpms; };
        backend.dpmsForce = [this](bool on) {
            forced.push_back(on);
            return true;
        };
        backend.run = [this](const std::vector<std::string>& argv, DisplayPowerBackend::Done done) {
            ran.push_back(argv);
            done(std::find(fails.begin(), fails.end(), argv.at(3)) == fails.end());
        };
        backend.sway = sway;
        return backend;
    }
};

TEST(DisplayPower, DpmsForcedOffAndOnOnceEach) {
    Fake fake;
    fake.dpms = true;
    {
        DisplayPower power(fake.Backend());
        EXPECT_EQ(power.Used(), DisplayPower::Way::Dpms);
        power.SetOff(true);
        power.SetOff(true);
        power.SetOff(false);
        power.SetOff(false);
        power.SetOff(true);
    }
    // Ended while off: the monitor is the session's again.
    EXPECT_EQ(fake.forced, (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(fake.ran.empty());
}

TEST(DisplayPower, SwayTakesTheWordItKnows) {
    const struct {
        std::vector<std::string> fails;
        std::vector<std::vector<std::string>> ran;
    } cases[] = {
        // Sway 1.8 and later.
        {{}, {{"swaymsg", "output", "*", "power", "off"}, {"swaymsg", "output", "*", "power", "on"}}},
        // Sway 1.7: "power" is unknown, "dpms" is kept for the way back.
        {{"power"},
         {{"swaymsg", "output", "*", "power", "off"},
          {"swaymsg", "output", "*", "dpms", "off"},
          {"swaymsg", "output", "*", "dpms", "on"}}},
        // Neither: both tried each time, and nothing else is.
        {{"power", "dpms"},
         {{"swaymsg", "output", "*", "power", "off"},
          {"swaymsg", "output", "*", "dpms", "off"},
          {"swaymsg", "output", "*", "power", "on"},
          {"swaymsg", "output", "*", "dpms", "on"}}},
    };
    for (const auto& c : cases) {
        Fake fake;
        fake.sway = true;
        fake.dpms = true;  // XWayland's DPMS is not the outputs'
        fake.fails = c.fails;
        DisplayPower power(fake.Backend());
        EXPECT_EQ(power.Used(), DisplayPower::Way::Sway);
        power.SetOff(true);
        power.SetOff(false);
        EXPECT_EQ(fake.ran, c.ran);
        EXPECT_TRUE(fake.forced.empty());
    }
}

TEST(DisplayPower, NeitherLeavesTheDisplayAlone) {
    Fake fake;
    DisplayPower power(fake.Backend());
    EXPECT_EQ(power.Used(), DisplayPower::Way::None);
    power.SetOff(true);
    power.SetOff(false);
    EXPECT_TRUE(fake.forced.empty());
    EXPECT_TRUE(fake.ran.empty());
}

}  // namespace
