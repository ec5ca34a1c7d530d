// Tool buttons on wxButton.
#include "ui/ToolButton.h"

namespace ui {

// Builds a borderless button whose image, when there is a valid one, sits left of the caption;
// without it the button stays a plain caption and the hot image is ignored too.
ToolButton::ToolButton(wxWindow* parent, const wxString& name, const wxString& caption, int tag,
                       const wxBitmapBundle& image, const wxBitmapBundle& hotImage)
    : wxButton(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_EXACTFIT | wxBU_LEFT,
               wxDefaultValidator, name),
      m_tag(tag) {
    if (image.IsOk()) {
        SetBitmap(image, wxLEFT);
        if (hotImage.IsOk()) SetBitmapCurrent(hotImage);
        SetBitmapMargins(2, 0);
    }
}

void ToolButton::SetCaption(const wxString& caption) { SetLabel(caption); }

}  // namespace ui
