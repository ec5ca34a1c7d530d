// What the tests of the settings store share: a temporary folder of their
// own, a store opened on a file in it, and ways to break a write.
#pragma once

#include "common/LogCapture.h"
#include "common/FolderTest.h"
#include "common/TempFolder.h"
#include "common/SiteLists.h"
#include "settings/SettingsStore.h"
#include "desktop/Application.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <glib.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

namespace storetest {

using settings::SettingsStore;

// A temporary folder of this test's own, gone at the end of its scope.
struct Folder : testfolder::TempFolder {
    Folder() : TempFolder("tc-store") {}
};

using testfolder::ReadFile;
using testfolder::WriteFile;

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// While it lives, no file of this process may grow beyond `bytes`: a disk
// that fills up in the middle of a write, for root as for anyone. With the
// kernel's signal ignored, the write then fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

struct Reports {
    std::vector<wxString> messages;
    SettingsStore::ErrorReporter Reporter() {
        return [this](const wxString& m) { messages.push_back(m); };
    }
};

class FakeForm : public settings::FormGeometry {
public:
    wxString name = "frmMain";
    int top = 10, left = 20, width = 300, height = 200;
    bool sizeable = true, normal = true;
    wxString Name() const override { return name; }
    int Top() const override { return top; }
    int Left() const override { return left; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetTop(int v) override { top = v; }
    void SetLeft(int v) override { left = v; }
    void SetWidth(int v) override { width = v; }
    void SetHeight(int v) override { height = v; }
    bool Sizeable() const override { return sizeable; }
    bool NormalState() const override { return normal; }
};

class Store : public testfolder::FolderTest {
protected:
    Store() : FolderTest("tc-store") {}

    std::string file = folder.path + "/Quillon/TabCarousel.conf";
    Reports reports;

    std::unique_ptr<SettingsStore> Open() {
        return std::make_unique<SettingsStore>(wxString::FromUTF8(file), reports.Reporter());
    }
    std::string Quillon() const { return folder.path + "/Quillon"; }
    void Seed(const std::string& text) {
        mkdir(Quillon().c_str(), 0700);
        WriteFile(file, text);
    }
};

// Settings with a large extra section, which the store keeps as it is: the
// write then takes long enough for two writers to overlap.
inline std::string LargeSettings(int viewMode) {
    std::string text = "[Settings]\nViewMode=" + std::to_string(viewMode) + "\n[Notes]\n";
    for (int i = 0; i < 400; ++i) text += "Note" + std::to_string(i) + "=" + std::string(2000, 'n') + "\n";
    return text;
}

}  // namespace storetest
