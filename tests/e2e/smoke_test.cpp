/*
 * Passes once the test program compiles, links and starts; checks no behaviour.
 */
#include <gtest/gtest.h>
TEST(SmokeE2E, Builds) { SUCCEED(); }
