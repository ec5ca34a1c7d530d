// Settings file access in the store's encodings, and form geometry.
#include "settings/SettingsStore.h"

#include "desktop/Application.h"
#include "settings/SettingsFile.h"

namespace settings {

namespace {
const char* const kForms = "Forms";
}

SettingsStoreBase::SettingsStoreBase(const ErrorReporter& report)
    : SettingsStoreBase(GetRegistryPath(), report) {}

SettingsStoreBase::SettingsStoreBase(const wxString& path, const ErrorReporter& report)
    : m_file(std::make_unique<settings::SettingsFile>(path)) {
    if (!m_file->Open() && report) report("Error reading settings file.");
}

SettingsStoreBase::~SettingsStoreBase() = default;

wxString SettingsStoreBase::GetRegistryPath() {
    return settings::SettingsFile::DefaultPath(RegistryKeyName(desktop::ApplicationTitle()));
}

SettingsStoreBase::SaveResult SettingsStoreBase::Close() {
    if (m_closed) return Result();
    m_closed = true;
    return Save();
}

SettingsStoreBase::SaveResult SettingsStoreBase::Save() {
    if (!m_loaded || !m_file->Writable()) return SaveResult::NotRead;
    SaveToRegistry();
    Flush();
    return Result();
}

SettingsStoreBase::SaveResult SettingsStoreBase::Result() const {
    if (!m_loaded || !m_file->Writable()) return SaveResult::NotRead;
    return m_file->Locked() ? SaveResult::Locked : SaveResult::Written;
}

wxString SettingsStoreBase::OpenError() const { return m_file->OpenError(); }

// The settings file has logged the failure already; the error tells the
// caller, who decides whether a person is there to read it.
void SettingsStoreBase::Flush() {
    if (!m_file->Flush()) throw desktop::UserError(m_file->LastError());
}

void SettingsStoreBase::FormLoad(FormGeometry& form) {
    const wxString name = form.Name();
    form.SetTop(ReadInteger(kForms, name + "Top", form.Top()));
    form.SetLeft(ReadInteger(kForms, name + "Left", form.Left()));
    if (form.Sizeable()) {
        form.SetWidth(ReadInteger(kForms, name + "Width", form.Width()));
        form.SetHeight(ReadInteger(kForms, name + "Height", form.Height()));
    }
}

void SettingsStoreBase::FormSave(FormGeometry& form) {
    if (!form.NormalState()) return;
    const wxString name = form.Name();
    WriteInteger(kForms, name + "Top", form.Top());
    WriteInteger(kForms, name + "Left", form.Left());
    if (form.Sizeable()) {
        WriteInteger(kForms, name + "Width", form.Width());
        WriteInteger(kForms, name + "Height", form.Height());
    }
    Flush();
}

int SettingsStoreBase::ReadInteger(const wxString& section, const wxString& name, int fallback) const {
    wxString text;
    if (!m_file->Read(section, name, &text)) return fallback;
    return StrToIntDef(text, fallback);
}

bool SettingsStoreBase::ReadBool(const wxString& section, const wxString& name, bool fallback) const {
    return ReadInteger(section, name, fallback ? 1 : 0) != 0;
}

wxString SettingsStoreBase::ReadString(const wxString& section, const wxString& name,
                                      const wxString& fallback) const {
    wxString text;
    if (!m_file->Read(section, name, &text)) return fallback;
    return text;
}

void SettingsStoreBase::WriteInteger(const wxString& section, const wxString& name, int value) {
    m_file->Write(section, name, wxString::Format("%d", value));
}

void SettingsStoreBase::WriteBool(const wxString& section, const wxString& name, bool value) {
    m_file->Write(section, name, value ? "1" : "0");
}

void SettingsStoreBase::WriteString(const wxString& section, const wxString& name, const wxString& value) {
    m_file->Write(section, name, value);
}

}  // namespace settings
