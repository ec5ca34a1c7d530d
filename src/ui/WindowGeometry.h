// A top-level window seen through the settings store's geometry interface:
// outer position and size, whether it is sizeable, whether it is in the
// normal state.
#pragma once

#include "settings/FormGeometry.h"

#include <functional>

class wxTopLevelWindow;

namespace ui {

class WindowGeometry : public settings::FormGeometry {
public:
    explicit WindowGeometry(wxTopLevelWindow& window) : m_window(window) {}
    wxString Name() const override;
    int Top() const override;
    int Left() const override;
    int Width() const override;
    int Height() const override;
    void SetTop(int value) override;
    void SetLeft(int value) override;
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    bool Sizeable() const override;
    bool NormalState() const override;

private:
    wxTopLevelWindow& m_window;
};

// Centres a window on the screen, also where a window manager would place a
// new window by rules of its own.
void CentreOnScreen(wxTopLevelWindow& window);

// Tells `changed` each time the window manager or compositor maximises the
// window or gives it back its own size, once the state has taken effect.
void OnMaximizedChanged(wxTopLevelWindow& window, std::function<void(bool maximized)> changed);

}  // namespace ui
