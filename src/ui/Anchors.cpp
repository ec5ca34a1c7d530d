// Anchored layout of fixed-position children.
#include "ui/Anchors.h"

#include <wx/weakref.h>

#include <algorithm>

namespace ui {

namespace {

// One direction: the new start and length of a child of design start and
// length in a parent that grew by `delta`.
void Place(bool nearSide, bool farSide, int start, int length, int delta, int& newStart, int& newLength) {
    newStart = start;
    newLength = length;
    if (nearSide && farSide) newLength = std::max(0, length + delta);
    else if (farSide) newStart = start + delta;
    else if (!nearSide) newStart = start + delta / 2;
}

}  // namespace

void Anchor(wxWindow* child, int anchors, const wxSize& designParent) {
    wxWindow* parent = child->GetParent();
    const wxRect design = child->GetRect();
    wxWeakRef<wxWindow> weakChild(child);
    parent->Bind(wxEVT_SIZE, [=](wxSizeEvent& event) {
        event.Skip();
        if (!weakChild || weakChild->GetParent() != parent) return;
        const wxSize now = parent->GetClientSize();
        wxRect r;
        Place(anchors & akLeft, anchors & akRight, design.x, design.width, now.x - designParent.x, r.x, r.width);
        Place(anchors & akTop, anchors & akBottom, design.y, design.height, now.y - designParent.y, r.y, r.height);
        weakChild->SetSize(r);
    });
}

}  // namespace ui
