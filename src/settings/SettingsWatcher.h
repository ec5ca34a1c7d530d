// Watches the settings files (the user's and the administrator's) for
// changes made on disk by anyone else: an editor writing in place, a
// configuration tool renaming a new file over the old one, a link repointed.
// The folders are watched (GFileMonitor), not the files, so that a file
// replaced by a rename or reached through a link is followed; what counts is
// the content, so the program's own writes, told to the watcher, and events
// that change nothing are no news.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct _GFileMonitor GFileMonitor;

namespace settings {

class SettingsWatcher {
public:
    struct Timing {
        int settleMs = 250;  // quiet time after the last event before the files are read
        int burstMs = 1000;  // the longest a stream of events may put the reading off
        int retryMs = 400;   // a file that does not read whole is read again after this
        int retries = 3;     // ... this many times before it counts as broken
    };
    // The files that changed, in the order they were given.
    using ChangedListener = std::function<void(const std::vector<std::string>& files)>;
    // A file that stays broken, in words for the log: told once per content.
    using BrokenListener = std::function<void(const std::string& why)>;

    // Watches `files` (paths as the program names them; they need not exist)
    // from the thread-default main context. What each holds now is what the
    // program has read.
    SettingsWatcher(const std::vector<std::string>& files, ChangedListener changed, BrokenListener broken,
                    const Timing& timing);
    SettingsWatcher(const std::vector<std::string>& files, ChangedListener changed, BrokenListener broken)
        : SettingsWatcher(files, std::move(changed), std::move(broken), Timing()) {}
    ~SettingsWatcher();
    SettingsWatcher(const SettingsWatcher&) = delete;
    SettingsWatcher& operator=(const SettingsWatcher&) = delete;

    // The program wrote `bytes` to `file` (one of the watched paths): that
    // content is known, not a change.
    void Written(const std::string& file, const std::string& bytes);

    struct Content {
        bool exists = false;
        bool readable = true;
        std::string bytes;
        std::string error;  // why it cannot be read
        bool operator==(const Content& other) const {
            return exists == other.exists && readable == other.readable && bytes == other.bytes;
        }
    };

    // Files of another kind than settings: what counts as a content to take
    // (by default one that reads as a whole settings file). One not taken is
    // read again a few times, then reported broken.
    using WholeCheck = std::function<bool(const Content& content)>;
    void CheckWith(WholeCheck whole) { m_whole = std::move(whole); }

private:
    void Watch(const std::string& folder);
    void WatchFoldersOf(const std::string& file);
    void EventSeen();
    void Schedule(int ms);
    void Check();
    static void OnEvent(GFileMonitor*, void*, void*, int, void* data);

    std::vector<std::string> m_files;
    ChangedListener m_changed;
    BrokenListener m_broken;
    Timing m_timing;
    WholeCheck m_whole;
    std::map<std::string, Content> m_known;
    std::map<std::string, GFileMonitor*> m_monitors;  // by folder
    std::set<std::string> m_toldBroken;               // contents already reported broken
    struct Context;
    std::unique_ptr<Context> m_context;
    unsigned m_timer = 0;
    long long m_firstEvent = -1;  // monotonic microseconds of the first event not yet read
    int m_tries = 0;
};

}  // namespace settings
