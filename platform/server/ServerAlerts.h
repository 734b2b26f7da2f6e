#pragma once

// The server side of BAlert: the alerts that show and the windows whose threads wait for them,
// the record of every alert asked for, and whether alerts are answered at once (tests). While a
// box shows it is modal for the application: the server's event filter asks Blocks about every
// input event.
//
// Owner: the display server, one member. Main thread only, except the switch for servers made
// later. The waiting itself is the server's (DisplayServer::RunAlert).

#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "interface/ServerLink.h"
#include "server/AwaitedAnswer.h"

class BApplication;
class DisplayServer;
class QAbstractButton;
class QEvent;
class QMessageBox;
class QObject;

struct ServerAlertRecord {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
};

class ServerAlerts {
public:
    // One alert's answer, waited for by the window's thread (or by the main thread).
    struct Wait : AwaitedAnswer {
        int32_t result = -1;
        uint64_t window = 0;       // the window whose thread waits; 0: none
        QPointer<QMessageBox> box; // main thread
        void Answer(int32_t index);
    };

    ServerAlerts(DisplayServer& server, BApplication* application);

    // Records the alert, then answers it at once or shows its box.
    void Show(const AlertRequest& request, const std::shared_ptr<Wait>& wait);
    // The alerts that the window's thread waits for are answered -1 and closed.
    void EndOf(uint64_t window);
    // Every alert is answered -1 and its box closed.
    void CloseAll();
    // At the end: every alert answered -1 and forgotten; the showing box deleted with
    // DeleteShowing, once the windows are gone.
    void EndAll();
    void DeleteShowing();
    // True when the input event goes to a window of the application while an alert shows; it
    // is then dropped.
    bool Blocks(QObject* watched, QEvent* event) const;

    // What tests read and switch (ServerInspector).
    QMessageBox* Showing() const; // nullptr when none shows
    const std::vector<QAbstractButton*>& ShowingButtons() const { return mShowingButtons; }
    const std::vector<ServerAlertRecord>& Records() const { return mRecords; }
    void ClearRecords() { mRecords.clear(); }
    void SetAutoAnswer(bool automatic) { mAutoAnswer = automatic; }
    // Whether servers made from now on answer alerts by themselves. Any thread.
    static void SetAutoAnswerForNewServers(bool automatic);

private:
    static std::atomic<bool> sAutoAnswer;

    DisplayServer& mServer;
    BApplication* mApplication;
    std::vector<std::shared_ptr<Wait>> mWaits;
    std::vector<ServerAlertRecord> mRecords;
    QPointer<QMessageBox> mShowing;
    std::vector<QAbstractButton*> mShowingButtons;
    bool mAutoAnswer = sAutoAnswer.load(std::memory_order_relaxed);
};
