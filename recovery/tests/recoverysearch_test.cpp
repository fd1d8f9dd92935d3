// The recognisers' table and the search on their own.
#include <gtest/gtest.h>

#include "recovery/recoverysearch.h"

using namespace dos;

TEST(RecogniserTable, Placeholder) { EXPECT_FALSE(Recognisers().empty()); }
