#pragma once

// The one-way channel to the debug console ("application/x-vnd.ml-BeDCApp"). Each line travels
// as a 'bedc' message; without a running console it is dropped. Sending never fails the caller.
// A channel belongs to the thread that made it.

#include <cstdint>

#include "support/Rect.h"
#include "support/String.h"

class BMessage;

inline constexpr const char* kBeDCSignature = "application/x-vnd.ml-BeDCApp";

class BeDC {
public:
    BeDC(const char* name = "Application", int8_t color = 0);
    ~BeDC();
    BeDC(const BeDC&) = delete;
    BeDC& operator=(const BeDC&) = delete;

    // A plain line.
    void SendMessage(const char* text);
    // A printf-style line.
    void SendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "Rectangle: Left = … Top = … Right = … Bottom = …", each bound as a float.
    void SendRect(const BRect& rect);
    // Hands a console message to the console; the caller keeps the message.
    void SendMessageToApp(BMessage* message);

    const char* Name() const { return mName; }
    int8_t Color() const { return mColor; }

private:
    char* mName = nullptr;
    int8_t mColor = 0;
    BString mScratch;
};
