#pragma once
// EXPECT_THROW_MSG: a GoogleTest check that a statement throws and that the message is the one the
// user will read. No Qt.

#include <gtest/gtest.h>

#include <string_view>

namespace kel::test {

template <typename Exception, typename Statement>
::testing::AssertionResult ThrowsWithMessage(Statement statement, std::string_view expected,
                                             const char* statementText) {
    try {
        statement();
    } catch (const Exception& e) {
        if (std::string_view(e.what()) == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << statementText << " throws a different message.\n  Expected: " << expected
               << "\n    Actual: " << e.what();
    } catch (...) {
        return ::testing::AssertionFailure() << statementText << " throws another exception type.";
    }
    return ::testing::AssertionFailure() << statementText << " throws nothing.";
}

} // namespace kel::test

// Expects statement to throw an exception of type exception whose what() equals message.
#define EXPECT_THROW_MSG(statement, exception, message)                                            \
    EXPECT_TRUE(                                                                                   \
        ::kel::test::ThrowsWithMessage<exception>([&] { statement; }, (message), #statement))
