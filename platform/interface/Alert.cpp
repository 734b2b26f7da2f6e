#include "interface/Alert.h"

#include "interface/ServerLink.h"

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : mTitle(title ? title : ""), mText(text ? text : ""), mWidth(width), mType(type) {
    for (const char* button : {button0, button1, button2})
        if (button != nullptr)
            mButtons.emplace_back(button);
}

BAlert::~BAlert() = default;

int32_t BAlert::Go() {
    int32_t answer = -1;
    if (ServerLink* link = server_link()) {
        AlertRequest request;
        request.title = mTitle;
        request.text = mText;
        request.buttons = mButtons;
        request.type = mType;
        request.width = mWidth;
        answer = link->RunAlert(request);
    }
    delete this;
    return answer;
}
