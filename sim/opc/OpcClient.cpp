// libopcclient.so: the OPC client library of "Asuan" lines, with the eleven functions of
// platform/opc/OpcApi.h, speaking to the simulated PLC of "devsim plc" (or any server of the
// line protocol of sim/opc/PlcProtocol.h) over TCP.
//
// Where a connection goes. ConnectOPC takes the station's server name (the PLC tag server
// parameter) and the machine name:
//   - "host:port" connects there, for example "127.0.0.1:4840";
//   - a bare port number connects to that port on the machine named, or on 127.0.0.1 when the
//     machine name is empty;
//   - any other name (the name a real OPC server is registered under, such as the demo
//     plant's "Korva.SimuladorPLC.1") goes to the environment variable KORVA_OPC_ENDPOINT,
//     which holds "host:port" or a port; without it, to 127.0.0.1:4840, the port "devsim plc"
//     listens on unless told otherwise.
// A name that resolves to nothing, or a PLC that does not answer, makes ConnectOPC return -1.
//
// Results. ConnectOPC returns a handle from 1 up, -1 on failure. AddOPCGroup and AddOPCItem
// return a handle from 1 up, 0 on failure (unknown connection, group or tag). The other
// functions return 1 on success and 0 on failure; NumberOfOPCItems returns the count, 0 on
// failure. A failed read leaves an empty value and the quality 0 (bad); a good read gives the
// quality 192 (good) and the current time as time stamp.
//
// Threads. Every function may be called from any thread at any time: the connection table has
// a lock of its own and each connection one more, held while its request and answer cross the
// socket, so two threads never mix their lines on one connection. A connection whose socket
// broke is opened again once by the next request, so a PLC that restarted is found again.
// Requests give up after three seconds without an answer.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/opc/OpcApi.h"
#include "sim/opc/PlcProtocol.h"

namespace {

using namespace sim::plc;

constexpr int kTimeoutMs = 3000;
constexpr std::int32_t kQualityGood = 192;

struct Endpoint {
    std::string host;
    std::string port;
};

std::optional<Endpoint> splitEndpoint(const std::string& text, const std::string& machine) {
    const auto allDigits = [](const std::string& s) {
        return !s.empty() && s.size() <= 5 &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto validPort = [&](const std::string& s) {
        return allDigits(s) && std::stoi(s) >= 1 && std::stoi(s) <= 65535;
    };
    if (validPort(text)) {
        return Endpoint{machine.empty() ? "127.0.0.1" : machine, text};
    }
    const auto colon = text.rfind(':');
    if (colon != std::string::npos && colon > 0 && validPort(text.substr(colon + 1))) {
        return Endpoint{text.substr(0, colon), text.substr(colon + 1)};
    }
    return std::nullopt;
}

std::optional<Endpoint> resolveEndpoint(const std::string& server, const std::string& machine) {
    if (auto direct = splitEndpoint(server, machine)) {
        return direct;
    }
    const char* mapped = std::getenv("KORVA_OPC_ENDPOINT");
    if (mapped != nullptr) {
        return splitEndpoint(mapped, machine);
    }
    return Endpoint{machine.empty() ? "127.0.0.1" : machine, "4840"};
}

int openSocket(const Endpoint& endpoint) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found) != 0) {
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            int error = ETIMEDOUT;
            if (::poll(&waiting, 1, kTimeoutMs) == 1) {
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
            result = error == 0 ? 0 : -1;
        }
        if (result != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}

// One OPC connection: its socket, its groups and items. Requests are serialised by `lock`.
class Connection {
public:
    explicit Connection(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}
    ~Connection() { closeSocket(); }

    std::mutex lock;
    std::set<std::int32_t> groups;
    std::map<std::int32_t, std::pair<std::int32_t, std::string>> items;  // handle: group, name
    std::int32_t nextGroup = 1;
    std::int32_t nextItem = 1;

    // Sends one request and returns the fields of an "OK" answer after "OK"; nothing when the
    // PLC refused it or could not be reached. Caller holds `lock`.
    std::optional<std::vector<std::string>> request(const std::vector<std::string>& fields) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0) {
                fd_ = openSocket(endpoint_);
                buffer_.clear();
                if (fd_ < 0) {
                    return std::nullopt;
                }
            }
            std::optional<std::string> answer;
            if (sendLine(encodeLine(fields) + "\n")) {
                answer = receiveLine();
            }
            if (!answer) {
                // The socket broke or the PLC went silent: the answer of this request could
                // still arrive later and be taken for the next one's, so start afresh.
                closeSocket();
                continue;
            }
            auto decoded = decodeLine(*answer);
            if (!decoded || decoded->empty() || (*decoded)[0] != "OK") {
                return std::nullopt;
            }
            decoded->erase(decoded->begin());
            return decoded;
        }
        return std::nullopt;
    }

    bool connected() const { return fd_ >= 0; }

private:
    bool sendLine(const std::string& line) {
        std::size_t done = 0;
        while (done < line.size()) {
            pollfd waiting{fd_, POLLOUT, 0};
            if (::poll(&waiting, 1, kTimeoutMs) != 1) {
                return false;
            }
            const ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::optional<std::string> receiveLine() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            if (buffer_.size() > kMaxLine) {
                return std::nullopt;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) != 1) {
                return std::nullopt;
            }
            char chunk[1024];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void closeSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    Endpoint endpoint_;
    int fd_ = -1;
    std::string buffer_;
};

// The connections by handle. A caller takes a shared pointer under the table's lock and then
// works under the connection's own lock, so a slow PLC never holds up the other connections
// and a disconnect from another thread never frees a connection still in use.
class Table {
public:
    std::int32_t add(std::shared_ptr<Connection> connection) {
        std::lock_guard guard(lock_);
        const std::int32_t handle = next_++;
        connections_[handle] = std::move(connection);
        return handle;
    }
    std::shared_ptr<Connection> find(std::int32_t handle) {
        std::lock_guard guard(lock_);
        const auto it = connections_.find(handle);
        return it == connections_.end() ? nullptr : it->second;
    }
    bool remove(std::int32_t handle) {
        std::lock_guard guard(lock_);
        return connections_.erase(handle) > 0;
    }

private:
    std::mutex lock_;
    std::map<std::int32_t, std::shared_ptr<Connection>> connections_;
    std::int32_t next_ = 1;
};

Table& table() {
    static Table instance;
    return instance;
}

std::string boundedText(const char* text) {
    return text == nullptr ? std::string() : std::string(text, ::strnlen(text, kMaxText));
}

std::optional<std::string> itemName(Connection& c, std::int32_t group, std::int32_t item) {
    const auto it = c.items.find(item);
    if (it == c.items.end() || it->second.first != group) {
        return std::nullopt;
    }
    return it->second.second;
}

void clearValue(OpcValor* valor) {
    valor->tipo = OPC_VAZIO;
    valor->inteiro = 0;
    valor->real = 0;
    valor->texto[0] = '\0';
}

// 100 ns steps between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;
constexpr double kFileTimeStepsPerDay = 864000000000.0;
// Days between 1601-01-01 and 1899-12-30.
constexpr double kDaysTo1899 = 109205.0;

std::int64_t fileTimeNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochAsFileTime +
           std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

}  // namespace

#define OPC_EXPORT extern "C" __attribute__((visibility("default")))

OPC_EXPORT std::int32_t ConnectOPC(const char* maquina, const char* servidor,
                                   std::int32_t /*bufferizado*/) {
    const auto endpoint = resolveEndpoint(boundedText(servidor), boundedText(maquina));
    if (!endpoint) {
        return -1;
    }
    auto connection = std::make_shared<Connection>(*endpoint);
    {
        // The PLC must answer, not merely accept the connection.
        std::lock_guard guard(connection->lock);
        if (!connection->request({"COUNT"})) {
            return -1;
        }
    }
    return table().add(std::move(connection));
}

OPC_EXPORT std::int32_t AddOPCGroup(std::int32_t conexao, const char* /*grupo*/,
                                    std::int32_t* /*taxa*/, float* /*banda*/) {
    const auto c = table().find(conexao);
    if (!c) {
        return 0;
    }
    std::lock_guard guard(c->lock);
    const std::int32_t handle = c->nextGroup++;
    c->groups.insert(handle);
    return handle;
}

OPC_EXPORT std::int32_t NumberOfOPCItems(std::int32_t conexao) {
    const auto c = table().find(conexao);
    if (!c) {
        return 0;
    }
    std::lock_guard guard(c->lock);
    const auto answer = c->request({"COUNT"});
    if (!answer || answer->empty()) {
        return 0;
    }
    const auto count = parseInteger((*answer)[0]);
    return count && *count > 0 && *count < 1000000 ? static_cast<std::int32_t>(*count) : 0;
}

OPC_EXPORT std::int32_t GetOPCItemName(std::int32_t conexao, std::int32_t indice, char* nome,
                                       std::int32_t tamanho) {
    if (nome == nullptr || tamanho <= 0) {
        return 0;
    }
    nome[0] = '\0';
    const auto c = table().find(conexao);
    if (!c) {
        return 0;
    }
    std::lock_guard guard(c->lock);
    const auto answer = c->request({"NAME", std::to_string(indice)});
    if (!answer || answer->empty()) {
        return 0;
    }
    const std::string& name = (*answer)[0];
    const std::size_t length = std::min<std::size_t>(name.size(), std::size_t(tamanho) - 1);
    std::memcpy(nome, name.data(), length);
    nome[length] = '\0';
    return 1;
}

OPC_EXPORT std::int32_t AddOPCItem(std::int32_t conexao, std::int32_t grupo, const char* item) {
    const auto c = table().find(conexao);
    if (!c || item == nullptr) {
        return 0;
    }
    std::lock_guard guard(c->lock);
    const std::string name = boundedText(item);
    if (c->groups.count(grupo) == 0 || !c->request({"ITEM", name})) {
        return 0;
    }
    const std::int32_t handle = c->nextItem++;
    c->items[handle] = {grupo, name};
    return handle;
}

OPC_EXPORT std::int32_t ReadOPCItem(std::int32_t conexao, std::int32_t grupo, std::int32_t item,
                                    OpcValor* valor, std::int64_t* horario,
                                    std::int32_t* qualidade) {
    if (valor != nullptr) {
        clearValue(valor);
    }
    if (qualidade != nullptr) {
        *qualidade = 0;
    }
    if (horario != nullptr) {
        *horario = fileTimeNow();
    }
    const auto c = table().find(conexao);
    if (!c || valor == nullptr) {
        return 0;
    }
    std::lock_guard guard(c->lock);
    const auto name = itemName(*c, grupo, item);
    if (!name) {
        return 0;
    }
    const auto answer = c->request({"READ", *name});
    if (!answer || answer->size() != 2) {
        return 0;
    }
    const auto value = valueFromFields((*answer)[0], (*answer)[1]);
    if (!value) {
        return 0;
    }
    switch (value->kind) {
        case Value::Kind::Integer:
            valor->tipo = OPC_INTEIRO;
            valor->inteiro = static_cast<std::int32_t>(value->integer);
            valor->real = static_cast<double>(value->integer);
            break;
        case Value::Kind::Text:
            valor->tipo = OPC_TEXTO;
            std::memcpy(valor->texto, value->text.data(), value->text.size());
            valor->texto[value->text.size()] = '\0';
            break;
        case Value::Kind::Empty:
            break;
    }
    if (qualidade != nullptr) {
        *qualidade = kQualityGood;
    }
    return 1;
}

OPC_EXPORT std::int32_t ConvertFileTimeToVBDate(const std::int64_t* horario, double* data) {
    if (horario == nullptr || data == nullptr) {
        return 0;
    }
    *data = static_cast<double>(*horario) / kFileTimeStepsPerDay - kDaysTo1899;
    return 1;
}

OPC_EXPORT std::int32_t WriteOPCItem(std::int32_t conexao, std::int32_t grupo, std::int32_t item,
                                     const OpcValor* valor, std::int32_t /*reservado*/) {
    const auto c = table().find(conexao);
    if (!c || valor == nullptr) {
        return 0;
    }
    Value value;
    switch (valor->tipo) {
        case OPC_INTEIRO:
            value = Value::ofInteger(valor->inteiro);
            break;
        case OPC_REAL:
            value = Value::ofInteger(static_cast<std::int64_t>(valor->real));
            break;
        case OPC_TEXTO:
            value = Value::ofText(boundedText(valor->texto));
            break;
        case OPC_VAZIO:
            break;
        default:
            return 0;
    }
    std::lock_guard guard(c->lock);
    const auto name = itemName(*c, grupo, item);
    if (!name) {
        return 0;
    }
    std::vector<std::string> fields{"WRITE", *name};
    for (std::string& f : valueFields(value)) {
        fields.push_back(std::move(f));
    }
    return c->request(fields) ? 1 : 0;
}

OPC_EXPORT std::int32_t RemoveOPCItem(std::int32_t conexao, std::int32_t grupo, std::int32_t item) {
    const auto c = table().find(conexao);
    if (!c) {
        return 0;
    }
    std::lock_guard guard(c->lock);
    if (!itemName(*c, grupo, item)) {
        return 0;
    }
    c->items.erase(item);
    return 1;
}

OPC_EXPORT std::int32_t RemoveOPCGroup(std::int32_t conexao, std::int32_t grupo) {
    const auto c = table().find(conexao);
    if (!c) {
        return 0;
    }
    std::lock_guard guard(c->lock);
    if (c->groups.erase(grupo) == 0) {
        return 0;
    }
    std::erase_if(c->items, [grupo](const auto& entry) { return entry.second.first == grupo; });
    return 1;
}

OPC_EXPORT std::int32_t DisconnectOPC(std::int32_t conexao) {
    return table().remove(conexao) ? 1 : 0;
}

// The exported functions must keep the types the station looks them up with.
static_assert(std::is_same_v<decltype(&ConnectOPC), ConnectOPC_t>);
static_assert(std::is_same_v<decltype(&AddOPCGroup), AddOPCGroup_t>);
static_assert(std::is_same_v<decltype(&NumberOfOPCItems), NumberOfOPCItems_t>);
static_assert(std::is_same_v<decltype(&GetOPCItemName), GetOPCItemName_t>);
static_assert(std::is_same_v<decltype(&AddOPCItem), AddOPCItem_t>);
static_assert(std::is_same_v<decltype(&ReadOPCItem), ReadOPCItem_t>);
static_assert(std::is_same_v<decltype(&ConvertFileTimeToVBDate), ConvertFileTimeToVBDate_t>);
static_assert(std::is_same_v<decltype(&WriteOPCItem), WriteOPCItem_t>);
static_assert(std::is_same_v<decltype(&RemoveOPCItem), RemoveOPCItem_t>);
static_assert(std::is_same_v<decltype(&RemoveOPCGroup), RemoveOPCGroup_t>);
static_assert(std::is_same_v<decltype(&DisconnectOPC), DisconnectOPC_t>);
