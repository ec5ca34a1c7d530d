// The control interface on the session bus, the running program's end: it
// exports the interface and tells of every change (ControlBusClient.cpp is
// the other end).
#include "desktop/ControlBus.h"

#include "desktop/Log.h"
#include "desktop/ControlBusScreenshot.h"
#include "desktop/ControlBusXml.h"
#include "desktop/SessionBus.h"

#include <gio/gio.h>

#include <climits>
#include <exception>
#include <initializer_list>
#include <utility>
#include <map>
#include <string>

namespace desktop {

namespace {

constexpr int kCallTimeoutMs = 5000;
constexpr char kIdPlaceholder[] = "@TC_APP_ID@";
constexpr char kNotRunning[] = "Tab Carousel is not running.";

// Flags of the bus's RequestName and its answers.
constexpr guint32 kNameDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;
constexpr guint32 kNameAlreadyOwner = 4;

// Titles come from web pages; a D-Bus string must be valid UTF-8.
std::string ValidUtf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), -1);
    std::string result = valid;
    g_free(valid);
    return result;
}


GVariant* SitesValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
    for (const RemoteSite& site : target.Sites())
        g_variant_builder_add(&builder, "(ss)", ValidUtf8(site.title).c_str(), ValidUtf8(site.address).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* CurrentValue(const ControlTarget& target) {
    return g_variant_new_int32(target.Current());
}

GVariant* HealthValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sxu)"));
    for (const RemoteSiteHealth& health : target.Health())
        g_variant_builder_add(&builder, "(sxu)", health.state.c_str(),
                              gint64(health.lastGoodLoad), guint32(health.failures));
    return g_variant_builder_end(&builder);
}

GVariant* HealthDetailsValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sxuxs)"));
    for (const RemoteSiteDetails& site : target.HealthDetails())
        g_variant_builder_add(&builder, "(sxuxs)", site.state.c_str(), gint64(site.lastGoodLoad),
                              guint32(site.failures), gint64(site.nextTry), ValidUtf8(site.lastFailure).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* ExtrasValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& extras : target.Extras()) g_variant_builder_add(&builder, "s", ValidUtf8(extras).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* FullScreenValue(const ControlTarget& target) { return g_variant_new_boolean(target.FullScreen()); }

GVariant* PausedValue(const ControlTarget& target) { return g_variant_new_uint32(target.PausedSeconds()); }


void ReturnInvalidArgs(GDBusMethodInvocation* invocation, const std::string& message) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  message.c_str());
}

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

struct ControlBus::State {
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    bool ownsName = false;
    ControlTarget* target = nullptr;
    std::string busName;
    std::string path;
    std::map<std::string, GVariant*> told;  // the last value told of each property

    ~State() {
        for (auto& entry : told) {
            if (entry.second) g_variant_unref(entry.second);
        }
        if (registration) g_dbus_connection_unregister_object(connection, registration);
        // Closing the connection would give the name back too, but only once
        // the bus has noticed; a copy started right after must find it free.
        if (ownsName) {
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
    void Emit(std::initializer_list<std::pair<const char*, GVariant*>> values) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
        bool news = false;
        for (const auto& [property, value] : values) {
            g_variant_ref_sink(value);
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
        if (!news) {
            g_variant_builder_clear(&changed);
            return;
        }
        GVariantBuilder invalidated;
        g_variant_builder_init(&invalidated, G_VARIANT_TYPE_STRING_ARRAY);
        g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", busName.c_str(), &changed, &invalidated),
                                      nullptr);
    }
};

namespace {

// Each method does what the program's own command of that name does; the
// target is the application's, which may throw like any command handler.
void MethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    ControlTarget& target = *static_cast<ControlBus::State*>(data)->target;
    const std::string name = method;
    try {
        if (AnswerScreenshotCall(target, name, parameters, invocation)) return;
        if (name == "Next") {
            target.Next();
        } else if (name == "Previous") {
            target.Previous();
        } else if (name == "Select" || name == "Reload") {
            gint32 index = 0;
            g_variant_get(parameters, "(i)", &index);
            const size_t count = target.Sites().size();
            const bool inRange = index >= 0 && size_t(index) < count;
            if (!inRange || !(name == "Select" ? target.Select(index) : target.Reload(index))) {
                ReturnInvalidArgs(invocation, NoSiteMessage(index, count));
                return;
            }
        } else if (name == "Home") {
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
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                      GError** error, gpointer data) {
    const ControlTarget& target = *static_cast<ControlBus::State*>(data)->target;
    const std::string name = property;
    try {
        if (name == "Sites") return SitesValue(target);
        if (name == "Current") return CurrentValue(target);
        if (name == "Health") return HealthValue(target);
        if (name == "HealthDetails") return HealthDetailsValue(target);
        if (name == "FullScreen") return FullScreenValue(target);
        if (name == "Paused") return PausedValue(target);
        if (name == "Extras") return ExtrasValue(target);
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
    auto& state = *static_cast<ControlBus::State*>(data);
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
    state.Emit("FullScreen", FullScreenValue(*state.target));
    return TRUE;
}

const GDBusInterfaceVTable kVTable = {MethodCall, GetProperty, SetProperty, {}};

}  // namespace

const char* RemoteMethodName(RemoteVerb verb) {
    switch (verb) {
        case RemoteVerb::Next: return "Next";
        case RemoteVerb::Previous: return "Previous";
        case RemoteVerb::Select: return "Select";
        case RemoteVerb::Reload: return "Reload";
        case RemoteVerb::ReloadAll: return "ReloadAll";
        case RemoteVerb::Pause: return "Pause";
        case RemoteVerb::Resume: return "Resume";
        case RemoteVerb::ReloadSettings: return "ReloadSettings";
        case RemoteVerb::FullScreen: return "FullScreen";
    }
    return "";
}

std::string RemoteObjectPath(const std::string& busName) {
    // A bus name may hold "-", an object path may not.
    std::string path = "/" + busName;
    for (char& c : path) {
        if (c == '.') c = '/';
        else if (c == '-') c = '_';
    }
    return path;
}

ControlBus::ControlBus() = default;
ControlBus::~ControlBus() = default;

bool ControlBus::Running() const {
    return m_state && !g_dbus_connection_is_closed(m_state->connection);
}

bool ControlBus::Start(const std::string& busName, ControlTarget& target) {
    if (m_state) return true;
    const auto off = [](const std::string& why) {
        Log(LogLevel::Info, wxString::FromUTF8("Control from outside is off: " + why));
        return false;
    };
    if (!IsControlName(busName)) return off("\"" + busName + "\" is not a D-Bus name.");

    auto state = std::make_unique<State>();
    state->target = &target;
    state->busName = busName;
    state->path = RemoteObjectPath(busName);
    GError* error = nullptr;
    state->connection = ConnectSessionBus(&error);
    if (!state->connection) {
        const std::string why = "no session bus (" + std::string(error->message) + ").";
        g_error_free(error);
        return off(why);
    }

    std::string xml = RemoteControlXmlTemplate();
    for (size_t at = xml.find(kIdPlaceholder); at != std::string::npos; at = xml.find(kIdPlaceholder, at))
        xml.replace(at, sizeof kIdPlaceholder - 1, busName);
    state->node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    GDBusInterfaceInfo* interface = state->node ? g_dbus_node_info_lookup_interface(state->node, busName.c_str())
                                                : nullptr;
    if (interface) {
        state->registration = g_dbus_connection_register_object(state->connection, state->path.c_str(), interface,
                                                                &kVTable, state.get(), nullptr, &error);
    }
    if (!state->registration) {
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
    state->ownsName = true;
    // What a caller reads now is known: only changes from here on are told.
    state->told["Sites"] = g_variant_ref_sink(SitesValue(target));
    state->told["Current"] = g_variant_ref_sink(CurrentValue(target));
    state->told["Health"] = g_variant_ref_sink(HealthValue(target));
    state->told["HealthDetails"] = g_variant_ref_sink(HealthDetailsValue(target));
    state->told["FullScreen"] = g_variant_ref_sink(FullScreenValue(target));
    state->told["Paused"] = g_variant_ref_sink(PausedValue(target));

    Log(LogLevel::Debug, wxString::FromUTF8("Control from outside on the session bus: name " + busName + ", object " +
                                            state->path + "."));
    m_state = std::move(state);
    return true;
}

void ControlBus::NotifySitesChanged() {
    if (m_state) m_state->Emit("Sites", SitesValue(*m_state->target));
}

void ControlBus::NotifyCurrentChanged() {
    if (m_state) m_state->Emit("Current", CurrentValue(*m_state->target));
}

void ControlBus::NotifyHealthChanged() {
    if (m_state)
        m_state->Emit({{"Health", HealthValue(*m_state->target)}, {"HealthDetails", HealthDetailsValue(*m_state->target)}});
}

void ControlBus::NotifyFullScreenChanged() {
    if (m_state) m_state->Emit("FullScreen", FullScreenValue(*m_state->target));
}

void ControlBus::NotifyPausedChanged() {
    if (m_state) m_state->Emit("Paused", PausedValue(*m_state->target));
}

}  // namespace desktop
