// The banner is a sibling of the page's window, raised above it: the page is
// a native view with a window of its own, which a child control could not be
// drawn over, and a control in the page's parent can.
#include "web/PageBanner.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

namespace web {

namespace {

const wxColour kBackground(48, 48, 48);
const wxColour kText(255, 255, 255);

}  // namespace

PageBanner::PageBanner(wxWindow* page) : m_page(page) {
    m_page->Bind(wxEVT_SIZE, &PageBanner::OnPageChanged, this);
    m_page->Bind(wxEVT_MOVE, &PageBanner::OnPageChanged, this);
    m_page->Bind(wxEVT_SHOW, &PageBanner::OnPageChanged, this);
}

PageBanner::~PageBanner() {
    m_page->Unbind(wxEVT_SIZE, &PageBanner::OnPageChanged, this);
    m_page->Unbind(wxEVT_MOVE, &PageBanner::OnPageChanged, this);
    m_page->Unbind(wxEVT_SHOW, &PageBanner::OnPageChanged, this);
    if (m_banner) m_banner->Destroy();
}

void PageBanner::Show(const wxString& text) {
    if (!m_banner) {
        m_banner = new wxPanel(m_page->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, kName);
        m_banner->SetBackgroundColour(kBackground);
        // Never a stop for the Tab key: nothing in it can be used.
        m_banner->SetCanFocus(false);
        m_text = new wxStaticText(m_banner, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        m_text->SetForegroundColour(kText);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(m_text, wxSizerFlags(1).Border(wxLEFT | wxRIGHT, m_banner->FromDIP(8)).Center());
        m_banner->SetSizer(sizer);
    }
    m_wanted = true;
    m_text->SetLabel(text);
    Place();
}

void PageBanner::Hide() {
    m_wanted = false;
    if (m_banner) m_banner->Hide();
}

void PageBanner::Place() {
    if (!m_banner) return;
    const wxRect page = m_page->GetRect();
    const int height = m_text->GetCharHeight() + m_banner->FromDIP(8);
    // A page laid aside (another site is shown) or too small has no banner.
    const bool visible = m_wanted && m_page->IsShown() && page.height > 2 * height;
    if (!visible) {
        m_banner->Hide();
        return;
    }
    m_banner->SetSize(page.x, page.GetBottom() + 1 - height, page.width, height);
    m_banner->Layout();
    m_banner->Show();
    m_banner->Raise();
}

// Painted by hand, not by asking GTK to draw the banner's widget: wx paints
// a window with a colour of its own only within its own drawing cycle, and
// crashes outside it.
void PageBanner::PaintOver(cairo_t* cr) const {
    if (!m_banner || !m_banner->IsShown()) return;
    const wxRect banner(m_banner->GetPosition() - m_page->GetPosition(), m_banner->GetSize());
    cairo_save(cr);
    cairo_rectangle(cr, banner.x, banner.y, banner.width, banner.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, kBackground.Red() / 255.0, kBackground.Green() / 255.0, kBackground.Blue() / 255.0);
    cairo_paint(cr);
    PaintText(cr, wxRect(banner.GetPosition() + m_text->GetPosition(), m_text->GetSize()));
    cairo_restore(cr);
}

void PageBanner::PaintText(cairo_t* cr, const wxRect& place) const {
    PangoLayout* layout =
        gtk_widget_create_pango_layout(static_cast<GtkWidget*>(m_text->GetHandle()), m_text->GetLabel().utf8_str());
    pango_layout_set_width(layout, place.width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cairo_set_source_rgb(cr, kText.Red() / 255.0, kText.Green() / 255.0, kText.Blue() / 255.0);
    cairo_move_to(cr, place.x, place.y + (place.height - height) / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void PageBanner::OnPageChanged(wxEvent& event) {
    event.Skip();
    Place();
}

}  // namespace web
