#pragma once

// BMenu: a list of menu items, some of which may open submenus.
//
// Owner: whoever made it, or the item it is the submenu of. It owns its items. Threads: one
// thread at a time, the one that owns it (for a window's menu, the window's thread).

#include <cstdint>
#include <string>
#include <vector>

class BHandler;
class BLooper;
class BMenuItem;
class BMessenger;

class BMenu {
public:
    explicit BMenu(const char* name);
    virtual ~BMenu();
    BMenu(const BMenu&) = delete;
    BMenu& operator=(const BMenu&) = delete;

    const char* Name() const { return mName.c_str(); }
    // Takes ownership of the item; false (the caller keeps it) when it is in a menu already.
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32_t index);
    // Adds an item that opens the submenu, and takes ownership of the submenu.
    bool AddItem(BMenu* submenu);
    bool AddSeparatorItem();
    // The item leaves the menu and belongs to the caller again.
    BMenuItem* RemoveItem(int32_t index);
    int32_t CountItems() const { return static_cast<int32_t>(mItems.size()); }
    BMenuItem* ItemAt(int32_t index) const;
    int32_t IndexOf(const BMenuItem* item) const;
    // The first item, in this menu or its submenus, with that label or whose message has that
    // code; nullptr when none.
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32_t what) const;
    // The first marked item of this menu, or nullptr.
    BMenuItem* FindMarked() const;
    // Every item of this menu and its submenus sends its message there.
    void SetTargetForItems(const BHandler* handler);
    void SetTargetForItems(BMessenger messenger);
    // The item whose submenu this is, or nullptr.
    BMenuItem* Superitem() const { return mSuperitem; }

private:
    friend class BMenuItem;
    std::string mName;
    std::vector<BMenuItem*> mItems;
    BMenuItem* mSuperitem = nullptr;
};
