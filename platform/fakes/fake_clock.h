#pragma once
// A clock for unit tests: shows the time the test sets and counts how often it was read.
#include "clock.h"

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(13, 45, 7))) : current(start) {}

    QDateTime now() const override
    {
        ++reads;
        return current;
    }

    QDateTime current;
    mutable int reads = 0;
};
