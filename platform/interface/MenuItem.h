#pragma once

// BMenuItem: one entry of a menu, with its label, its message and target (BInvoker), a mark, a
// shortcut shown beside the label, and possibly a submenu. BSeparatorItem: a line between
// groups of items.
//
// Owner: the menu it was added to (it deletes its items); an item made with a submenu owns
// that submenu. Threads: the thread that owns the menu. The shortcut is only shown: a program
// that wants the key handles it itself (in KeyDown), so the key works whether or not the menu
// shows.

#include <string>

#include "interface/Invoker.h"

class BMenu;

class BMenuItem : public BInvoker {
public:
    // Takes ownership of the message. shortcut: the key shown (0 for none; B_SPACE, B_DELETE,
    // B_RIGHT_ARROW and the like show as their names); modifiers: those shown with it
    // (B_SHIFT_KEY, B_CONTROL_KEY, B_COMMAND_KEY, B_OPTION_KEY), exactly as given.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32_t modifiers = 0);
    // An item that opens the submenu; its label is the submenu's name. Takes ownership of both.
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    ~BMenuItem() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return mLabel.c_str(); }
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return mMarked; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled; }
    virtual void SetShortcut(char shortcut, uint32_t modifiers);
    char Shortcut(uint32_t* modifiers = nullptr) const;
    // Shown while the pointer rests on the item (our addition: a disabled item says why).
    void SetToolTip(const char* text) { mToolTip = text != nullptr ? text : ""; }
    const char* ToolTip() const { return mToolTip.c_str(); }
    BMenu* Submenu() const { return mSubmenu; }
    // The menu this item is in, or nullptr.
    BMenu* Menu() const { return mMenu; }

    // Platform-private: the shortcut as the menu shows it ("Ctrl+S", "Space"), "" for none.
    std::string ShortcutText() const;
    virtual bool IsSeparator() const { return false; }

private:
    friend class BMenu;
    std::string mLabel;
    std::string mToolTip;
    char mShortcut = 0;
    uint32_t mModifiers = 0;
    bool mMarked = false;
    bool mEnabled = true;
    BMenu* mSubmenu = nullptr;
    BMenu* mMenu = nullptr;
};

class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    bool IsSeparator() const override { return true; }
};
