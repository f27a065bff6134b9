/*
 * Takes one run from the command line to an exit status. runProgram parses the options, installs
 * signal handlers that write to a pipe, waits for a session if NSM_URL is set, then builds the
 * core, opens the JACK client, loads settings, activates and connects. waitForEnd then polls the
 * pipes and the session manager's descriptor until something ends the run. Headless it has the
 * main thread; with a window it runs on a second thread beside JUCE's event loop. Pipes wake that
 * thread, and callAsync or stopDispatchLoop reaches back to the window.
 */
#include "Program.h"

#include "DovrikVersion.h"
#include "Engine.h"
#include "Nsm.h"
#include "Options.h"
#include "PluginProcessor.h"
#include "Settings.h"
#include "Window.h"
#include "WindowManagerAtoms.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace dovrik::jack
{
namespace
{
// How long the session manager has to answer the announce with an open.
constexpr int sessionAnswerMilliseconds = 10000;

// SIGINT and SIGTERM write a byte here; the program's loop reads it.
int signalWrite = -1;

// Does nothing but write(), which is async-signal-safe; printing or taking a lock here could
// deadlock. A failed write on a full pipe loses nothing, since bytes already waiting wake the
// loop.
void onSignal(int)
{
    const char byte = 's';
    [[maybe_unused]] const auto written = ::write(signalWrite, &byte, 1);
}

// A wake-up line for poll(): a byte means "look here", and its value is not examined. The object
// owns both descriptors, so copying is deleted to keep them from being closed twice.
struct Pipe
{
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        // O_NONBLOCK lets drain() stop at an empty pipe and keeps a writer, the signal handler
        // included, from hanging on a full one.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        ::close(read);
        ::close(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void drain() const
    {
        char bytes[64];
        // With 70 bytes waiting the reads give 64, then 6, then -1 (EAGAIN), which ends the loop.
        // Several raises thus collapse into one wake-up.
        while (::read(read, bytes, sizeof bytes) > 0)
        {
        }
    }
    void raise() const
    {
        const char byte = 'x';
        [[maybe_unused]] const auto written = ::write(write, &byte, 1);
    }
};

// What the loop needs from runProgram, as plain pointers to objects that runProgram owns. They are
// filled in as startup proceeds; core, engine and both pipes must be set before waitForEnd runs.
struct Context
{
    const char* program;
    PluginCore* core = nullptr;
    Engine* engine = nullptr;
    // Null when no session manager is in charge; the code tests this to tell the two modes apart.
    NsmClient* nsm = nullptr;
    // Comes from the session's folder, or else from the client name JACK granted, so without a
    // session it is known only after engine.open().
    std::string settingsPath;
    const Pipe* signals = nullptr;
    // The Engine holds the write end; a byte here wakes the loop when the server ends.
    const Pipe* shutdown = nullptr;
    std::string lastMessage; // the last failure said, for the window to show too
};

void say(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

// Empties the queue that nsm.receive() fills, answering in order of arrival. Runs on the thread of
// waitForEnd, so the window is reached through showGui and not touched directly.
void answerSessionEvents(Context& context, const std::function<void(bool)>& showGui)
{
    auto& nsm = *context.nsm;
    while (!nsm.events.empty())
    {
        // Copied, because pop_front() destroys the queued event.
        const auto event = nsm.events.front();
        nsm.events.pop_front();
        switch (event.kind)
        {
        case NsmClient::Event::Kind::save:
        {
            std::string message;
            if (saveSettings(*context.core, context.settingsPath, message))
                nsm.reply("/nsm/client/save", "OK");
            else
            {
                say(context.program, message);
                nsm.error("/nsm/client/save", -1, message);
            }
            break;
        }
        // The client name and settings path are fixed at startup, so a second open is answered
        // with an error and the current session goes on.
        case NsmClient::Event::Kind::open:
            nsm.error("/nsm/client/open", -1, "this client cannot switch sessions while it runs");
            break;
        case NsmClient::Event::Kind::showGui:
        case NsmClient::Event::Kind::hideGui:
            // Headless runs pass an empty function, and show and hide requests are then dropped.
            if (showGui)
            {
                const bool shown = event.kind == NsmClient::Event::Kind::showGui;
                showGui(shown);
                nsm.guiShown(shown);
            }
            break;
        }
    }
}

// Waits for the end: a signal (exitOk), the server going away (exitServerGone), or a byte on stop
// (exitOk); meanwhile answers the session manager. guiHidden: a byte there reports the window hidden.
int waitForEnd(Context& context, const Pipe* stop, const Pipe* guiHidden,
               const std::function<void(bool)>& showGui)
{
    for (;;)
    {
        // Room for the most there can be: two fixed entries and three optional ones. The set is
        // rebuilt on each round.
        pollfd fds[5];
        nfds_t count = 0;
        fds[count++] = {context.signals->read, POLLIN, 0};
        fds[count++] = {context.shutdown->read, POLLIN, 0};
        // Each index is noted before its optional entry is added. With a window under a session
        // they are 2, 3 and 4; headless under a session all three are 2, and the null checks below
        // keep the session's entry from being read as a stop.
        const nfds_t stopAt = count;
        if (stop != nullptr)
            fds[count++] = {stop->read, POLLIN, 0};
        const nfds_t hiddenAt = count;
        if (guiHidden != nullptr)
            fds[count++] = {guiHidden->read, POLLIN, 0};
        const nfds_t sessionAt = count;
        if (context.nsm != nullptr)
            fds[count++] = {context.nsm->descriptor(), POLLIN, 0};
        if (::poll(fds, count, -1) < 0)
            continue; // EINTR: the signal's byte is waiting
        // Tested first, so a signal that arrives together with the server's end still gives
        // exitOk.
        if ((fds[0].revents & POLLIN) != 0)
            return exitOk;
        if ((fds[1].revents & POLLIN) != 0 || context.engine->serverGone())
        {
            const auto reason = context.engine->shutdownReason();
            say(context.program,
                "the JACK server went away" + (reason.empty() ? "" : " (" + reason + ")") + "; exiting");
            return exitServerGone;
        }
        if (stop != nullptr && (fds[stopAt].revents & POLLIN) != 0)
            return exitOk;
        if (guiHidden != nullptr && (fds[hiddenAt].revents & POLLIN) != 0)
        {
            // Without draining, the byte would make every later poll() return at once and the loop
            // would spin.
            guiHidden->drain();
            if (context.nsm != nullptr)
                context.nsm->guiShown(false);
        }
        if (context.nsm != nullptr && (fds[sessionAt].revents & POLLIN) != 0)
        {
            context.nsm->receive();
            answerSessionEvents(context, showGui);
        }
    }
}

int exitFor(const OpenError& error)
{
    switch (error.kind)
    {
    case OpenError::Kind::noServer:
        return exitNoServer;
    case OpenError::Kind::nameTaken:
        return exitNameTaken;
    default:
        return exitFailure;
    }
}

// A failure shown to a user who started the program from the application menu, where no one reads
// stderr: a message box of the framework's, until it is dismissed. Message thread, event loop not
// yet running; returns once the box is closed.
void showFault(const Identity& identity, const std::string& message)
{
    makeWindowManagerAtoms();
    // showAsync returns without waiting; the box is shown and answered by the dispatch loop below,
    // which the callback ends.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle(identity.name)
                                     .withMessage(juce::String(message))
                                     .withButton("Quit"),
                                 [](int) { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

// The window's run: the framework's event loop on this thread, the program's loop beside it.
int runWindow(Context& context, DovrikCompressorAudioProcessor& processor, const std::string& title)
{
    Pipe stop;
    Pipe guiHidden;
    // Declared empty before the window is built because the close callback refers to this
    // variable; the callback runs later, from the event loop.
    std::unique_ptr<EditorWindow> window;
    const bool underSession = context.nsm != nullptr;
    // On an X server without a window manager the window's first requests name atoms only one makes.
    makeWindowManagerAtoms();
    window = std::make_unique<EditorWindow>(processor, title,
                                            [&]
                                            {
                                                if (!underSession)
                                                {
                                                    juce::MessageManager::getInstance()->stopDispatchLoop();
                                                    return;
                                                }
                                                // NSM's optional-GUI rule: closing hides the window.
                                                window->setVisible(false);
                                                // The NSM client belongs to the loop's thread once
                                                // that has started, so the hiding is passed on
                                                // through the pipe and reported from there.
                                                guiHidden.raise();
                                            });
    window->setVisible(true);
    // Still single-threaded here: the loop's thread, which takes over the NSM client, starts
    // below.
    if (underSession)
        context.nsm->guiShown(true);

    int status = exitOk;
    std::thread loop(
        [&]
        {
            // setVisible must run on the message thread, so the change is queued there. The
            // session manager is told of the new state without waiting for it.
            const auto showGui = [&](bool shown)
            { juce::MessageManager::callAsync([&window, shown] { window->setVisible(shown); }); };
            // Written on this thread and read by the other after join(), so it needs no lock.
            status = waitForEnd(context, &stop, &guiHidden, showGui);
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    // If the window was closed, this byte ends waitForEnd. If the loop ended first, nobody reads
    // it and join() returns all the same.
    stop.raise();
    loop.join();
    // Destroyed after the join, since the loop's thread holds references to it.
    window.reset();
    if (status == exitServerGone && !underSession)
        showFault(processor.identity, context.lastMessage + ".");
    return status;
}
} // namespace

int runProgram(int argc, char** argv, const Identity& identity, const char* program)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    Options options;
    try
    {
        options = parseOptions(arguments);
    }
    catch (const UsageError& error)
    {
        say(program, error.what());
        return exitUsage;
    }
    // Help and version return before the display check, so both work without a window system.
    if (options.help)
    {
        std::fputs(helpText(program, identity).c_str(), stdout);
        return exitOk;
    }
    if (options.version)
    {
        std::printf("%s (%s) %s\n", program, identity.name, DOVRIK_VERSION_STRING);
        return exitOk;
    }

    const bool gui = !options.noGui;
    // An empty DISPLAY counts as unset.
    if (gui && (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0'))
    {
        say(program, "no window system to show the editor in (DISPLAY is not set); run it with --no-gui");
        return exitFailure;
    }

    // Declared before the Engine, so they are destroyed after it and the write end it holds stays
    // open for its lifetime.
    const Pipe signals;
    const Pipe shutdown;
    // Must precede the sigaction calls: a handler that ran sooner would write to -1 and the signal
    // would be lost.
    signalWrite = signals.write;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls such as read() resume by themselves. poll() is not restarted and returns
    // EINTR, which both polling loops answer by going round again.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a closed pipe or socket then fails with EPIPE instead of killing the program.
    std::signal(SIGPIPE, SIG_IGN);

    Context context;
    context.program = program;
    context.signals = &signals;
    context.shutdown = &shutdown;

    // Under a session manager the session names the client and keeps its files.
    std::unique_ptr<NsmClient> nsm;
    std::string clientName = options.name.empty() ? std::string(program) : options.name;
    // True for a name chosen by the user or the session, false for the default one. The name in
    // use is later asked of engine.clientName().
    bool exactName = !options.name.empty();
    if (const char* url = std::getenv("NSM_URL"); url != nullptr && *url != '\0')
    {
        nsm = std::make_unique<NsmClient>(url);
        if (!nsm->valid())
        {
            say(program, std::string("cannot reach the session manager at NSM_URL ") + url);
            return exitSessionFailed;
        }
        nsm->announce(identity.name, gui ? ":optional-gui:" : "", program);
        // One fixed deadline for the whole wait: if another message arrives after 4000 ms, the
        // next poll() gets 6000 ms, not a fresh 10000.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(sessionAnswerMilliseconds);
        // Tested before refusal and deadline, so an open already queued wins over both.
        while (nsm->events.empty() || nsm->events.front().kind != NsmClient::Event::Kind::open)
        {
            if (!nsm->events.empty())
            {
                nsm->events.pop_front(); // nothing to save or show before a session is open
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (nsm->refused)
            {
                say(program, "the session manager refused the client: " + nsm->refusal);
                return exitSessionFailed;
            }
            if (left.count() <= 0)
            {
                say(program, std::string("no session from the session manager at ") + url);
                return exitSessionFailed;
            }
            // The signal pipe is polled too, so Ctrl-C ends the wait at once. On a timeout or
            // EINTR the loop goes round and works out the time left again.
            pollfd fds[2] = {{signals.read, POLLIN, 0}, {nsm->descriptor(), POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(left.count())) > 0)
            {
                if ((fds[0].revents & POLLIN) != 0)
                    return exitOk;
                nsm->receive();
            }
        }
        const auto open = nsm->events.front();
        nsm->events.pop_front();
        clientName = open.clientId;
        exactName = true;
        std::error_code error;
        // A failure is not reported here; saveSettings makes the folder again and gives a message
        // if it cannot write.
        std::filesystem::create_directories(open.path, error);
        context.settingsPath = (std::filesystem::path(open.path) / "settings.state").string();
        context.nsm = nsm.get();
    }

    // With a window the processor holds the core, for the editor's link; headless the core alone.
    std::optional<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<DovrikCompressorAudioProcessor> processor;
    std::unique_ptr<PluginCore> ownCore;
    if (gui)
    {
        // JUCE must be initialised before the processor exists and shut down after it; declaring
        // framework first gives that order of destruction.
        framework.emplace();
        processor = std::make_unique<DovrikCompressorAudioProcessor>(identity);
    }
    else
        ownCore = std::make_unique<PluginCore>(identity);
    // Exactly one of the two pointers is set, depending on gui.
    PluginCore& core = processor != nullptr ? processor->core : *ownCore;
    context.core = &core;

    Engine::quietLibrary();
    Engine engine(core, shutdown.write);
    context.engine = &engine;
    // Started from the application menu, a failure is shown in a window as well.
    const auto fail = [&](const std::string& message, int status)
    {
        say(program, message);
        // fail is used only before the open request has been answered, so under a session this is
        // its answer and no box appears.
        if (nsm != nullptr)
            nsm->error("/nsm/client/open", -1, message);
        else if (gui)
        {
            // A signal now ends the program as it would without the box.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            showFault(identity, message + ".");
        }
        return status;
    };
    if (const auto error = engine.open(clientName, exactName))
        return fail(error->message, exitFor(*error));
    // Uses the granted name, which can differ from the one asked for when exactName is false.
    if (nsm == nullptr)
        context.settingsPath = userSettingsPath(engine.clientName());
    // loadSettings returns false for a missing file as well; the exists() test keeps a first start
    // silent.
    if (!loadSettings(core, context.settingsPath) && std::filesystem::exists(context.settingsPath))
        say(program, "the settings in " + context.settingsPath + " are damaged; starting from the defaults");
    // Applied after the file is loaded, so the command line wins over remembered values.
    for (const auto& [index, value] : options.parameters)
        core.setNativeValue(index, value);

    if (const auto error = engine.activate())
        return fail(error->message, exitFor(*error));
    // Comes after activate() because JACK connects ports of active clients only. The first port
    // that fails ends the program.
    for (const bool input : {true, false})
        for (const auto& [channel, port] :
             portPairs(input ? options.connectIn : options.connectOut, identity.numChannels))
        {
            std::string message;
            if (!engine.connect(input, channel, port, message))
            {
                // Closed first, because fail may keep a box open until the user dismisses it, and
                // the client would stay in the JACK graph meanwhile.
                engine.close();
                return fail(message, exitUnknownPort);
            }
        }
    // Sent last, so the session manager hears OK only when settings, activation and connections
    // are all done.
    if (nsm != nullptr)
        nsm->reply("/nsm/client/open", "OK");

    int status = exitOk;
    if (gui)
        status = runWindow(context, *processor, std::string(identity.name) + " - " + engine.clientName());
    else
        status = waitForEnd(context, nullptr, nullptr, {});

    engine.close();
    // Under a session manager the session saves when it asks to; otherwise the settings that ran are
    // remembered for the next start.
    if (nsm == nullptr)
    {
        std::string message;
        if (!saveSettings(core, context.settingsPath, message))
        {
            say(program, message);
            // A failed save turns success into exitFailure but leaves a status such as
            // exitServerGone as it is.
            if (status == exitOk)
                status = exitFailure;
        }
    }
    return status;
}
} // namespace dovrik::jack
