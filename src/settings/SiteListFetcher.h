// A site list from a web address ([Settings] SitesUrl): fetched with libsoup
// on the main loop, never blocking it, at start and again and again; what it
// gives ([Sites], and [Settings] but for the keys that say where the list
// comes from) becomes the settings' top enforced layer. The last good answer
// is kept on disk and offered when the address cannot be reached.
#pragma once

#include "settings/PageExtras.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace settings {

// The [Settings] keys a site list may set (kFromSiteList in the table of
// keys): not SitesUrl, SitesUrlSeconds and SitesUrlCA, which only the
// administrator's and the user's files may set, nor where the metrics go.
// Other keys of an answer are ignored.
extern const std::vector<std::string> kSiteListSettings;
// The [Sites] keys a site list may set (all but Certificate).
extern const std::vector<std::string> kSiteListSites;

// The reason given for an answer over kSizeLimit.
extern const char kTooLarge[];

// Reads an answer: true with `given` (key-file text of what it gives); false
// with `error` in words when it is no site list (not text, not a key file, no
// [Sites] Urls). `error` names no address.
bool ReadSiteList(const std::string& body, std::string* given, std::string* error);

class SiteListFetcher {
public:
    static constexpr size_t kSizeLimit = 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    struct Options {
        std::string address;    // https://, http:// or file://
        std::string caFile;     // SitesUrlCA: an authority trusted for this fetch alone (PEM), or empty
        std::string cacheFile;  // where the last good answer is kept (DefaultCachePath())
        int seconds = 300;      // SitesUrlSeconds: between two fetches that went well
        // The longest one fetch may take, answer and all: a server that
        // drips its answer holds no update back for longer. `seconds` when
        // that is shorter.
        int64_t deadlineMs = 60 * 1000;
        ProxySetting proxy;  // the proxy the pages go through, the fetch too
    };
    // A new list arrived (or, when the address cannot be reached before any
    // arrived, the kept one): `given` as ReadSiteList makes it, `source` the
    // address for the log (without a user name or password).
    using ListListener = std::function<void(const std::string& given, const std::string& source, bool fromCache)>;
    // A fetch failed: the reason in words, already logged.
    using ErrorListener = std::function<void(const std::string& why)>;
    // Milliseconds until the next fetch (less than 0: none), asked after each
    // one: `failed` with its reason, or a fetch that went well. The program
    // passes the site recovery's back-off, and `seconds` after a fetch that
    // went well.
    using RetryPlan = std::function<int64_t(bool failed, const std::string& why)>;

    SiteListFetcher(const Options& options, ListListener onList, ErrorListener onError, RetryPlan plan);
    ~SiteListFetcher();
    SiteListFetcher(const SiteListFetcher&) = delete;
    SiteListFetcher& operator=(const SiteListFetcher&) = delete;

    // ${XDG_CACHE_HOME:-$HOME/.cache}/Quillon/TabCarousel/sites.conf
    static std::string DefaultCachePath();
    // Deletes the kept answer (the list is no longer wanted), and logs it
    // when there was one.
    static void ForgetKept(const std::string& cacheFile);

    // Fetches now, then again as the plan says, on the thread-default main
    // context of the caller. An address of another scheme is refused at once
    // (the error listener says so) and never fetched.
    void Start();
    // Fetches now (ReloadSettings, a person's wish); a fetch under way is
    // dropped and begun anew.
    void FetchNow();

    const std::string& LastError() const { return m_lastError; }
    bool Fetching() const { return m_attempt != nullptr; }

    struct Attempt;

private:
    friend struct Attempt;
    void Finished(bool failed, const std::string& why, const std::string& body, const std::string& etag,
                  const std::string& modified, bool notModified);
    void Plan(bool failed, const std::string& why);
    bool Fetchable() const;
    void Begin();
    void Abandon();
    void DeadlinePassed();
    int64_t DeadlineMs() const;
    unsigned Later(int64_t ms, void (SiteListFetcher::*then)());
    void Cancel(unsigned& timer);
    bool ReadCache(std::string* body, std::string* etag, std::string* modified) const;
    void WriteCache(const std::string& body, const std::string& etag, const std::string& modified);

    Options m_options;
    std::string m_source;
    ListListener m_onList;
    ErrorListener m_onError;
    RetryPlan m_plan;
    std::string m_etag, m_modified;  // of the last good answer
    std::string m_lastGiven;         // what the last list gave
    bool m_delivered = false;        // whether a list was given in this run
    std::string m_lastError;
    unsigned m_timer = 0;     // the next fetch
    unsigned m_deadline = 0;  // the end of the fetch under way
    Attempt* m_attempt = nullptr;
    struct Session;
    std::unique_ptr<Session> m_session;
};

}  // namespace settings
