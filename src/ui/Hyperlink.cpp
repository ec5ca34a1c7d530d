// Hyperlink labels and the desktop opener.
#include "ui/Hyperlink.h"

#include "ui/Label.h"
#include "desktop/Shell.h"

#include <wx/panel.h>
#include <wx/toplevel.h>

#include <typeinfo>

namespace ui {

namespace {

// The unit's reference to the shared object, emptied before the object goes
// at program end so nothing reaches a half-destroyed handler.
struct THandlersReference {
    LabelLinkHandlers* object = nullptr;
    ~THandlersReference() { FinalizeHyperlinks(); }
} g_handlers;

// A label's parent gets the reset handler only when it is one of these kinds.
bool ResetsItsLabels(wxWindow* parent) {
    return dynamic_cast<wxTopLevelWindow*>(parent) || dynamic_cast<wxPanel*>(parent);
}

template <typename T>
T* SenderAs(wxEvent& event) {
    auto* sender = dynamic_cast<T*>(event.GetEventObject());
    if (!sender) throw std::bad_cast();
    return sender;
}

void ResetLabelsOf(wxWindow* parent) {
    if (!parent) return;
    for (wxWindow* child : parent->GetChildren()) {
        auto* label = dynamic_cast<ui::Label*>(child);
        if (label && !label->Hint().empty()) SetPlainLook(label);
    }
}

}  // namespace

void SetPlainLook(ui::Label* label) { label->SetLook(*wxBLACK, false); }
void SetHoverLook(ui::Label* label) { label->SetLook(*wxBLUE, true); }

void LabelLinkHandlers::LinkClick(wxMouseEvent& event) {
    auto* label = SenderAs<ui::Label>(event);
    // From the press on, the label has the pointer: a release after the
    // pointer was dragged off it still arrives here and opens nothing.
    if (!wxRect(label->GetClientSize()).Contains(event.GetPosition())) {
        event.Skip();
        return;
    }
    ResetLabelsOf(label->GetParent());
    if (label->Opener()) label->Opener()->ShellOpen(label->Hint());
}

void LabelLinkHandlers::LinkMouseMove(wxMouseEvent& event) {
    event.Skip();
    auto* label = SenderAs<ui::Label>(event);
    ResetLabelsOf(label->GetParent());
    SetHoverLook(label);
}

void LabelLinkHandlers::ParentMouseMove(wxMouseEvent& event) {
    event.Skip();
    ResetLabelsOf(SenderAs<wxWindow>(event));
}

LabelLinkHandlers& LinkEventHandlers() {
    if (!g_handlers.object) g_handlers.object = new LabelLinkHandlers;
    return *g_handlers.object;
}

void FinalizeHyperlinks() {
    LabelLinkHandlers* object = g_handlers.object;
    g_handlers.object = nullptr;
    delete object;
}

void LabelToLink(ui::Label* label, const wxString& target, desktop::Shell& opener) {
    auto& handlers = LinkEventHandlers();
    label->SetOpener(&opener);
    label->SetCursor(wxCursor(wxCURSOR_HAND));
    label->SetHint(target);
    // Unbind first: a handler is replaced, never added a second time.
    label->Unbind(wxEVT_LEFT_UP, &LabelLinkHandlers::LinkClick, &handlers);
    label->Bind(wxEVT_LEFT_UP, &LabelLinkHandlers::LinkClick, &handlers);
    label->Unbind(wxEVT_MOTION, &LabelLinkHandlers::LinkMouseMove, &handlers);
    label->Bind(wxEVT_MOTION, &LabelLinkHandlers::LinkMouseMove, &handlers);
    wxWindow* parent = label->GetParent();
    if (parent && ResetsItsLabels(parent)) {
        parent->Unbind(wxEVT_MOTION, &LabelLinkHandlers::ParentMouseMove, &handlers);
        parent->Bind(wxEVT_MOTION, &LabelLinkHandlers::ParentMouseMove, &handlers);
    }
}

}  // namespace ui
