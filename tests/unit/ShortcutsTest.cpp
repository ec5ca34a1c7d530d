// The program's keys and the zoom steps.
#include "app/Shortcuts.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

using app::KeyPress;
using app::ShortcutCommand;

// A failing row does not stop the loop, since the checks are EXPECT ones; one run reports every
// key that went wrong.
TEST(Shortcuts, EachKeyStandsForItsCommand) {
    struct Case {
        // The braces fill code, ctrl, alt and shift in that order, and flags left out are false:
        // {'R', true, false, true} is Ctrl+Shift+R, {WXK_LEFT, false, true} is Alt+Left.
        KeyPress key;
        ShortcutCommand command;
        // Counted from zero, so Ctrl+1 is 0, Ctrl+5 is 4 and Ctrl+8 is 7. Ctrl+9 gives -1 instead
        // of an index. In rows of other commands the 0 is a filler that is not compared.
        int site;
    } cases[] = {
        {{WXK_F5}, ShortcutCommand::Reload, 0},
        {{WXK_F5, true}, ShortcutCommand::ReloadAll, 0},
        {{'R', true, false, true}, ShortcutCommand::ReloadAll, 0},
        {{WXK_TAB, true}, ShortcutCommand::NextSite, 0},
        {{WXK_TAB, true, false, true}, ShortcutCommand::PreviousSite, 0},
        {{WXK_PAGEDOWN, true}, ShortcutCommand::NextSite, 0},
        {{WXK_PAGEUP, true}, ShortcutCommand::PreviousSite, 0},
        {{'1', true}, ShortcutCommand::ShowSite, 0},
        {{'5', true}, ShortcutCommand::ShowSite, 4},
        {{'8', true}, ShortcutCommand::ShowSite, 7},
        {{'9', true}, ShortcutCommand::ShowSite, -1},
        {{'L', true}, ShortcutCommand::FocusAddress, 0},
        {{WXK_F6}, ShortcutCommand::FocusAddress, 0},
        {{WXK_LEFT, false, true}, ShortcutCommand::Back, 0},
        {{WXK_RIGHT, false, true}, ShortcutCommand::Forward, 0},
        {{'+', true}, ShortcutCommand::ZoomIn, 0},
        {{'+', true, false, true}, ShortcutCommand::ZoomIn, 0},
        {{'=', true}, ShortcutCommand::ZoomIn, 0},
        {{WXK_NUMPAD_ADD, true}, ShortcutCommand::ZoomIn, 0},
        {{'-', true}, ShortcutCommand::ZoomOut, 0},
        {{WXK_NUMPAD_SUBTRACT, true}, ShortcutCommand::ZoomOut, 0},
        {{'0', true}, ShortcutCommand::ZoomReset, 0},
        {{WXK_NUMPAD0, true}, ShortcutCommand::ZoomReset, 0},
        {{WXK_F11}, ShortcutCommand::FullScreen, 0},
        {{WXK_F11, false, false, true}, ShortcutCommand::FullScreen, 0},
    };
    for (const auto& c : cases) {
        const app::Shortcut found = app::ShortcutFor(c.key);
        EXPECT_EQ(found.command, c.command) << c.key.code << " ctrl " << c.key.ctrl << " alt " << c.key.alt;
        if (c.command == ShortcutCommand::ShowSite) {
            EXPECT_EQ(found.site, c.site) << c.key.code;
        }
    }
}

// Modifiers must match exactly: Alt+Left goes back but Alt+Shift+Left does nothing, and Ctrl+L
// works while Ctrl+Shift+L does not. The table above holds the exceptions, Ctrl with '+' and F11,
// which also work with shift held.
TEST(Shortcuts, KeysThatBelongToThePageOrTheDesktopAreLeftAlone) {
    const KeyPress keys[] = {
        {'L'},        // typing
        {'R', true},  // Ctrl+R: the page's
        {WXK_TAB},    // moving between fields
        {WXK_TAB, false, false, true},
        {WXK_LEFT},            // the caret
        {WXK_LEFT, true},      // a word left
        {WXK_F5, true, true},  // Ctrl+Alt: the desktop's
        {WXK_LEFT, true, true},
        {'1', true, true},
        {WXK_F4, false, true},  // Alt+F4 closes the window through the window manager
        {'1', false, true},
        {WXK_LEFT, false, true, true},
        {'L', true, false, true},
        {'A', true},  // select all in a field
        {WXK_F1},
    };
    for (const auto& key : keys) {
        EXPECT_EQ(app::ShortcutFor(key).command, ShortcutCommand::None)
            << key.code << " ctrl " << key.ctrl << " alt " << key.alt << " shift " << key.shift;
    }
}

// A step adds or takes ten and is then held within 30 to 300, so 25 down is 15 and becomes 30,
// while 500 down is 490 and becomes 300. Nothing is rounded to a multiple of ten: 55 up is 65.
// Direction 0 goes back to 100 from wherever the zoom stands.
TEST(Zoom, StepsOfTenWithinThirtyAndThreeHundred) {
    struct Case {
        int percent, direction, result;
    } cases[] = {{100, 1, 110}, {100, -1, 90}, {40, -1, 30}, {30, -1, 30},   {290, 1, 300}, {300, 1, 300},
                 {250, 0, 100}, {25, 1, 35},   {25, -1, 30}, {500, -1, 300}, {55, 1, 65}};
    for (const auto& c : cases) {
        EXPECT_EQ(app::ZoomStep(c.percent, c.direction), c.result) << c.percent << " " << c.direction;
    }
}
