// The server side of BPopUpMenu: a QMenu per Go, with its submenus, marks and shortcuts, that
// answers the waiting client or sends the chosen item's message itself.

#include "server/DisplayServer.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <cmath>

// One menu's answer, held jointly by the caller of RunPopUpMenu, the menu's handlers and
// mMenuWaits. A choice, the menu's hiding and CloseMenus may each try to answer; an attempt for
// which Take fails leaves the result as it is.
struct DisplayServer::MenuWait : AwaitedAnswer {
    std::vector<int32_t> result;
    uint64_t window = 0;
    QPointer<QMenu> menu; // main thread
    void Answer(std::vector<int32_t> path) {
        if (!Take())
            return;
        // The result is stored before Release, because the waiting caller reads it as soon as it
        // is let go.
        result = std::move(path);
        Release();
    }
};

namespace {

using Chosen = std::function<void(const std::vector<int32_t>&, const MenuItemRequest&)>;

// Calls itself for submenus, extending the path of item indices by one number a level. Separators
// count: with Open, a separator and a submenu holding A and B, choosing B gives {2, 1}.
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
        if (item.opensSubmenu) {
            QMenu* submenu = menu->addMenu(label);
            AddItems(submenu, item.submenu, place, chosen);
            action = submenu->menuAction();
        } else {
            action = menu->addAction(label);
            // The handler keeps its own copies, since a trigger can come after the request that
            // held the items is gone.
            QObject::connect(action, &QAction::triggered, menu,
                             [chosen, place, item] { chosen(place, item); });
        }
        action->setCheckable(item.marked);
        action->setChecked(item.marked);
        action->setEnabled(item.enabled);
        if (!item.toolTip.empty()) {
            action->setToolTip(QString::fromStdString(item.toolTip));
            // QMenu hides its actions' tool tips by default, so each menu that has one turns them
            // on for itself.
            menu->setToolTipsVisible(true);
        }
    }
}

} // namespace

// With wait set, blocks until the menu is answered and returns the chosen path, empty if nothing
// was chosen. Otherwise it returns an empty path at once, and a choice shows only through the
// item's message, if deliver is set.
std::vector<int32_t> DisplayServer::RunPopUpMenu(const PopUpMenuRequest& request) {
    auto wait = std::make_shared<MenuWait>();
    wait->window = request.window;
    auto show = [this, request, wait] {
        // A menu for a window that is gone already has nobody to answer.
        if (request.window != 0 && FindWindow(request.window) == nullptr) {
            wait->Answer({});
            return;
        }
        auto* menu = new QMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose, false);
        const bool deliver = request.deliver;
        AddItems(menu, request.items, {},
                 [wait, deliver](const std::vector<int32_t>& place, const MenuItemRequest& item) {
                     // A menu answered already, by CloseMenus for instance, must not send a
                     // message as well.
                     if (wait->answered.load(std::memory_order_acquire))
                         return;
                     if (deliver && item.message != nullptr) {
                         BMessage message(*item.message);
                         item.target.SendMessage(&message);
                     }
                     wait->Answer(place);
                 });
        // An item's trigger comes after the menu has begun to hide: the answer "none" waits
        // until the trigger has had its turn.
        QObject::connect(
            menu, &QMenu::aboutToHide, this,
            [this, wait] {
                // Does nothing after a choice, whose path has been taken by then; the cleanup
                // below is needed either way.
                wait->Answer({});
                if (wait->menu)
                    wait->menu->deleteLater();
                mMenuWaits.erase(std::remove(mMenuWaits.begin(), mMenuWaits.end(), wait),
                                 mMenuWaits.end());
            },
            Qt::QueuedConnection);
        wait->menu = menu;
        // Listed before it pops up, so that Menus and CloseMenus can find it while it is open.
        mMenuWaits.push_back(wait);
        menu->popup(QPoint(static_cast<int>(std::lround(request.where.x)),
                           static_cast<int>(std::lround(request.where.y))));
    };
    if (!request.wait) {
        Post(show);
        return {};
    }
    ShowAndAwait(std::move(show), *wait);
    return wait->result;
}

// Window 0 closes the menus of all windows. The matches are gathered first, since erasing from
// mMenuWaits inside a loop over it would invalidate the iterators; the copied pointers also keep
// each wait alive until its menu is deleted.
void DisplayServer::CloseMenus(uint64_t window) {
    std::vector<std::shared_ptr<MenuWait>> closing;
    for (auto& wait : mMenuWaits)
        if (window == 0 || wait->window == window)
            closing.push_back(wait);
    for (auto& wait : closing) {
        wait->Answer({});
        mMenuWaits.erase(std::remove(mMenuWaits.begin(), mMenuWaits.end(), wait), mMenuWaits.end());
        delete wait->menu.data();
    }
}

std::vector<QMenu*> DisplayServer::Menus() const {
    std::vector<QMenu*> menus;
    // A menu that has hidden stays listed until its queued cleanup runs, hence the test for
    // visibility.
    for (auto& wait : mMenuWaits)
        if (wait->menu && wait->menu->isVisible())
            menus.push_back(wait->menu.data());
    return menus;
}
