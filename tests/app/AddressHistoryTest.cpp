/*
 * Checks the address history's limit of ten, its newest-first order and its handling of repeats.
 */
#include "appservices/core/AddressHistory.h"

#include <gtest/gtest.h>

namespace address_history_test {

TEST(AddressHistory, KeepsTenNewestFirstAndAddsRepeatsAgain)
{
    AddressHistory h;
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(h.Add(QString("http://site/%1").arg(i)));
    EXPECT_TRUE(h.Add("http://site/11"));  // drops the oldest
    ASSERT_EQ(h.Entries().size(), 10);
    EXPECT_EQ(h.Entries().front(), "http://site/11");
    EXPECT_EQ(h.Entries().back(), "http://site/2");

    // The list becomes 5, 11, 10 and so on down to 3: site/2 drops out and the older site/5
    // remains.
    h.Add("http://site/5");  // Enter adds it again at the top
    EXPECT_EQ(h.Entries().front(), "http://site/5");
    EXPECT_EQ(h.Entries().count("http://site/5"), 2);
}

} // namespace address_history_test
