#include "sheets/unit_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "sheets/model_test_world.h"

namespace calvox {
namespace {

using testing::ModelWorld;

class UnitSheetTest : public ::testing::Test {
 protected:
  ModelWorld w;
  ConversionRow& row(int i) { return *get_row(w.ws.sheets.unit_sheet(), i).as<ConversionRow>(); }
  double to(const char* from, const char* unit, double v) {
    double out = 0;
    EXPECT_TRUE(w.model.units().convert(w.unit(from), w.unit(unit), v, out)) << from << unit;
    return out;
  }
};

TEST_F(UnitSheetTest, NewRowsAndFactors) {
  ASSERT_EQ(w.enter('u', 0, 'f', "C"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "F"), "");
  EXPECT_EQ(row(0).multiply_by, 1.0);  // nothing to derive from
  EXPECT_EQ(row(0).add_offset, 0.0);
  EXPECT_EQ(w.line(15), "C         F");
  ASSERT_EQ(w.enter('u', 0, 'm', "9/5"), "");
  ASSERT_EQ(w.enter('u', 0, 'a', "32"), "");
  EXPECT_EQ(w.line(15), "C         F         1.8           32");
  EXPECT_DOUBLE_EQ(to("C", "F", 100), 212);
  EXPECT_DOUBLE_EQ(to("F", "C", 212), 100);
  // Factors must be plain numbers.
  EXPECT_EQ(w.enter('u', 0, 'm', "'big"), "Invalid numeric value");
  EXPECT_EQ(w.enter('u', 0, 'm', "\"x"), "Expression cannot be evaluated");
  // A blank factor is back at its default and shown empty.
  ASSERT_EQ(w.enter('u', 0, 'm', ""), "");
  EXPECT_EQ(row(0).multiply_by, 1.0);
  EXPECT_EQ(w.line(15), "C         F                       32");
  // Factors are shown in the exact format as far as the column allows.
  ASSERT_EQ(w.enter('u', 0, 'm', "1/3"), "");
  EXPECT_EQ(w.shown('u', 0, 'm'), ".333333333333");
  w.ws.draw_status();
  EXPECT_EQ(w.line(0).substr(0, 35), "(1m) Multiply By: .3333333333333333");
  // No entry here changes the solve-needed flag.
  EXPECT_FALSE(w.solve_needed);
}

TEST_F(UnitSheetTest, SecondRowForAPairGetsTheFactorsOfTheFirst) {
  ASSERT_EQ(w.enter('u', 0, 'f', "a"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "b"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "2"), "");
  ASSERT_EQ(w.enter('u', 1, 'f', "a"), "");
  ASSERT_EQ(w.enter('u', 1, 't', "b"), "");
  EXPECT_EQ(row(1).multiply_by, 2.0);
  // Through a chain, with an offset, and the other way round.
  ASSERT_EQ(w.enter('u', 2, 'f', "C"), "");
  ASSERT_EQ(w.enter('u', 2, 't', "K"), "");
  ASSERT_EQ(w.enter('u', 2, 'a', "273.15"), "");
  ASSERT_EQ(w.enter('u', 3, 't', "C"), "");
  ASSERT_EQ(w.enter('u', 3, 'f', "K"), "");
  EXPECT_DOUBLE_EQ(row(3).multiply_by, 1.0);
  EXPECT_DOUBLE_EQ(row(3).add_offset, -273.15);
  // Changing a unit of a row that has factors does not derive them again.
  ASSERT_EQ(w.enter('u', 1, 't', "c"), "");
  EXPECT_EQ(row(1).multiply_by, 2.0);
}

TEST_F(UnitSheetTest, LoadingDerivesNothing) {
  ASSERT_EQ(w.enter('u', 0, 'f', "a"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "b"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "2"), "");
  w.compiler.compiler.loading = true;
  ASSERT_EQ(w.enter('u', 1, 'f', "a"), "");
  ASSERT_EQ(w.enter('u', 1, 't', "b"), "");
  w.compiler.compiler.loading = false;
  EXPECT_EQ(row(1).multiply_by, 1.0);
}

TEST_F(UnitSheetTest, UnitNamesAreNamesWithTrailingBlanksIgnored) {
  ASSERT_EQ(w.enter('u', 0, 'f', " m  "), "");
  ASSERT_EQ(w.enter('u', 0, 't', "km"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', ".001"), "");
  EXPECT_EQ(row(0).from, w.unit("m"));
  EXPECT_EQ(w.enter('u', 1, 'f', "M"), "");
  EXPECT_NE(row(1).from, w.unit("m")) << "case matters";
  // Unit names need no name check.
  EXPECT_EQ(w.enter('u', 2, 'f', "m/s"), "");
  EXPECT_EQ(w.shown('u', 2, 'f'), "m/s");
}

}  // namespace
}  // namespace calvox
