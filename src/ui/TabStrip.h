// The tab control: a strip of tabs (or buttons) in one of six styles,
// switchable at run time, above a display area shared by its child windows.
// One child fills the display area; the others stay mapped at the top with no
// visible height, never hidden, so their pages keep running at full rate in the background.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <map>
#include <vector>

class wxMenu;
class wxNotebook;
class wxToggleButton;

namespace ui {

enum class TabStyle { Buttons, FlatButtons, Tabs };
enum class TabPosition { Top, Bottom, Left, Right };

class TabStrip : public wxPanel {
public:
    explicit TabStrip(wxWindow* parent);
    ~TabStrip() override;

    // A button style needs the tabs at the top, and a position other than the
    // top needs the tab style; a refused combination raises desktop::UserError.
    void SetStyle(TabStyle style);
    void SetTabPosition(TabPosition position);
    TabPosition Position() const { return m_position; }

    int TabCount() const { return int(m_captions.size()); }
    // All tabs at once, replacing any there were (the strip is built once).
    void SetTabs(const std::vector<wxString>& captions);
    void ClearTabs();
    void SetTabCaption(int index, const wxString& caption);
    // A warning sign beside the caption (a site in trouble); the caption
    // itself does not change.
    void SetTabWarning(int index, bool warning);

    // The tab shown as chosen, as the strip's widgets hold it (-1: none).
    // The strip does not decide it: its owner selects the tab it shows,
    // from code, which raises no event.
    int SelectedTab() const;
    void SelectTab(int index);
    // The tab at (x, y) in this control's client coordinates, -1 for none.
    int IndexOfTabAt(int x, int y) const;
    // The strip's area, in client coordinates (tests and hit tests).
    wxRect TabRect(int index) const;

    void SetHint(const wxString& hint);
    const wxString& Hint() const { return m_hint; }
    void SetShowHint(bool show);
    // Hides the tabs themselves: the shown child fills the whole control.
    void SetStripVisible(bool visible);

    // A person chose a tab (a click, a key); the owner selects it, or not.
    void SetOnChoose(std::function<void(int index)> handler) { m_onChoose = std::move(handler); }
    void SetOnMouseMove(std::function<void(int x, int y)> handler) { m_onMouseMove = std::move(handler); }
    void SetPopupMenu(wxMenu* menu, std::function<void()> onPopup);

    // Placement of a child window: fill the display area, or sit at its top
    // with height 0, or be left where it is.
    enum class Placement { Fill, Background, Free };
    void PlaceChild(wxWindow* child, Placement placement);
    // The page of each tab, in tab order, the ones before forgotten: the
    // strip shows the page of the chosen tab and keeps the others running at
    // its top, of no height. A tab whose page is not there yet (null) shows
    // an empty white page, as a page that has loaded nothing does.
    void SetPages(const std::vector<wxWindow*>& pages);
    // The page of one tab, now there.
    void SetPage(int index, wxWindow* page);
    wxWindow* Page(int index) const { return size_t(index) < m_pages.size() ? m_pages[size_t(index)] : nullptr; }
    // Lets the pages go: each is left where it is, of no height.
    void ReleasePages();

    // A person's choice of tab (clicks and keys arrive here).
    void ChooseTab(int index);

private:
    // Makes the strip anew with the tab `selected` chosen.
    void RebuildStrip(int selected);
    // Ends the strip before its tabs go (see the definition).
    void DestroyStrip();
    // Tabs at the left or the right: a column strip of our own.
    bool InColumns() const;
    void ShowWarning(size_t index);
    void UpdateSelection(int index);
    void ApplyHint();
    void LayoutChildren();
    // The strip of each look placed in the control's `size`; `display` is
    // left as the room for the pages.
    void PlaceTabs(const wxSize& size, wxRect& display);
    void PlaceButtonColumns(const wxSize& size, wxRect& display);
    void PlaceButtonRows(const wxSize& size, wxRect& display);
    void PlacePages(const wxRect& display);
    // A page of no height at the top, running but not seen.
    void PlaceHidden(wxWindow* child) const;
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    bool InStrip(const wxObject* object) const;
    void BindStripEvents(wxWindow* window);

    TabStyle m_style = TabStyle::Tabs;
    TabPosition m_position = TabPosition::Top;
    std::vector<wxString> m_captions;
    std::vector<bool> m_warnings;
    wxString m_hint;
    bool m_showHint = true;
    bool m_stripVisible = true;
    bool m_updating = false;

    wxWindow* m_strip = nullptr;
    wxNotebook* m_notebook = nullptr;
    std::vector<wxToggleButton*> m_buttons;

    void ShowPage();

    std::map<wxWindow*, Placement> m_children;
    std::vector<wxWindow*> m_pages;
    wxWindow* m_waitingPage = nullptr;  // shown for a tab whose page is not there yet
    wxRect m_display;                   // the room for the pages, as last laid out
    std::function<void(int)> m_onChoose;
    std::function<void(int, int)> m_onMouseMove;
    wxMenu* m_popup = nullptr;
    std::function<void()> m_onPopup;
};

}  // namespace ui
