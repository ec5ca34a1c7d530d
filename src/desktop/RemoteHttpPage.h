// The HTTP control's page for people: one self-contained document (its style
// and script inside it, nothing fetched from elsewhere), and the content
// security policy it is served with, which lets only its own style and
// script run.
#pragma once

#include <string>

namespace desktop {

const std::string& RemotePageHtml();
const std::string& RemotePagePolicy();

}  // namespace desktop
