// The screens of a wall on the control interface: each command that names a
// site or steps, pauses or fills a screen has a twin taking the screen first.
#include "desktop/ControlBusScreens.h"

#include <climits>
#include <cstring>

namespace desktop {

namespace {

// Carries the commands aimed at one screen for both ends of the bus, with one table tying each
// method name to a verb and to the type of its second argument. A received call is looked up by
// name, its argument unpacked and checked, and the target's answer turned into a reply or an
// error. For sending, the same table gives the name of a verb, while a switch packs the parameters
// and has to agree with the table's types. The list of screens travels as a(saii), built by one
// function and read back by another.
struct ScreenMethod {
    const char* name;
    RemoteVerb verb;
    const char* argumentType;  // after the screen; nullptr: none
};

// Each verb has one row, since ScreenMethodName takes the first match. Argument knows "i" and "b"
// and reads any other letter as "u".
const ScreenMethod kScreenMethods[] = {
    {"NextOn", RemoteVerb::Next, nullptr},
    {"PreviousOn", RemoteVerb::Previous, nullptr},
    {"SelectOn", RemoteVerb::Select, "i"},
    {"ReloadOn", RemoteVerb::Reload, "i"},
    {"PauseOn", RemoteVerb::Pause, "u"},
    {"ResumeOn", RemoteVerb::Resume, nullptr},
    {"SetFullScreenOn", RemoteVerb::FullScreen, "b"},
};

const ScreenMethod* Find(const std::string& name) {
    for (const ScreenMethod& method : kScreenMethods)
        if (name == method.name) return &method;
    return nullptr;
}

// The argument after the screen as a number; false when it is out of range.
bool Argument(const ScreenMethod& method, GVariant* parameters, int* argument) {
    // There is no child 1 to fetch here; the number keeps the 0 that ScreenMethodCall gave it.
    if (!method.argumentType) return true;
    GVariant* value = g_variant_get_child_value(parameters, 1);
    if (std::strcmp(method.argumentType, "i") == 0) *argument = g_variant_get_int32(value);
    else if (std::strcmp(method.argumentType, "b") == 0) *argument = g_variant_get_boolean(value) ? 1 : 0;
    else *argument = g_variant_get_uint32(value) > guint32(INT_MAX) ? 0 : int(g_variant_get_uint32(value));
    g_variant_unref(value);
    // A count above INT_MAX became 0 above, so a pause of 3000000000 fails this test instead of
    // wrapping to a negative int.
    return method.verb != RemoteVerb::Pause || *argument >= 1;
}

void Refuse(GDBusMethodInvocation* invocation, const std::string& message) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, message.c_str());
}

}  // namespace

ScreenAnswer ControlTarget::OnScreen(int, RemoteVerb, int) { return ScreenAnswer::NoScreen; }

GVariant* ScreensValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(saii)"));
    for (const RemoteScreen& screen : target.Screens()) {
        GVariantBuilder sites;
        g_variant_builder_init(&sites, G_VARIANT_TYPE("ai"));
        for (int site : screen.sites) g_variant_builder_add(&sites, "i", gint32(site));
        // The "ai" part takes the inner builder by address and ends it, so `sites` needs no
        // clearing.
        g_variant_builder_add(&builder, "(saii)", screen.monitor.c_str(), &sites, gint32(screen.current));
    }
    return g_variant_builder_end(&builder);
}

std::vector<RemoteScreen> ScreensFrom(GVariant* value) {
    std::vector<RemoteScreen> screens;
    GVariantIter iter;
    const gchar* monitor = nullptr;
    GVariantIter* sites = nullptr;
    gint32 current = -1;
    g_variant_iter_init(&iter, value);
    // The name is borrowed from `value`, but the site iterator is newly allocated for each entry
    // and has to be freed in the loop.
    while (g_variant_iter_next(&iter, "(&saii)", &monitor, &sites, &current)) {
        RemoteScreen screen{monitor, {}, current};
        gint32 site = 0;
        while (g_variant_iter_next(sites, "i", &site)) screen.sites.push_back(site);
        g_variant_iter_free(sites);
        screens.push_back(screen);
    }
    return screens;
}

bool ScreenMethodCall(ControlTarget& target, const std::string& name, GVariant* parameters,
                      GDBusMethodInvocation* invocation) {
    const ScreenMethod* method = Find(name);
    // The invocation is still unanswered here and stays the caller's; past this point each path
    // answers it once and returns true.
    if (!method) return false;
    guint32 screen = 0;
    GVariant* first = g_variant_get_child_value(parameters, 0);
    screen = g_variant_get_uint32(first);
    g_variant_unref(first);
    int argument = 0;
    // This comes before the screen is looked at, so a pause of 0 on a missing screen gets the
    // message about seconds.
    if (!Argument(*method, parameters, &argument)) {
        Refuse(invocation, "A pause lasts 1 to " + std::to_string(INT_MAX) + " seconds.");
        return true;
    }
    // Both tests come before the cast: 0 names no screen, and a number above INT_MAX would not fit
    // an int.
    const ScreenAnswer answer = screen == 0 || screen > guint32(INT_MAX)
                                    ? ScreenAnswer::NoScreen
                                    : target.OnScreen(int(screen), method->verb, argument);
    if (answer == ScreenAnswer::NoScreen) Refuse(invocation, "There is no screen " + std::to_string(screen) + ".");
    else if (answer == ScreenAnswer::NoSite)
        Refuse(invocation,
               "Screen " + std::to_string(screen) + " has no site with index " + std::to_string(argument) + ".");
    else g_dbus_method_invocation_return_value(invocation, nullptr);
    return true;
}

const char* ScreenMethodName(RemoteVerb verb) {
    for (const ScreenMethod& method : kScreenMethods)
        if (method.verb == verb) return method.name;
    return "";
}

GVariant* ScreenMethodParameters(const RemoteCommand& command) {
    const guint32 screen = guint32(command.screen);
    switch (command.verb) {
        case RemoteVerb::Select:
        case RemoteVerb::Reload: return g_variant_new("(ui)", screen, gint32(command.argument));
        case RemoteVerb::Pause:
            // A negative count would wrap to a huge unsigned one; -5 goes out as 0, which
            // ScreenMethodCall refuses.
            return g_variant_new("(uu)", screen, guint32(command.argument > 0 ? command.argument : 0));
        case RemoteVerb::FullScreen: return g_variant_new("(ub)", screen, TRUE);
        default: return g_variant_new("(u)", screen);
    }
}

}  // namespace desktop
