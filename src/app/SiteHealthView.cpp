// The site health window's rows from the sites' snapshots.
#include "app/SiteHealthView.h"

#include "desktop/Log.h"
#include "ui/HealthWindow.h"

namespace app {

namespace {

// Fills the health window with a row per site, taken from the site set's snapshots. A change to
// one site rewrites its row alone, while Refresh rebuilds them all and is the one place that asks
// for memory figures. The window is made on the first Open and its pointer cleared when it is
// destroyed, so updates check Showing() before they touch it. The header text and the screen-off
// state are kept while nothing shows.
constexpr int kMemoryColumn = 6;

}  // namespace

SiteHealthView::SiteHealthView(sites::SiteSet& sites, const desktop::Clock& clock) : m_sites(sites), m_clock(clock) {}

SiteHealthView::~SiteHealthView() {
    // The window outlives this view (its parent, the main window, goes
    // later): nothing of it may call back into a view that is gone.
    if (!m_window) return;
    m_window->SetOnReload(nullptr);
    m_window->Unbind(wxEVT_DESTROY, &SiteHealthView::OnWindowDestroyed, this);
}

void SiteHealthView::Open(wxWindow* parent) {
    if (!m_window) {
        m_window = new ui::HealthWindow(parent);
        m_window->SetOnReload([this](int index) { m_sites.Reload(size_t(index), sites::ReloadCause::Person); });
        m_window->Bind(wxEVT_DESTROY, &SiteHealthView::OnWindowDestroyed, this);
    }
    m_window->Show();
    // After Show, because Refresh does nothing while the window is hidden.
    Refresh();
    m_window->Raise();
}

void SiteHealthView::OnWindowDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    // Destroy events of child windows can travel up to this handler; only the window's own may
    // clear the pointer.
    if (event.GetEventObject() == m_window) m_window = nullptr;
}

bool SiteHealthView::Showing() const { return m_window && m_window->IsShown(); }

ui::HealthRow SiteHealthView::Row(const sites::SiteSnapshot& site) const {
    const sites::SiteHealth& health = site.health;
    ui::HealthRow row;
    row.title = desktop::Capped(site.title);
    row.address = desktop::Capped(desktop::WithoutCredentials(site.home));
    row.state = sites::StateText(health, site.loading);
    row.lastGoodLoad = health.LastGoodLoad() >= 0
                           ? sites::ClockText(health.LastGoodLoad(), m_clock.Now(), m_clock.WallNow())
                           : wxString("never");
    row.failures = wxString::Format("%d", health.Failures());
    row.lastReason = desktop::Capped(health.LastFailure());
    row.extras = site.extras;
    return row;
}

void SiteHealthView::OnSiteChange(const sites::SiteChange& change) {
    if (!Showing() || change.kind == sites::SiteChange::Kind::BrowserMade) return;
    const int index = int(change.site.index);
    // A site without a row yet is left to the next Refresh, which writes the whole table.
    if (index >= m_window->RowCount()) return;
    ui::HealthRow row = Row(change.site);
    // Row() leaves the memory cell empty, so the figure on screen is carried over; otherwise it
    // would blink out at each change.
    row.memory = m_window->Cell(index, kMemoryColumn);  // measured each second
    m_window->SetRow(index, row);
}

void SiteHealthView::Refresh() {
    if (!Showing()) return;
    std::vector<ui::HealthRow> rows;
    const std::vector<sites::SiteMemory> memories = m_sites.Memories();
    for (size_t i = 0; i < m_sites.Count(); ++i) {
        ui::HealthRow row = Row(m_sites.Snapshot(i));
        const sites::SiteMemory memory = memories[i];
        // Shifting by 20 divides by 1,048,576, so 157,286,400 bytes read "150 MB"; without a
        // figure the cell stays empty.
        row.memory = memory.bytes > 0 ? wxString::Format("%lld MB", memory.bytes >> 20) : wxString();
        // Sites in one process show its figure once each, marked as shared.
        if (memory.bytes > 0 && memory.shared) row.memory = "shared: " + row.memory;
        rows.push_back(row);
    }
    m_window->SetRows(rows);
    m_window->SetHeader(HeaderText());
}

void SiteHealthView::SetHeader(const wxString& text) {
    m_header = text;
    if (Showing()) m_window->SetHeader(HeaderText());
}

void SiteHealthView::SetScreenOff(bool off) {
    m_screenOff = off;
    if (Showing()) m_window->SetHeader(HeaderText());
}

wxString SiteHealthView::HeaderText() const {
    // Off on purpose is no trouble: said beside what is.
    if (!m_screenOff) return m_header;
    const wxString off = "Screen off (scheduled).";
    return m_header.empty() ? off : off + " " + m_header;
}

}  // namespace app
