// Text labels with a stored hint.
#include "platform/Label.h"

namespace platform {

void TLabel::SetLook(const wxColour& colour, bool underlined) {
    wxFont font = GetFont();
    font.SetUnderlined(underlined);
    SetFont(font);
    SetForegroundColour(colour);
    Refresh();
}

}  // namespace platform
