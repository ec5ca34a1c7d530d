// What a person can ask of the program from the main window, by name: the
// browser commands of the toolbar and the All menu, for the shown site or
// for all sites, and the tab menu's commands on the shown site.
#pragma once

namespace ui {

// The values are the tags the toolbar buttons carry.
enum class BrowserCommand { Back = 1, Forward = 2, Home = 3, Refresh = 4, Stop = 5 };
enum class SiteCommand { AddSite = 1, RemoveSite = 2, UpdateHome = 3, UpdateTitle = 4, OpenInBrowser = 5, CopyUrl = 6 };
enum class Scope { ThisSite, AllSites };

}  // namespace ui
