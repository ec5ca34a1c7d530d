// Where a screen's window shows: on the monitor chosen for it, or nowhere
// while that monitor is missing.
#include "app/Screen.h"

#include "ui/MainWindow.h"
#include "ui/Monitors.h"

namespace app {

void Screen::SetMonitor(int monitor, bool placed) {
    const bool moved = monitor != m_monitor || placed != m_onMonitor;
    if (placed && monitor < 0 && !(m_onMonitor && Waiting())) m_fullScreenLater = m_window->FullScreen();
    m_monitor = monitor;
    m_onMonitor = placed;
    if (!moved || !m_presented) return;
    if (monitor < 0) m_window->Hide();
    else Present();
}

void Screen::Present() {
    m_presented = true;
    if (m_monitor < 0) return;
    m_window->Show();
    if (m_onMonitor && m_fullScreenLater) m_window->SetFullScreen(true);
    m_fullScreenLater = false;
    // A lone screen without a monitor named stays where its window was put.
    if (m_onMonitor) ui::PlaceOnMonitor(*m_window, m_monitor, FullScreen());
}

}  // namespace app
