// The program's log lines kept for the tests to read, from any thread, and
// still written where GLib writes them. GLib's own lines (GDBus' debug lines
// among them) are not the program's and are not kept.
#pragma once

#include <glib.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace testlog {

namespace detail {
struct Kept {
    std::mutex lock;
    std::vector<std::string> lines;
};
inline Kept& State() {
    static Kept kept;
    return kept;
}
inline GLogWriterOutput Keep(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    const char* domain = "";
    const char* message = nullptr;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
        if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
    }
    if (message && std::strcmp(domain, "tabcarousel") == 0) {
        std::lock_guard<std::mutex> hold(State().lock);
        State().lines.push_back(message);
    }
    return g_log_writer_default(level, fields, count, nullptr);
}
// Set up before main: before any line the program logs.
inline const bool installed = (g_log_set_writer_func(Keep, nullptr, nullptr), true);
}  // namespace detail

// How many lines have been kept so far: a mark to read what comes after.
inline size_t Mark() {
    std::lock_guard<std::mutex> hold(detail::State().lock);
    return detail::State().lines.size();
}
inline std::vector<std::string> Since(size_t mark) {
    std::lock_guard<std::mutex> hold(detail::State().lock);
    const auto& lines = detail::State().lines;
    return std::vector<std::string>(lines.begin() + long(std::min(mark, lines.size())), lines.end());
}
inline std::vector<std::string> Lines() { return Since(0); }
// The lines since `mark`, each ended by a newline.
inline std::string TextSince(size_t mark) {
    std::string text;
    for (const auto& line : Since(mark)) text += line + "\n";
    return text;
}
// The lines kept so far, forgotten here.
inline std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(detail::State().lock);
    std::vector<std::string> lines;
    lines.swap(detail::State().lines);
    return lines;
}
inline void Clear() {
    std::lock_guard<std::mutex> hold(detail::State().lock);
    detail::State().lines.clear();
}

}  // namespace testlog
