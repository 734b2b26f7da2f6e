#pragma once

// BAlert: a message box with up to three buttons.
//
// Go shows it and blocks the calling thread, whichever it is (a window's, a test's, a worker's,
// or the main thread, which keeps the event loop running meanwhile), until the user presses a
// button; it returns the button's index and deletes the alert, as on the original platform.
// The alert is modal for the application: while it shows, clicks and keys meant for any of
// the application's windows do nothing (it stays above the window whose thread waits). Other
// windows go on handling their messages. In tests alerts can be answered automatically and
// recorded (testing/UserDriver.h).

#include <string>
#include <vector>

#include "kernel/OS.h"

enum alert_type : int32_t {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

enum button_width : int32_t {
    B_WIDTH_AS_USUAL = 0,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

class BAlert {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    ~BAlert();
    BAlert(const BAlert&) = delete;
    BAlert& operator=(const BAlert&) = delete;

    // Blocks until answered; returns the index of the button pressed and deletes this alert.
    // -1 (and the alert deleted) when there is no display server, or when the application
    // quits or the calling window is asked to quit: an alert showing then is closed, and one
    // asked for from then on is not shown, so that the thread goes on and its window can answer
    // the request to quit. Closing the calling window asks it to quit.
    int32_t Go();

    const char* Title() const { return mTitle.c_str(); }
    const char* Text() const { return mText.c_str(); }

private:
    std::string mTitle;
    std::string mText;
    std::vector<std::string> mButtons;
    button_width mWidth;
    alert_type mType;
};
