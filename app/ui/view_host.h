#pragma once
// What the main window and the View page do for each other beyond messages: the page's
// full-screen view (a double click on the picture, Escape), the stream changes around it
// and the flags that hold the page while they happen, and the main window's buttons that
// a pending remote action disables.

#include <QRect>

namespace solvikar {

// The main window's side. User-interface thread only.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    // A double click on the live picture: into full screen, or back.
    virtual void ToggleFullScreen() = 0;
    virtual bool FullScreenShown() const = 0;
    // The main window's remote buttons (its Album and Setup tabs), disabled while the
    // page waits for a status to confirm a remote action.
    virtual void SetRemoteButtonsEnabled(bool enabled) = 0;
    // The camera's go-cloud result read at the login when it was a failure (-1 to -4),
    // once; 0 otherwise.
    virtual int TakeGoCloudFailure() = 0;
};

// The View page's side. User-interface thread only.
class ViewPageControl {
public:
    virtual ~ViewPageControl() = default;
    // Full screen over `screen` (the page fills it and shows only the picture), or the
    // normal layout.
    virtual void SetFullScreen(bool on, const QRect& screen) = 0;
    virtual bool FullScreen() const = 0;
    // The main window changes the camera's stream or leaves the camera: the picture and
    // the statuses are held until the stream change's result arrives (or a camera is
    // connected again).
    virtual void SetViewSuspended(bool suspended) = 0;
    // Timer 107: the layout after full screen is settled.
    virtual void ClearRelayoutPending() = 0;
};

}  // namespace solvikar
