// A window's picture with a fake page: the window's own drawing at its size
// with the page's picture laid over the page's place, the page's error
// passed on, a page that never answers turned into an error after 2 s, and
// a window that closes before the picture comes.
#include "GuiTest.h"
#include "ui/WindowPicture.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <cairo.h>

#include <chrono>
#include <optional>

namespace {

// The two colours differ clearly, so one pixel tells whether the frame or the page was drawn
// there.
const wxColour kFrameColour(30, 160, 60);
const wxColour kPageColour(200, 30, 200);

// A page whose picture is a plain colour, an error, or never comes.
class PicturedPage : public guitest::FakeBrowser {
public:
    using FakeBrowser::FakeBrowser;
    // Has to be chosen before Take(), as TakePicture reads it straight away to decide whether to
    // keep the handler.
    enum class Answer { Colour, Error, Never } answer = Answer::Colour;
    PictureHandler kept;  // a picture that never comes

    void TakePicture(PictureHandler done) override {
        if (answer == Answer::Never) {
            kept = std::move(done);
            return;
        }
        // The answer comes from the event loop and not from within TakePicture, so the caller has
        // returned before it hears anything. The page must still exist by then, as the call uses
        // `this`.
        CallAfterIdle([this, done] {
            if (answer == Answer::Error) return done(nullptr, "The engine gave no picture of the page: crashed.");
            const wxSize size = Window()->GetSize();
            cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y);
            cairo_t* cr = cairo_create(picture);
            // Cairo takes channels from 0 to 1, so 200 becomes 200 / 255, about 0.784, and is
            // stored as 200 again in the eight-bit surface.
            cairo_set_source_rgb(cr, kPageColour.Red() / 255.0, kPageColour.Green() / 255.0,
                                 kPageColour.Blue() / 255.0);
            cairo_paint(cr);
            cairo_destroy(cr);
            // The surface is only lent to the handler: this code drops its own reference as soon
            // as the handler returns.
            done(picture, wxString());
            cairo_surface_destroy(picture);
        });
    }

private:
    static void CallAfterIdle(std::function<void()> call) { wxTheApp->CallAfter(std::move(call)); }
};

class WindowPicture : public ::testing::Test {
protected:
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "picture", wxPoint(0, 0), wxSize(640, 480));
    std::unique_ptr<PicturedPage> page;
    // Empty until the picture or an error has been delivered, which is what the tests wait for.
    std::optional<desktop::Screenshot> result;

    void SetUp() override {
        // The test reads the PNG back through wxImage, which needs this handler. The list is
        // shared by the process, so it is added only if no earlier test has done so.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        auto* back = new wxPanel(frame);
        back->SetBackgroundColour(kFrameColour);
        page = std::make_unique<PicturedPage>(back);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // The border leaves 40 pixels of the frame's colour on each side of the page; the pixel
        // checks are built on that number.
        sizer->Add(page->Window(), wxSizerFlags(1).Expand().Border(wxALL, 40));
        back->SetSizer(sizer);
        frame->Show();
        // The page gets its real size only once the frame has been laid out, and the picture
        // depends on that size.
        guitest::WaitFor([this] { return page->Window()->GetSize().x > 100; });
        guitest::Pump(100);
    }
    void TearDown() override {
        // The page goes before the frame, since its window was created inside the frame's panel.
        page.reset();
        if (frame) frame->Destroy();
        guitest::Pump();
    }

    // `window` need not be the one that holds the page, which lets a test close the pictured
    // window and keep the page.
    void Take(wxWindow* window) {
        ui::TakeWindowPicture(
            window, page->Window(), [this](web::Browser::PictureHandler done) { page->TakePicture(std::move(done)); },
            [this](const desktop::Screenshot& shot) { result = shot; });
    }
};

}  // namespace

TEST_F(WindowPicture, ThePageLiesInItsPlaceInTheWindowsOwnDrawing) {
    Take(frame);
    ASSERT_TRUE(guitest::WaitFor([this] { return result.has_value(); }, 5));
    ASSERT_EQ(result->error, "");
    // The stream reads the bytes in place without copying them, so `result` must not change while
    // the image is decoded.
    wxMemoryInputStream png(result->png.data(), result->png.size());
    wxImage image(png, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    // The picture covers the client area, without the title bar and borders of the window manager.
    EXPECT_EQ(image.GetSize(), frame->GetClientSize());
    const auto colour = [&](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    EXPECT_EQ(colour(image.GetWidth() / 2, image.GetHeight() / 2), kPageColour);
    // With a border of 40, the point (45, 45) lies five pixels inside the page's corner, while 20
    // lies halfway across the border. A page drawn out of place by more than a few pixels up or
    // left would be noticed less than one moved down or right.
    EXPECT_EQ(colour(45, 45), kPageColour);
    EXPECT_EQ(colour(20, image.GetHeight() / 2), kFrameColour);
    EXPECT_EQ(colour(image.GetWidth() / 2, 20), kFrameColour);
}

TEST_F(WindowPicture, ThePagesErrorIsPassedOn) {
    page->answer = PicturedPage::Answer::Error;
    Take(frame);
    ASSERT_TRUE(guitest::WaitFor([this] { return result.has_value(); }, 5));
    EXPECT_EQ(result->png, "");
    EXPECT_EQ(result->error, "The engine gave no picture of the page: crashed.");
}

TEST_F(WindowPicture, APageThatNeverAnswersIsAnErrorAfterTwoSecondsAndTheLoopRunsMeanwhile) {
    page->answer = PicturedPage::Answer::Never;
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    // At 100 ms a running loop gives about 20 ticks in two seconds. Asking for 10 leaves room for
    // a slow machine, while a blocked loop would give hardly any.
    timer.Start(100);
    const auto start = std::chrono::steady_clock::now();
    Take(frame);
    ASSERT_TRUE(guitest::WaitFor([this] { return result.has_value(); }, 5));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(result->error, "No picture came within 2 seconds.");
    EXPECT_GE(ticks, 10);
    // The late picture changes nothing.
    result.reset();
    // The handler must stay callable after the time limit has passed, and the second call must not
    // deliver a second result.
    page->kept(nullptr, "late");
    guitest::Pump();
    EXPECT_FALSE(result.has_value());
}

TEST_F(WindowPicture, AWindowClosedBeforeThePictureComesIsAnError) {
    auto* closing = new wxFrame(nullptr, wxID_ANY, "closing", wxPoint(0, 0), wxSize(300, 200));
    closing->Show();
    page->answer = PicturedPage::Answer::Never;
    Take(closing);
    // The reference turns null when the frame is really deleted, which happens some time after
    // Destroy returns.
    wxWeakRef<wxFrame> gone(closing);
    closing->Destroy();
    ASSERT_TRUE(guitest::WaitFor([&] { return !gone; }, 5));
    // A valid picture is handed over, so the error can only come from the window being gone. This
    // has to happen within the two-second limit, or the time-out message would come first.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    page->kept(picture, wxString());
    cairo_surface_destroy(picture);
    ASSERT_TRUE(guitest::WaitFor([this] { return result.has_value(); }, 5));
    EXPECT_EQ(result->error, "The window closed before its picture was taken.");
}
