/*
 * Keeps an ordered list of owned items. An item's mMenu points back to the menu holding it; adding
 * sets it and removing clears it, so an item sits in at most one menu. FindItem and
 * SetTargetForItems recurse through Submenu(), while FindMarked stays at this level.
 */
#include "interface/Menu.h"

#include <algorithm>
#include <cstring>

#include "app/Messenger.h"
#include "interface/MenuItem.h"

BMenu::BMenu(const char* name) : mName(name ? name : "") {}

BMenu::~BMenu() {
    // The back pointer is cleared first, so an item's destructor finds no menu while this loop
    // walks mItems.
    for (BMenuItem* item : mItems) {
        item->mMenu = nullptr;
        delete item;
    }
}

bool BMenu::AddItem(BMenuItem* item) {
    return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32_t index) {
    // The index may equal CountItems(), which appends; a refused item stays with the caller.
    if (item == nullptr || item->mMenu != nullptr || index < 0 || index > CountItems())
        return false;
    item->mMenu = this;
    mItems.insert(mItems.begin() + index, item);
    return true;
}

bool BMenu::AddItem(BMenu* submenu) {
    if (submenu == nullptr || submenu->mSuperitem != nullptr)
        return false;
    return AddItem(new BMenuItem(submenu));
}

bool BMenu::AddSeparatorItem() {
    return AddItem(new BSeparatorItem());
}

// Later items move down one index, so a loop that removes by index should run from the end.
BMenuItem* BMenu::RemoveItem(int32_t index) {
    if (index < 0 || index >= CountItems())
        return nullptr;
    BMenuItem* item = mItems[index];
    mItems.erase(mItems.begin() + index);
    item->mMenu = nullptr;
    return item;
}

BMenuItem* BMenu::ItemAt(int32_t index) const {
    return index >= 0 && index < CountItems() ? mItems[index] : nullptr;
}

int32_t BMenu::IndexOf(const BMenuItem* item) const {
    auto it = std::find(mItems.begin(), mItems.end(), item);
    return it == mItems.end() ? -1 : static_cast<int32_t>(it - mItems.begin());
}

// Depth first: an item's submenu is searched before the next item, so a match nested under item 0
// wins over one at item 1. Labels must match exactly, and separators are not compared.
BMenuItem* BMenu::FindItem(const char* label) const {
    if (label == nullptr)
        return nullptr;
    for (BMenuItem* item : mItems) {
        if (!item->IsSeparator() && std::strcmp(item->Label(), label) == 0)
            return item;
        if (item->Submenu() != nullptr)
            if (BMenuItem* found = item->Submenu()->FindItem(label))
                return found;
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(uint32_t what) const {
    for (BMenuItem* item : mItems) {
        if (item->Message() != nullptr && item->Message()->what == what)
            return item;
        if (item->Submenu() != nullptr)
            if (BMenuItem* found = item->Submenu()->FindItem(what))
                return found;
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const {
    for (BMenuItem* item : mItems)
        if (item->IsMarked())
            return item;
    return nullptr;
}

void BMenu::SetTargetForItems(const BHandler* handler) {
    SetTargetForItems(BMessenger(handler));
}

void BMenu::SetTargetForItems(BMessenger messenger) {
    for (BMenuItem* item : mItems) {
        item->SetTarget(messenger);
        if (item->Submenu() != nullptr)
            item->Submenu()->SetTargetForItems(messenger);
    }
}
