/*
 * Collects an alert's texts and buttons, then has the server link run it while the calling thread
 * waits for the answer. Go ends the object's life, so an alert must be made with new and not
 * touched afterwards.
 */
#include "interface/Alert.h"

#include "interface/ServerLink.h"
#include "interface/Window.h"

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : mTitle(title ? title : ""), mText(text ? text : ""), mWidth(width), mType(type) {
    // Null labels are skipped, so later ones move up: "Yes", null, "No" leaves "No" at index 1.
    for (const char* button : {button0, button1, button2})
        if (button != nullptr)
            mButtons.emplace_back(button);
}

BAlert::~BAlert() = default;

int32_t BAlert::Go() {
    int32_t answer = -1;
    BWindow* window = window_of_calling_thread();
    // A window asked to quit shows no more alerts: it must get to the request.
    ServerLink* link =
        window != nullptr && window->HasPendingQuitRequest() ? nullptr : server_link();
    if (link != nullptr) {
        AlertRequest request;
        request.title = mTitle;
        request.text = mText;
        request.buttons = mButtons;
        request.type = mType;
        request.width = mWidth;
        request.window = window != nullptr ? window->ServerId() : 0;
        answer = link->RunAlert(request);
    }
    delete this;
    return answer;
}
