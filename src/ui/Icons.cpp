// Toolbar images and the window icon.
#include "ui/Icons.h"

#include "ui/IconSvg.h"

#include <wx/artprov.h>
#include <wx/image.h>

namespace ui {

wxBitmapBundle ToolbarImage(int index, bool hot) {
    static const wxArtID ids[] = {wxART_GO_BACK, wxART_GO_FORWARD, wxART_GO_HOME, wxART_REFRESH, wxART_STOP};
    // The main window relies on this for buttons without a picture: it passes -1 for the menu
    // button and 5 for the disabled one.
    if (index < 0 || index >= int(WXSIZEOF(ids))) return wxBitmapBundle();
    wxBitmap bitmap = wxArtProvider::GetBitmap(ids[index], wxART_TOOLBAR, wxSize(16, 16));
    if (!bitmap.IsOk()) return wxBitmapBundle();
    // 100 would leave the lightness unchanged and 200 give white, so 140 goes two fifths of the
    // way to white.
    if (hot) bitmap = wxBitmap(bitmap.ConvertToImage().ChangeLightness(140));
    return wxBitmapBundle::FromBitmap(bitmap);
}

wxIconBundle WindowIcon() {
    const wxBitmapBundle drawing = wxBitmapBundle::FromSVG(IconSvg(), wxSize(32, 32));
    wxIconBundle icons;
    // Each size is rendered from the vector drawing itself, not scaled from another bitmap.
    for (int size : {16, 32, 48, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(drawing.GetBitmap(wxSize(size, size)));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace ui
