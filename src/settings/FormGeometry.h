// What the settings store needs of a form to load and save its place and
// size; the window layer implements it for real windows.
#pragma once

#include <wx/string.h>

namespace settings {

class FormGeometry {
public:
    virtual ~FormGeometry() = default;
    virtual wxString Name() const = 0;  // the component name, e.g. "frmMain"
    virtual int Top() const = 0;
    virtual int Left() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetTop(int value) = 0;
    virtual void SetLeft(int value) = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual bool Sizeable() const = 0;
    virtual bool NormalState() const = 0;  // neither minimised nor maximised
};

}  // namespace settings
