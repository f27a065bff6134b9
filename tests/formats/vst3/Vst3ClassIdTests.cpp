// The class IDs hosts keep in their projects, read from each bundle's factory as a host reads them:
// fixed once, as the README gives them.
#include "Vst3TestSupport.h"

#include <cstdio>

using namespace vst3_test;
using namespace Steinberg;

namespace
{
// Builds one text line per factory class, from the 16-byte class ID in hexadecimal, the category
// and the name, and compares the list with a fixed one. The comparison covers order and number
// too, so an added, missing or swapped class fails as a changed ID does.
class Vst3ClassIds : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P(Vst3ClassIds, keepsTheClassIdsItWasGiven)
{
    std::string error;
    const auto module = vst3host::Module::load(bundleOf(GetParam()), error);
    ASSERT_NE(module, nullptr) << error;
    std::vector<std::string> classes;
    for (int32 i = 0; i < module->factory->countClasses(); ++i)
    {
        PClassInfo info{};
        ASSERT_EQ(module->factory->getClassInfo(i, &info), kResultOk);
        std::string id;
        for (const char byte : info.cid)
        {
            char hex[3];
            // A char may be signed, so a byte of 0xAB could reach %X as a negative int with
            // leading F digits; through unsigned char it prints as AB.
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
            id += hex;
        }
        classes.push_back(id + " " + info.category + " " + info.name);
    }
    const std::string uniqueId = GetParam().channels == 2 ? "44764353" : "4476434D";
    const std::vector<std::string> expected{
        "ABCDEF019182FAEB44766B41" + uniqueId + " Audio Module Class " + GetParam().name,
        "ABCDEF011234ABCD44766B41" + uniqueId + " Component Controller Class " + GetParam().name,
    };
    EXPECT_EQ(classes, expected);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Vst3ClassIds, ::testing::ValuesIn(deliverables), testName);
} // namespace
