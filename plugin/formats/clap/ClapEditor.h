// The gui extension of one instance: the plug-in's editor at a fixed size, embedded in the host's
// window. On Linux the host's main loop drives the framework's event loop through posix-fd-support:
// every descriptor the framework watches (its message queue, the X connection) is registered with
// the host, which calls on_fd when one is ready; nothing polls or sleeps on a timer of ours. Without
// posix-fd-support no window API is offered. On Windows the editor embeds in the host's HWND and the
// framework's messages are window messages of the host's main thread, dispatched by the host's own
// message loop as for the other formats' editors. Main thread throughout.
#pragma once

#include "ClapInterface.h"
#include "EditorLink.h"
#include "Identity.h"

#include <memory>

namespace dovrik::clap_format
{
class Editor
{
public:
    // The editor of the instance that link shows (the instance outlives it); it holds the framework
    // for as long as it lives.
    Editor(EditorLink& link, const Identity& identity, const clap_host_t* host);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // clap.gui and clap.posix-fd-support for this instance, or null.
    const void* extension(const char* id) const;

    // The editor's state, behind the extension's calls.
    struct Window;
    Window* state() const { return window.get(); }

private:
    std::unique_ptr<Window> window;
};
} // namespace dovrik::clap_format
