/*
 * Turns a menu and its submenus into a tree of requests, hands it to the display server and maps
 * the user's choice back to an item. Describe copies labels, marks and messages first, so the
 * server works from the menu as it stood at the call. A waiting Go then follows the returned
 * indexes through the menu itself and invokes the item; an async one leaves delivery to the
 * server.
 */
#include "interface/PopUpMenu.h"

#include <memory>

#include "interface/MenuItem.h"
#include "interface/ServerLink.h"

namespace {

// Submenus share the window pointer, so the first valid target met in the whole tree supplies the
// token; a submenu's items are tried before the item that opens it.
std::vector<MenuItemRequest> Describe(const BMenu& menu, uint64_t* window) {
    std::vector<MenuItemRequest> items;
    for (int32_t i = 0; i < menu.CountItems(); ++i) {
        const BMenuItem& item = *menu.ItemAt(i);
        MenuItemRequest request;
        request.separator = item.IsSeparator();
        request.label = item.Label();
        request.shortcut = item.ShortcutText();
        request.marked = item.IsMarked();
        request.enabled = item.IsEnabled();
        request.toolTip = item.ToolTip();
        if (item.Submenu() != nullptr) {
            request.opensSubmenu = true;
            request.submenu = Describe(*item.Submenu(), window);
        }
        if (item.Message() != nullptr) {
            auto message = std::make_shared<BMessage>(*item.Message());
            message->AddInt32("index", i);
            request.message = message;
        }
        request.target = item.Messenger();
        if (*window == 0 && item.Messenger().IsValid())
            *window = static_cast<uint64_t>(item.Messenger().LooperToken());
        items.push_back(std::move(request));
    }
    return items;
}

} // namespace

BPopUpMenu::BPopUpMenu(const char* name, bool, bool) : BMenu(name) {}

BPopUpMenu::~BPopUpMenu() = default;

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool, bool async) {
    ServerLink* link = server_link();
    if (link == nullptr)
        return nullptr;
    PopUpMenuRequest request;
    request.where = where;
    request.items = Describe(*this, &request.window);
    request.deliver = async && deliversMessage;
    request.wait = !async;
    std::vector<int32_t> chosen = link->RunPopUpMenu(request);
    if (async || chosen.empty())
        return nullptr;
    const BMenu* menu = this;
    BMenuItem* item = nullptr;
    // Each index counts within its own level: {2, 0} is the third item here, then the first of its
    // submenu, and the message then carries index 0.
    for (int32_t index : chosen) {
        if (menu == nullptr)
            return nullptr;
        item = menu->ItemAt(index);
        if (item == nullptr)
            return nullptr;
        menu = item->Submenu();
    }
    if (deliversMessage && item->Message() != nullptr) {
        BMessage message(*item->Message());
        message.AddInt32("index", chosen.back());
        item->Invoke(&message);
    }
    return item;
}
