// A view's extras from its site's settings: the user's style sheet and the
// scrolling script in a user content manager of the view's own, the headers
// handed to the web process extension, and the certificate the site's host
// may present allowed for that host.
#pragma once

#include "web/Browser.h"

#include <webkit2/webkit2.h>

namespace web {

// Makes a view in the shared context with a user content manager of its
// own; `related`, when given, is a view whose web process it shares.
WebKitWebView* NewViewWithOwnContent(WebKitWebView* related);

class ViewExtras {
public:
    explicit ViewExtras(WebKitWebView* view);
    ~ViewExtras();  // the page's headers go with it
    ViewExtras(const ViewExtras&) = delete;
    ViewExtras& operator=(const ViewExtras&) = delete;

    void Apply(const PageExtras& extras);

private:
    void ApplyUserContent(const PageExtras& extras);
    void ApplyCertificate(const PageExtras& extras);

    WebKitWebView* m_view;
    PageExtras m_applied;
    bool m_any = false;  // whether anything was ever applied
};

// Called once as the shared context is made: the headers reach every web
// process as it starts, and the proxy set so far applies.
void PrepareContextExtras(WebKitWebContext* context);
// Answers the proxy's own request for credentials with those of its address,
// when it names the proxy's host and port; false for any other request.
bool AnswerProxyAuthentication(WebKitAuthenticationRequest* request);

}  // namespace web
