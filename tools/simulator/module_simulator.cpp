// kavorm-module-simulator: a stand-in for a module's configuration service.
// It answers "VormCommonPrivate:GetConfigurationValue" requests on one TCP
// port with bare-XML "VormCommonPrivate:ByteArrayResponse" replies taken from
// a key-value file, one request per connection.
//
//   kavorm-module-simulator [--bind ADDR] [--port N] [--values FILE]
//
// An unknown key is answered with iReturnValue -1 and syserrno 2.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

const char kEnvelopeEnd[] = "</SOAP-ENV:Envelope>";

std::map<std::string, std::string> loadValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        std::exit(2);
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The key's bytes from the request's <item> elements, up to the terminating zero.
std::string keyOf(const std::string& request) {
    std::string key;
    size_t keyStart = request.find("<key");
    size_t keyEnd = request.find("</key>", keyStart == std::string::npos ? 0 : keyStart);
    if (keyStart == std::string::npos || keyEnd == std::string::npos)
        return key;
    for (size_t p = request.find("<item>", keyStart); p != std::string::npos && p < keyEnd;
         p = request.find("<item>", p + 1)) {
        int byte = std::atoi(request.c_str() + p + 6);
        if (byte == 0)
            break;
        key.push_back(static_cast<char>(byte));
    }
    return key;
}

std::string reply(const std::string& baseUri, const std::string* value) {
    std::string items;
    std::string bytes = value ? *value + '\0' : std::string();
    for (unsigned char c : bytes)
        items += "<item>" + std::to_string(c) + "</item>";
    std::string status = value ? "<iReturnValue>0</iReturnValue><syserrno>0</syserrno>"
                               : "<iReturnValue>-1</iReturnValue><syserrno>2</syserrno>";
    std::string array = value ? "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[" +
                                    std::to_string(bytes.size()) + "]\">" + items + "</sArray>"
                              : "<sArray></sArray>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:VormCommonPrivate=\"" + baseUri + "VormCommonPrivate.xsd\">"
           "<SOAP-ENV:Body><VormCommonPrivate:ByteArrayResponse><sResponse>" + status + "</sResponse>" + array +
           "</VormCommonPrivate:ByteArrayResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

void serve(int client, const std::map<std::string, std::string>& values, const std::string& baseUri) {
    std::string request;
    char buffer[4096];
    while (request.find(kEnvelopeEnd) == std::string::npos) {
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
        if (request.size() > (1u << 20))
            return;
    }
    std::string key = keyOf(request);
    auto it = values.find(key);
    std::string answer = reply(baseUri, it == values.end() ? nullptr : &it->second);
    std::cerr << "request for \"" << key << "\": " << (it == values.end() ? "unknown" : it->second) << "\n";
    send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace

int main(int argc, char** argv) {
    std::string bind = "127.0.0.1";
    int port = 5555;
    std::string valuesPath = "data/module-values.txt";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--bind") bind = argv[i + 1];
        else if (opt == "--port") port = std::atoi(argv[i + 1]);
        else if (opt == "--values") valuesPath = argv[i + 1];
        else {
            std::cerr << "usage: " << argv[0] << " [--bind ADDR] [--port N] [--values FILE]\n";
            return 2;
        }
    }
    auto values = loadValues(valuesPath);
    std::signal(SIGPIPE, SIG_IGN);

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, bind.c_str(), &addr.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0) {
        std::perror("kavorm-module-simulator");
        return 1;
    }
    std::cerr << "serving " << values.size() << " values on " << bind << ":" << port << "\n";
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        serve(client, values, KAVORM_SERVICE_URI_BASE);
        close(client);
    }
}
