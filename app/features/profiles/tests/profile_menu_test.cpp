// The profile menu's power confirmation.

#include "features/profiles/profile_menu_model.h"
#include "power_fake.h"

#include <gtest/gtest.h>

namespace vt::profiles {
namespace {

using vt::platform::PowerAction;

// The fake's list of calls shows what reached Power, so an empty list after ask() and cancel()
// proves that neither ran anything.
TEST(ProfileMenuTest, ConfirmRunsThePendingActionAndCancelRunsNothing) {
    vt::platform::FakePower power;
    ProfileMenuModel menu(power);
    menu.ask("restart");
    EXPECT_EQ(menu.title(), "Restart this PC?");
    EXPECT_EQ(menu.text(), "Vantrel and every other open app will close and the PC will restart.");
    EXPECT_EQ(menu.confirmLabel(), "Restart");
    menu.cancel();
    EXPECT_EQ(menu.pending(), "");
    EXPECT_TRUE(power.calls.empty());
    menu.confirm(); // back on the list: nothing to confirm
    EXPECT_TRUE(power.calls.empty());

    // The confirmation stays up after a successful confirm(), so the next ask() replaces "restart"
    // with no cancel() between them.
    menu.ask("restart");
    menu.confirm();
    menu.ask("shutdown");
    EXPECT_EQ(menu.title(), "Shut down this PC?");
    EXPECT_EQ(menu.text(), "Vantrel and every other open app will close and the PC will turn off.");
    menu.confirm();
    EXPECT_EQ(power.calls, (std::vector{PowerAction::reboot, PowerAction::poweroff}));
    EXPECT_EQ(menu.error(), "");
}

// The fake's failWith stands for the reason Power gives, which must reach error() word for word.
TEST(ProfileMenuTest, AFailedActionShowsItsSentenceAndKeepsTheConfirmation) {
    vt::platform::FakePower power;
    power.failWith = "Vantrel couldn't shut down the PC.";
    ProfileMenuModel menu(power);
    menu.ask("shutdown");
    menu.confirm();
    EXPECT_EQ(menu.pending(), "shutdown");
    EXPECT_EQ(menu.error(), "Vantrel couldn't shut down the PC.");
    // The failed confirm() left both the action and its sentence in place; cancelling is what
    // clears them here.
    menu.cancel();
    EXPECT_EQ(menu.error(), "");
}

} // namespace
} // namespace vt::profiles
