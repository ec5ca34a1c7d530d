// Base of the settings controller: opens the program's settings file (named
// after the application title), reads and writes typed values in its string
// encodings, and stores the geometry of any form. Knows nothing of windows:
// a form reaches it through the small FormGeometry interface.
#pragma once

#include "settings/CommaText.h"
#include "settings/FormGeometry.h"

#include <wx/string.h>

#include <functional>
#include <memory>

namespace settings {
class SettingsFile;
}  // namespace settings

namespace settings {

// What the store needs of a form to load and save its place and size.
using settings::FormGeometry;

class SettingsStoreBase {
public:
    using ErrorReporter = std::function<void(const wxString&)>;

    // Opens the file of the current application title; when that fails,
    // reports "Error reading settings file." once and goes on with defaults.
    explicit SettingsStoreBase(const ErrorReporter& report);
    // Opens the file at `path` (tests, and callers that choose the file).
    SettingsStoreBase(const wxString& path, const ErrorReporter& report);
    virtual ~SettingsStoreBase();

    SettingsStoreBase(const SettingsStoreBase&) = delete;
    SettingsStoreBase& operator=(const SettingsStoreBase&) = delete;

    // Writes every value through SaveToRegistry and closes the file. Raises
    // desktop::UserError ("Settings could not be saved to <path>: <reason>.") when the
    // file cannot be written; the old file is then intact. Nothing is written
    // when the file could not be read, when it is locked (its owner may not
    // write it), or when the values were never fully loaded.
    // What a write came to, for the log: written, not written because the
    // file is locked, or because it could not be read at start (or the
    // values were never loaded), so writing would lose what it holds.
    enum class SaveResult { Written, Locked, NotRead };
    SaveResult Close();
    // Writes every value now and keeps the file open (a change made on
    // screen is on disk at once). Raises desktop::UserError like Close.
    SaveResult Save();
    // Why the file could not be read at start (empty when it was).
    wxString OpenError() const;

    void FormLoad(FormGeometry& form);
    void FormSave(FormGeometry& form);

    static wxString GetRegistryPath();  // the settings file of the current title

protected:
    virtual void LoadFromRegistry() {}
    virtual void SaveToRegistry() {}
    // The derived class calls this when its LoadFromRegistry has completed;
    // until then Close writes nothing.
    void MarkLoaded() { m_loaded = true; }

    int ReadInteger(const wxString& section, const wxString& name, int fallback) const;
    bool ReadBool(const wxString& section, const wxString& name, bool fallback) const;
    wxString ReadString(const wxString& section, const wxString& name, const wxString& fallback) const;
    void WriteInteger(const wxString& section, const wxString& name, int value);
    void WriteBool(const wxString& section, const wxString& name, bool value);
    void WriteString(const wxString& section, const wxString& name, const wxString& value);

private:
    void Flush();
    SaveResult Result() const;

    std::unique_ptr<settings::SettingsFile> m_file;
    bool m_loaded = false;
    bool m_closed = false;
};

}  // namespace settings
