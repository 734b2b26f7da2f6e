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
    DisplayServer* server = Server();
    if (server == nullptr || !server->mShowingAlert || !server->mShowingAlert->isVisible())
        return nullptr;
    return server->mShowingAlert.data();
}

std::vector<QAbstractButton*> ServerInspector::ShowingAlertButtons() {
    return ShowingAlert() != nullptr ? Server()->mShowingButtons : std::vector<QAbstractButton*>();
}

std::vector<ServerAlertRecord> ServerInspector::Alerts() {
    return Server() ? Server()->mAlerts : std::vector<ServerAlertRecord>();
}

void ServerInspector::ClearAlerts() {
    if (Server() != nullptr)
        Server()->mAlerts.clear();
}

void ServerInspector::SetAutoAnswerAlerts(bool automatic) {
    DisplayServer::sAutoAnswerAlerts.store(automatic, std::memory_order_relaxed);
    if (Server() != nullptr)
        Server()->mAutoAnswerAlerts = automatic;
}
