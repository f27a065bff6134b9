#include "Nsm.h"

#include <cstring>

#include <unistd.h>

namespace dovrik::jack
{
namespace
{
// liblo's LO_TT_IMMEDIATE, written without its C compound literal.
constexpr lo_timetag immediately{0U, 1U};

// An argument as liblo lays it out: the bytes of the message, at any alignment (so never read as a
// member of its union).
const char* text(lo_arg* arg)
{
    return reinterpret_cast<const char*>(arg);
}

bool typesAre(const char* types, const char* expected)
{
    return types != nullptr && std::strcmp(types, expected) == 0;
}
} // namespace

NsmClient::NsmClient(const std::string& url)
{
    address = lo_address_new_from_url(url.c_str());
    // Replies come back to the port of the socket we send from; on the loopback address when the
    // manager is local (liblo's default binds every address).
    server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    if (server != nullptr)
        lo_server_add_method(server, nullptr, nullptr, onMessage, this);
}

NsmClient::~NsmClient()
{
    if (server != nullptr)
        lo_server_free(server);
    if (address != nullptr)
        lo_address_free(address);
}

int NsmClient::descriptor() const
{
    return server != nullptr ? lo_server_get_socket_fd(server) : -1;
}

void NsmClient::announce(const std::string& applicationName, const std::string& capabilities,
                         const std::string& executable)
{
    lo_send_from(address, server, immediately, "/nsm/server/announce", "sssiii", applicationName.c_str(),
                 capabilities.c_str(), executable.c_str(), 1, 2, static_cast<int>(::getpid()));
}

bool NsmClient::receive()
{
    bool any = false;
    while (lo_server_recv_noblock(server, 0) > 0)
        any = true;
    return any;
}

bool NsmClient::receive(int milliseconds)
{
    if (lo_server_recv_noblock(server, milliseconds) <= 0)
        return false;
    receive();
    return true;
}

void NsmClient::reply(const std::string& request, const std::string& message)
{
    lo_send_from(address, server, immediately, "/reply", "ss", request.c_str(), message.c_str());
}

void NsmClient::error(const std::string& request, int code, const std::string& message)
{
    lo_send_from(address, server, immediately, "/error", "sis", request.c_str(), code, message.c_str());
}

void NsmClient::guiShown(bool shown)
{
    lo_send_from(address, server, immediately,
                 shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", "");
}

int NsmClient::onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message,
                         void* client)
{
    // Every message comes from the network: its types are checked before any argument is read.
    auto& self = *static_cast<NsmClient*>(client);
    const std::string name = path != nullptr ? path : "";
    if (name == "/nsm/client/open" && typesAre(types, "sss") && argc == 3)
        self.events.push_back({Event::Kind::open, text(argv[0]), text(argv[2])});
    else if (name == "/nsm/client/save" && typesAre(types, ""))
        self.events.push_back({Event::Kind::save, {}, {}});
    else if (name == "/nsm/client/show_optional_gui" && typesAre(types, ""))
        self.events.push_back({Event::Kind::showGui, {}, {}});
    else if (name == "/nsm/client/hide_optional_gui" && typesAre(types, ""))
        self.events.push_back({Event::Kind::hideGui, {}, {}});
    else if (name == "/reply" && argc >= 1 && types != nullptr && types[0] == 's' &&
             std::strcmp(text(argv[0]), "/nsm/server/announce") == 0)
        self.announced = true;
    else if (name == "/error" && typesAre(types, "sis") &&
             std::strcmp(text(argv[0]), "/nsm/server/announce") == 0)
    {
        self.refused = true;
        self.refusal = text(argv[2]);
    }
    return 0;
}
} // namespace dovrik::jack
