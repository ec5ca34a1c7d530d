// A one-line banner across the bottom edge of a page ("Offline since 11:30 ·
// next try 11:32"): a wx control of its own laid over the page's window, in
// the program's font, so no page can hide, restyle or read it.
#pragma once

#include <wx/string.h>

typedef struct _cairo cairo_t;

class wxEvent;
class wxPanel;
class wxRect;
class wxStaticText;
class wxWindow;

namespace web {

class PageBanner {
public:
    // `page` is the window the banner lies over; the banner is made (the
    // first time it is shown) beside it, in the same parent.
    explicit PageBanner(wxWindow* page);
    ~PageBanner();
    PageBanner(const PageBanner&) = delete;
    PageBanner& operator=(const PageBanner&) = delete;

    void Show(const wxString& text);
    void Hide();
    // Paints the banner, when it shows, on a picture of the page (whose top
    // left corner is the origin of `cr`).
    void PaintOver(cairo_t* cr) const;

    // The name of the banner's window, for tests and the accessibility tree.
    static constexpr const char* kName = "offlineBanner";

private:
    // Follows the page's place and size; shown only while the page is.
    void Place();
    void OnPageChanged(wxEvent& event);
    // The label's text within `place`, as the label shows it.
    void PaintText(cairo_t* cr, const wxRect& place) const;

    wxWindow* m_page;
    wxPanel* m_banner = nullptr;
    wxStaticText* m_text = nullptr;
    bool m_wanted = false;
};

}  // namespace web
