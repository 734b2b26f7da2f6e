#pragma once

// What tests read of the display server, and the switches they turn. Platform-private: only
// platform/testing uses it. Main thread only, except Run.

#include <functional>
#include <vector>

#include "server/DisplayServer.h"

class ServerInspector {
public:
    // The server alive, or nullptr.
    static DisplayServer* Server() { return DisplayServer::Instance(); }
    // Runs the function in the server's thread and waits for it; nothing when no server runs.
    // Any thread.
    static void Run(const std::function<void()>& function);

    static ServerWindow* FindWindow(uint64_t window);
    static ServerView* FindView(uint64_t view);
    static std::vector<ServerWindow*> Windows(); // by age
    static std::vector<QFileDialog*> FilePanels();
    // The pop-up menus that show (without their submenus), oldest first.
    static std::vector<QMenu*> Menus();
    static QMessageBox* ShowingAlert();
    // The buttons of the showing alert, in the program's order.
    static std::vector<QAbstractButton*> ShowingAlertButtons();
    static std::vector<ServerAlertRecord> Alerts();
    static void ClearAlerts();
    // Alerts answered at once with their first button (and recorded) or shown. Also the
    // choice of servers made later. Any thread before a server runs; main thread after.
    static void SetAutoAnswerAlerts(bool automatic);
};
