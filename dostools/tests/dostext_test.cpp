/*
 * Pins CP437 upper-casing: byte E1 grows into "SS", umlauts map to one byte, 82 stays unchanged.
 */
#include "dostext.h"

#include <gtest/gtest.h>

namespace {

TEST(DosText, UpperCaseCp437) {
  EXPECT_EQ(dos::UpperCaseCp437("stra\xE1" "e.mbr"), "STRASSE.MBR");
  EXPECT_EQ(dos::UpperCaseCp437("\x81" "bung"), "\x9A" "BUNG");
  EXPECT_EQ(dos::UpperCaseCp437("\x84\x94\x82"), "\x8E\x99\x82");
}

}  // namespace
