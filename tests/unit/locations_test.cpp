// The locations of runtime errors are part of what the operator reads (the
// README explains them): the table keeps each where it was.
#include <gtest/gtest.h>

#include "report/locations.h"

namespace {

TEST(Locations, ReadAsPartAndStep) {
  const std::pair<Location, const char*> cases[] = {
      {Location::RunConsole, "0001:0001"},        {Location::LogHeader, "0002:0001"},
      {Location::LogClose, "0002:0005"},          {Location::SetupOpen, "0003:0002"},
      {Location::SetupClose, "0003:0007"},        {Location::ConfigClose, "0004:0006"},
      {Location::HistoryRead, "0005:0004"},       {Location::PasswordRead, "0006:0003"},
      {Location::MoverCouldNotMove, "0007:0002"}, {Location::NumberingRestoreCurrent, "0008:0003"},
      {Location::NoticeCreate, "0009:0001"},      {Location::NoticeClose, "0009:0006"},
  };
  for (const auto& [where, text] : cases) EXPECT_EQ(LocationText(where), text);
}

}  // namespace
