// Hyperlink labels: any label becomes a link with a hand cursor and a hover
// look (blue, underlined) that opens its target through the shell it is
// given when clicked.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

namespace ui {
class Label;
}  // namespace ui
namespace desktop {
class Shell;
}  // namespace desktop

namespace ui {

// Carries the three handlers every hyperlink label and its parent share.
class LabelLinkHandlers {
public:
    void LinkClick(wxMouseEvent& event);
    void LinkMouseMove(wxMouseEvent& event);
    void ParentMouseMove(wxMouseEvent& event);
};

// The one shared handler object, made on the first call.
LabelLinkHandlers& LinkEventHandlers();

// Makes `label` a hyperlink label opening `target` through `opener`. Its parent, when it is a
// window, a panel or a notebook page, resets its hinted labels to the plain
// look when the mouse moves over it.
void LabelToLink(ui::Label* label, const wxString& target, desktop::Shell& opener);

// Releases the shared handler object, once; runs at program end by itself.
void FinalizeHyperlinks();

// The two looks of a link.
void SetPlainLook(ui::Label* label);
void SetHoverLook(ui::Label* label);

}  // namespace ui
