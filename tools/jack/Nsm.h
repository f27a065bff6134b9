// The client's side of the NSM session protocol (OSC over UDP, Debian's liblo): the announce, and the
// session manager's open, save and optional-GUI requests as events for the program's own loop. The
// session manager ends a client with SIGTERM; the program's signal handling does the rest.
#pragma once

#include <lo/lo.h>

#include <deque>
#include <string>

namespace dovrik::jack
{
class NsmClient
{
public:
    struct Event
    {
        enum class Kind
        {
            open,
            save,
            showGui,
            hideGui
        };
        Kind kind;
        std::string path;     // open: where the client keeps its files (a folder we make)
        std::string clientId; // open: the JACK client name to use
    };

    // Talks to the session manager at url (NSM_URL's value). valid() is false when liblo cannot
    // read the address or make a socket.
    explicit NsmClient(const std::string& url);
    ~NsmClient();
    NsmClient(const NsmClient&) = delete;
    NsmClient& operator=(const NsmClient&) = delete;

    bool valid() const { return server != nullptr && address != nullptr; }
    // The descriptor to poll for the manager's messages.
    int descriptor() const;

    // capabilities: ":optional-gui:" or empty.
    void announce(const std::string& applicationName, const std::string& capabilities,
                  const std::string& executable);
    // Reads the messages waiting (never blocks) into events. Returns false when nothing came.
    bool receive();
    // Waits up to milliseconds for a message and reads it.
    bool receive(int milliseconds);

    std::deque<Event> events;
    bool announced = false; // the manager answered the announce
    bool refused = false;   // the manager answered it with an error
    std::string refusal;

    void reply(const std::string& request, const std::string& message);
    void error(const std::string& request, int code, const std::string& message);
    void guiShown(bool shown);

private:
    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                         void* client);

    lo_server server = nullptr;
    lo_address address = nullptr;
};
} // namespace dovrik::jack
