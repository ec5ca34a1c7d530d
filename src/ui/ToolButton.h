// A tool button: a flat native button with the image left of its caption, a
// lighter image under the mouse, a mnemonic shown for "&", and a tag that
// tells shared handlers which command it is.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/button.h>

namespace ui {

class ToolButton : public wxButton {
public:
    ToolButton(wxWindow* parent, const wxString& name, const wxString& caption, int tag, const wxBitmapBundle& image,
               const wxBitmapBundle& hotImage);

    int Tag() const { return m_tag; }
    // The caption as written, "&" included (GetLabel gives it back); the
    // screen shows the mnemonic.
    void SetCaption(const wxString& caption);

private:
    int m_tag;
};

}  // namespace ui
