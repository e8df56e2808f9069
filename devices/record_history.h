// Reading the record history of a device model, oldest record first. Reads outside the history give
// an all-zero record, so the values of a device without records read as zero.
#pragma once

#include <cstddef>
#include <deque>

template <class Record>
const Record& record_or_zero(const std::deque<Record>& history, int i) {
    static const Record zero{};
    if (i < 0 || static_cast<size_t>(i) >= history.size()) {
        return zero;
    }
    return history[static_cast<size_t>(i)];
}

template <class Record>
const Record& newest_or_zero(const std::deque<Record>& history) {
    return record_or_zero(history, static_cast<int>(history.size()) - 1);
}
