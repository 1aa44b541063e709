// These tests check the X error trap's answer, with errors handed to it as Xlib
// hands them over: the first error on a request the caller does not skip,
// however many errors on skipped requests came before it.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/x11/x_error_trap.h"

namespace {

constexpr unsigned char glxOpcode = 152;
constexpr unsigned char createWindowOpcode = 1;

// Calls the handler the trap put in place as Xlib calls it for each error that
// comes back; no display is needed for that.
void ErrorComesBack(unsigned char requestCode)
{
    const XErrorHandler noting = XSetErrorHandler(nullptr);
    XSetErrorHandler(noting);
    XErrorEvent error{};
    error.type = 0;
    error.error_code = BadMatch;
    error.request_code = requestCode;
    noting(nullptr, &error);
}

struct ErrorsCase {
    const char* name;
    // These are the requests of the errors, in the order they come back.
    std::vector<unsigned char> requests;
    // This is the request of the error Refusal gives, or -1 for none.
    int refused;
};

void PrintTo(const ErrorsCase& errors, std::ostream* out) { *out << errors.name; }

class XErrorTrapTest : public ::testing::TestWithParam<ErrorsCase> {};

TEST_P(XErrorTrapTest, GivesTheFirstErrorOnARequestNotSkipped)
{
    x_error_trap::Notes notes;
    x_error_trap::Start(&notes, nullptr);
    for (unsigned char request : GetParam().requests) ErrorComesBack(request);
    const XErrorEvent* refusal = x_error_trap::Refusal(&notes, glxOpcode);
    x_error_trap::Stop(&notes);
    EXPECT_EQ(refusal ? refusal->request_code : -1, GetParam().refused);
}

std::vector<unsigned char> Repeated(unsigned char request, int times)
{
    return std::vector<unsigned char>(static_cast<std::size_t>(times), request);
}

std::vector<unsigned char> Then(std::vector<unsigned char> first, unsigned char last)
{
    first.push_back(last);
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, XErrorTrapTest,
    ::testing::Values(
        ErrorsCase{"None", {}, -1}, ErrorsCase{"OnlySkipped", Repeated(glxOpcode, 3), -1},
        ErrorsCase{"MoreSkippedThanKept", Repeated(glxOpcode, x_error_trap::kept + 4), -1},
        ErrorsCase{"OtherAfterMoreSkippedThanKept",
                   Then(Repeated(glxOpcode, x_error_trap::kept + 4), createWindowOpcode), createWindowOpcode},
        ErrorsCase{"OtherAmongSkipped", {glxOpcode, createWindowOpcode, glxOpcode}, createWindowOpcode}),
    [](const ::testing::TestParamInfo<ErrorsCase>& errors) { return errors.param.name; });

}  // namespace
