// The control interface on the session bus, the running program's end: it
// exports the interface and tells of every change (ControlBusClient.cpp is
// the other end).
#include "desktop/ControlBus.h"

#include "desktop/Log.h"
#include "desktop/ControlBusScreenshot.h"
#include "desktop/ControlBusValues.h"
#include "desktop/ControlBusScreens.h"
#include "desktop/ControlBusXml.h"
#include "desktop/SessionBus.h"

#include <gio/gio.h>

#include <climits>
#include <exception>
#include <utility>
#include <map>
#include <string>
#include <vector>

namespace desktop {

namespace {

// Start exports an object on the session bus and then takes the bus name. From then on MethodCall,
// GetProperty and SetProperty turn incoming calls into calls on the ControlTarget, and the Notify
// methods turn its changes into PropertiesChanged signals. Both directions share one State, whose
// record of the last values told lets Emit drop repeats. Changes of the site list and of health
// are only marked, and an idle callback tells them together; the others go out at once. Until
// Start has succeeded, the Notify methods do nothing.
constexpr int kCallTimeoutMs = 5000;
constexpr char kIdPlaceholder[] = "@TC_APP_ID@";
constexpr char kNotRunning[] = "Tab Carousel is not running.";

// Flags of the bus's RequestName and its answers.
constexpr guint32 kNameDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;
constexpr guint32 kNameAlreadyOwner = 4;

// Answering uses up the invocation, so callers return right after it and never reach the reply at
// the end of MethodCall.
void ReturnInvalidArgs(GDBusMethodInvocation* invocation, const std::string& message) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, message.c_str());
}

std::string NoSiteMessage(int index, size_t count) {
    // An empty list needs its own wording, since the other would read "0 to -1"; 3 sites give "0
    // to 2".
    gchar* text = count == 0 ? g_strdup_printf("There is no site with index %d: the site list is empty.", index)
                             : g_strdup_printf("There is no site with index %d: the sites are numbered 0 to %d.", index,
                                               int(count) - 1);
    std::string message = text;
    g_free(text);
    return message;
}

}  // namespace

// Start fills this step by step, and a handle stays null or 0 until its step has worked. The
// destructor goes by that, so it also undoes a start that stopped halfway.
struct ControlBus::State {
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    bool ownsName = false;
    ControlTarget* target = nullptr;
    std::string busName;
    std::string path;
    std::map<std::string, GVariant*> told;  // the last value told of each property
    // The health told, site by site, so that a change of one site is
    // measured against that site alone; and what waits for the end of the
    // main loop's turn to be told.
    std::vector<GVariant*> healthItems, detailItems;
    // The sites reported since the last telling; siteChanged flags the same ones by index, so that
    // none is listed twice. Reports for 2, 0 and 2 again leave 2 and 0 here.
    std::vector<size_t> changedSites;
    std::vector<bool> siteChanged;
    bool everySiteChanged = false;
    bool sitesChanged = false;
    guint pending = 0;

    ~State() {
        // The idle source holds a bare pointer to this State; left in place, it would run
        // OnTurnEnd on freed memory.
        if (pending) g_source_remove(pending);
        Unref(healthItems);
        Unref(detailItems);
        for (auto& entry : told) {
            if (entry.second) g_variant_unref(entry.second);
        }
        if (registration) g_dbus_connection_unregister_object(connection, registration);
        // Closing the connection would give the name back too, but only once
        // the bus has noticed; a copy started right after must find it free.
        if (ownsName) {
            // The result is not looked at, as there is nothing left to do about a failure; the
            // timeout bounds the wait at 5 s.
            GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "ReleaseName",
                                                          g_variant_new("(s)", busName.c_str()), nullptr,
                                                          G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
            if (reply) g_variant_unref(reply);
        }
        CloseConnection(connection);
        if (node) g_dbus_node_info_unref(node);
    }

    // Each change is told once: a value equal to the last one told is not
    // news. Properties that change together are told in one signal.
    void Emit(const char* property, GVariant* value) { Emit({{property, value}}); }
    // Puts only the values that differ from those in `told` into the signal. When Health and
    // HealthDetails come together and only the second has changed, the signal carries
    // HealthDetails alone.
    void Emit(const std::vector<std::pair<const char*, GVariant*>>& values) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
        bool news = false;
        for (const auto& [property, value] : values) {
            // Sinking takes over a floating value, so the unref for a repeat below frees it.
            g_variant_ref_sink(value);
            // A property not told before gets a null entry here, and its first value then counts
            // as news.
            GVariant*& last = told[property];
            if (last && g_variant_equal(last, value)) {
                g_variant_unref(value);
                continue;
            }
            if (last) g_variant_unref(last);
            last = Compact(value);
            g_variant_builder_add(&changed, "{sv}", property, value);
            news = true;
        }
        if (!news) {
            // No g_variant_new takes this builder over, so it has to be cleared by hand or its
            // memory leaks.
            g_variant_builder_clear(&changed);
            return;
        }
        GVariantBuilder invalidated;
        // Stays empty: each changed property travels with its new value, so listeners need not
        // read it again.
        g_variant_builder_init(&invalidated, G_VARIANT_TYPE_STRING_ARRAY);
        // The null destination makes this a broadcast. The first value in the body is the
        // interface name, which here is the same text as the bus name.
        g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", busName.c_str(), &changed, &invalidated), nullptr);
    }

    void Later() {
        // One waiting callback serves all changes until it runs. At the usual, lower idle priority
        // a busy main loop could put it off for long.
        if (!pending) pending = g_idle_add_full(G_PRIORITY_DEFAULT, OnTurnEnd, this, nullptr);
    }

    static gboolean OnTurnEnd(gpointer data) {
        auto& state = *static_cast<State*>(data);
        // Cleared first, so that a change reported during the telling can schedule a new callback,
        // and so that the destructor does not remove a source that has already ended.
        state.pending = 0;
        // GLib's C code calls this function, and an exception must not pass through it.
        try {
            state.TellGathered();
        } catch (...) {
            // A target that cannot say now is asked again at its next change.
        }
        return G_SOURCE_REMOVE;
    }

    void TellGathered() {
        // The flag falls only after Emit, so a target that throws here leaves the site list marked
        // for the next telling.
        if (sitesChanged) Emit("Sites", SitesValue(*target));
        sitesChanged = false;
        if (!everySiteChanged && changedSites.empty()) return;
        const size_t count = target->HealthCount();
        // Single items can be replaced only while both kept lists are as long as the target's.
        // With 4 items held and 5 sites counted, everything is built anew.
        const bool whole = everySiteChanged || count != healthItems.size() || count != detailItems.size();
        everySiteChanged = false;
        std::vector<size_t> sites;
        // The list and the flags are emptied together: a flag left set would keep
        // NotifyHealthChanged from listing that site again.
        sites.swap(changedSites);
        siteChanged.assign(count, false);
        if (whole) TellWholeHealth();
        else TellSitesHealth(sites);
    }

    // Rebuilds both lists from the target. Emit still compares the finished arrays, so a report
    // without a real change sends nothing.
    void TellWholeHealth() {
        Unref(healthItems);
        Unref(detailItems);
        for (const RemoteSiteHealth& health : target->Health()) healthItems.push_back(HealthItem(health));
        for (const RemoteSiteDetails& site : target->HealthDetails()) detailItems.push_back(DetailsItem(site));
        Emit({{"Health", ArrayOf("(sxu)", healthItems)}, {"HealthDetails", ArrayOf("(sxuxs)", detailItems)}});
    }

    void TellSitesHealth(const std::vector<size_t>& sites) {
        bool health = false, details = false;
        for (size_t site : sites) {
            // NotifyHealthChanged takes any index, so one past the end is passed over. The check
            // covers detailItems too, as TellGathered comes here only when both lists are equally
            // long.
            if (site >= healthItems.size()) continue;
            // Replace stands left of the "||" so that it runs for every site; the other way round,
            // the first change found would leave later items stale.
            health = Replace(healthItems, site, HealthItem(target->HealthOf(site))) || health;
            details = Replace(detailItems, site, DetailsItem(target->DetailsOf(site))) || details;
        }
        std::vector<std::pair<const char*, GVariant*>> changed;
        if (health) changed.emplace_back("Health", ArrayOf("(sxu)", healthItems));
        if (details) changed.emplace_back("HealthDetails", ArrayOf("(sxuxs)", detailItems));
        if (!changed.empty()) Emit(changed);
    }
};

namespace {

// Each method does what the program's own command of that name does; the
// target is the application's, which may throw like any command handler.
void MethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
    ControlTarget& target = *static_cast<ControlBus::State*>(data)->target;
    const std::string name = method;
    try {
        // True means the call was taken over there, reply included, so nothing may be answered
        // here.
        if (AnswerScreenshotCall(target, name, parameters, invocation)) return;
        if (name == "Next") {
            target.Next();
        } else if (name == "Previous") {
            target.Previous();
        } else if (name == "Select" || name == "Reload") {
            gint32 index = 0;
            g_variant_get(parameters, "(i)", &index);
            const size_t count = target.Sites().size();
            // The sign is tested before the cast, which would turn -1 into a huge number. An index
            // in range can still be refused by the target, and the caller then gets the same
            // error.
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
            // The target takes an int, so a larger number must not reach the cast: with a 32-bit
            // int, 2147483647 passes and 2147483648 is refused.
            if (seconds == 0 || seconds > guint32(INT_MAX)) {
                ReturnInvalidArgs(invocation, "A pause lasts 1 to " + std::to_string(INT_MAX) + " seconds, not " +
                                                  std::to_string(seconds) + ".");
                return;
            }
            target.Pause(int(seconds));
        } else if (name == "Resume") {
            target.Resume();
        } else if (ScreenMethodCall(target, name, parameters, invocation)) {
            // The helper has dealt with the reply; going on would answer the same invocation
            // twice.
            return;
        } else {
            // GDBus itself turns away methods the interface description lacks, so this meets one
            // that is described but handled nowhere above.
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "There is no method %s.", method);
            return;
        }
    } catch (const std::exception& e) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s failed: %s", method,
                                              e.what());
        return;
    } catch (...) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s failed.", method);
        return;
    }
    // Only commands that went through get here, as each failing branch has answered and returned.
    // Null stands for an empty result.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Reads from the target and not from `told`, so a caller gets the present value even while a
// change still waits for OnTurnEnd. Null is returned only with `error` set, as GDBus requires.
GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError** error,
                      gpointer data) {
    const ControlTarget& target = *static_cast<ControlBus::State*>(data)->target;
    const std::string name = property;
    try {
        if (name == "Sites") return SitesValue(target);
        if (name == "Current") return CurrentValue(target);
        if (name == "Health") return HealthValue(target);
        if (name == "HealthDetails") return HealthDetailsValue(target);
        if (name == "FullScreen") return FullScreenValue(target);
        if (name == "Paused") return PausedValue(target);
        if (name == "ScreenOn") return ScreenOnValue(target);
        if (name == "Extras") return ExtrasValue(target);
        if (name == "Screens") return ScreensValue(target);
    } catch (...) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "The property %s cannot be read now.", property);
        return nullptr;
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "There is no property %s.", property);
    return nullptr;
}

// GDBus has checked the type against the description before this is called.
gboolean SetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GVariant* value,
                     GError** error, gpointer data) {
    auto& state = *static_cast<ControlBus::State*>(data);
    if (std::string(property) != "FullScreen") {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "The property %s cannot be set.", property);
        return FALSE;
    }
    try {
        state.target->SetFullScreen(g_variant_get_boolean(value));
    } catch (const std::exception& e) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "Setting %s failed: %s", property, e.what());
        return FALSE;
    }
    // Reads the state back, so what is told is what the target took on, not what was asked for. If
    // the target has already reported it through NotifyFullScreenChanged, Emit sends nothing more.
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
        // A property's name, not a method's: SendRemoteCommand sets it through
        // org.freedesktop.DBus.Properties when no screen is named.
        case RemoteVerb::FullScreen: return "FullScreen";
    }
    // Without a default case, compilers can point out a verb missing above; a value outside the
    // enum gives an empty name.
    return "";
}

// Start exports under this path and the calling end addresses its calls to it, so both must derive
// it here. "org.my-app.tv" becomes "/org/my_app/tv".
std::string RemoteObjectPath(const std::string& busName) {
    // A bus name may hold "-", an object path may not.
    std::string path = "/" + busName;
    for (char& c : path) {
        if (c == '.') c = '/';
        else if (c == '-') c = '_';
    }
    return path;
}

// Defaulted here and not in the header, because the unique_ptr needs the complete State to destroy
// it.
ControlBus::ControlBus() = default;
ControlBus::~ControlBus() = default;

bool ControlBus::Start(const std::string& busName, ControlTarget& target) {
    // A second call changes nothing: the first name and target stay, whatever is passed.
    if (m_state) return true;
    const auto off = [](const std::string& why) {
        Log(LogLevel::Info, wxString::FromUTF8("Control from outside is off: " + why));
        return false;
    };
    if (!IsControlName(busName)) return off("\"" + busName + "\" is not a D-Bus name.");

    // Held locally until every step has worked. An early return destroys it, m_state stays null,
    // and Start may be called again.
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
    // The search resumes where the name was put in. A bus name holds no "@", so no new placeholder
    // can arise and the loop ends.
    for (size_t at = xml.find(kIdPlaceholder); at != std::string::npos; at = xml.find(kIdPlaceholder, at))
        xml.replace(at, sizeof kIdPlaceholder - 1, busName);
    state->node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    GDBusInterfaceInfo* interface =
        state->node ? g_dbus_node_info_lookup_interface(state->node, busName.c_str()) : nullptr;
    if (interface) {
        // The handlers get the bare State pointer, which stays valid when the unique_ptr is moved
        // into m_state at the end.
        state->registration = g_dbus_connection_register_object(state->connection, state->path.c_str(), interface,
                                                                &kVTable, state.get(), nullptr, &error);
    }
    if (!state->registration) {
        // `error` is null when the XML was read but describes no interface of this name.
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
        // Takes off the "GDBus.Error:" prefix with the error's D-Bus name, leaving the plain text
        // for the log.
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
    // Set only once the name is granted, so the destructor never tries to release one that belongs
    // to another program.
    state->ownsName = true;
    // What a caller reads now is known: only changes from here on are told.
    state->told["Sites"] = Compact(g_variant_ref_sink(SitesValue(target)));
    state->told["Current"] = g_variant_ref_sink(CurrentValue(target));
    // The single items are kept beside the arrays so that TellSitesHealth can exchange one; with
    // these lists empty, the first report of one site would rebuild them all.
    for (const RemoteSiteHealth& health : target.Health()) state->healthItems.push_back(HealthItem(health));
    for (const RemoteSiteDetails& site : target.HealthDetails()) state->detailItems.push_back(DetailsItem(site));
    state->told["Health"] = Compact(g_variant_ref_sink(ArrayOf("(sxu)", state->healthItems)));
    state->told["HealthDetails"] = Compact(g_variant_ref_sink(ArrayOf("(sxuxs)", state->detailItems)));
    state->told["FullScreen"] = g_variant_ref_sink(FullScreenValue(target));
    state->told["Paused"] = g_variant_ref_sink(PausedValue(target));
    state->told["ScreenOn"] = g_variant_ref_sink(ScreenOnValue(target));

    Log(LogLevel::Debug, wxString::FromUTF8("Control from outside on the session bus: name " + busName + ", object " +
                                            state->path + "."));
    m_state = std::move(state);
    return true;
}

void ControlBus::NotifySitesChanged() {
    if (!m_state) return;
    // Only a mark: the list is read from the target when OnTurnEnd runs, so several changes end in
    // one value.
    m_state->sitesChanged = true;
    m_state->Later();
}

void ControlBus::NotifyCurrentChanged() {
    // The value is read during this call, so the target must already have made its change. The
    // same holds for full screen, pause and screen on.
    if (m_state) m_state->Emit("Current", CurrentValue(*m_state->target));
}

void ControlBus::NotifyHealthChanged() {
    if (!m_state) return;
    // Outweighs single reports of the same turn: TellGathered then rebuilds the whole and drops
    // their list.
    m_state->everySiteChanged = true;
    m_state->Later();
}

void ControlBus::NotifyHealthChanged(size_t site) {
    if (!m_state) return;
    State& state = *m_state;
    // Flags grow on demand: site 5 reported first makes six of them. TellGathered later sets their
    // number to the target's count.
    if (site >= state.siteChanged.size()) state.siteChanged.resize(site + 1, false);
    if (!state.siteChanged[site]) state.changedSites.push_back(site);
    state.siteChanged[site] = true;
    state.Later();
}

void ControlBus::NotifyFullScreenChanged() {
    if (m_state) m_state->Emit("FullScreen", FullScreenValue(*m_state->target));
}

void ControlBus::NotifyPausedChanged() {
    if (m_state) m_state->Emit("Paused", PausedValue(*m_state->target));
}

void ControlBus::NotifyScreenOnChanged() {
    if (m_state) m_state->Emit("ScreenOn", ScreenOnValue(*m_state->target));
}

}  // namespace desktop
