#pragma once

// The server side of BPopUpMenu: a QMenu per Go, with its submenus, marks and shortcuts, that
// answers the waiting client or sends the chosen item's message itself, and the menus that
// show.
//
// Owner: the display server, one member. Main thread only; the waiting is the server's
// (DisplayServer::RunPopUpMenu).

#include <QPointer>
#include <memory>
#include <vector>

#include "interface/ServerLink.h"
#include "server/AwaitedAnswer.h"

class DisplayServer;
class QMenu;

class ServerMenus {
public:
    // One menu's answer: the path of the item chosen, empty for none.
    struct Wait : AwaitedAnswer {
        std::vector<int32_t> result;
        uint64_t window = 0;
        QPointer<QMenu> menu; // main thread
        void Answer(std::vector<int32_t> path);
    };

    explicit ServerMenus(DisplayServer& server) : mServer(server) {}

    void Show(const PopUpMenuRequest& request, const std::shared_ptr<Wait>& wait);
    // Closes the menus of that window (0: every menu); a waiting Go gets no item.
    void Close(uint64_t window);
    // The top menus that show, oldest first (tests, through ServerInspector).
    std::vector<QMenu*> Showing() const;

private:
    DisplayServer& mServer;
    std::vector<std::shared_ptr<Wait>> mWaits;
};
