// BusyCursor: the busy pointer for the whole application while an object of it lives.
#pragma once

// Shows the busy pointer and lets the event loop run three passes so it appears before the work
// starts; going out of scope restores the previous pointer the same way, on every path out.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
