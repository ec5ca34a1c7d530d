// The settings files' watcher: folder monitors that only say "look again",
// and a reading of every file a moment after the last event.
#include "settings/SettingsWatcher.h"

#include "settings/SettingsFile.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

std::string FolderOf(const std::string& path) {
    gchar* folder = g_path_get_dirname(path.c_str());
    std::string result = folder;
    g_free(folder);
    return result;
}

// What a file holds now, through its links.
SettingsWatcher::Content ReadContent(const std::string& path) {
    SettingsWatcher::Content content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        content.readable = errno == ENOENT;
        if (!content.readable) content.error = g_strerror(errno);
        return content;
    }
    content.exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        content.readable = false;
        content.error = g_strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return content;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            content.readable = false;
            content.error = g_strerror(errno);
            break;
        }
        if (n == 0) break;
        content.bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    return content;
}

}  // namespace

struct SettingsWatcher::Context {
    GMainContext* context = g_main_context_ref_thread_default();
    ~Context() { g_main_context_unref(context); }
};

SettingsWatcher::SettingsWatcher(const std::vector<std::string>& files, ChangedListener changed, BrokenListener broken,
                                 const Timing& timing)
    : m_files(files),
      m_changed(std::move(changed)),
      m_broken(std::move(broken)),
      m_timing(timing),
      m_context(std::make_unique<Context>()) {
    for (const std::string& file : m_files) {
        m_known[file] = ReadContent(file);
        WatchFoldersOf(file);
    }
}

SettingsWatcher::~SettingsWatcher() {
    if (m_timer) {
        if (GSource* source = g_main_context_find_source_by_id(m_context->context, m_timer)) g_source_destroy(source);
    }
    for (auto& [folder, monitor] : m_monitors) {
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }
}

void SettingsWatcher::Written(const std::string& file, const std::string& bytes) {
    Content content;
    content.exists = true;
    content.bytes = bytes;
    m_known[file] = content;
}

void SettingsWatcher::Watch(const std::string& folder) {
    if (m_monitors.count(folder)) return;
    GFile* dir = g_file_new_for_path(folder.c_str());
    // A folder that is not there yet is watched too: GLib notices it coming.
    GFileMonitor* monitor = g_file_monitor_directory(dir, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(dir);
    if (!monitor) return;
    g_file_monitor_set_rate_limit(monitor, 100);
    g_signal_connect(monitor, "changed", G_CALLBACK(OnEvent), this);
    m_monitors[folder] = monitor;
}

// The file's own folder, and the folder of every link on the way to the
// file it leads to: editing the file behind a link changes the settings too.
void SettingsWatcher::WatchFoldersOf(const std::string& file) {
    std::string current = file;
    for (int hop = 0; hop < 40; ++hop) {
        Watch(FolderOf(current));
        char held[PATH_MAX + 1];
        const ssize_t n = ::readlink(current.c_str(), held, sizeof held - 1);
        if (n <= 0) return;
        const std::string link(held, size_t(n));
        current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
}

void SettingsWatcher::OnEvent(GFileMonitor*, void*, void*, int, void* data) {
    static_cast<SettingsWatcher*>(data)->EventSeen();
}

// Events come in bursts (a temporary file written, renamed, the folder
// synced): the files are read once it has been quiet for a moment, and at
// the latest `burstMs` after the first event.
void SettingsWatcher::EventSeen() {
    const long long now = g_get_monotonic_time();
    if (m_firstEvent < 0) m_firstEvent = now;
    m_tries = 0;
    const long long left = (m_firstEvent + (long long)m_timing.burstMs * 1000 - now) / 1000;
    Schedule(int(std::max(0LL, std::min<long long>(m_timing.settleMs, left))));
}

void SettingsWatcher::Schedule(int ms) {
    if (m_timer) {
        if (GSource* source = g_main_context_find_source_by_id(m_context->context, m_timer)) g_source_destroy(source);
    }
    GSource* source = g_timeout_source_new(guint(ms));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* watcher = static_cast<SettingsWatcher*>(data);
            watcher->m_timer = 0;
            watcher->Check();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    m_timer = g_source_attach(source, m_context->context);
    g_source_unref(source);
}

void SettingsWatcher::Check() {
    std::vector<std::string> changed;
    bool again = false;
    const bool lastTry = m_tries >= m_timing.retries;
    for (const std::string& file : m_files) {
        WatchFoldersOf(file);  // a link may lead elsewhere now
        const Content now = ReadContent(file);
        Content& known = m_known[file];
        if (now == known) continue;
        std::string why = now.error;
        const bool whole = m_whole
                               ? m_whole(now)
                               : now.readable && (!now.exists || settings::SettingsFile::ReadsWhole(now.bytes, &why));
        // A file gone may be one replaced in two steps: it counts once it stays gone.
        if (whole && (now.exists || lastTry)) {
            known = now;
            changed.push_back(file);
            for (auto told = m_toldBroken.begin(); told != m_toldBroken.end();)
                told = told->rfind(file + '\n', 0) == 0 ? m_toldBroken.erase(told) : std::next(told);
            continue;
        }
        if (!lastTry) {
            again = true;  // half-written, perhaps: read it again in a moment
            continue;
        }
        if (m_toldBroken.insert(file + '\n' + now.bytes + '\n' + why).second && m_broken)
            m_broken("The settings file " + file + " cannot be read: " + why + ". The settings in use stay.");
    }
    if (again) {
        ++m_tries;
        Schedule(m_timing.retryMs);
    } else {
        m_tries = 0;
        m_firstEvent = -1;
    }
    if (!changed.empty() && m_changed) m_changed(changed);
}

}  // namespace settings
