// Each pop-up menu a QMenu built from the request's items, kept until it hides.

#include "server/ServerMenus.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "server/DisplayServer.h"

// Only the first answer counts; a later one leaves the result alone. The path is stored before
// Release, so that whoever waits finds it complete.
void ServerMenus::Wait::Answer(std::vector<int32_t> path) {
    if (!Take())
        return;
    result = std::move(path);
    Release();
}

namespace {

using Chosen = std::function<void(const std::vector<int32_t>&, const MenuItemRequest&)>;

// Fills the menu and, by calling itself, its submenus. The path holds one index for each level,
// and separators count: with Open, a separator and a submenu Recent of two items, the second
// recent item has the path {2, 1}.
void AddItems(QMenu* menu, const std::vector<MenuItemRequest>& items, std::vector<int32_t> path,
              const Chosen& chosen) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItemRequest& item = items[i];
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        std::vector<int32_t> place = path;
        place.push_back(static_cast<int32_t>(i));
        QString label = QString::fromStdString(item.label);
        // QMenu shows what follows a tab in its shortcut column; the key itself stays the
        // program's.
        if (!item.shortcut.empty())
            label += QLatin1Char('\t') + QString::fromStdString(item.shortcut);
        QAction* action = nullptr;
        // An item that opens a submenu gets no trigger connection, so it is never the answer
        // itself; only the items inside it are.
        if (item.opensSubmenu) {
            QMenu* submenu = menu->addMenu(label);
            AddItems(submenu, item.submenu, place, chosen);
            action = submenu->menuAction();
        } else {
            action = menu->addAction(label);
            // The place and the item are captured as copies, because the user chooses long after
            // this call has returned.
            QObject::connect(action, &QAction::triggered, menu,
                             [chosen, place, item] { chosen(place, item); });
        }
        action->setCheckable(item.marked);
        action->setChecked(item.marked);
        action->setEnabled(item.enabled);
        if (!item.toolTip.empty()) {
            action->setToolTip(QString::fromStdString(item.toolTip));
            // QMenu shows no tool tips unless told to, and each submenu has its own setting.
            menu->setToolTipsVisible(true);
        }
    }
}

} // namespace

// Builds the menu and returns without waiting for a choice; the answer comes later from an item's
// trigger, from the menu's hiding or from Close.
void ServerMenus::Show(const PopUpMenuRequest& request, const std::shared_ptr<Wait>& wait) {
    // A menu for a window that is gone already has nobody to answer.
    if (request.window != 0 && mServer.FindWindow(request.window) == nullptr) {
        wait->Answer({});
        return;
    }
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    const bool deliver = request.deliver;
    AddItems(menu, request.items, {},
             [wait, deliver](const std::vector<int32_t>& place, const MenuItemRequest& item) {
                 // Once Close has answered, a late trigger must not send the message either.
                 if (wait->answered.load(std::memory_order_acquire))
                     return;
                 // Sent before the answer, so that the message is already on its way when the
                 // waiting client goes on.
                 if (deliver && item.message != nullptr) {
                     BMessage message(*item.message);
                     item.target.SendMessage(&message);
                 }
                 wait->Answer(place);
             });
    // An item's trigger comes after the menu has begun to hide: the answer "none" waits until
    // the trigger has had its turn.
    QObject::connect(
        menu, &QMenu::aboutToHide, &mServer,
        [this, wait] {
            // Does nothing if an item has answered already. The menu may also be gone by now,
            // deleted by Close, and then the guarded pointer is null.
            wait->Answer({});
            if (wait->menu)
                wait->menu->deleteLater();
            mWaits.erase(std::remove(mWaits.begin(), mWaits.end(), wait), mWaits.end());
        },
        Qt::QueuedConnection);
    // Registered before the menu pops up, so that Close and Showing can find it from the start.
    wait->menu = menu;
    mWaits.push_back(wait);
    // Coordinates go to the nearest pixel, halves away from zero: 10.5 becomes 11.
    menu->popup(QPoint(static_cast<int>(std::lround(request.where.x)),
                       static_cast<int>(std::lround(request.where.y))));
}

void ServerMenus::Close(uint64_t window) {
    // Collected first, because erasing from the list while walking it would break the loop.
    std::vector<std::shared_ptr<Wait>> closing;
    for (auto& wait : mWaits)
        if (window == 0 || wait->window == window)
            closing.push_back(wait);
    for (auto& wait : closing) {
        // Answered before the menu is deleted, so that the client gets its empty path whatever the
        // deletion sets off.
        wait->Answer({});
        mWaits.erase(std::remove(mWaits.begin(), mWaits.end(), wait), mWaits.end());
        delete wait->menu.data();
    }
}

// A menu that has hidden stays in the list until its queued handler runs, hence the check that it
// is visible.
std::vector<QMenu*> ServerMenus::Showing() const {
    std::vector<QMenu*> menus;
    for (auto& wait : mWaits)
        if (wait->menu && wait->menu->isVisible())
            menus.push_back(wait->menu.data());
    return menus;
}
