// What a page's questions get on a screen nobody attends: a script's boxes,
// a request for a permission and a server's login are answered at once, so
// that no page ever waits for a person who is not there.
#pragma once

#include <webkit2/webkit2.h>

namespace web {

// Confirm boxes are declined, leaving the page is always allowed, and
// alerts and prompts are closed unanswered.
void AnswerScriptDialog(WebKitScriptDialog* dialog);
void DenyPermission(WebKitPermissionRequest* request);
void CancelLogin(WebKitAuthenticationRequest* request);

}  // namespace web
