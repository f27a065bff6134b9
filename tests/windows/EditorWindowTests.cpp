// The DLL's editor in a Windows window, driven the way a Windows host drives a VST 2.4 editor: the
// effect is loaded through VSTPluginMain, the editor opens into a window of ours (effEditGetRect,
// effEditOpen with its HWND), and this thread pumps the window messages and sends effEditIdle. The
// pixels are read back from the editor's window into a DIB. Under Wine this needs an X display
// (CTest runs it under xvfb-run).
#include "PluginHost.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using dovrik::vst2host::LoadedPlugin;

struct Rgb
{
    int r, g, b;
};

std::string text(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

bool same(Rgb a, Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

void pumpFor(LoadedPlugin& plugin, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        plugin.dispatch(effEditIdle);
        Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

bool pumpUntil(LoadedPlugin& plugin, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < end)
        pumpFor(plugin, 20);
    return condition();
}

// The window's client area as it is on screen, copied into a 32-bit top-down DIB.
class Capture
{
public:
    Capture(HWND window, int width, int height)
        : w(width), h(height), pixels(static_cast<std::size_t>(width * height))
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = GetDC(window);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        GdiFlush();
        std::memcpy(pixels.data(), bits, pixels.size() * sizeof(std::uint32_t));
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, screen);
    }

    Rgb at(int x, int y) const
    {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y * w + x)];
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                static_cast<int>(p & 0xff)};
    }

private:
    int w, h;
    std::vector<std::uint32_t> pixels;
};

HWND makeHostWindow(int width, int height)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DovrikTestHostWindow";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Dovrik test host", WS_POPUP | WS_VISIBLE, 0,
                                  0, width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window != nullptr)
        UpdateWindow(window);
    return window;
}
} // namespace

TEST(EditorWindow, opensIn424By414PixelsInTheHostsWindowAndPaintsItsBackground)
{
    std::string error;
    auto plugin = LoadedPlugin::load(DOVRIK_STEREO_PLUGIN, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->open(44100.0, 512);
    ASSERT_NE(plugin->effect().flags & effFlagsHasEditor, 0);

    ERect* rect = nullptr;
    ASSERT_NE(plugin->dispatch(effEditGetRect, 0, 0, &rect), 0);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 424);
    EXPECT_EQ(rect->bottom - rect->top, 414);

    HWND host = makeHostWindow(424, 414);
    ASSERT_NE(host, nullptr) << "CreateWindowExW failed: " << GetLastError();
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, host), 1);

    // The editor is a child window of ours, of its own size.
    HWND editor = GetWindow(host, GW_CHILD);
    ASSERT_NE(editor, nullptr) << "the editor made no child window";
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right - client.left, 424);
    EXPECT_EQ(client.bottom - client.top, 414);

    const Rgb background{0xab, 0xad, 0xa6};
    ASSERT_TRUE(pumpUntil(*plugin, [&] { return same(Capture(editor, 424, 414).at(2, 2), background); }))
        << "the editor never painted its background; the window shows "
        << text(Capture(editor, 424, 414).at(2, 2));
    pumpFor(*plugin, 200);

    const Capture picture(editor, 424, 414);
    const struct
    {
        int x, y;
    } groundPoints[] = {{2, 2}, {421, 200}, {200, 347}, {419, 411}, {4, 200}};
    for (const auto& point : groundPoints)
        EXPECT_TRUE(same(picture.at(point.x, point.y), background))
            << point.x << "," << point.y << " shows " << text(picture.at(point.x, point.y));
    // The curve view's column 0 is filled from its top with the gradient's green at the defaults.
    const Rgb columnTop = picture.at(8 + 90, 36 + 1);
    EXPECT_LE(std::abs(columnTop.r - 0x36) + std::abs(columnTop.g - 0x93) + std::abs(columnTop.b - 0x36), 9)
        << text(columnTop);

    plugin->dispatch(effEditClose);
    pumpFor(*plugin, 50);
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr) << "the editor's window outlived effEditClose";
    DestroyWindow(host);
}
