// The firmware core is plain C++: its tests need neither the GUI toolkit nor a display.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
