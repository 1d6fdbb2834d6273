#include "params/ParamIo.h"

#include <gtest/gtest.h>

TEST(ParamTable, HasAllRows)
{
    EXPECT_EQ(std::size(lt::kSpecs), 129u);
}
