// The boxes are tested as the full-screen program shows them: through the text front end.
#include <gtest/gtest.h>

#include "fullscreen/text_front_end.h"

namespace {

class TextFrontEndEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { tolmak::setFrontEnd(&tolmak::textFrontEnd()); }
    void TearDown() override { tolmak::setFrontEnd(nullptr); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextFrontEndEnvironment);

}  // namespace
