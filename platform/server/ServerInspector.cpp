/*
 * Forwards each question or switch to the display server that is alive and to its parts for
 * panels, menus and alerts. The server is looked up anew at each call, and without one the answer
 * is null or an empty list. Lists come back as copies, but the widgets they point to still belong
 * to the server.
 */
#include "server/ServerInspector.h"

#include <QFileDialog>
#include <QMessageBox>

void ServerInspector::Run(const std::function<void()>& function) {
    if (DisplayServer* server = Server())
        server->RunInServer(function);
}

ServerWindow* ServerInspector::FindWindow(uint64_t window) {
    return Server() ? Server()->FindWindow(window) : nullptr;
}

ServerView* ServerInspector::FindView(uint64_t view) {
    return Server() ? Server()->FindView(view) : nullptr;
}

std::vector<ServerWindow*> ServerInspector::Windows() {
    return Server() ? Server()->Windows() : std::vector<ServerWindow*>();
}

std::vector<QFileDialog*> ServerInspector::FilePanels() {
    return Server() ? Server()->mFilePanels.Dialogs() : std::vector<QFileDialog*>();
}

std::vector<QMenu*> ServerInspector::Menus() {
    return Server() ? Server()->mMenus.Showing() : std::vector<QMenu*>();
}

QMessageBox* ServerInspector::ShowingAlert() {
    return Server() ? Server()->mAlerts.Showing() : nullptr;
}

// The server keeps the button pointers after their box has gone, so they are handed out only while
// an alert shows.
std::vector<QAbstractButton*> ServerInspector::ShowingAlertButtons() {
    return ShowingAlert() != nullptr ? Server()->mAlerts.ShowingButtons()
                                     : std::vector<QAbstractButton*>();
}

std::vector<ServerAlertRecord> ServerInspector::Alerts() {
    return Server() ? Server()->mAlerts.Records() : std::vector<ServerAlertRecord>();
}

void ServerInspector::ClearAlerts() {
    if (Server() != nullptr)
        Server()->mAlerts.ClearRecords();
}

void ServerInspector::SetAutoAnswerAlerts(bool automatic) {
    // A server reads this shared switch once, when it is made, so one already running has to be
    // told separately.
    ServerAlerts::SetAutoAnswerForNewServers(automatic);
    if (Server() != nullptr)
        Server()->mAlerts.SetAutoAnswer(automatic);
}
