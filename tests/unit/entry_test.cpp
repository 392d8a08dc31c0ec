/*
 * Checks which hooks RunHooks calls, and in what order, by the digits they append to one shared
 * string.
 */
#include "runtime/entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string calls;

void First() { calls += "1"; }
void Second() { calls += "2"; }
void Third() { calls += "3"; }

TEST(RunHooks, CallsEveryFilledSlotInOrderUpToTheEnd) {
    const StartupHook table[] = {nullptr, First, Second, nullptr, First, Third};
    calls.clear();
    RunHooks(table, table + 6);
    EXPECT_EQ(calls, "1213");

    calls.clear();
    // Slots 0 and 3 are null, and First in slot 4, where end points, stays uncalled.
    RunHooks(table, table + 4);
    EXPECT_EQ(calls, "12");

    calls.clear();
    RunHooks(table, table);
    EXPECT_EQ(calls, "");
}

}  // namespace
