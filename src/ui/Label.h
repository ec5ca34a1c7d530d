// A text label that gets mouse events on every desktop (GTK's own label has
// no window of its own) and carries a hint that is stored, not shown.
#pragma once

#include <wx/generic/stattextg.h>

namespace desktop {
class Shell;
}  // namespace desktop

namespace ui {

class Label : public wxGenericStaticText {
public:
    Label(wxWindow* parent, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
          const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "Label");

    // The text also goes to the accessibility tree: a label drawn by wx has
    // no text of its own there, so a screen reader would find nothing.
    void SetLabel(const wxString& label) override;

    // Never shown as a tooltip here: the hint is plain storage.
    const wxString& Hint() const { return m_hint; }
    void SetHint(const wxString& hint) { m_hint = hint; }

    // What opens the hint when the label is a link (none: it opens nothing).
    desktop::Shell* Opener() const { return m_opener; }
    void SetOpener(desktop::Shell* opener) { m_opener = opener; }

    // Font colour and underline, the parts of the look a link changes.
    void SetLook(const wxColour& colour, bool underlined);

private:
    void UpdateAccessible();

    wxString m_hint;
    desktop::Shell* m_opener = nullptr;
};

}  // namespace ui
