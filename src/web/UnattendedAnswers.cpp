// What a page's questions get on a screen nobody attends (see the header).
#include "web/UnattendedAnswers.h"

namespace web {

void AnswerScriptDialog(WebKitScriptDialog* dialog) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, FALSE); break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // Leaving the page must never wait for a person.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
        default: break;
    }
}

void DenyPermission(WebKitPermissionRequest* request) { webkit_permission_request_deny(request); }

void CancelLogin(WebKitAuthenticationRequest* request) { webkit_authentication_request_cancel(request); }

}  // namespace web
