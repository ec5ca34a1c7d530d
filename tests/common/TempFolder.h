// A folder of the test's own under /tmp, gone with its contents at the end of
// its scope; and the engine's data folders pointed at one before GLib first
// reads them, so that no test touches the user's.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testfolder {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tc-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        path = g_mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() { Remove(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path;

private:
    static void Remove(const std::string& folder) {
        if (folder.empty()) return;
        GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
        while (const char* name = dir ? g_dir_read_name(dir) : nullptr) {
            const std::string entry = folder + "/" + name;
            if (g_file_test(entry.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(entry.c_str(), G_FILE_TEST_IS_SYMLINK))
                Remove(entry);
            else g_remove(entry.c_str());
        }
        if (dir) g_dir_close(dir);
        g_rmdir(folder.c_str());
    }
};

// The names in a folder, "." and ".." left out, in no particular order.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
        g_dir_close(dir);
    }
    return names;
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sets XDG_DATA_HOME and XDG_CACHE_HOME to folders of a new temporary folder
// (kept for the process's life: the engine writes there until its end).
inline bool UsePrivateDataFolders() {
    char pattern[] = "/tmp/tc-data-XXXXXX";
    const char* root = g_mkdtemp(pattern);
    if (!root) return false;
    setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(root) + "/cache").c_str(), 1);
    return true;
}

}  // namespace testfolder
