// The browser control and the tab control with the real engine on local pages.
#include "GuiTest.h"
#include "PageScript.h"
#include "common/TempFolder.h"
#include "ui/TabStrip.h"

#include <gtest/gtest.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/frame.h>

#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

// The engine keeps website data in the user's data and cache folders; the
// tests' go to a folder of their own, named before GLib first reads them.
const bool g_privateDataFolders = testfolder::UsePrivateDataFolders();

// Empty until the first Page() call makes the folder, which later calls in the same run then
// share. A second page with the same name overwrites the first, so the tests give their pages
// distinct names.
std::string g_pages;

// Writes the bytes of `html` as they are and returns the file's address. The stream is a temporary
// that closes at the end of its statement, so the page is complete on disk before a browser can be
// sent to it.
std::string Page(const std::string& name, const std::string& html) {
    if (g_pages.empty()) {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tc-pages-XXXXXX";
        g_pages = mkdtemp(pattern);
    }
    std::ofstream(g_pages + "/" + name) << html;
    return "file://" + g_pages + "/" + name;
}

// Gives a test its own frame and tab strip, and as many browsers as it asks Make() for. The number
// a test passes to Load, LoadEnded or Evaluate is the order of its Make() calls, from 0.
class Engine : public ::testing::Test {
protected:
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "engine", wxDefaultPosition, wxSize(800, 600));
    ui::TabStrip* tabs = new ui::TabStrip(frame);
    std::vector<std::unique_ptr<web::Browser>> browsers;
    // events[i] holds the (progress, maximum) pairs that browsers[i] has reported since the list
    // was last cleared.
    std::vector<std::vector<std::pair<int, int>>> events;

    void SetUp() override {
        frame->Show();
        guitest::Pump();
    }
    void TearDown() override {
        // The browsers go first, while the tab strip that their windows were created in still
        // exists.
        browsers.clear();
        // Destroy only queues a top-level window for deletion. The pump after it lets that happen
        // before the next test, which matters to the test that counts the top-level windows.
        frame->Destroy();
        guitest::Pump(10);
    }
    // The reference stays good when later calls grow the vector, because the vector moves the
    // unique_ptrs and not the browsers they own.
    web::Browser& Make(ui::TabStrip::Placement placement = ui::TabStrip::Placement::Fill) {
        browsers.push_back(web::WebKitBrowserFactory()(tabs, nullptr));
        // The list must exist before the progress handler is set, as the handler writes to it by
        // index.
        events.emplace_back();
        const size_t index = browsers.size() - 1;
        // The handler keeps the index and not a reference to its list, since a later Make() may
        // reallocate `events` and move the lists.
        browsers.back()->SetOnProgressChange(
            [this, index](web::Browser*, int p, int max) { events[index].emplace_back(p, max); });
        browsers.back()->SetSilent(true);
        tabs->PlaceChild(browsers.back()->Window(), placement);
        return *browsers.back();
    }
    // Looks at the newest event only: (100, 100) counts as ended, (40, 100) does not, and neither
    // does an empty list. A load that starts later therefore turns the answer back to false.
    bool LoadEnded(size_t index) {
        return !events[index].empty() && events[index].back().first == events[index].back().second;
    }
    // What `script` gives in the page of browser `index`, as text.
    std::string Evaluate(size_t index, const std::string& script) {
        // The cast relies on the native handle of the browser's window being the WebKitWebView
        // itself.
        auto* view = WEBKIT_WEB_VIEW(browsers[index]->Window()->GetHandle());
        return guitest::EvaluateScript(view, script);
    }
    // Navigates and runs the event loop until the page is there, giving false when the wait runs
    // out. The address is compared as text, so `url` must be written just as the browser will
    // report it; a redirect would not match.
    bool Load(size_t index, const std::string& url) {
        // Without this the final event of the previous load would still be the newest one, and the
        // new load could seem to have ended before it began.
        events[index].clear();
        browsers[index]->Navigate(wxString::FromUTF8(url));
        const wxString address = wxString::FromUTF8(url);
        return guitest::WaitFor(
            [&] { return LoadEnded(index) && !browsers[index]->Busy() && browsers[index]->LocationURL() == address; });
    }
};

}  // namespace

TEST_F(Engine, LoadsReportProgressTitleAndAddress) {
    auto& browser = Make();
    const std::string url = Page("title.html", "<title>Local title</title><p>hello");
    ASSERT_TRUE(Load(0, url));
    // The title may reach the view just after the load has ended.
    EXPECT_TRUE(guitest::WaitFor([&] { return browser.LocationName() == "Local title"; })) << browser.LocationName();
    EXPECT_EQ(browser.LocationURL(), wxString::FromUTF8(url));
    // From the load's start every event reports loading until one reports it loaded.
    const auto& e = events[0];
    // Skips final events from before the load's start. With (100, 100), (0, 100), (60, 100), (100,
    // 100) the first loop stops at index 1 and the second at index 3.
    size_t i = 0;
    while (i < e.size() && e[i].first == e[i].second) ++i;
    // Fails when no event reported loading; without the stop here and after the second loop, e[i]
    // could be read past the end.
    ASSERT_LT(i, e.size());
    while (i < e.size() && e[i].first < e[i].second) ++i;
    ASSERT_LT(i, e.size());
    // The second loop also stops at a progress above its maximum, so the exact pair is compared
    // here.
    EXPECT_EQ(e[i], std::make_pair(100, 100));
}

TEST_F(Engine, AFailedLoadStillEndsWithAFinalEvent) {
    auto& browser = Make();
    events[0].clear();
    // Port 9 on the loopback address normally has no listener, so the connection is refused at
    // once and no network is needed.
    browser.Navigate("http://127.0.0.1:9/unreachable");
    // The engine then loads its error page; with WebKitGTK 2.54 the view may
    // still be loading it when the failed load's final event comes. Once
    // that is done too, the last event still says loaded.
    ASSERT_TRUE(guitest::WaitFor([&] { return LoadEnded(0) && events[0].size() > 1 && !browser.Busy(); }));
    // The wait above asked for more than one event, so the first and the last are different ones:
    // the load has to begin as loading and finish as loaded.
    EXPECT_LT(events[0].front().first, events[0].front().second);
    // Gives late events of the error page time to arrive; one that still reported loading would
    // make the last check fail.
    guitest::Pump(500);
    EXPECT_FALSE(browser.Busy());
    EXPECT_TRUE(LoadEnded(0)) << events[0].back().first;
}

TEST_F(Engine, HistoryAndReloadRaiseWhenThereIsNothingToDo) {
    auto& browser = Make();
    // No page has been loaded yet, so there is no history to go back to.
    EXPECT_THROW(browser.GoBack(), std::exception);
    ASSERT_TRUE(Load(0, Page("one.html", "<title>one</title>")));
    ASSERT_TRUE(Load(0, Page("two.html", "<title>two</title>")));
    // The second page is the newest entry in the history, so there is nothing ahead of it, while
    // GoBack has the first page to return to.
    EXPECT_THROW(browser.GoForward(), std::exception);
    browser.GoBack();
    ASSERT_TRUE(guitest::WaitFor([&] { return browser.LocationName() == "one"; }));
    EXPECT_NO_THROW(browser.Reload());
}

TEST_F(Engine, PagesOpenNoWindowsOfTheirOwn) {
    auto& browser = Make();
    // The target exists, so a refusal of the pop-up cannot come from a missing page.
    const std::string target = Page("target.html", "<title>opened here</title>");
    // The script runs while the page loads, and a dialog that waited for a user would hold the
    // load up until Load gives up. The title carries the answers out: a dismissed confirm gives
    // false and a dismissed prompt null.
    ASSERT_TRUE(Load(0, Page("dialogs.html", "<script>alert('a'); var c = confirm('c'); var p = prompt('p');"
                                             "document.title = 'answered ' + c + ' ' + p;</script>")));
    ASSERT_TRUE(guitest::WaitFor([&] { return browser.LocationName().StartsWith("answered"); }))
        << browser.LocationName() << " " << browser.LocationURL();
    EXPECT_EQ(browser.LocationName(), "answered false null");
    // A pop-up without a click is refused; no window appears in any case.
    ASSERT_TRUE(
        Load(0, Page("opener.html", "<title>opener</title><script>var w = window.open('" + target +
                                        "'); document.title = 'opener ' + (w ? 'opened' : 'refused');</script>")));
    // The space after the word matters: the page starts with the title "opener", and only the
    // script's result has something behind it.
    ASSERT_TRUE(guitest::WaitFor([&] { return browser.LocationName().StartsWith("opener "); }))
        << browser.LocationName();
    EXPECT_EQ(browser.LocationName(), "opener refused");
    // The one window is the fixture's own frame.
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
}

// Loads pages from raw bytes and asks the engine both for the text it decoded and for the
// character set it settled on.
TEST_F(Engine, PagesThatDeclareNoCharacterSetAreReadAsUtf8) {
    Make();
    struct Case {
        std::string html, text, charset;
    };
    // The euro sign is three bytes in UTF-8 but the single byte 0x80 in windows-1252, and that
    // byte alone is not valid UTF-8. The last case can therefore only give the right text if the
    // page's own declaration is followed.
    const std::vector<Case> cases = {
        // Written as UTF-8 bytes, as most files and servers send them today.
        {"<body>\u20ac 12,50</body>", "\u20ac 12,50", "UTF-8"},
        {"<body>Gr\u00fc\u00dfe aus K\u00f6ln</body>", "Gr\u00fc\u00dfe aus K\u00f6ln", "UTF-8"},
        {"<body>\u65e5\u672c\u8a9e</body>", "\u65e5\u672c\u8a9e", "UTF-8"},
        // A page that names its character set is read in it.
        {"<meta charset=windows-1252><body>\x80 12,50</body>", "\u20ac 12,50", "windows-1252"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The number in the name gives each case its own address, so Load cannot take the previous
        // case's page for this one.
        const std::string url = Page("charset" + std::to_string(i) + ".html", cases[i].html);
        ASSERT_TRUE(Load(0, url));
        EXPECT_EQ(Evaluate(0, "document.body.textContent"), cases[i].text) << i;
        EXPECT_EQ(Evaluate(0, "document.characterSet"), cases[i].charset) << i;
    }
}

TEST_F(Engine, TheContextMenuKeepsOnlyWhatOpensNoWindowAndSavesNothing) {
    auto& browser = Make();
    ASSERT_TRUE(Load(0, Page("menu.html", "<title>menu</title>")));
    auto* view = WEBKIT_WEB_VIEW(browser.Window()->GetHandle());
    // Whether each of the engine's items is still offered.
    const std::vector<std::pair<WebKitContextMenuAction, bool>> cases = {
        {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, true},
        {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_STOP, true},
        {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY, true},
        {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true},
        {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, true},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, true},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false},
        {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, false},
        {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, false},
        {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, false},
        {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, false},
        {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, false},
        {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, false},
    };
    // Raises the view's signal with a menu made by the test, so the control's handler runs without
    // a mouse click. The two nulls stand in the places of the event and the hit test result, and
    // the return value comes back through the last argument. TRUE means that the engine shows no
    // menu.
    auto emit = [&](WebKitContextMenu* menu) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &handled);
        return handled;
    };
    // Turns a menu into a list of numbers that can be compared at once, with -1 for a separator.
    // The GList belongs to the menu and is not freed here.
    auto actions = [](WebKitContextMenu* menu) {
        std::vector<int> found;
        for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
            found.push_back(
                webkit_context_menu_item_is_separator(item) ? -1 : webkit_context_menu_item_get_stock_action(item));
        }
        return found;
    };
    // Each action is tried in a menu of its own, so the result depends on that item alone. Reload
    // leaves the signal unhandled and the menu as it was; Inspect Element leaves the menu empty
    // and the signal handled.
    for (const auto& [action, kept] : cases) {
        WebKitContextMenu* menu = webkit_context_menu_new();
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
        EXPECT_EQ(emit(menu), !kept) << action;  // an empty menu is not shown at all
        EXPECT_EQ(actions(menu), kept ? std::vector<int>{action} : std::vector<int>{}) << action;
        // The menu took over the floating reference of its item, so releasing the menu is enough.
        g_object_unref(menu);
    }
    // Separators stay only between kept items.
    constexpr int separator = -1;
    // Ten entries go in and three stay. Removing the refused items leaves separators at the start,
    // doubled in the middle and at the end; just one between Back and Reload remains.
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (int action : {separator, int(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW),
                       int(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK), separator, separator,
                       int(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK), int(WEBKIT_CONTEXT_MENU_ACTION_RELOAD),
                       separator, int(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT), separator})
        webkit_context_menu_append(menu, action == separator ? webkit_context_menu_item_new_separator()
                                                             : webkit_context_menu_item_new_from_stock_action(
                                                                   WebKitContextMenuAction(action)));
    EXPECT_FALSE(emit(menu));
    EXPECT_EQ(actions(menu),
              (std::vector<int>{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, separator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD}));
    g_object_unref(menu);
}

TEST_F(Engine, WebsiteDataLivesInPrivateFoldersOfTheUsersDataAndCache) {
    Make();
    // Writing to the local storage makes the engine keep website data for this page.
    ASSERT_TRUE(
        Load(0, Page("storage.html", "<title>storage</title><script>localStorage.setItem('k', 'v');</script>")));
    // Both variables must be set by now, because the result of getenv goes straight into a
    // std::string.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const std::string folder = std::string(getenv(variable)) + "/Quillon/TabCarousel";
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        // The mask drops the file type bits. 0700 leaves the folder to its owner, with no access
        // for the group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    const std::string cookies = std::string(getenv("XDG_DATA_HOME")) + "/Quillon/TabCarousel/cookies.sqlite";
    // The wait allows for the cookie file appearing some time after the page has loaded.
    EXPECT_TRUE(guitest::WaitFor([&] { return wxFileExists(cookies); })) << cookies;
}

TEST_F(Engine, TheInspectorIsNeitherOfferedNorShown) {
    auto& browser = Make();
    ASSERT_TRUE(Load(0, Page("inspected.html", "<title>inspected</title>")));
    auto* view = WEBKIT_WEB_VIEW(browser.Window()->GetHandle());
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    // Even with the developer extras switched on behind the control's back,
    // asking for the inspector shows it neither in the page nor in a window.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    // Counts GTK's own windows, as one opened by the engine itself would not be in the wxWidgets
    // list.
    const guint windows = g_list_length(gtk_window_list_toplevels());
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    webkit_web_inspector_show(inspector);
    guitest::Pump(3000);
    // This may be null when the inspector has no view. A null view and one that is not mapped both
    // count as not shown.
    WebKitWebViewBase* shown = webkit_web_inspector_get_web_view(inspector);
    EXPECT_FALSE(shown && gtk_widget_get_mapped(GTK_WIDGET(shown)));
    EXPECT_EQ(g_list_length(gtk_window_list_toplevels()), windows);
    webkit_web_inspector_close(inspector);
}

TEST_F(Engine, ABackgroundPageKeepsRunningAtFullRate) {
    Make(ui::TabStrip::Placement::Fill);
    auto& background = Make(ui::TabStrip::Placement::Background);
    // The title reports the count and the visibility together, for example "20 visible", so both
    // can be read without running a script in the page.
    const std::string counter =
        Page("counter.html", "<script>var n = 0; setInterval(function () { n++;"
                             " document.title = n + ' ' + document.visibilityState; }, 100);</script>");
    ASSERT_TRUE(Load(0, Page("front.html", "<title>front</title>")));
    ASSERT_TRUE(Load(1, counter));
    // The background page keeps a window of at most one pixel in height, and the test shows that
    // it runs even so.
    EXPECT_LE(background.Window()->GetSize().y, 1);
    // 20 ticks: 2 s at full rate; a throttled page ticks once a second and
    // would take 20 s. The rate itself goes to bench/figures.py (make bench).
    const auto start = std::chrono::steady_clock::now();
    long ticks = 0;
    // The number is the part before the first space; until the title holds one, ToLong fails and
    // the wait goes on. The limit of 10 s lies between the 2 s of a full-rate page and the 20 s of
    // a throttled one.
    EXPECT_TRUE(
        guitest::WaitFor([&] { return background.LocationName().BeforeFirst(' ').ToLong(&ticks) && ticks >= 20; }, 10))
        << background.LocationName();
    RecordProperty(
        "BackgroundTicksPerSecond",
        std::to_string(ticks / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    EXPECT_TRUE(background.LocationName().EndsWith("visible")) << background.LocationName();
}

// Points the check at a folder of the test's own in place of the system's, so the result does not
// depend on the machine's graphics hardware.
TEST(EngineSettings, CompositingIsSwitchedOffOnlyWithoutAGpu) {
    wxString saved;
    const bool had = wxGetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", &saved);
    char pattern[] = "/tmp/tc-dri-XXXXXX";
    const wxString folder = mkdtemp(pattern);
    // Tells a variable that is not set from one that is set to an empty text.
    auto value = [] {
        wxString v;
        return wxGetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", &v) ? v : wxString("(unset)");
    };

    wxUnsetEnv("WEBKIT_DISABLE_COMPOSITING_MODE");
    web::PrepareBrowserEngine(folder + "/missing");
    EXPECT_EQ(value(), "1");
    // The value left by the call before would otherwise count as already chosen, and the next call
    // would prove nothing.
    wxUnsetEnv("WEBKIT_DISABLE_COMPOSITING_MODE");
    web::PrepareBrowserEngine(folder);  // a folder with no render node
    EXPECT_EQ(value(), "1");
    wxUnsetEnv("WEBKIT_DISABLE_COMPOSITING_MODE");
    // An empty ordinary file with a render node's name is enough here; no real device is needed.
    wxFile().Create(folder + "/renderD128");
    web::PrepareBrowserEngine(folder);
    EXPECT_EQ(value(), "(unset)");
    wxSetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", "0");  // the user's choice stands
    web::PrepareBrowserEngine(folder + "/missing");
    EXPECT_EQ(value(), "0");

    // wxRmdir removes only an empty folder, so the file has to go first.
    wxRemoveFile(folder + "/renderD128");
    wxRmdir(folder);
    // The environment belongs to the whole process, so later tests get back what they would have
    // had, including no value at all.
    if (had) wxSetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", saved);
    else wxUnsetEnv("WEBKIT_DISABLE_COMPOSITING_MODE");
}
