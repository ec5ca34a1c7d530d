// Keeps a child's distances to the sides of its parent it is anchored to
// when the parent is resized; with neither side of a direction anchored the
// child keeps its relative place (stays centred if it was).
#pragma once

#include <wx/window.h>

namespace ui {

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// `designParent` is the parent's client size the child's rectangle was
// designed for.
void Anchor(wxWindow* child, int anchors, const wxSize& designParent);

}  // namespace ui
