// The program's pictures, fetched through one place: toolbar images from the
// desktop's icon theme (the hot ones a lighter copy) and our own window icon,
// rendered from the icon drawing the menu entry and the package also use.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

namespace ui {

// Index 0 Back, 1 Forward, 2 Home, 3 Refresh, 4 Stop; an index outside the
// list gives an empty bitmap.
wxBitmapBundle ToolbarImage(int index, bool hot);
wxIconBundle WindowIcon();

}  // namespace ui
