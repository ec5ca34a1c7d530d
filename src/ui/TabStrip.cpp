// Tab strip on native widgets: a GtkNotebook with empty pages for tabs at the
// top or the bottom, rows of toggle buttons for the button styles, and
// columns of toggle buttons for tabs at the left or the right (a GtkNotebook
// there neither wraps into columns nor keeps its width). The pages of the
// notebook hold nothing; the child windows live beside the strip.
#include "ui/TabStrip.h"

#include "desktop/Application.h"
#include "ui/WindowTexts.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/nativewin.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>

#include <gtk/gtk.h>

namespace ui {

namespace {
GtkPositionType GtkSide(TabPosition position) {
    static const GtkPositionType sides[] = {GTK_POS_TOP, GTK_POS_BOTTOM, GTK_POS_LEFT, GTK_POS_RIGHT};
    return sides[int(position)];
}

wxBitmapBundle WarningSign() { return wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_MENU, wxSize(16, 16)); }
}  // namespace

TabStrip::TabStrip(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetName("tabStrip");
    Bind(wxEVT_SIZE, &TabStrip::OnSize, this);
    Bind(wxEVT_MOTION, &TabStrip::OnMotion, this);
    Bind(wxEVT_CONTEXT_MENU, &TabStrip::OnContextMenu, this);
    RebuildStrip(-1);
}

TabStrip::~TabStrip() { DestroyStrip(); }

// GTK's accessible of a notebook page asks the notebook for the page's tab
// after the page has left it, each time a page is removed while the
// accessibility bridge listens: one critical message per tab, in the journal
// at every close. Without its widget the notebook's accessible asks nobody.
// Done at the end only: an accessible made here is made for every tab.
void TabStrip::DestroyStrip() {
    if (!m_strip) return;
    if (m_notebook)
        gtk_accessible_set_widget(GTK_ACCESSIBLE(gtk_widget_get_accessible(m_notebook->GetHandle())), nullptr);
    m_strip->Destroy();
    m_strip = nullptr;
    m_notebook = nullptr;
}

void TabStrip::SetStyle(TabStyle style) {
    if (style != TabStyle::Tabs && m_position != TabPosition::Top) {
        throw desktop::UserError("Tab control must have tabs on top for button styles");
    }
    if (style == m_style) return;
    m_style = style;
    RebuildStrip(SelectedTab());
}

void TabStrip::SetTabPosition(TabPosition position) {
    if (position != TabPosition::Top && m_style != TabStyle::Tabs) {
        throw desktop::UserError("Tab control must use the tab style for this position");
    }
    if (position == m_position) return;
    const bool wasColumn = InColumns();
    m_position = position;
    if (InColumns() != wasColumn) {
        RebuildStrip(SelectedTab());
        return;
    }
    if (m_notebook) gtk_notebook_set_tab_pos(GTK_NOTEBOOK(m_notebook->GetHandle()), GtkSide(position));
    LayoutChildren();
}

bool TabStrip::InColumns() const {
    return m_style == TabStyle::Tabs && (m_position == TabPosition::Left || m_position == TabPosition::Right);
}

void TabStrip::SetTabs(const std::vector<wxString>& captions) {
    m_captions = captions;
    m_warnings.assign(captions.size(), false);
    RebuildStrip(-1);
}

void TabStrip::ClearTabs() {
    m_captions.clear();
    m_warnings.clear();
    RebuildStrip(-1);
}

void TabStrip::SetTabCaption(int index, const wxString& caption) {
    m_captions.at(size_t(index)) = caption;
    if (m_notebook) m_notebook->SetPageText(size_t(index), TabCaptionText(caption));
    if (size_t(index) < m_buttons.size()) {
        m_buttons[size_t(index)]->SetLabel(TabCaptionText(caption));
        LayoutChildren();
    }
}

void TabStrip::SetTabWarning(int index, bool warning) {
    if (m_warnings.at(size_t(index)) == warning) return;
    m_warnings[size_t(index)] = warning;
    ShowWarning(size_t(index));
}

void TabStrip::ShowWarning(size_t index) {
    const bool warning = m_warnings[index];
    if (m_notebook) m_notebook->SetPageImage(index, warning ? 0 : wxWithImages::NO_IMAGE);
    if (index < m_buttons.size()) {
        m_buttons[index]->SetBitmap(warning ? WarningSign() : wxBitmapBundle());
        LayoutChildren();
    }
}

int TabStrip::SelectedTab() const {
    if (m_notebook) return m_notebook->GetSelection();
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->GetValue()) return int(i);
    return -1;
}

void TabStrip::SelectTab(int index) {
    if (index < -1 || index >= TabCount()) index = -1;
    UpdateSelection(index);
}

void TabStrip::ChooseTab(int index) {
    if (index < 0 || index >= TabCount()) return;
    if (m_onChoose) m_onChoose(index);
    else SelectTab(index);
}

void TabStrip::UpdateSelection(int index) {
    m_updating = true;
    if (m_notebook && index >= 0 && index < int(m_notebook->GetPageCount())) {
        m_notebook->ChangeSelection(size_t(index));
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->SetValue(int(i) == index);
    m_updating = false;
    if (!m_pages.empty()) ShowPage();
}

int TabStrip::IndexOfTabAt(int x, int y) const {
    const wxPoint point(x, y);
    if (!GetClientRect().Contains(point)) return -1;
    if (m_notebook) {
        const int page = m_notebook->HitTest(point - m_notebook->GetPosition());
        return page == wxNOT_FOUND ? -1 : page;
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (TabRect(int(i)).Contains(point)) return int(i);
    }
    return -1;
}

wxRect TabStrip::TabRect(int index) const {
    if (size_t(index) < m_buttons.size()) {
        wxRect r = m_buttons[size_t(index)]->GetRect();
        r.Offset(m_strip->GetPosition());
        return r;
    }
    if (m_notebook && index >= 0 && index < int(m_notebook->GetPageCount())) {
        // GtkNotebook places each tab label inside the strip; the label's
        // allocation, padded by the tab's border, is the tab.
        GtkWidget* label = gtk_notebook_get_tab_label(GTK_NOTEBOOK(m_notebook->GetHandle()),
                                                      GTK_WIDGET(m_notebook->GetPage(size_t(index))->GetHandle()));
        if (label && gtk_widget_get_mapped(label)) {
            GtkAllocation a;
            gtk_widget_get_allocation(label, &a);
            GtkAllocation nb;
            gtk_widget_get_allocation(m_notebook->GetHandle(), &nb);
            return wxRect(m_notebook->GetPosition().x + a.x - nb.x, m_notebook->GetPosition().y + a.y - nb.y, a.width,
                          a.height);
        }
    }
    return wxRect();
}

void TabStrip::SetHint(const wxString& hint) {
    // The same text again would only make a shown hint flicker.
    if (hint == m_hint) return;
    m_hint = hint;
    ApplyHint();
}

void TabStrip::SetShowHint(bool show) {
    m_showHint = show;
    ApplyHint();
}

void TabStrip::ApplyHint() {
    // On the strip and its buttons only: GTK looks for a hint up the parents
    // of the widget under the pointer, so one on the control itself would
    // show over the page of any site. Without a strip (full screen) there is none.
    const wxString shown = m_showHint && m_stripVisible ? m_hint : wxString();
    auto apply = [&shown](wxWindow* w) {
        if (shown.empty()) w->UnsetToolTip();
        else w->SetToolTip(shown);
    };
    if (m_strip) apply(m_strip);
    for (auto* button : m_buttons) apply(button);
}

void TabStrip::SetPopupMenu(wxMenu* menu, std::function<void()> onPopup) {
    m_popup = menu;
    m_onPopup = std::move(onPopup);
}

void TabStrip::PlaceChild(wxWindow* child, Placement placement) {
    m_children[child] = placement;
    LayoutChildren();
}

void TabStrip::SetPages(const std::vector<wxWindow*>& pages) {
    for (wxWindow* page : m_pages) {
        if (page) m_children.erase(page);
    }
    m_pages = pages;
    ShowPage();
}

void TabStrip::ReleasePages() {
    for (wxWindow* page : m_pages) {
        if (!page) continue;
        m_children.erase(page);
        page->SetSize(page->GetSize().x, 0);
    }
    m_pages.clear();
}

void TabStrip::SetPage(int index, wxWindow* page) {
    if (size_t(index) >= m_pages.size() || m_pages[size_t(index)] == page) return;
    if (m_pages[size_t(index)]) m_children.erase(m_pages[size_t(index)]);
    m_pages[size_t(index)] = page;
    const int selected = SelectedTab();
    if (index == (selected > 0 ? selected : 0) || !page) {
        ShowPage();
        return;
    }
    // Thousands of pages come one by one: each is placed alone.
    m_children[page] = Placement::Background;
    PlaceHidden(page);
}

void TabStrip::ShowPage() {
    const int selected = SelectedTab();
    const size_t shown = selected > 0 ? size_t(selected) : 0;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]) m_children[m_pages[i]] = i == shown ? Placement::Fill : Placement::Background;
    }
    const bool waiting = shown < m_pages.size() && !m_pages[shown];
    if (waiting && !m_waitingPage) {
        m_waitingPage = new wxWindow(this, wxID_ANY);
        m_waitingPage->SetName("waiting");
        m_waitingPage->SetBackgroundColour(*wxWHITE);
    }
    if (m_waitingPage) {
        m_waitingPage->Show(waiting);
        if (waiting) m_children[m_waitingPage] = Placement::Fill;
        else m_children.erase(m_waitingPage);
    }
    LayoutChildren();
}

void TabStrip::BindStripEvents(wxWindow* window) {
    window->Bind(wxEVT_MOTION, &TabStrip::OnMotion, this);
    // Leaving counts as a move: off the tabs, the hint goes.
    window->Bind(wxEVT_LEAVE_WINDOW, &TabStrip::OnMotion, this);
}

void TabStrip::RebuildStrip(int selected) {
    Freeze();
    if (m_strip) m_strip->Destroy();
    m_strip = nullptr;
    m_notebook = nullptr;
    m_buttons.clear();

    if (m_style == TabStyle::Tabs && !InColumns()) {
        m_notebook = new wxNotebook(this, wxID_ANY);
        m_notebook->SetName("tabs");
        gtk_notebook_set_scrollable(GTK_NOTEBOOK(m_notebook->GetHandle()), TRUE);
        gtk_notebook_set_show_border(GTK_NOTEBOOK(m_notebook->GetHandle()), FALSE);
        gtk_notebook_set_tab_pos(GTK_NOTEBOOK(m_notebook->GetHandle()), GtkSide(m_position));
        wxWithImages::Images images;
        images.push_back(WarningSign());
        m_notebook->SetImages(images);
        for (const auto& caption : m_captions) {
            // Each tab needs a page, which shows nothing (the sites' pages are
            // ours): the barest widget there is, for a wall may have thousands.
            m_notebook->AddPage(new wxNativeWindow(m_notebook, wxID_ANY, gtk_event_box_new()), TabCaptionText(caption));
        }
        m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
            if (!m_updating) ChooseTab(event.GetSelection());
        });
        m_strip = m_notebook;
    } else {
        m_strip = new wxPanel(this, wxID_ANY);
        m_strip->SetName("tabs");
        const long border = (m_style == TabStyle::Buttons ? 0 : wxBORDER_NONE) | (InColumns() ? wxBU_LEFT : 0);
        for (size_t i = 0; i < m_captions.size(); ++i) {
            auto* button = new wxToggleButton(m_strip, wxID_ANY, TabCaptionText(m_captions[i]), wxDefaultPosition,
                                              wxDefaultSize, border);
            button->Bind(wxEVT_TOGGLEBUTTON, [this, i, button](wxCommandEvent&) {
                if (m_updating) return;
                if (button->GetValue()) ChooseTab(int(i));
                else UpdateSelection(int(i));  // a pressed button stays pressed
            });
            BindStripEvents(button);
            m_buttons.push_back(button);
        }
    }
    BindStripEvents(m_strip);
    // The strip is made anew after the browsers: it still comes first when
    // the keyboard moves through the control.
    wxWindow* first = GetChildren().GetFirst()->GetData();
    if (first != m_strip) m_strip->MoveBeforeInTabOrder(first);
    for (size_t i = 0; i < m_warnings.size(); ++i) {
        if (m_warnings[i]) ShowWarning(i);
    }
    UpdateSelection(selected);
    ApplyHint();
    LayoutChildren();
    Thaw();
}

void TabStrip::SetStripVisible(bool visible) {
    if (visible == m_stripVisible) return;
    m_stripVisible = visible;
    ApplyHint();
    LayoutChildren();
}

void TabStrip::LayoutChildren() {
    if (!m_strip) return;
    const wxSize size = GetClientSize();
    wxRect display(wxPoint(0, 0), size);
    if (m_strip->IsShown() != m_stripVisible) m_strip->Show(m_stripVisible);
    // Without the strip, the shown child alone, across the whole control.
    if (m_stripVisible) {
        if (m_notebook) PlaceTabs(size, display);
        else if (InColumns()) PlaceButtonColumns(size, display);
        else PlaceButtonRows(size, display);
    }
    if (display.height < 0) display.height = 0;
    if (display.width < 0) display.width = 0;
    PlacePages(display);
}

void TabStrip::PlaceTabs(const wxSize& size, wxRect& display) {
    const wxSize best = m_notebook->GetBestSize();
    // Across the top or bottom the strip is as high as its tabs need, down a
    // side as wide; the pages take what is left.
    const bool across = m_position == TabPosition::Top || m_position == TabPosition::Bottom;
    wxRect strip = across ? wxRect(0, 0, size.x, best.y) : wxRect(0, 0, best.x, size.y);
    if (m_position == TabPosition::Bottom) strip.y = size.y - best.y;
    if (m_position == TabPosition::Right) strip.x = size.x - best.x;
    m_strip->SetSize(strip);
    if (m_position == TabPosition::Top) display.y = best.y;
    if (m_position == TabPosition::Left) display.x = best.x;
    if (across) display.height -= best.y;
    else display.width -= best.x;
}

void TabStrip::PlaceButtonColumns(const wxSize& size, wxRect& display) {
    // Tabs at a side stack top to bottom, in as many columns as the
    // height needs; a column is as wide as its widest caption allows.
    const int gap = FromDIP(2);
    const int widest = FromDIP(220);
    int x = 0, y = 0, columnWidth = 0;
    std::vector<std::pair<wxToggleButton*, wxSize>> column;
    auto closeColumn = [&] {
        for (auto& [button, best] : column) button->SetSize(x, button->GetPosition().y, columnWidth, best.y);
        x += columnWidth + gap;
        column.clear();
        columnWidth = 0;
        y = 0;
    };
    for (auto* button : m_buttons) {
        const wxSize best = button->GetBestSize();
        if (y > 0 && y + best.y > size.y) closeColumn();
        button->SetSize(x, y, best.x, best.y);
        column.emplace_back(button, best);
        columnWidth = std::min(std::max(columnWidth, best.x), widest);
        y += best.y + gap;
    }
    if (!column.empty()) closeColumn();
    const int stripWidth = x;
    if (m_position == TabPosition::Left) {
        m_strip->SetSize(0, 0, stripWidth, size.y);
        display.x = stripWidth;
    } else {
        m_strip->SetSize(size.x - stripWidth, 0, stripWidth, size.y);
    }
    display.width -= stripWidth;
}

void TabStrip::PlaceButtonRows(const wxSize& size, wxRect& display) {
    // Buttons wrap into as many rows as the width needs.
    const int gap = FromDIP(3);
    int x = 0, y = 0, rowHeight = 0;
    for (auto* button : m_buttons) {
        const wxSize best = button->GetBestSize();
        if (x > 0 && x + best.x > size.x) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        button->SetSize(x, y, best.x, best.y);
        x += best.x + gap;
        rowHeight = std::max(rowHeight, best.y);
    }
    const int stripHeight = m_buttons.empty() ? 0 : y + rowHeight + gap;
    m_strip->SetSize(0, 0, size.x, stripHeight);
    display.y = stripHeight;
    display.height -= stripHeight;
}

void TabStrip::PlacePages(const wxRect& display) {
    // wxGTK skips an allocation of height 0, which would leave a page drawn
    // where it was; one pixel row keeps the page mapped and running without
    // showing it. GTK draws its children in the order they were added, not
    // as raised, so that row lies just above the control, where nothing of
    // it is drawn: the control's own window clips it. (-1 is also "keep the
    // old place" to wxWidgets unless told otherwise.)
    // Only the shown child takes the keyboard: Tab never lands in a page
    // nobody can see.
    m_display = display;
    for (auto& [child, placement] : m_children) {
        if (placement == Placement::Background) PlaceHidden(child);
        else if (child->GetHandle()) gtk_widget_set_can_focus(child->GetHandle(), placement == Placement::Fill);
    }
    // GTK keeps drawing a sibling that was shrunk to nothing until another
    // window is stacked over it: the shown child goes on top.
    for (auto& [child, placement] : m_children) {
        if (placement != Placement::Fill) continue;
        child->SetSize(display);
        child->Raise();
    }
}

void TabStrip::PlaceHidden(wxWindow* child) const {
    if (child->GetHandle()) gtk_widget_set_can_focus(child->GetHandle(), FALSE);
    child->SetSize(m_display.x, -1, m_display.width, 1, wxSIZE_ALLOW_MINUS_ONE);
}

void TabStrip::OnSize(wxSizeEvent& event) {
    LayoutChildren();
    event.Skip();
}

void TabStrip::OnMotion(wxMouseEvent& event) {
    event.Skip();
    if (!m_onMouseMove) return;
    const wxPoint point = ScreenToClient(wxGetMousePosition());
    m_onMouseMove(point.x, point.y);
}

bool TabStrip::InStrip(const wxObject* object) const {
    if (object == this || object == m_strip) return true;
    for (auto* button : m_buttons) {
        if (object == button) return true;
    }
    return false;
}

void TabStrip::OnContextMenu(wxContextMenuEvent& event) {
    if (!m_popup || !InStrip(event.GetEventObject())) {
        event.Skip();
        return;
    }
    wxPoint at;
    if (event.GetPosition() == wxDefaultPosition) {
        // From the keyboard (the menu key, Shift+F10): about the selected tab.
        const wxRect tab = TabRect(SelectedTab());
        at = tab.IsEmpty() ? wxPoint(0, 0) : wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2);
    } else {
        at = ScreenToClient(event.GetPosition());
    }
    if (m_onMouseMove) m_onMouseMove(at.x, at.y);  // the click counts as a move to where it happened
    if (m_onPopup) m_onPopup();
    PopupMenu(m_popup, at);
}

}  // namespace ui
