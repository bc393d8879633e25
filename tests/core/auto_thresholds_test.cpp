// Thresholds chosen from the picture's brightness.

#include "convert/auto_thresholds.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/grey_picture.h"

namespace {

TEST(AutoThresholds, SplitsClearClustersAtTheirUpperEdges)
{
    std::vector<int> values;
    for (int centre : {20, 100, 180, 240}) {
        for (int v : {centre - 2, centre, centre + 2, centre}) values.push_back(v);
    }
    // Of the equal splits between the clusters the smallest thresholds win.
    EXPECT_EQ(autoThresholds(brightness(4, values)), (Thresholds{182, 102, 22}));
}

TEST(AutoThresholds, UnevenClustersAndAnEmptyPicture)
{
    std::vector<int> values(60, 30);
    values.insert(values.end(), 20, 90);
    values.insert(values.end(), 10, 160);
    values.insert(values.end(), 10, 250);
    EXPECT_EQ(autoThresholds(brightness(10, values)), (Thresholds{160, 90, 30}));
    EXPECT_EQ(autoThresholds(Picture()), Thresholds{});
}

}  // namespace
