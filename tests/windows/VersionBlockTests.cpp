// The version block of both DLLs, both VST3 modules and both CLAP plug-ins as Windows reads it
// (GetFileVersionInfoW, under Wine here): the fixed file and product versions, and every string table with
// every string in it, which must be exactly the one US English / Windows Latin-1 table with its five strings.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    const char* path;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// One node of the block: a 16-bit length, value length and type, a key, then the value and the
// children, each aligned to 4 bytes from the start of the block.
struct Node
{
    std::u16string key;
    const std::uint8_t* value = nullptr;
    std::size_t valueBytes = 0;
    bool text = false;
    std::vector<Node> children;
};

std::size_t aligned(std::size_t offset)
{
    return (offset + 3) & ~std::size_t{3};
}

std::uint16_t word(const std::uint8_t* base, std::size_t offset)
{
    return static_cast<std::uint16_t>(base[offset] | (base[offset + 1] << 8));
}

// Parses the node at offset within [0, end); returns false on any length that leaves its parent.
bool parse(const std::uint8_t* base, std::size_t offset, std::size_t end, Node& node, std::size_t& next)
{
    if (offset + 6 > end)
        return false;
    const std::size_t length = word(base, offset);
    const std::size_t valueLength = word(base, offset + 2);
    node.text = word(base, offset + 4) == 1;
    const std::size_t nodeEnd = offset + length;
    if (length < 6 || nodeEnd > end)
        return false;
    std::size_t at = offset + 6;
    while (true)
    {
        if (at + 2 > nodeEnd)
            return false;
        const auto c = static_cast<char16_t>(word(base, at));
        at += 2;
        if (c == 0)
            break;
        node.key.push_back(c);
    }
    at = aligned(at);
    // A text value's length counts 16-bit characters, a binary one's bytes.
    node.valueBytes = node.text ? valueLength * 2 : valueLength;
    if (at + node.valueBytes > nodeEnd)
        return false;
    node.value = base + at;
    at = aligned(at + node.valueBytes);
    while (at < nodeEnd)
    {
        Node child;
        std::size_t after = 0;
        if (!parse(base, at, nodeEnd, child, after))
            return false;
        node.children.push_back(std::move(child));
        at = aligned(after);
    }
    next = nodeEnd;
    return true;
}

std::u16string textOf(const Node& node)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < node.valueBytes; i += 2)
    {
        const auto c = static_cast<char16_t>(node.value[i] | (node.value[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

std::string narrow(const std::u16string& text)
{
    return {text.begin(), text.end()};
}

class VersionBlock : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        const std::wstring path = std::filesystem::absolute(GetParam().path).wstring();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version block in " << GetParam().path;
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
        std::size_t end = 0;
        ASSERT_TRUE(parse(block.data(), 0, word(block.data(), 0), root, end)) << "damaged version block";
    }

    std::vector<std::uint8_t> block;
    Node root;
};

TEST_P(VersionBlock, hasFileVersion1000AndProductVersion0000)
{
    EXPECT_EQ(narrow(root.key), "VS_VERSION_INFO");
    ASSERT_EQ(root.valueBytes, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, root.value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0u);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));

    // What a Windows program asks for reads the same.
    VS_FIXEDFILEINFO* queried = nullptr;
    UINT queriedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&queried), &queriedSize));
    EXPECT_EQ(queried->dwFileVersionMS, 0x00010000u);
}

TEST_P(VersionBlock, holdsExactlyOneUsEnglishLatin1StringTableWithTheFiveStrings)
{
    std::map<std::string, std::map<std::string, std::string>> tables;
    std::vector<std::uint32_t> translations;
    for (const Node& section : root.children)
    {
        if (section.key == u"StringFileInfo")
        {
            for (const Node& table : section.children)
                for (const Node& entry : table.children)
                    tables[narrow(table.key)][narrow(entry.key)] = narrow(textOf(entry));
        }
        else if (section.key == u"VarFileInfo")
        {
            for (const Node& variable : section.children)
            {
                EXPECT_EQ(narrow(variable.key), "Translation");
                for (std::size_t i = 0; i + 3 < variable.valueBytes; i += 4)
                    translations.push_back(word(variable.value, i) |
                                           (std::uint32_t{word(variable.value, i + 2)} << 16));
            }
        }
        else
        {
            ADD_FAILURE() << "unexpected section " << narrow(section.key);
        }
    }

    const std::map<std::string, std::map<std::string, std::string>> expected = {
        {"040904E4",
         {{"CompanyName", "Dovrik"},
          {"FileDescription", "Dovrik Compressor Stereo"},
          {"FileVersion", "1.0.0"},
          {"ProductName", "Dovrik Compressor Stereo"},
          {"ProductVersion", "1.0.0"}}},
    };
    EXPECT_EQ(tables, expected);
    // Language 0x0409 in the low word, code page 1252 in the high one.
    EXPECT_EQ(translations, std::vector<std::uint32_t>{0x04E40409u});

    wchar_t* company = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\CompanyName",
                               reinterpret_cast<void**>(&company), &length));
    EXPECT_EQ(std::wstring(company), L"Dovrik");
}

// The VST3 modules and the CLAP plug-ins carry the VST 2.4 DLLs' block.
INSTANTIATE_TEST_SUITE_P(BothDlls, VersionBlock,
                         ::testing::Values(Case{"Stereo", DOVRIK_STEREO_PLUGIN},
                                           Case{"Mono", DOVRIK_MONO_PLUGIN},
                                           Case{"StereoVst3", DOVRIK_STEREO_VST3_MODULE},
                                           Case{"MonoVst3", DOVRIK_MONO_VST3_MODULE},
                                           Case{"StereoClap", DOVRIK_STEREO_CLAP},
                                           Case{"MonoClap", DOVRIK_MONO_CLAP}),
                         [](const auto& test) { return std::string(test.param.name); });
} // namespace
