// The binding tables' walk: the first matching row that acts wins, a row that declines passes
// the walk on, a condition hides its row, and a held key's repeats act, are taken or are left.

#include "input/bindings.h"

#include <QString>
#include <gtest/gtest.h>

namespace vt::input {
namespace {

struct Screen {
    QString log;
    bool open = true;
    bool a() { return log += 'a', true; }
    bool b() { return log += 'b', true; }
    bool declines() { return log += 'x', false; }
    bool isOpen() const { return open; }
};

constexpr RemoteBinding<Screen> kRemote[] = {
    {RemoteCommand::up, &Screen::declines},
    {RemoteCommand::up, &Screen::a},
    {RemoteCommand::up, &Screen::b},
    {RemoteCommand::down, &Screen::declines},
};

TEST(Bindings, RemoteRowsInOrderUntilOneActs) {
    const struct {
        RemoteCommand command;
        bool taken;
        const char* log;
    } cases[] = {
        {RemoteCommand::up, true, "xa"},    // the declining row passes on; b never runs
        {RemoteCommand::down, false, "x"},  // every matching row declined
        {RemoteCommand::select, false, ""}, // no row
    };
    for (const auto& c : cases) {
        Screen s;
        EXPECT_EQ(dispatch<Screen>(s, kRemote, c.command), c.taken) << c.log;
        EXPECT_EQ(s.log, c.log);
    }
}

constexpr KeyBinding<Screen> kKeys[] = {
    {Qt::Key_A, &Screen::a, KeyRepeat::acts},
    {Qt::Key_B, &Screen::b},
    {Qt::Key_C, &Screen::a, KeyRepeat::declined},
    {Qt::Key_D, &Screen::a, KeyRepeat::once, &Screen::isOpen},
    {Qt::Key_D, &Screen::b, KeyRepeat::acts},
};

TEST(Bindings, KeysRepeatsAndConditions) {
    const struct {
        int key;
        bool repeat;
        bool open;
        bool taken;
        const char* log;
    } cases[] = {
        {Qt::Key_A, false, true, true, "a"},
        {Qt::Key_A, true, true, true, "a"},
        {Qt::Key_B, false, true, true, "b"},
        {Qt::Key_B, true, true, true, ""},
        {Qt::Key_C, false, true, true, "a"},
        {Qt::Key_C, true, true, false, ""},
        {Qt::Key_D, false, true, true, "a"},
        {Qt::Key_D, true, true, true, ""},
        // The condition fails: the next row for the key is the one that applies.
        {Qt::Key_D, false, false, true, "b"},
        {Qt::Key_D, true, false, true, "b"},
        {Qt::Key_E, false, true, false, ""},
    };
    for (const auto& c : cases) {
        Screen s;
        s.open = c.open;
        EXPECT_EQ(dispatch<Screen>(s, kKeys, c.key, c.repeat), c.taken)
            << c.key << " repeat " << c.repeat << " open " << c.open;
        EXPECT_EQ(s.log, c.log) << c.key << " repeat " << c.repeat << " open " << c.open;
    }
}

} // namespace
} // namespace vt::input
