#pragma once

// BPopUpMenu: a menu that opens at a point of the screen until the user chooses an item or
// closes it (a click outside it, Escape).
//
// Threads: the thread that owns it. Go with async false waits for the user, like an alert, so
// a window's thread that calls it handles nothing meanwhile; with async true it returns at
// once and the chosen item's message travels to its target later. Either way the menu closes
// by itself when its window goes or the application quits (Go then returns nullptr).

#include "interface/Menu.h"
#include "support/Point.h"

class BPopUpMenu : public BMenu {
public:
    // radioMode and labelFromMarked are accepted and have no effect: marks are the program's.
    explicit BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true);
    ~BPopUpMenu() override;

    // Opens the menu with its top-left corner at the screen point. async false: waits and
    // returns the item chosen (nullptr when none); with deliversMessage, the item's message
    // has then been sent to its target too. async true: returns nullptr at once; the chosen
    // item's message (deliversMessage must be true for anything to happen) is sent as the menu
    // stood at this call. openAnyway is accepted and has no effect: the menu stays open until
    // the user chooses or closes it. An item sends its message with the field "index" (int32),
    // its place in its menu.
    BMenuItem* Go(BPoint where, bool deliversMessage = false, bool openAnyway = false,
                  bool async = false);
};
