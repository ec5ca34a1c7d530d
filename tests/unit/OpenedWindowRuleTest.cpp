// Which addresses a page may have shown when it asks for a new window.
#include "web/OpenedWindowRule.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* opener;
    const char* target;
    bool locked;
    bool allowed;
};

const Case kCases[] = {
    {"https://dash.example/", "https://other.example/report", false, true},
    {"https://dash.example/", "HTTP://other.example/", true, true},
    {"https://dash.example/", "file:///etc/passwd", false, false},
    {"https://dash.example/", "file:///etc/passwd", true, false},
    {"https://dash.example/", "FILE:///etc/passwd", false, false},
    {"file:///home/wall/index.html", "file:///home/wall/next.html", false, true},
    {"file:///home/wall/index.html", "file:///etc/passwd", true, false},
    {"https://dash.example/", "data:text/html,<b>hi</b>", false, false},
    {"https://dash.example/", "javascript:alert(1)", false, false},
    {"https://dash.example/", "blob:https://dash.example/1234", true, false},
    {"https://dash.example/", "about:blank", false, false},
    {"https://dash.example/", "/relative/only", false, false},
    {"", "file:///etc/passwd", false, false},
};

TEST(OpenedWindowRule, FollowsTheRulesOfTheOpenersOwnNavigations) {
    for (const Case& c : kCases) {
        const web::OpenVerdict verdict = web::JudgeOpenedWindow(c.opener, c.target, c.locked);
        EXPECT_EQ(verdict.allowed, c.allowed) << c.opener << " -> " << c.target << (c.locked ? " (locked)" : "");
        EXPECT_EQ(verdict.reason.empty(), c.allowed) << c.target;
    }
}

}  // namespace
