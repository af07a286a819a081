#include <gtest/gtest.h>
#include "widgets/window_manager.h"
TEST(WindowTree, Placeholder) {}
