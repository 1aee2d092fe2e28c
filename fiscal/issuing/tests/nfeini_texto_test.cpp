/*
 * Checks that raw 125000, with four implied decimals, becomes 12.5.
 */
#include <gtest/gtest.h>

#include "fiscal/issuing/nfeinitexto.h"

namespace pdv {
namespace {

TEST(TextoINI, Placeholder) { EXPECT_EQ(EscreverDinheiroINI(Money::FromRaw(125000)), "12.5"); }

}  // namespace
}  // namespace pdv
