// The control interface on the session bus, both ends: the running program
// exports it, a later start calls it once.
#include "platform/RemoteControl.h"

#include "platform/Log.h"
#include "platform/RemoteControlXml.h"

#include <gio/gio.h>

#include <climits>
#include <exception>
#include <initializer_list>
#include <utility>
#include <map>
#include <string>

namespace platform {

namespace {

// Exports an object on the session bus whose methods and properties act on a TRemoteTarget, and
// makes single blocking calls to such an object from another process. Start connects, registers
// the object, then takes the name; GDBus hands the resulting TState to MethodCall, GetProperty and
// SetProperty, which reach the target through it. Changes go out through Emit, which compares them
// with the values told before. SendRemoteCommand and ReadRemoteStatus are the calling end, each
// with a connection of its own. One string is bus name and interface name and yields the object
// path, so both ends need to agree on that alone.
constexpr int kCallTimeoutMs = 5000;
// Start replaces each occurrence in the XML template with the bus name before the template is
// parsed.
constexpr char kIdPlaceholder[] = "@TC_APP_ID@";
constexpr char kNotRunning[] = "Tab Carousel is not running.";

// Flags of the bus's RequestName and its answers.
constexpr guint32 kNameDoNotQueue = 4;
// The two answers that mean the name is ours. The bus's other answers, 2 (queued) and 3 (owned by
// someone else), make Start give up.
constexpr guint32 kNamePrimaryOwner = 1;
constexpr guint32 kNameAlreadyOwner = 4;

// A connection of our own rather than GLib's shared session connection: the
// shared one ends the process when the bus goes away, and looking for a bus
// without an address may start one (X11 autolaunch), which nobody could
// reach. No address means no session bus, as for a program started by a
// system service.
GDBusConnection* ConnectSessionBus(GError** error) {
    // An empty variable counts as unset. Both cases set `error`, so a caller that gets nullptr can
    // rely on having an error to read and free.
    const gchar* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "DBUS_SESSION_BUS_ADDRESS is not set");
        return nullptr;
    }
    // MESSAGE_BUS_CONNECTION makes GDBus say Hello to the bus and receive a unique name; without
    // it the bus would not route the calls made later.
    return g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
}

// Accepts nullptr, which ~TState passes when Start failed before it had a connection. The explicit
// close ends the connection even if GDBus still holds a reference of its own.
void CloseConnection(GDBusConnection* connection) {
    if (!connection) return;
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

// Titles come from web pages; a D-Bus string must be valid UTF-8.
std::string ValidUtf8(const std::string& text) {
    // Invalid bytes become U+FFFD instead of failing the call: "ab" followed by the byte 0xFF
    // comes out as "ab" and one replacement character. The length -1 means reading stops at the
    // first NUL.
    gchar* valid = g_utf8_make_valid(text.c_str(), -1);
    std::string result = valid;
    g_free(valid);
    return result;
}

// Refuses unique names such as ":1.5", names without a dot, and names with a hyphen:
// "org.example.my-app" is a good bus name but not a good interface name. Start and both calling
// functions check this before they connect.
bool IsControlName(const std::string& busName) {
    // The name is also the interface's name, whose rules are the stricter.
    return g_dbus_is_name(busName.c_str()) && !g_dbus_is_unique_name(busName.c_str()) &&
           g_dbus_is_interface_name(busName.c_str());
}

// Like the other value builders below, returns a floating reference that the receiver has to sink:
// Emit and Start do so, and GDBus takes what GetProperty returns. The explicit array type lets an
// empty site list end as a valid empty array.
GVariant* SitesValue(const TRemoteTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
    for (const TRemoteSite& site : target.Sites())
        g_variant_builder_add(&builder, "(ss)", ValidUtf8(site.title).c_str(), ValidUtf8(site.address).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* CurrentValue(const TRemoteTarget& target) {
    return g_variant_new_int32(target.Current());
}

// The casts matter because the values pass through C varargs: "x" reads exactly 64 bits and "u"
// exactly 32, whatever the fields' own types are.
GVariant* HealthValue(const TRemoteTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sxu)"));
    for (const TRemoteSiteHealth& health : target.Health())
        g_variant_builder_add(&builder, "(sxu)", RemoteSiteStateText(health.state),
                              gint64(health.lastGoodLoad), guint32(health.failures));
    return g_variant_builder_end(&builder);
}

// The type string has to stay the same as the one ReadRemoteStatus asks for, or the reader refuses
// the answer as being of another type.
GVariant* HealthDetailsValue(const TRemoteTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sxuxs)"));
    for (const TRemoteSiteDetails& site : target.HealthDetails())
        g_variant_builder_add(&builder, "(sxuxs)", RemoteSiteStateText(site.state), gint64(site.lastGoodLoad),
                              guint32(site.failures), gint64(site.nextTry), ValidUtf8(site.lastFailure).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* FullScreenValue(const TRemoteTarget& target) { return g_variant_new_boolean(target.FullScreen()); }

GVariant* PausedValue(const TRemoteTarget& target) { return g_variant_new_uint32(target.PausedSeconds()); }

// Declared here because SendRemoteCommand uses it ahead of its definition in the second unnamed
// namespace, which is the same namespace as this one.
std::string CallErrorText(GError* error, bool forSite, int index);

// Answering uses up the invocation, so MethodCall has to return right after this and not reach its
// success reply.
void ReturnInvalidArgs(GDBusMethodInvocation* invocation, const std::string& message) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  message.c_str());
}

// An empty list has wording of its own, since the range would read "0 to -1". With index 5 and 3
// sites the text ends "the sites are numbered 0 to 2."
std::string NoSiteMessage(int index, size_t count) {
    gchar* text = count == 0
        ? g_strdup_printf("There is no site with index %d: the site list is empty.", index)
        : g_strdup_printf("There is no site with index %d: the sites are numbered 0 to %d.", index,
                          int(count) - 1);
    std::string message = text;
    g_free(text);
    return message;
}

}  // namespace

// Everything a running export owns. GDBus keeps this object's address as callback data, so it
// lives on the heap and must not be copied or moved. The defaults mark steps not reached yet,
// which lets the destructor undo a Start that stopped at any point.
struct TRemoteControl::TState {
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    // Set only once the bus has granted the name, so a Start that lost it to another program sends
    // no ReleaseName.
    bool ownsName = false;
    // Not owned. The callbacks use it without a check, so the target has to outlive this state.
    TRemoteTarget* target = nullptr;
    std::string busName;
    std::string path;
    // Holds one strong reference for each value; Emit drops it when a newer value takes its place,
    // the destructor drops the rest.
    std::map<std::string, GVariant*> told;  // the last value told of each property

    ~TState() {
        for (auto& entry : told) {
            if (entry.second) g_variant_unref(entry.second);
        }
        // The registration holds a bare pointer to this object and belongs to the connection, so
        // it is withdrawn before the connection is closed.
        if (registration) g_dbus_connection_unregister_object(connection, registration);
        // Closing the connection would give the name back too, but only once
        // the bus has noticed; a copy started right after must find it free.
        if (ownsName) {
            // A failure is ignored, as closing the connection comes next anyway. If the bus does
            // not answer, this holds up the shutdown for at most kCallTimeoutMs.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                nullptr);
            if (reply) g_variant_unref(reply);
        }
        CloseConnection(connection);
        if (node) g_dbus_node_info_unref(node);
    }

    // Each change is told once: a value equal to the last one told is not
    // news. Properties that change together are told in one signal.
    void Emit(const char* property, GVariant* value) { Emit({{property, value}}); }
    // Takes over the references of the values passed in. If 2 was the last "Current" told, another
    // 2 is dropped without a signal, while 3 replaces it and is sent.
    void Emit(std::initializer_list<std::pair<const char*, GVariant*>> values) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
        bool news = false;
        for (const auto& [property, value] : values) {
            // The builders return floating references; sinking turns this one into a reference of
            // ours, which is either released as no news or kept in `told`.
            g_variant_ref_sink(value);
            // A property not told before gets a null entry here and so counts as news. `last`
            // refers into the map, so assigning to it updates the stored value.
            GVariant*& last = told[property];
            if (last && g_variant_equal(last, value)) {
                g_variant_unref(value);
                continue;
            }
            if (last) g_variant_unref(last);
            last = value;
            g_variant_builder_add(&changed, "{sv}", property, value);
            news = true;
        }
        // A builder that is never ended has to be cleared, or the memory it holds leaks.
        if (!news) {
            g_variant_builder_clear(&changed);
            return;
        }
        // Stays empty because the new values travel in the signal itself; the standard signature
        // wants the list all the same.
        GVariantBuilder invalidated;
        g_variant_builder_init(&invalidated, G_VARIANT_TYPE_STRING_ARRAY);
        // The null destination makes this a broadcast to whoever listens. g_variant_new ends both
        // builders, so neither needs clearing afterwards.
        g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", busName.c_str(), &changed, &invalidated),
                                      nullptr);
    }
};

namespace {

// Each method does what the program's own command of that name does; the
// target is the controller, which may throw like any command handler.
void MethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // `data` is the TState that Start gave to the registration.
    TRemoteTarget& target = *static_cast<TRemoteControl::TState*>(data)->target;
    const std::string name = method;
    // The callers of this function are C code in GLib, which an exception must not pass through.
    // Whatever a command throws becomes a D-Bus error for the caller instead.
    try {
        if (name == "Next") {
            target.Next();
        } else if (name == "Previous") {
            target.Previous();
        } else if (name == "Select" || name == "Reload") {
            gint32 index = 0;
            g_variant_get(parameters, "(i)", &index);
            // The range is checked before the target is asked: with 3 sites, 2 goes through while
            // 3 and -1 are refused here. The test for a negative index comes first because
            // size_t(-1) would be a huge number.
            const size_t count = target.Sites().size();
            const bool inRange = index >= 0 && size_t(index) < count;
            if (!inRange || !(name == "Select" ? target.Select(index) : target.Reload(index))) {
                ReturnInvalidArgs(invocation, NoSiteMessage(index, count));
                return;
            }
        } else if (name == "Home") {
            // Same range rule as for Select and Reload. RemoteMethodName yields neither Home nor
            // HomeAll, so SendRemoteCommand does not call these two.
            gint32 index = 0;
            g_variant_get(parameters, "(i)", &index);
            const size_t count = target.Sites().size();
            if (index < 0 || size_t(index) >= count || !target.Home(index)) {
                ReturnInvalidArgs(invocation, NoSiteMessage(index, count));
                return;
            }
        } else if (name == "HomeAll") {
            target.HomeAll();
        } else if (name == "ReloadSettings") {
            target.ReloadSettings();
        } else if (name == "ReloadAll") {
            target.ReloadAll();
        } else if (name == "Pause") {
            // The wire type is unsigned but the target takes an int, so 3000000000 is refused
            // rather than turned negative. Zero is refused too, which is also how a negative
            // length from SendRemoteCommand ends up.
            guint32 seconds = 0;
            g_variant_get(parameters, "(u)", &seconds);
            if (seconds == 0 || seconds > guint32(INT_MAX)) {
                ReturnInvalidArgs(invocation, "A pause lasts 1 to " + std::to_string(INT_MAX) + " seconds, not " +
                                                  std::to_string(seconds) + ".");
                return;
            }
            target.Pause(int(seconds));
        } else if (name == "Resume") {
            target.Resume();
        } else {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "There is no method %s.", method);
            return;
        }
    } catch (const std::exception& e) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s failed: %s",
                                              method, e.what());
        return;
    } catch (...) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s failed.",
                                              method);
        return;
    }
    // Reached only when no branch has answered yet, as an invocation may be answered just once.
    // The null value sends the empty reply that SendRemoteCommand expects.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Reads the target afresh instead of using `told`, so a caller gets the present value even if no
// signal has announced it. A null result always comes with `error` set, as GDBus requires.
GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                      GError** error, gpointer data) {
    const TRemoteTarget& target = *static_cast<TRemoteControl::TState*>(data)->target;
    const std::string name = property;
    try {
        if (name == "Sites") return SitesValue(target);
        if (name == "Current") return CurrentValue(target);
        if (name == "Health") return HealthValue(target);
        if (name == "HealthDetails") return HealthDetailsValue(target);
        if (name == "FullScreen") return FullScreenValue(target);
        if (name == "Paused") return PausedValue(target);
    } catch (...) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "The property %s cannot be read now.", property);
        return nullptr;
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "There is no property %s.", property);
    return nullptr;
}

// GDBus has checked the type against the description before this is called.
gboolean SetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                     GVariant* value, GError** error, gpointer data) {
    // Emit needs the whole state here, not just the target.
    auto& state = *static_cast<TRemoteControl::TState*>(data);
    if (std::string(property) != "FullScreen") {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "The property %s cannot be set.",
                    property);
        return FALSE;
    }
    try {
        state.target->SetFullScreen(g_variant_get_boolean(value));
    } catch (const std::exception& e) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "Setting %s failed: %s", property, e.what());
        return FALSE;
    }
    // Reads the value back from the target, so what is told is the state it really has and not the
    // one asked for. If the target has already caused NotifyFullScreenChanged, Emit finds an equal
    // value and sends nothing more.
    state.Emit("FullScreen", FullScreenValue(*state.target));
    return TRUE;
}

// Positional: method call, property read, property write, then the reserved padding as zeros.
const GDBusInterfaceVTable kVTable = {MethodCall, GetProperty, SetProperty, {}};

}  // namespace

// These words are the wire format of Health and HealthDetails, and StateFromText compares against
// them to get the state back. Rewording one changes what other bus clients see. A value outside
// the listed states reads as "loading", the same fallback StateFromText has.
const char* RemoteSiteStateText(TRemoteSiteState state) {
    switch (state) {
        case TRemoteSiteState::Loaded: return "loaded";
        case TRemoteSiteState::Loading: return "loading";
        case TRemoteSiteState::WaitingToRetry: return "waiting to retry";
        case TRemoteSiteState::Hung: return "hung";
        case TRemoteSiteState::Crashed: return "crashed";
    }
    return "loading";
}

// The names have to match the branches in MethodCall. FullScreen is the exception: it is a
// property, and SendRemoteCommand sets it through the Properties interface without using the name
// returned here.
const char* RemoteMethodName(TRemoteVerb verb) {
    switch (verb) {
        case TRemoteVerb::Next: return "Next";
        case TRemoteVerb::Previous: return "Previous";
        case TRemoteVerb::Select: return "Select";
        case TRemoteVerb::Reload: return "Reload";
        case TRemoteVerb::ReloadAll: return "ReloadAll";
        case TRemoteVerb::Pause: return "Pause";
        case TRemoteVerb::Resume: return "Resume";
        case TRemoteVerb::ReloadSettings: return "ReloadSettings";
        case TRemoteVerb::FullScreen: return "FullScreen";
    }
    return "";
}

// Both ends derive the path this way, so it never has to be passed along: "org.example.my-app"
// gives "/org/example/my_app".
std::string RemoteObjectPath(const std::string& busName) {
    // A bus name may hold "-", an object path may not.
    std::string path = "/" + busName;
    for (char& c : path) {
        if (c == '.') c = '/';
        else if (c == '-') c = '_';
    }
    return path;
}

TRemoteControl::TRemoteControl() = default;
// Defined here, where TState is complete, because deleting it through m_state needs the full type.
// Destroying m_state withdraws the object and gives the name back.
TRemoteControl::~TRemoteControl() = default;

// Losing the bus closes the connection but leaves m_state in place, so both have to be looked at.
bool TRemoteControl::Running() const {
    return m_state && !g_dbus_connection_is_closed(m_state->connection);
}

// Returns false, with the reason logged, when control cannot be offered; the program can go on
// without it. `target` is kept by address and has to outlive this object or at least its state.
bool TRemoteControl::Start(const std::string& busName, TRemoteTarget& target) {
    if (m_state) return true;
    const auto off = [](const std::string& why) {
        Log(LogLevel::Info, wxString::FromUTF8("Control from outside is off: " + why));
        return false;
    };
    if (!IsControlName(busName)) return off("\"" + busName + "\" is not a D-Bus name.");

    // Kept local until every step has worked: each early return below destroys it, and its
    // destructor undoes just the steps that were done.
    auto state = std::make_unique<TState>();
    state->target = &target;
    state->busName = busName;
    state->path = RemoteObjectPath(busName);
    GError* error = nullptr;
    state->connection = ConnectSessionBus(&error);
    if (!state->connection) {
        // The text is copied before the error that owns it is freed.
        const std::string why = "no session bus (" + std::string(error->message) + ").";
        g_error_free(error);
        return off(why);
    }

    // The search goes on from the start of the name just inserted. That ends, because a name that
    // passed IsControlName holds no "@" and so cannot contain the placeholder.
    std::string xml = RemoteControlXmlTemplate();
    for (size_t at = xml.find(kIdPlaceholder); at != std::string::npos; at = xml.find(kIdPlaceholder, at))
        xml.replace(at, sizeof kIdPlaceholder - 1, busName);
    state->node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    // Found under the bus name only because the placeholder was replaced with it. The result
    // belongs to the node, which the state keeps, so it is not released separately.
    GDBusInterfaceInfo* interface = state->node ? g_dbus_node_info_lookup_interface(state->node, busName.c_str())
                                                : nullptr;
    if (interface) {
        // The state goes in as callback data without a free function, since it stays ours. GDBus
        // delivers the calls in the main context of the thread that runs Start, so none is handled
        // before Start has filled in `told`.
        state->registration = g_dbus_connection_register_object(state->connection, state->path.c_str(), interface,
                                                                &kVTable, state.get(), nullptr, &error);
    }
    if (!state->registration) {
        // XML that parses but lacks the interface leaves `error` null, hence the text for that
        // case.
        const std::string why = error ? error->message : "the interface description holds no interface " + busName;
        if (error) g_error_free(error);
        return off("the object cannot be exported (" + why + ").");
    }

    // The name is taken last, so that whoever sees it finds the object; and
    // at once rather than queued, so that a second copy learns now that the
    // name is not its own.
    GVariant* reply = g_dbus_connection_call_sync(
        state->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", busName.c_str(), kNameDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        // Removes the "GDBus.Error:" prefix with the error name, so that the log shows just the
        // bus's own words.
        g_dbus_error_strip_remote_error(error);
        const std::string why = "the name " + busName + " cannot be taken (" + error->message + ").";
        g_error_free(error);
        return off(why);
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != kNamePrimaryOwner && answer != kNameAlreadyOwner)
        return off("another program owns the name " + busName + " on the session bus.");
    // From here on the destructor gives the name back, also when one of the reads below throws.
    state->ownsName = true;
    // What a caller reads now is known: only changes from here on are told.
    state->told["Sites"] = g_variant_ref_sink(SitesValue(target));
    // The keys have to be spelled as the Notify methods spell them; otherwise the first
    // notification would count as news though nothing had changed.
    state->told["Current"] = g_variant_ref_sink(CurrentValue(target));
    state->told["Health"] = g_variant_ref_sink(HealthValue(target));
    state->told["HealthDetails"] = g_variant_ref_sink(HealthDetailsValue(target));
    state->told["FullScreen"] = g_variant_ref_sink(FullScreenValue(target));
    state->told["Paused"] = g_variant_ref_sink(PausedValue(target));

    Log(LogLevel::Debug, wxString::FromUTF8("Control from outside on the session bus: name " + busName + ", object " +
                                            state->path + "."));
    // Only the pointer moves. The TState stays at the address that GDBus was given.
    m_state = std::move(state);
    return true;
}

// Does nothing until Start has succeeded. As with the other Notify methods, the value is read from
// the target now, so the call belongs after the change.
void TRemoteControl::NotifySitesChanged() {
    if (m_state) m_state->Emit("Sites", SitesValue(*m_state->target));
}

void TRemoteControl::NotifyCurrentChanged() {
    if (m_state) m_state->Emit("Current", CurrentValue(*m_state->target));
}

// One call to Emit, so both properties share a signal. When only the time of the next try has
// moved, Health is equal to before and HealthDetails goes out alone.
void TRemoteControl::NotifyHealthChanged() {
    if (m_state)
        m_state->Emit({{"Health", HealthValue(*m_state->target)}, {"HealthDetails", HealthDetailsValue(*m_state->target)}});
}

void TRemoteControl::NotifyFullScreenChanged() {
    if (m_state) m_state->Emit("FullScreen", FullScreenValue(*m_state->target));
}

void TRemoteControl::NotifyPausedChanged() {
    if (m_state) m_state->Emit("Paused", PausedValue(*m_state->target));
}

// Returns 0 with `message` empty, or 1 with the reason in it. Blocks until the running copy
// answers or the timeout passes. For Select and Reload the argument counts from 0.
int SendRemoteCommand(const std::string& busName, const TRemoteCommand& command, std::string& message) {
    message.clear();
    if (!IsControlName(busName)) {
        message = "\"" + busName + "\" is not a D-Bus name.";
        return 1;
    }
    GError* error = nullptr;
    GDBusConnection* connection = ConnectSessionBus(&error);
    if (!connection) {
        // The detail is dropped: without a session bus, no running copy can be reached, and that
        // is what the user is told.
        g_error_free(error);
        message = kNotRunning;
        return 1;
    }
    // Stays null for verbs without an argument, which GDBus sends as an empty argument list. A
    // floating value is consumed by the call, so it is not released here.
    GVariant* parameters = nullptr;
    switch (command.verb) {
        case TRemoteVerb::Select:
        case TRemoteVerb::Reload: parameters = g_variant_new("(i)", gint32(command.argument)); break;
        // A negative length becomes 0, which the running copy refuses, instead of wrapping: -1
        // would go out as 4294967295.
        case TRemoteVerb::Pause:
            parameters = g_variant_new("(u)", guint32(command.argument > 0 ? command.argument : 0));
            break;
        default: break;
    }
    // The one property set from the command line.
    const bool setFullScreen = command.verb == TRemoteVerb::FullScreen;
    // Properties.Set takes the interface, the property and the value; the interface carries the
    // bus name. The value is fixed, so this command only switches full screen on.
    if (setFullScreen)
        parameters = g_variant_new("(ssv)", busName.c_str(), "FullScreen", g_variant_new_boolean(TRUE));
    // No auto-start: a command for a display that is not running does not
    // start one.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, busName.c_str(), RemoteObjectPath(busName).c_str(),
        setFullScreen ? "org.freedesktop.DBus.Properties" : busName.c_str(),
        setFullScreen ? "Set" : RemoteMethodName(command.verb), parameters, G_VARIANT_TYPE_UNIT,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    // Reply and error do not depend on the connection, so it can be closed before either is looked
    // at.
    CloseConnection(connection);
    if (reply) {
        g_variant_unref(reply);
        return 0;
    }
    // Only for these two verbs does an invalid argument mean a missing site; for Pause the running
    // copy's own message is shown.
    const bool forSite = command.verb == TRemoteVerb::Select || command.verb == TRemoteVerb::Reload;
    message = CallErrorText(error, forSite, command.argument);
    g_error_free(error);
    return 1;
}

namespace {

// Why a call to the running copy failed, in words for the command line.
std::string CallErrorText(GError* error, bool forSite, int index) {
    // The caller keeps `error` and frees it, though its text may be shortened in place here.
    // Adding 1LL widens the sum, so an index of INT_MAX does not overflow.
    std::string message;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        message = kNotRunning;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)) {
        // The number of seconds repeats kCallTimeoutMs and has to be changed together with it.
        message = "Tab Carousel did not answer within 5 seconds.";
    } else if (forSite && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) {
        // The command line counts sites from 1, as the tabs are read.
        message = "Tab Carousel has no site " + std::to_string(index + 1LL) + ".";
    } else {
        g_dbus_error_strip_remote_error(error);
        message = error->message;
    }
    return message;
}

// One property of the running copy; nullptr with `message` when it cannot be read.
GVariant* ReadProperty(GDBusConnection* connection, const std::string& busName, const char* property,
                       const char* type, std::string& message) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, busName.c_str(), RemoteObjectPath(busName).c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", busName.c_str(), property), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        // With forSite false, an invalid-arguments error keeps the text it came with.
        message = CallErrorText(error, false, 0);
        g_error_free(error);
        return nullptr;
    }
    // Get wraps the value in a variant. Unpacking gives a reference of its own, so the reply can
    // be released before the value is used.
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    // A copy from another build may answer with a different layout, and unpacking that with a
    // fixed format string would be a programming error in GLib's terms. It is turned into a
    // message instead.
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE(type))) {
        message = std::string("Tab Carousel answered with a ") + property + " of another type.";
        g_variant_unref(value);
        return nullptr;
    }
    // The caller owns this reference and has to release it.
    return value;
}

// The reverse of RemoteSiteStateText. An unknown word, perhaps from another build, reads as
// Loading instead of failing the whole status.
TRemoteSiteState StateFromText(const std::string& text) {
    for (TRemoteSiteState state : {TRemoteSiteState::Loaded, TRemoteSiteState::Loading,
                                   TRemoteSiteState::WaitingToRetry, TRemoteSiteState::Hung, TRemoteSiteState::Crashed})
        if (text == RemoteSiteStateText(state)) return state;
    return TRemoteSiteState::Loading;
}

}  // namespace

// Returns 0 with both lists filled from the answers, or 1 with both empty and the reason in
// `message`. The lists come from two separate calls, so a change in between can leave them with
// different lengths.
int ReadRemoteStatus(const std::string& busName, std::vector<TRemoteSite>& sites,
                     std::vector<TRemoteSiteDetails>& details, std::string& message) {
    message.clear();
    sites.clear();
    details.clear();
    if (!IsControlName(busName)) {
        message = "\"" + busName + "\" is not a D-Bus name.";
        return 1;
    }
    GError* error = nullptr;
    GDBusConnection* connection = ConnectSessionBus(&error);
    if (!connection) {
        g_error_free(error);
        message = kNotRunning;
        return 1;
    }
    GVariant* siteList = ReadProperty(connection, busName, "Sites", "a(ss)", message);
    // Asked only when the first read worked, so that the message of a first failure is not
    // overwritten by a second.
    GVariant* healthList = siteList ? ReadProperty(connection, busName, "HealthDetails", "a(sxuxs)", message) : nullptr;
    CloseConnection(connection);
    if (siteList) {
        GVariantIter iter;
        const gchar* title = nullptr;
        const gchar* address = nullptr;
        // "&s" lends pointers into siteList instead of copying, so the list is released only after
        // the loop.
        g_variant_iter_init(&iter, siteList);
        while (g_variant_iter_next(&iter, "(&s&s)", &title, &address)) sites.push_back({title, address});
        g_variant_unref(siteList);
    }
    // Covers a failure of either read. The sites may have been filled in already and are cleared,
    // so that no half result is returned.
    if (!healthList) {
        sites.clear();
        return 1;
    }
    GVariantIter iter;
    const gchar* state = nullptr;
    const gchar* failure = nullptr;
    // "x" and "u" write through pointers to these variables, so their widths have to be exactly 64
    // and 32 bits.
    gint64 lastGood = 0, nextTry = 0;
    guint32 failures = 0;
    // The format follows the field order of HealthDetailsValue: state, last good load, failures,
    // next try, last failure.
    g_variant_iter_init(&iter, healthList);
    while (g_variant_iter_next(&iter, "(&sxux&s)", &state, &lastGood, &failures, &nextTry, &failure))
        details.push_back({StateFromText(state), lastGood, failures, nextTry, failure});
    g_variant_unref(healthList);
    return 0;
}

}  // namespace platform
