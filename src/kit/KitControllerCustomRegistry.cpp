// Settings file access in the store's encodings, and form geometry.
#include "kit/KitControllerCustomRegistry.h"

#include "kit/KitApplication.h"
#include "platform/SettingsFile.h"

namespace kit {

namespace {
const char* const kForms = "Forms";
}

TCCustomRegistry::TCCustomRegistry(const ErrorReporter& report)
    : TCCustomRegistry(GetRegistryPath(), report) {}

TCCustomRegistry::TCCustomRegistry(const wxString& path, const ErrorReporter& report)
    : MRegIniFile(std::make_unique<platform::SettingsFile>(path)) {
    if (!MRegIniFile->Open() && report) report("Error reading settings file.");
}

TCCustomRegistry::~TCCustomRegistry() = default;

wxString TCCustomRegistry::GetRegistryPath() {
    return platform::SettingsFile::DefaultPath(RegistryKeyName(ApplicationTitle()));
}

TCCustomRegistry::SaveResult TCCustomRegistry::Close() {
    if (m_closed) return Result();
    m_closed = true;
    return Save();
}

TCCustomRegistry::SaveResult TCCustomRegistry::Save() {
    if (!m_loaded || !MRegIniFile->Writable()) return SaveResult::NotRead;
    SaveToRegistry();
    Flush();
    return Result();
}

TCCustomRegistry::SaveResult TCCustomRegistry::Result() const {
    if (!m_loaded || !MRegIniFile->Writable()) return SaveResult::NotRead;
    return MRegIniFile->Locked() ? SaveResult::Locked : SaveResult::Written;
}

wxString TCCustomRegistry::OpenError() const { return MRegIniFile->OpenError(); }

// The settings file has logged the failure already; the error tells the
// caller, who decides whether a person is there to read it.
void TCCustomRegistry::Flush() {
    if (!MRegIniFile->Flush()) throw TCError(MRegIniFile->LastError());
}

void TCCustomRegistry::FormLoad(TFormGeometry& form) {
    const wxString name = form.Name();
    form.SetTop(ReadInteger(kForms, name + "Top", form.Top()));
    form.SetLeft(ReadInteger(kForms, name + "Left", form.Left()));
    if (form.Sizeable()) {
        form.SetWidth(ReadInteger(kForms, name + "Width", form.Width()));
        form.SetHeight(ReadInteger(kForms, name + "Height", form.Height()));
    }
}

void TCCustomRegistry::FormSave(TFormGeometry& form) {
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

int TCCustomRegistry::ReadInteger(const wxString& section, const wxString& name, int fallback) const {
    wxString text;
    if (!MRegIniFile->Read(section, name, &text)) return fallback;
    return StrToIntDef(text, fallback);
}

bool TCCustomRegistry::ReadBool(const wxString& section, const wxString& name, bool fallback) const {
    return ReadInteger(section, name, fallback ? 1 : 0) != 0;
}

wxString TCCustomRegistry::ReadString(const wxString& section, const wxString& name,
                                      const wxString& fallback) const {
    wxString text;
    if (!MRegIniFile->Read(section, name, &text)) return fallback;
    return text;
}

void TCCustomRegistry::WriteInteger(const wxString& section, const wxString& name, int value) {
    MRegIniFile->Write(section, name, wxString::Format("%d", value));
}

void TCCustomRegistry::WriteBool(const wxString& section, const wxString& name, bool value) {
    MRegIniFile->Write(section, name, value ? "1" : "0");
}

void TCCustomRegistry::WriteString(const wxString& section, const wxString& name, const wxString& value) {
    MRegIniFile->Write(section, name, value);
}

}  // namespace kit
