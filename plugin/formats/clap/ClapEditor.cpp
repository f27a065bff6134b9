#if defined(__linux__)
// The framework declares its X11 window system, whose display the descriptor callback reads, only
// when asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "ClapEditor.h"

#include "ClapPlugin.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#if defined(__linux__)
// The framework's list of its event loop's descriptors and its callback for one; this header has no
// include guard, so it is included here only.
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace dovrik::clap_format
{
namespace
{
// The host's window the editor embeds in: an X11 window on Linux, an HWND on Windows.
#if defined(_WIN32)
constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;

void* parentHandle(const clap_window_t& parent)
{
    return parent.win32;
}
#else
constexpr const char* windowApi = CLAP_WINDOW_API_X11;

void* parentHandle(const clap_window_t& parent)
{
    return reinterpret_cast<void*>(parent.x11);
}
#endif
} // namespace

#if defined(__linux__)
namespace
{
// The host whose main loop watches the framework's descriptors. One for the whole library, as the
// framework's event loop is one: the host of the first open editor, until it closes. Main thread.
class HostEventLoop final : private juce::LinuxEventLoopInternal::Listener
{
public:
    static void attach(const clap_host_t* host, const clap_host_posix_fd_support_t* fds)
    {
        if (instance == nullptr)
            instance = new HostEventLoop;
        instance->users.push_back({host, fds});
        instance->refresh();
    }

    static void detach(const clap_host_t* host)
    {
        if (instance == nullptr)
            return;
        auto& users = instance->users;
        for (auto it = users.begin(); it != users.end(); ++it)
            if (it->host == host)
            {
                users.erase(it);
                break;
            }
        instance->refresh();
        if (users.empty())
        {
            delete instance;
            instance = nullptr;
        }
    }

    static bool watches(int fd) { return instance != nullptr && instance->registered.count(fd) != 0; }

private:
    struct User
    {
        const clap_host_t* host;
        const clap_host_posix_fd_support_t* fds;
    };

    HostEventLoop() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this); }

    ~HostEventLoop() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this); }

    void fdCallbacksChanged() override { refresh(); }

    // Registers the framework's current descriptors with the first user's host, and unregisters
    // what is no longer wanted, or all of them when that host changed.
    void refresh()
    {
        const User wanted = users.empty() ? User{nullptr, nullptr} : users.front();
        if (attached.host != wanted.host)
        {
            for (const int fd : registered)
                attached.fds->unregister_fd(attached.host, fd);
            registered.clear();
            attached = wanted;
        }
        if (attached.host == nullptr)
            return;
        const auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
        const std::set<int> now(current.begin(), current.end());
        for (auto it = registered.begin(); it != registered.end();)
        {
            if (now.count(*it) == 0)
            {
                attached.fds->unregister_fd(attached.host, *it);
                it = registered.erase(it);
            }
            else
            {
                ++it;
            }
        }
        for (const int fd : now)
            if (registered.count(fd) == 0 && attached.fds->register_fd(attached.host, fd, CLAP_POSIX_FD_READ))
                registered.insert(fd);
    }

    static inline HostEventLoop* instance = nullptr;
    std::vector<User> users;
    User attached{nullptr, nullptr};
    std::set<int> registered;
};
} // namespace
#endif

struct Editor::Window
{
    Window(EditorLink& linkToShow, const Identity& identityToUse, const clap_host_t* hostToUse)
        : link(linkToShow), identity(identityToUse), host(hostToUse)
    {
    }

    // The framework's message manager and event loop, on the host's main thread, for as long as the
    // instance lives.
    juce::ScopedJuceInitialiser_GUI framework;
    EditorLink& link;
    const Identity& identity;
    const clap_host_t* host;
    const clap_host_posix_fd_support_t* hostFds = nullptr;
    // The framework's owner of the open editor, never processing (the instance's core does): made
    // with the editor and gone after it. The editor sees the plug-in through link.
    std::unique_ptr<DovrikCompressorAudioProcessor> owner;
    std::unique_ptr<DovrikCompressorAudioProcessorEditor> editor;
    double scale = 1.0;
    bool created = false;

    // On Windows the framework's messages are window messages of the host's main thread, which the
    // host's own loop dispatches; on Linux the host watches the framework's descriptors.
    bool hostDrivesEventLoop() const
    {
#if defined(_WIN32)
        return true;
#else
        return hostFds != nullptr;
#endif
    }

    // The window API the editor embeds with. Asked by plug-in scanners too, whose hosts may give no
    // descriptor support; create() is what needs the host's.
    bool apiSupported(const char* api, bool floating) const
    {
#if defined(__linux__) || defined(_WIN32)
        return api != nullptr && !floating && std::strcmp(api, windowApi) == 0;
#else
        (void)api;
        (void)floating;
        return false;
#endif
    }

    bool create(const char* api, bool floating)
    {
        if (created || !hostDrivesEventLoop() || !apiSupported(api, floating))
            return false;
#if defined(__linux__) || defined(_WIN32)
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
#if defined(__linux__)
        HostEventLoop::attach(host, hostFds);
#endif
        created = true;
        try
        {
            owner = std::make_unique<DovrikCompressorAudioProcessor>(identity);
            editor = std::make_unique<DovrikCompressorAudioProcessorEditor>(*owner, link);
        }
        catch (...)
        {
            destroy();
            return false;
        }
        editor->setScaleFactor(static_cast<float>(scale));
        return true;
#else
        return false;
#endif
    }

    void destroy()
    {
        if (!created)
            return;
        editor.reset();
        owner.reset();
        created = false;
#if defined(__linux__)
        HostEventLoop::detach(host);
#endif
    }

    bool setScale(double newScale)
    {
        if (!std::isfinite(newScale) || newScale < 0.25 || newScale > 8.0)
            return false;
        scale = newScale;
        if (editor != nullptr)
            editor->setScaleFactor(static_cast<float>(scale));
        return true;
    }

    bool size(std::uint32_t* width, std::uint32_t* height) const
    {
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;
        *width = static_cast<std::uint32_t>(std::lround(editor->getWidth() * scale));
        *height = static_cast<std::uint32_t>(std::lround(editor->getHeight() * scale));
        return true;
    }

    bool setParent(const clap_window_t* parent)
    {
        if (editor == nullptr || parent == nullptr || parent->api == nullptr ||
            std::strcmp(parent->api, windowApi) != 0 || parentHandle(*parent) == nullptr)
            return false;
        editor->setVisible(false);
#if defined(_WIN32)
        // The framework makes the window of a component that is not opaque a layered one, which a
        // child window cannot be everywhere; the editor fills all of its area.
        editor->setOpaque(true);
#endif
        editor->addToDesktop(0, parentHandle(*parent));
        editor->setVisible(true);
        return true;
    }
};

namespace
{
Editor::Window* windowOf(const clap_plugin_t* p)
{
    auto* editor = editorOf(p);
    return editor != nullptr ? editor->state() : nullptr;
}

const clap_plugin_gui_t gui{
    [](const clap_plugin_t* p, const char* api, bool floating)
    {
        auto* w = windowOf(p);
        return w != nullptr && w->apiSupported(api, floating);
    },
    [](const clap_plugin_t* p, const char** api, bool* floating)
    {
        auto* w = windowOf(p);
        if (w == nullptr || api == nullptr || floating == nullptr || !w->apiSupported(windowApi, false))
            return false;
        *api = windowApi;
        *floating = false;
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool floating)
    {
        auto* w = windowOf(p);
        try
        {
            return w != nullptr && w->create(api, floating);
        }
        catch (...)
        {
            return false;
        }
    },
    [](const clap_plugin_t* p)
    {
        if (auto* w = windowOf(p))
            w->destroy();
    },
    [](const clap_plugin_t* p, double scale)
    {
        auto* w = windowOf(p);
        return w != nullptr && w->setScale(scale);
    },
    [](const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    {
        auto* w = windowOf(p);
        return w != nullptr && w->size(width, height);
    },
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [](const clap_plugin_t*, std::uint32_t*, std::uint32_t*) { return false; },
    [](const clap_plugin_t* p, std::uint32_t width, std::uint32_t height)
    {
        // The size is fixed: only the editor's own is accepted.
        std::uint32_t w = 0, h = 0;
        auto* window = windowOf(p);
        return window != nullptr && window->size(&w, &h) && w == width && h == height;
    },
    [](const clap_plugin_t* p, const clap_window_t* parent)
    {
        auto* w = windowOf(p);
        try
        {
            return w != nullptr && w->setParent(parent);
        }
        catch (...)
        {
            return false;
        }
    },
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t* p)
    {
        auto* w = windowOf(p);
        if (w == nullptr || w->editor == nullptr)
            return false;
        w->editor->setVisible(true);
        return true;
    },
    [](const clap_plugin_t* p)
    {
        auto* w = windowOf(p);
        if (w == nullptr || w->editor == nullptr)
            return false;
        w->editor->setVisible(false);
        return true;
    },
};

#if defined(__linux__)
const clap_plugin_posix_fd_support_t fdSupport{
    [](const clap_plugin_t* p, int fd, std::uint32_t)
    {
        if (windowOf(p) == nullptr || !HostEventLoop::watches(fd))
            return;
        try
        {
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
            // Painting and other calls read X events into the display's queue, where they no longer
            // make the connection readable: a mouse release read that way waited for the next event
            // the host saw. The connection's callback takes what is queued, and returns at once when
            // nothing is.
            if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
                if (auto* display = windowSystem->getDisplay())
                {
                    const int connection = juce::X11Symbols::getInstance()->xConnectionNumber(display);
                    if (connection != fd && HostEventLoop::watches(connection))
                        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
                }
        }
        catch (...)
        {
        }
    }};
#endif
} // namespace

Editor::Editor(EditorLink& link, const Identity& identity, const clap_host_t* host)
    : window(std::make_unique<Window>(link, identity, host))
{
#if defined(__linux__)
    if (host->get_extension != nullptr)
    {
        const auto* fds = static_cast<const clap_host_posix_fd_support_t*>(
            host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT));
        if (fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr)
            window->hostFds = fds;
    }
#endif
}

Editor::~Editor()
{
    window->destroy();
}

// The editor is offered to every host, so that a plug-in scanner which gives no descriptor support
// (Qtractor scans in a host of its own, then remembers the answer) still records one. On Linux, in a
// host without posix-fd-support nothing would run the editor's event loop, so it is not created.
const void* Editor::extension(const char* id) const
{
#if defined(__linux__) || defined(_WIN32)
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &gui;
#else
    (void)id;
#endif
#if defined(__linux__)
    if (window->hostFds != nullptr && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &fdSupport;
#endif
    return nullptr;
}
} // namespace dovrik::clap_format
