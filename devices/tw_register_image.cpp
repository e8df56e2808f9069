/*
 * Reads and writes the reception time and the event-log slots of the register image. Each slot is
 * four registers: the packed time first, then the code in the fourth.
 */
#include "devices/tw_register_image.h"

PackedDateTime TwRegisterImage::reception_time() const {
    return register_words::packed_time(reg, tw_reg::reception_time);
}

void TwRegisterImage::set_reception_time(const PackedDateTime& t) {
    register_words::set_packed_time(reg, tw_reg::reception_time, t);
}

TwEventEntry TwRegisterImage::event_slot(int s) const {
    // Slot 2 starts at 582 + 8 = 590, and its code is in register 593.
    const int r = tw_reg::event_slots + 4 * s;
    TwEventEntry e;
    e.time = register_words::packed_time(reg, r);
    e.code = reg[r + 3];
    return e;
}

void TwRegisterImage::set_event_slot(int s, const TwEventEntry& e) {
    const int r = tw_reg::event_slots + 4 * s;
    register_words::set_packed_time(reg, r, e.time);
    reg[r + 3] = e.code;
}
