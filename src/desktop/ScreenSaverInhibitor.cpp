// The two inhibitors a desktop offers. The screen saver interface (KDE, Xfce,
// GNOME's compatibility service, many kiosk helpers) hands out a cookie; the
// portal keeps the inhibition while its request object lives and ends it when
// the request is closed. Either ends it when our connection goes, so a
// program that is killed leaves no screen kept on.
#include "desktop/ScreenSaverInhibitor.h"

#include "desktop/Log.h"

namespace desktop {

namespace {

constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr guint32 kPortalInhibitIdle = 8;

// A finished call's error that says only that this object is gone.
bool Cancelled(GError* error) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (cancelled) g_error_free(error);
    return cancelled;
}

// What became of a call to `service`, in words for the log; frees `error`.
// A service on the bus that is silent is not one that is missing: the one
// is a desktop to look at, the other a package to install.
std::string Fate(const std::string& service, GError* error) {
    std::string fate;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        fate = service + " is not on the session bus";
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT)) {
        fate = service + " is on the session bus but does not answer";
    } else {
        g_dbus_error_strip_remote_error(error);
        fate = service + " refuses (" + error->message + ")";
    }
    g_error_free(error);
    return fate;
}

const char kScreenSaverWords[] = "org.freedesktop.ScreenSaver";
const char kPortalWords[] = "the desktop portal's Inhibit";

std::string BothFates(const std::string& screenSaver, const std::string& portal) {
    const std::string missing = " is not on the session bus";
    if (screenSaver == kScreenSaverWords + missing && portal == kPortalWords + missing)
        return std::string("neither ") + kScreenSaverWords + " nor " + kPortalWords + " is on the session bus";
    return screenSaver + ", and " + portal;
}

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(std::string application, int timeoutMs)
    : m_application(std::move(application)), m_timeoutMs(timeoutMs) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    if (m_holder != Holder::None) {
        SendRelease();
        // The program may be ending: the release leaves before it does.
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }
    if (m_bus) g_object_unref(m_bus);
}

void ScreenSaverInhibitor::Inhibit(const std::string& reason) {
    m_reason = reason;
    if (m_wanted) return;
    m_wanted = true;
    if (!m_asking && m_holder == Holder::None) Ask();
}

void ScreenSaverInhibitor::Release() {
    if (!m_wanted) return;
    m_wanted = false;
    if (m_holder != Holder::None) SendRelease();
}

void ScreenSaverInhibitor::Ask() {
    m_asking = true;
    if (m_bus) AskScreenSaver();
    else g_bus_get(G_BUS_TYPE_SESSION, m_cancellable, OnBus, this);
}

void ScreenSaverInhibitor::OnBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus && Cancelled(error)) return;
    auto* self = static_cast<ScreenSaverInhibitor*>(data);
    if (!bus) {
        g_error_free(error);
        self->Unavailable("there is no session bus");
        return;
    }
    self->m_bus = bus;
    self->AskScreenSaver();
}

void ScreenSaverInhibitor::AskScreenSaver() {
    g_dbus_connection_call(m_bus, kScreenSaverName, kScreenSaverPath, kScreenSaverName, "Inhibit",
                           g_variant_new("(ss)", m_application.c_str(), m_reason.c_str()), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, m_timeoutMs, m_cancellable,
                           OnAnswer<&ScreenSaverInhibitor::ScreenSaverAnswered>, this);
}

template <void (ScreenSaverInhibitor::*Answered)(GVariant* answer, GError* error)>
void ScreenSaverInhibitor::OnAnswer(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    // Cancelled as the inhibitor went: `data` is gone with it.
    if (!answer && Cancelled(error)) return;
    (static_cast<ScreenSaverInhibitor*>(data)->*Answered)(answer, error);
}

void ScreenSaverInhibitor::ScreenSaverAnswered(GVariant* answer, GError* error) {
    if (!answer) {
        // Not on the bus, or not this interface: the portal may be.
        m_screenSaverFate = Fate(kScreenSaverWords, error);
        AskPortal();
        return;
    }
    g_variant_get(answer, "(u)", &m_cookie);
    g_variant_unref(answer);
    Held(Holder::ScreenSaver);
}

void ScreenSaverInhibitor::Held(Holder holder) {
    m_asking = false;
    m_holder = holder;
    if (!m_wanted) SendRelease();  // released while the answer was on its way
}

void ScreenSaverInhibitor::AskPortal() {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(m_reason.c_str()));
    g_dbus_connection_call(m_bus, kPortalName, kPortalPath, "org.freedesktop.portal.Inhibit", "Inhibit",
                           g_variant_new("(sua{sv})", "", kPortalInhibitIdle, &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, m_timeoutMs, m_cancellable,
                           OnAnswer<&ScreenSaverInhibitor::PortalAnswered>, this);
}

void ScreenSaverInhibitor::PortalAnswered(GVariant* answer, GError* error) {
    if (!answer) {
        Unavailable(BothFates(m_screenSaverFate, Fate(kPortalWords, error)));
        return;
    }
    const gchar* request = nullptr;
    g_variant_get(answer, "(&o)", &request);
    m_portalRequest = request;
    g_variant_unref(answer);
    Held(Holder::Portal);
}

void ScreenSaverInhibitor::Unavailable(const std::string& why) {
    m_asking = false;
    if (m_loggedUnavailable) return;
    m_loggedUnavailable = true;
    desktop::Log(desktop::LogLevel::Info,
                 wxString::Format("The screen may blank in full screen: %s.", wxString::FromUTF8(why)));
}

// Sent without waiting for an answer: there is nothing to do if it fails.
void ScreenSaverInhibitor::SendRelease() {
    if (m_holder == Holder::ScreenSaver) {
        g_dbus_connection_call(m_bus, kScreenSaverName, kScreenSaverPath, kScreenSaverName, "UnInhibit",
                               g_variant_new("(u)", m_cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                               nullptr);
    } else if (m_holder == Holder::Portal) {
        g_dbus_connection_call(m_bus, kPortalName, m_portalRequest.c_str(), "org.freedesktop.portal.Request", "Close",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
    m_holder = Holder::None;
    m_cookie = 0;
    m_portalRequest.clear();
}

}  // namespace desktop
