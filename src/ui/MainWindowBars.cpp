// Where the main window's bars go: each docked at the top or bottom edge
// in the order it came there, the address bar in the toolbar row beside the
// buttons or a bar of its own, and the tab control in the room they leave.
#include "ui/MainWindow.h"

#include "ui/AddressBox.h"

#include <wx/gauge.h>
#include <wx/panel.h>

#include <algorithm>

namespace ui {

namespace {

constexpr int kBorder = 3;        // the form's border width
constexpr int kToolbarRow = 25;   // the toolbar row
constexpr int kAddressBar = 27;   // the address bar
constexpr int kProgressBar = 10;  // the progress bar
constexpr int kToolbarWidth = 570;
constexpr int kButtonWidth = 77;
constexpr int kUrlRightSpace = 10;  // m_addressSlot keeps it free at its right edge

}  // namespace

void MainWindow::PlaceAddressBar(AddressPlace place) {
    switch (place) {
        case AddressPlace::ButtonRow:
            SetAddressBarInButtonRow(true);
            DockBar(m_addressBar, Edge::Client);
            SetBarVisible(m_addressBar, true);
            break;
        case AddressPlace::Top:
            DockBar(m_addressBar, Edge::Bottom);
            SetBarVisible(m_addressBar, true);
            SetAddressBarInButtonRow(false);
            DockBar(m_addressBar, Edge::Top);
            break;
        case AddressPlace::Bottom:
            DockBar(m_addressBar, Edge::Bottom);
            SetBarVisible(m_addressBar, true);
            SetAddressBarInButtonRow(false);
            break;
        case AddressPlace::Hidden: SetBarVisible(m_addressBar, false); break;
    }
}

void MainWindow::PlaceProgressBar(bool top) { DockBar(m_progressBar, top ? Edge::Top : Edge::Bottom); }

void MainWindow::RemoveFromEdges(wxWindow* bar) {
    m_top.erase(std::remove(m_top.begin(), m_top.end(), bar), m_top.end());
    m_bottom.erase(std::remove(m_bottom.begin(), m_bottom.end(), bar), m_bottom.end());
}

void MainWindow::DockBar(wxWindow* bar, Edge edge) {
    if (bar == m_addressBar && m_addressInButtonRow) {
        m_addressEdgeInRow = edge;
        PlaceBars();
        return;
    }
    auto& list = edge == Edge::Top ? m_top : m_bottom;
    if (std::find(list.begin(), list.end(), bar) != list.end()) return;
    RemoveFromEdges(bar);
    list.push_back(bar);
    PlaceBars();
}

void MainWindow::SetAddressBarInButtonRow(bool inButtonRow) {
    if (inButtonRow == m_addressInButtonRow) return;
    if (inButtonRow) {
        // Its alignment goes with it: docked at an edge of the form, it is
        // docked at the same edge of the row.
        const bool top = std::find(m_top.begin(), m_top.end(), m_addressBar) != m_top.end();
        m_addressEdgeInRow = top ? Edge::Top : Edge::Bottom;
        RemoveFromEdges(m_addressBar);
        m_addressBar->Reparent(m_addressSlot);
    } else {
        m_addressBar->Reparent(m_client);
        (m_addressEdgeInRow == Edge::Top ? m_top : m_bottom).push_back(m_addressBar);
    }
    m_addressInButtonRow = inButtonRow;
    PlaceBars();
}

void MainWindow::SetBarVisible(wxWindow* bar, bool visible) {
    if (m_fullScreen) {
        // Hidden while in full screen; shown, if it should be, after it.
        auto& kept = m_shownBeforeFullScreen;
        kept.erase(std::remove(kept.begin(), kept.end(), bar), kept.end());
        if (visible) kept.push_back(bar);
        return;
    }
    if (bar->IsShown() == visible) return;
    bar->Show(visible);
    PlaceBars();
}

void MainWindow::OnSize(wxSizeEvent& event) {
    event.Skip();
    PlaceBars();
}

void MainWindow::PlaceBars() {
    if (!m_client) return;
    const wxSize client = GetClientSize();
    m_client->SetSize(0, 0, client.x, client.y);
    const int border = m_fullScreen || m_maximized ? 0 : FromDIP(kBorder);
    // Before the window has its size it can be smaller than its borders: no
    // bar is ever given a negative size (GTK refuses it, loudly).
    wxRect area(border, border, std::max(client.x - 2 * border, 0), std::max(client.y - 2 * border, 0));

    // Native widgets have a least height of their own; a bar is never made
    // lower than that, so no caption or text is cut.
    const int textHeight = m_addressBox->GetBestSize().y;
    const int buttonHeight = m_commandButtons.front()->GetBestSize().y;
    const int rowHeight = std::max(FromDIP(kToolbarRow), buttonHeight);
    auto heightOf = [&](wxWindow* bar) {
        if (bar == m_toolbarRow) return rowHeight;
        if (bar == m_addressBar) return std::max(FromDIP(kAddressBar), textHeight);
        return FromDIP(kProgressBar);
    };
    for (wxWindow* bar : m_top) {
        if (!bar->IsShown()) continue;
        const int h = heightOf(bar);
        bar->SetSize(area.x, area.y, area.width, h);
        area.y += h;
        area.height -= h;
    }
    for (wxWindow* bar : m_bottom) {
        if (!bar->IsShown()) continue;
        const int h = heightOf(bar);
        bar->SetSize(area.x, area.GetBottom() + 1 - h, area.width, h);
        area.height -= h;
    }
    m_tabStrip->SetSize(area.x, area.y, area.width, std::max(area.height, 0));

    // The toolbar row: buttons left to right, the address place beside them.
    const int toolbarWidth = FromDIP(kToolbarWidth);
    m_toolbar->SetSize(0, 0, toolbarWidth, rowHeight);
    int x = 0;
    for (ToolButton* b : ToolbarButtons()) {
        b->SetSize(x, 0, FromDIP(kButtonWidth), rowHeight);
        x += FromDIP(kButtonWidth);
    }
    const int urlWidth = std::max(m_toolbarRow->GetClientSize().x - toolbarWidth, 0);
    m_addressSlot->SetSize(toolbarWidth, 0, urlWidth, rowHeight);
    if (m_addressInButtonRow) {
        m_addressBar->SetSize(0, 0, std::max(urlWidth - FromDIP(kUrlRightSpace), 0), rowHeight);
    }
    m_addressBox->SetSize(m_addressBar->GetClientSize());
}

}  // namespace ui
