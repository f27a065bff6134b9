// Values that pass through the C library's exponential and power functions, against the Linux
// build's, pinned here as bit patterns: the compressor's coefficients, the time mapping, and the
// audio of each built plug-in over a loud signal at four settings. On Linux they must match bit for
// bit. A Windows build takes expf and powf from MinGW-w64's library, whose last bit sometimes differs
// from glibc's; there a coefficient may lie a few ulps off, the audio that follows from it a little
// more (see audioTolerance), and the test reports how many values differ and by how much.
//
// DOVRIK_PRINT_GOLDEN=1 prints the computed values as initialisers (after a deliberate change, on
// Linux); the comparison still runs against the pinned ones.
#include "Coefficients.h"
#include "DeliverableFixture.h"
#include "Mappings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string_view>

using dovrik_host_test::DeliverableTest;

namespace
{
// How far a value may lie from the Linux build's: within ulps, or within absolute of it.
struct Tolerance
{
    std::int64_t ulps;
    float absolute;
};

#if defined(_WIN32)
constexpr const char* platform = "Windows";
// A coefficient is one library call away from the controls: a few ulps.
constexpr Tolerance coefficientTolerance{4, 0.0f};
// A pole one ulp apart changes the envelope's time constant by about 1e-7 of itself, and the
// recursions carry that over thousands of samples: tens to a few hundred ulps of a quiet sample,
// some 1e-8 in absolute terms. Allowed: 4 ulps, or 2^-20 (-120 dBFS), far below anything audible.
constexpr Tolerance audioTolerance{4, 0x1p-20f};
#else
constexpr const char* platform = "Linux";
constexpr Tolerance coefficientTolerance{0, 0.0f};
constexpr Tolerance audioTolerance{0, 0.0f};
#endif

// Distance in representable floats, across zero too.
std::int64_t ulpDistance(float a, float b)
{
    const auto ordered = [](float x)
    {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(x));
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : bits;
    };
    return std::llabs(ordered(a) - ordered(b));
}

void compareWithLinux(const std::string& name, std::span<const float> actual,
                      std::span<const std::uint32_t> pinned, Tolerance tolerance)
{
    const char* print = std::getenv("DOVRIK_PRINT_GOLDEN");
    if (print != nullptr && std::string_view(print) == "1")
    {
        std::printf("constexpr std::uint32_t %s[] = {", name.c_str());
        for (std::size_t i = 0; i < actual.size(); ++i)
            std::printf("%s0x%08X,", i % 6 == 0 ? "\n    " : " ", std::bit_cast<std::uint32_t>(actual[i]));
        std::printf("\n};\n");
    }
    ASSERT_EQ(actual.size(), pinned.size()) << name;
    std::size_t differing = 0;
    std::int64_t largestUlps = 0;
    float largestAbsolute = 0.0f;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        const float reference = std::bit_cast<float>(pinned[i]);
        const std::int64_t distance = ulpDistance(actual[i], reference);
        const float absolute = std::fabs(actual[i] - reference);
        differing += distance != 0 ? 1 : 0;
        largestUlps = std::max(largestUlps, distance);
        largestAbsolute = std::max(largestAbsolute, absolute);
        EXPECT_TRUE(distance <= tolerance.ulps || absolute <= tolerance.absolute)
            << name << "[" << i << "] is " << actual[i] << ", " << distance << " ulps (" << absolute
            << ") from the Linux build's " << reference;
    }
    std::cout << name << ": " << differing << " of " << actual.size()
              << " values differ from the Linux build";
    if (differing != 0)
        std::cout << ", by at most " << largestUlps << " ulps or " << largestAbsolute << " in value";
    std::cout << " (" << platform << ")\n";
    ::testing::Test::RecordProperty(name + "_differing", static_cast<int>(differing));
}
} // namespace

namespace
{
// Computed by the Linux build (GCC 12, glibc 2.36, x86-64).
constexpr std::uint32_t linuxCoefficients[] = {
    0x3A83126F, 0x3F7FF12D, 0x3F7FE25F, 0x3F7FC4C2, 0x3B8273A7, 0x3F7FED6D, 0x3F7ED775, 0x3F7DB042,
    0x33D6BF95, 0x3F7FFD07, 0x3F6D5CFE, 0x3F5C1550, 0x41200000, 0x3EBC5AB2, 0x3EBC5AB2, 0x3E0A9555,
    0x3978A815, 0x3F7FFA0E, 0x3F7FFD07, 0x3F7FFA0E, 0x3D3D642A, 0x3F7B92C7, 0x3F7F939E, 0x3F7F276A,
    0x3A83126F, 0x3F7FF261, 0x3F7FE4C8, 0x3F7FC992, 0x3B8273A7, 0x3F7FEEF0, 0x3F7EEF80, 0x3F7DE023,
    0x33D6BF95, 0x3F7FFD45, 0x3F6ED352, 0x3F5ECD9A, 0x41200000, 0x3EBC5AB2, 0x3EBC5AB2, 0x3E0A9555,
    0x3978A815, 0x3F7FFA8A, 0x3F7FFD45, 0x3F7FFA8A, 0x3D3D642A, 0x3F7BEE1D, 0x3F7F9C6B, 0x3F7F38FC,
    0x3A83126F, 0x3F7FF931, 0x3F7FF263, 0x3F7FE4C8, 0x3B8273A7, 0x3F7FF778, 0x3F7F779C, 0x3F7EEF80,
    0x33D6BF95, 0x3F7FFEA2, 0x3F77437F, 0x3F6ED352, 0x41200000, 0x3EBC5AB2, 0x3EBC5AB2, 0x3E0A9555,
    0x3978A815, 0x3F7FFD45, 0x3F7FFEA2, 0x3F7FFD45, 0x3D3D642A, 0x3F7DF4F8, 0x3F7FCE30, 0x3F7F9C6B,
    0x33F744E4, 0x3F4B1979, 0x3F4B1979, 0x3F212168, 0x34D4E32A, 0x3F7C9BFD, 0x3F7C9BFD, 0x3F794378,
    0x368268DF, 0x3F7DCB55, 0x3F7DCB55, 0x3F7B9B87, 0x3779468F, 0x3F7E06DF, 0x3F7E06DF, 0x3F7C11A2,
    0x39775AC3, 0x3F7E3AD8, 0x3F7E3AD8, 0x3F7C78D1, 0x3AC92EAB, 0x3F7EEAF1, 0x3F7EEAF1, 0x3F7DD70D,
    0x3BA79348, 0x3F7F2C17, 0x3F7F2C17, 0x3F7E58DC, 0x3C824D38, 0x3F7F51F9, 0x3F7F51F9, 0x3F7EA467,
};
constexpr std::uint32_t linuxTimeMapping[] = {
    0x00000000, 0x4103B058, 0x418A9D1F, 0x41DB094C, 0x4219F55F, 0x424B1299, 0x4280AD15,
    0x429EAB91, 0x42BFD19C, 0x42E47421, 0x43067880, 0x431CD7FB, 0x433591D3, 0x4350E560,
    0x436F18AA, 0x43883C87, 0x439AAE0A, 0x43AF101D, 0x43C596F8, 0x43DE7C56, 0x43FA0000,
    0x3AFABF64, 0x3CFDACF7, 0x3E7D887D, 0x3ED3154B, 0x3F378621, 0x3F7FC749,
};
constexpr std::uint32_t linuxStereoAudio[] = {
    0x3E76D4E9, 0xBE846415, 0x3E1381C3, 0x3E1A498D, 0xBE141E94, 0xBE53545A, 0x3D0B7B76, 0x3D4EC937,
    0x3DED407C, 0xBE484458, 0x3E2C7E9C, 0x3C3F1A83, 0x3E07E751, 0xBDD26AA8, 0x3C1E35DA, 0xBD855F53,
    0xBBCC9F47, 0xBB818C0F, 0xBA0E4494, 0x3BDE31B3, 0x3A8A13A4, 0x3BE42159, 0x3924A5C9, 0x3BB3960F,
    0x3B2CEE72, 0x3BD1FDCE, 0xBBDFF690, 0xBA8444B5, 0x3C0BEFE2, 0xBBE0A834, 0xBB9EA435, 0x3C083E4E,
    0xBE90FF10, 0x3E092DBD, 0x3DB58F3C, 0xBE956D69, 0x3CAEA505, 0xBD703989, 0xBD4085DB, 0x3E19482E,
    0x3E06A75E, 0x3D2C4F73, 0x3E4FAA4A, 0x3E39ED73, 0x3DBB7EF8, 0x3E290564, 0xBE260DC2, 0x3DA8D480,
    0xBA091699, 0x3BAA8E9C, 0x3B2EF0C6, 0xBA775F45, 0xB98466BA, 0x3AB6AE00, 0x3B745AE4, 0xBB6C78F1,
    0xBB5F136B, 0xBBD7820F, 0xBBB24819, 0x3BFFE4DF, 0xBB536261, 0xBBE03770, 0x3BEAA145, 0xBB20E191,
    0x3F59E723, 0xBF1DD2BC, 0x3EB2B2EF, 0x3EC46934, 0xBEC8D13C, 0xBF1AD0D0, 0x3DDC9B3F, 0x3E2CD142,
    0x3ED2094C, 0xBF3AFD9C, 0x3F266BE1, 0x3D3CDB93, 0x3F086F75, 0xBED521FF, 0x3D20F797, 0xBE887F1B,
    0xBCD39FE6, 0xBC8D5084, 0xBB281B5E, 0x3D0E484B, 0x3BBD9752, 0x3D294145, 0x3A8A3AF7, 0x3D293816,
    0x3CB02C91, 0x3D6803A8, 0xBD84A333, 0xBC295C3C, 0x3DC41D37, 0xBDAA7CE2, 0xBD8394B2, 0x3DF20474,
    0xBF8000B1, 0x3EA387D7, 0x3E5BF3D0, 0xBF3E3962, 0x3D6CC792, 0xBE2FFBD7, 0xBE183F7C, 0x3F001A38,
    0x3EEE6A30, 0x3E20E32B, 0x3F485A8E, 0x3F37BE17, 0x3EBC3ACB, 0x3F2B33EF, 0xBF28F27B, 0x3EACC8E9,
    0xBB0DC795, 0x3CBA0CB2, 0x3C4EB6AF, 0xBB9E67B9, 0xBAB5CC58, 0x3C0788BF, 0x3CCD261F, 0xBCDED24C,
    0xBCE3423F, 0xBD6E1C06, 0xBD532ACC, 0x3DA3D3BB, 0xBD141F2B, 0xBDAA274F, 0x3DC29B83, 0xBD0EE437,
    0x3E29DBAB, 0xBE75BEEF, 0x3E37FEBE, 0x3E66C176, 0xBE70C814, 0xBEBC5DDB, 0x3D87B278, 0x3DE6EADA,
    0x3E86328C, 0xBEE6A1A8, 0x3ED76209, 0x3CF08F86, 0x3EADB5E6, 0xBE8738D7, 0x3CD564CC, 0xBE34BA30,
    0xBC858DA5, 0xBC1FF120, 0xBAA4E22B, 0x3C704F19, 0x3B0AA90B, 0x3C519FB4, 0x398904B1, 0x3C0705D6,
    0x3B6AB9F5, 0x3C003312, 0xBBF39E15, 0xBA7F4CBB, 0x3BF1EC65, 0xBBAC93CA, 0xBB591390, 0x3BA66B51,
    0xBE478F3A, 0x3DFEA204, 0x3DE2789D, 0xBEDF7CB2, 0x3D0DF346, 0xBDD61F45, 0xBDBB4C64, 0x3EAB2B68,
    0x3E985445, 0x3DC66FA3, 0x3F01A62D, 0x3EEA0B8C, 0x3E6FA7CA, 0x3ED93D3C, 0xBEDFF90F, 0x3E64C64A,
    0xBAB2F342, 0x3C5292E1, 0x3BCABFFA, 0xBB05C513, 0xBA04F5FC, 0x3B27DC3E, 0x3BCB59A5, 0xBBB1CB04,
    0xBB976509, 0xBC03913F, 0xBBC1ED59, 0x3BF6F570, 0xBB36B885, 0xBBAC3D2A, 0x3BA0870B, 0xBAC4838A,
    0x3B66D0E5, 0xBB9C4D67, 0x3B6099DC, 0x3B8E028A, 0xBB9D9148, 0xBBFE28A8, 0x3AB1D467, 0x3B0D2A14,
    0x3BB14827, 0xBC1D1DEE, 0x3C07EBA3, 0x3A1E16E5, 0x3BE3DAF3, 0xBBB28CA4, 0x3A083FB9, 0xBB625EC5,
    0xBB0A789B, 0xBB308712, 0xB9C8B499, 0x3B94AC42, 0x3A40A8D7, 0x3B9772DE, 0x38CDC474, 0x3B57E817,
    0x3ACD6E8C, 0x3B6D02E7, 0xBB77A3E4, 0xBA0E074A, 0x3B8C82D8, 0xBB4F5436, 0xBB0C1507, 0x3B6E024E,
    0xBB879697, 0x3B21F46E, 0x3B0A39BF, 0xBC098966, 0x3A39C8DC, 0xBB10747F, 0xBAF573DD, 0x3BD14757,
    0x3BC93C1C, 0x3B072F15, 0x3C23A243, 0x3C19CEBF, 0x3B9D2D6B, 0x3C0F6C50, 0xBC0F00E8, 0x3B8F46A2,
    0xB9398A28, 0x3B6868F0, 0x3AF6CC73, 0xBA258512, 0xB938BD93, 0x3A728D08, 0x3B18B0CF, 0xBB0E261F,
    0xBB04800A, 0xBB733CDF, 0xBB45211B, 0x3B896363, 0xBAD4405E, 0xBB4EEC24, 0x3B4F2E4D, 0xBA8C865C,
};
constexpr std::uint32_t linuxMonoAudio[] = {
    0xBDD3E499, 0x3EB8A684, 0xBE1D7371, 0xBE967BFC, 0x3E35CE76, 0x3E1B7D55, 0x3E65B5F7, 0x3E22A4B8,
    0xBE8C0133, 0xBE1E0961, 0x3D1667CA, 0xBE68B8EF, 0x3DA0CE6B, 0x3D1FC8F3, 0xBE60DC02, 0x3D76DF1C,
    0x3C24AC04, 0x3B9DF6A3, 0xBBFEC4A2, 0xBC0DE0B1, 0x3B16DE29, 0x3C041485, 0x3A85F6F4, 0x3A1EECC0,
    0x3C1A7602, 0x3BF3E212, 0xBBA8CDA9, 0xBBCCC782, 0x3C196003, 0x3A272A8F, 0x3BD2A3D1, 0xBB9CC1FC,
    0xBF02B961, 0x3F99892A, 0xBEF2BDC9, 0xBF6F8291, 0x3F1C6E4D, 0x3F09456A, 0x3F52D1E9, 0x3F1B40D7,
    0xBF89E318, 0xBF20416C, 0x3E1C56F8, 0xBF76E6E8, 0x3EAD7AA6, 0x3E2E88B9, 0xBF77E8B1, 0x3E893BD4,
    0x3D3A4293, 0x3CC0F932, 0xBD2C877C, 0xBD53CE0A, 0x3C73AA6D, 0x3D6A2EDD, 0x3C01EFFD, 0x3BABB024,
    0x3DBB0E4C, 0x3DA4EE3B, 0xBD7D27AE, 0xBDA4C8DC, 0x3DF7B077, 0x3C038379, 0x3D9FED69, 0xBD5FE0A6,
    0xBCD79AEB, 0x3DE97B23, 0xBD6DB1C5, 0xBE07E9B9, 0x3DC27E62, 0x3DB22ECB, 0x3E094E20, 0x3DCEFEC4,
    0xBE393C6F, 0xBDD87714, 0x3CD0A707, 0xBE24F93C, 0x3D689717, 0x3CEB60EB, 0xBE27CE2F, 0x3D383C1C,
    0x3BF0D643, 0x3B56DFE4, 0xBB9F5548, 0xBBA1A287, 0x3A9B3EE5, 0x3B73D20C, 0x39DC9F55, 0x39775BD9,
    0x3B69B992, 0x3B335EF4, 0xBAEFE395, 0xBB0C193B, 0x3B4A0055, 0x39543A41, 0x3B00ADC1, 0xBAB4001E,
    0xBB159B99, 0x3C1451CE, 0xBB96792E, 0xBC295FB9, 0x3BF09F48, 0x3BDC6A25, 0x3C325173, 0x3C033459,
    0xBC66C567, 0xBC073F98, 0x3B066692, 0xBC54C54C, 0x3B93F737, 0x3B131E5A, 0xBC51A38C, 0x3B6AA8F3,
    0x3B7A1559, 0x3B4E6B65, 0xBBA54354, 0xBBB570F6, 0x3ABD1650, 0x3BA1920C, 0x3A1F8BDC, 0x39B80F51,
    0x3BADF1E4, 0x3B857E3A, 0xBB32884B, 0xBB5087E9, 0x3B9655D4, 0x399DF22A, 0x3B3F886F, 0xBB05F62C,
};
} // namespace

TEST(LinuxReference, coefficientsOfTheCompressorMatchOverControlsAndRates)
{
    using dovrik_compressor::ControlValues;
    const ControlValues controls[] = {
        {2.0f, -20.0f, 50.148f, 100.237f, 0.0f},
        {4.0f, -30.0f, 5.0f, 80.0f, 12.0f},
        {0.5f, 0.0f, 0.3f, 500.0f, -80.0f},
        {60.0f, 40.0f, 0.0f, 0.01f, 80.0f},
        {1.0f / 60.0f, -40.0f, 500.0f, 250.0f, -12.5f},
        {1.0f, 0.0f, 13.7f, 1.3f, 33.3f},
    };
    // At 48000 Hz, attack and release times and gains where MinGW-w64's expf and powf were seen to
    // round the other way than glibc's (found by a sweep of 200000 times and gains).
    const ControlValues lastBitCases[] = {
        {2.0f, -20.0f, 0.0900000036f, 0.0900000036f, -78.7751999f},
        {2.0f, -20.0f, 1.5625f, 1.5625f, -68.0344009f},
        {2.0f, -20.0f, 2.40750003f, 2.40750003f, -48.2088013f},
        {2.0f, -20.0f, 2.69249988f, 2.69249988f, -36.5608025f},
        {2.0f, -20.0f, 3.00249982f, 3.00249982f, -12.5456009f},
        {2.0f, -20.0f, 4.91750002f, 4.91750002f, 3.72159576f},
        {2.0f, -20.0f, 6.43249989f, 6.43249989f, 14.1752014f},
        {2.0f, -20.0f, 7.83500004f, 7.83500004f, 24.0311966f},
    };
    std::vector<float> values;
    const auto add = [&](const ControlValues& c, float rate)
    {
        const auto k = dovrik_compressor::computeCoefficients(c, 1.0f / rate, 2.0f / rate);
        values.insert(values.end(), {k.makeupTarget, k.releasePole, k.attackPole, k.gainPole});
    };
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const auto& c : controls)
            add(c, rate);
    for (const auto& c : lastBitCases)
        add(c, 48000.0f);
    compareWithLinux("linuxCoefficients", values, linuxCoefficients, coefficientTolerance);
}

TEST(LinuxReference, timeMappingMatchesBothWays)
{
    std::vector<float> values;
    for (int i = 0; i <= 20; ++i)
        values.push_back(dovrik::timeFromNormalised(static_cast<float>(i) / 20.0f));
    for (const float ms : {0.3f, 5.0f, 50.148f, 100.237f, 250.0f, 499.0f})
        values.push_back(dovrik::normalisedFromTime(ms));
    compareWithLinux("linuxTimeMapping", values, linuxTimeMapping, coefficientTolerance);
}

class LinuxReferenceAudio : public DeliverableTest
{
};

TEST_P(LinuxReferenceAudio, matchesAtFourSettingsOverALoudSignal)
{
    // Host values of Ratio, Threshold, Attack, Release and Makeup Gain: the defaults, hard and fast
    // compression with make-up, and an expander (ratio below 1), at 44100 Hz.
    const float settings[][5] = {
        {0.7542373f, 0.25f, 0.24759097f, 0.41227183f, 0.5f},
        {0.9f, 0.3f, 0.1f, 0.3f, 0.6f},
        {0.2f, 0.45f, 0.02f, 0.7f, 0.4f},
    };
    constexpr std::size_t length = 16384, stride = 509, block = 512;
    std::vector<float> values;
    for (const auto& setting : settings)
    {
        for (VstInt32 i = 0; i < 5; ++i)
            plugin->setParameter(i, setting[i]);
        plugin->dispatch(effMainsChanged, 0, 0); // suspend and resume: start from cleared memories
        plugin->dispatch(effMainsChanged, 0, 1);
        auto signal = dovrik_host_test::loudNoise(channels(), length);
        for (std::size_t at = 0; at < length; at += block)
        {
            auto runs = dovrik_host_test::runsAt(signal, at);
            plugin->processReplacing(runs.data(), runs.data(), static_cast<VstInt32>(block));
        }
        for (const auto& channel : signal)
            for (std::size_t i = stride; i < length; i += stride)
                values.push_back(channel[i]);
    }
    // At 48000 Hz, typed-in times and a gain whose coefficients round differently on Windows (see the
    // coefficients above): the difference shows in the audio.
    plugin->open(48000.0, dovrik_host_test::maxHostBlock);
    const char* typed[][2] = {
        {"0", "4:1"}, {"1", "-30 dB"}, {"2", "1.5625 ms"}, {"3", "2.40750003 ms"}, {"4", "-12.5456009 dB"}};
    for (const auto& [index, text] : typed)
        plugin->dispatch(effString2Parameter, std::atoi(index), 0, const_cast<char*>(text));
    auto signal = dovrik_host_test::loudNoise(channels(), length);
    for (std::size_t at = 0; at < length; at += block)
    {
        auto runs = dovrik_host_test::runsAt(signal, at);
        plugin->processReplacing(runs.data(), runs.data(), static_cast<VstInt32>(block));
    }
    for (const auto& channel : signal)
        for (std::size_t i = stride; i < length; i += stride)
            values.push_back(channel[i]);

    if (channels() == 2)
        compareWithLinux("linuxStereoAudio", values, linuxStereoAudio, audioTolerance);
    else
        compareWithLinux("linuxMonoAudio", values, linuxMonoAudio, audioTolerance);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, LinuxReferenceAudio,
                         ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
