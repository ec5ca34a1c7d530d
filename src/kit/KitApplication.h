// The framework's names for the process-wide facts, which live at the bottom
// layer so that every layer can read them.
#pragma once

#include "platform/Application.h"

namespace kit {

using platform::ApplicationTitle;
using platform::ErrorReportText;
using platform::SetApplicationTitle;
using platform::TCError;

}  // namespace kit
