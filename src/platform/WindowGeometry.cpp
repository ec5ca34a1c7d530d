// Geometry of a wx top-level window for the settings store.
#include "platform/WindowGeometry.h"

#include <wx/toplevel.h>

namespace platform {

// Reads and changes a live wx window through small get and set calls; no value is cached, so each
// call sees the window as it is at that moment. wx takes position and size in pairs, so every
// setter first reads the other half back, and changing one side leaves the other alone.
wxString WindowGeometry::Name() const { return m_window.GetName(); }
int WindowGeometry::Top() const { return m_window.GetPosition().y; }
int WindowGeometry::Left() const { return m_window.GetPosition().x; }
int WindowGeometry::Width() const { return m_window.GetSize().x; }
int WindowGeometry::Height() const { return m_window.GetSize().y; }
void WindowGeometry::SetTop(int value) { m_window.Move(m_window.GetPosition().x, value); }
void WindowGeometry::SetLeft(int value) { m_window.Move(value, m_window.GetPosition().y); }
void WindowGeometry::SetWidth(int value) { m_window.SetSize(value, m_window.GetSize().y); }
void WindowGeometry::SetHeight(int value) { m_window.SetSize(m_window.GetSize().x, value); }
bool WindowGeometry::Sizeable() const { return m_window.HasFlag(wxRESIZE_BORDER); }
bool WindowGeometry::NormalState() const { return !m_window.IsMaximized() && !m_window.IsIconized(); }

}  // namespace platform
