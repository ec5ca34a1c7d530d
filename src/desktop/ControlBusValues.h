// The values of the control interface's properties, as the bus carries
// them: built from the target, kept compact, compared entry by entry.
#pragma once

#include "desktop/ControlBus.h"

#include <glib.h>

#include <string>
#include <vector>

namespace desktop {

// Titles come from web pages; a D-Bus string must be valid UTF-8.
std::string ValidUtf8(const std::string& text);

GVariant* SitesValue(const ControlTarget& target);
GVariant* CurrentValue(const ControlTarget& target);
GVariant* HealthValue(const ControlTarget& target);
GVariant* HealthDetailsValue(const ControlTarget& target);
GVariant* ExtrasValue(const ControlTarget& target);
GVariant* FullScreenValue(const ControlTarget& target);
GVariant* PausedValue(const ControlTarget& target);
GVariant* ScreenOnValue(const ControlTarget& target);

// Kept for as long as the program runs, thousands at a time: in the
// serialised form, a few bytes each, rather than as a tree of values.
GVariant* Compact(GVariant* value);
// One site's entry of Health and of HealthDetails, a reference of its own.
GVariant* HealthItem(const RemoteSiteHealth& health);
GVariant* DetailsItem(const RemoteSiteDetails& site);
GVariant* ArrayOf(const char* itemType, const std::vector<GVariant*>& items);
void Unref(std::vector<GVariant*>& items);
// Puts `item` (a reference of its own) in place `i`; true when it differs
// from the one before.
bool Replace(std::vector<GVariant*>& items, size_t i, GVariant* item);

}  // namespace desktop
