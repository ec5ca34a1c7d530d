// Toolbar images and the window icon.
#include "view/Icons.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace view {

// Takes toolbar images from the art provider, lightened for the hot state, and draws the window
// icon itself at four sizes. An index out of range or missing art yields an empty bundle.
wxBitmapBundle ToolbarImage(int index, bool hot) {
    static const wxArtID ids[] = {wxART_GO_BACK, wxART_GO_FORWARD, wxART_GO_HOME, wxART_REFRESH, wxART_STOP};
    if (index < 0 || index >= int(WXSIZEOF(ids))) return wxBitmapBundle();
    wxBitmap bitmap = wxArtProvider::GetBitmap(ids[index], wxART_TOOLBAR, wxSize(16, 16));
    if (!bitmap.IsOk()) return wxBitmapBundle();
    if (hot) bitmap = wxBitmap(bitmap.ConvertToImage().ChangeLightness(140));
    return wxBitmapBundle::FromBitmap(bitmap);
}

namespace {

// Three overlapping tabs over a page: the carousel of sites.
wxBitmap DrawIcon(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image.SetAlpha(x, y, 0);
    wxBitmap bitmap(image);
    wxMemoryDC dc(bitmap);
    // Shapes are laid out on a 32-unit grid: at size 128 s is 4, so the tabs start at x 8, 44 and
    // 80, each 44 wide and overlapping the next by 8.
    const double s = size / 32.0;
    const wxColour colours[] = {wxColour(0x2e, 0x7d, 0x32), wxColour(0xf9, 0xa8, 0x25), wxColour(0x15, 0x65, 0xc0)};
    for (int i = 0; i < 3; ++i) {
        dc.SetBrush(wxBrush(colours[i]));
        dc.SetPen(wxPen(colours[i].ChangeLightness(70)));
        dc.DrawRoundedRectangle(int((2 + i * 9) * s), int(3 * s), int(11 * s), int(8 * s), 2 * s);
    }
    dc.SetBrush(wxBrush(wxColour(0x15, 0x65, 0xc0)));
    dc.SetPen(wxPen(wxColour(0x0d, 0x47, 0xa1)));
    // Starts at unit 10 while the tabs end at 11, so the page covers their lower edge.
    dc.DrawRectangle(int(2 * s), int(10 * s), int(28 * s), int(19 * s));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(int(5 * s), int(13 * s), int(22 * s), int(13 * s));
    // Detaches the bitmap from the DC before it is handed on.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

wxIconBundle WindowIcon() {
    wxIconBundle icons;
    for (int size : {16, 32, 48, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(DrawIcon(size));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace view
