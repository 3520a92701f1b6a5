// A global switch that a test turns (the scan's split point or mode, the
// clipboard's spool size): set for the life of an object of this class and
// put back by its destructor, so that a failed assertion, which leaves the
// test at once, cannot leave it turned for the tests after it.
#pragma once

template <class T>
class Setting
{
public:
    Setting(T& where, const T& value) : where(where), old(where) { where = value; }
    ~Setting() { where = old; }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    void operator=(const T& value) { where = value; }

private:
    T& where;
    const T old;
};
