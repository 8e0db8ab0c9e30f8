// libopcclient.so: the OPC client library of "Asuan" lines, with the eleven functions of
// platform/opc/OpcApi.h, speaking Modbus TCP (libmodbus) to the line's PLC.
//
// The station's tag server parameter names the PLC: "modbus://HOST[:PORT][?unit=N]" (port 502
// and unit 1 unless given). The tags the station names map to registers through the tag map
// (sim/opc/TagMap.h) in the file the settings name (sim/opc/LibrarySettings.h), by default
// "opctags.map" beside this library; the map is read at each ConnectOPC. A server name or a
// map line the library cannot take is reported on standard error, naming the file and line,
// and ConnectOPC fails.
//
// Results follow the failure contract of OpcApi.h: a negative result is a failure, and a failed
// read leaves an empty value and the quality 0. Every function may be called from any thread:
// requests on one connection take turns on its socket, while groups, items and DisconnectOPC
// never wait for the network.

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/opc/OpcApi.h"
#include "sim/opc/LibrarySettings.h"
#include "sim/opc/ModbusConnection.h"
#include "sim/opc/TagMap.h"

namespace {

using sim::plc::ModbusConnection;

constexpr std::int32_t kFailure = -1;
constexpr std::int32_t kQualityGood = 192;
constexpr std::size_t kMaxText = 100;

// The connections by handle. A caller takes a shared pointer under the table's lock and works
// on the connection without it, so a disconnect from another thread never frees a connection
// still in use and never waits for its request.
class Table {
public:
    std::int32_t add(std::shared_ptr<ModbusConnection> connection) {
        std::lock_guard guard(lock_);
        const std::int32_t handle = next_++;
        connections_[handle] = std::move(connection);
        return handle;
    }
    std::shared_ptr<ModbusConnection> find(std::int32_t handle) {
        std::lock_guard guard(lock_);
        const auto it = connections_.find(handle);
        return it == connections_.end() ? nullptr : it->second;
    }
    bool remove(std::int32_t handle) {
        std::shared_ptr<ModbusConnection> gone;
        std::lock_guard guard(lock_);
        const auto it = connections_.find(handle);
        if (it == connections_.end()) {
            return false;
        }
        gone = std::move(it->second);
        connections_.erase(it);
        return true;
    }

private:
    std::mutex lock_;
    std::map<std::int32_t, std::shared_ptr<ModbusConnection>> connections_;
    std::int32_t next_ = 1;
};

// Never destroyed: a host thread may still be inside a call while the process exits.
Table& table() {
    static Table* instance = new Table;
    return *instance;
}

std::string boundedText(const char* text) {
    return text == nullptr ? std::string() : std::string(text, ::strnlen(text, kMaxText));
}

std::string libraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&table), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void report(const std::string& message) {
    std::fprintf(stderr, "libopcclient: %s\n", message.c_str());
}

// The whole number a value carries: an integer, a whole double or a text holding one.
std::optional<std::int64_t> wholeValue(const OpcValor& valor) {
    switch (valor.tipo) {
        case OPC_INTEIRO:
            return valor.inteiro;
        case OPC_REAL:
            if (std::isfinite(valor.real) && std::trunc(valor.real) == valor.real &&
                std::fabs(valor.real) < 1e9) {
                return static_cast<std::int64_t>(valor.real);
            }
            return std::nullopt;
        case OPC_TEXTO: {
            std::string text = boundedText(valor.texto);
            const auto first = text.find_first_not_of(" \t");
            const auto last = text.find_last_not_of(" \t");
            if (first == std::string::npos) {
                return std::nullopt;
            }
            text = text.substr(first, last - first + 1);
            char* end = nullptr;
            errno = 0;
            const long long number = std::strtoll(text.c_str(), &end, 10);
            if (errno != 0 || end != text.c_str() + text.size()) {
                return std::nullopt;
            }
            return number;
        }
        default:
            return std::nullopt;
    }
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

OPC_EXPORT std::int32_t ConnectOPC(const char* /*maquina*/, const char* servidor,
                                   std::int32_t /*bufferizado*/) {
    const std::string name = boundedText(servidor);
    const auto server = sim::plc::parseServerName(name);
    if (!server) {
        report("\"" + name + "\" is not a PLC name \"modbus://HOST[:PORT][?unit=N]\"");
        return kFailure;
    }
    const sim::plc::LibrarySettings settings = sim::plc::readLibrarySettings(libraryFolder());
    auto map = sim::plc::loadTagMap(settings.tagMapPath);
    if (!map.map) {
        report(map.error);
        return kFailure;
    }
    auto connection = std::make_shared<ModbusConnection>(*server, std::move(*map.map), settings);
    if (!connection->open()) {
        return kFailure;
    }
    return table().add(std::move(connection));
}

OPC_EXPORT std::int32_t AddOPCGroup(std::int32_t conexao, const char* /*grupo*/,
                                    std::int32_t* /*taxa*/, float* /*banda*/) {
    const auto c = table().find(conexao);
    return c ? c->addGroup() : kFailure;
}

OPC_EXPORT std::int32_t NumberOfOPCItems(std::int32_t conexao) {
    const auto c = table().find(conexao);
    return c ? static_cast<std::int32_t>(c->map().size()) : kFailure;
}

OPC_EXPORT std::int32_t GetOPCItemName(std::int32_t conexao, std::int32_t indice, char* nome,
                                       std::int32_t tamanho) {
    if (nome == nullptr || tamanho <= 0) {
        return kFailure;
    }
    nome[0] = '\0';
    const auto c = table().find(conexao);
    if (!c || indice < 0 || static_cast<std::size_t>(indice) >= c->map().size()) {
        return kFailure;
    }
    const std::string& name = c->map().names()[static_cast<std::size_t>(indice)];
    const std::size_t length = std::min<std::size_t>(name.size(), std::size_t(tamanho) - 1);
    std::memcpy(nome, name.data(), length);
    nome[length] = '\0';
    return 0;
}

OPC_EXPORT std::int32_t AddOPCItem(std::int32_t conexao, std::int32_t grupo, const char* item) {
    const auto c = table().find(conexao);
    if (!c || item == nullptr) {
        return kFailure;
    }
    return c->addItem(grupo, boundedText(item)).value_or(kFailure);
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
        return kFailure;
    }
    const auto value = c->read(grupo, item);
    if (!value) {
        return kFailure;
    }
    valor->tipo = OPC_INTEIRO;
    valor->inteiro = *value;
    valor->real = *value;
    if (qualidade != nullptr) {
        *qualidade = kQualityGood;
    }
    return 0;
}

OPC_EXPORT std::int32_t ConvertFileTimeToVBDate(const std::int64_t* horario, double* data) {
    if (horario == nullptr || data == nullptr) {
        return kFailure;
    }
    *data = static_cast<double>(*horario) / kFileTimeStepsPerDay - kDaysTo1899;
    return 0;
}

OPC_EXPORT std::int32_t WriteOPCItem(std::int32_t conexao, std::int32_t grupo, std::int32_t item,
                                     const OpcValor* valor, std::int32_t /*reservado*/) {
    const auto c = table().find(conexao);
    if (!c || valor == nullptr) {
        return kFailure;
    }
    const auto value = wholeValue(*valor);
    return value && c->write(grupo, item, *value) ? 0 : kFailure;
}

OPC_EXPORT std::int32_t RemoveOPCItem(std::int32_t conexao, std::int32_t grupo, std::int32_t item) {
    const auto c = table().find(conexao);
    return c && c->removeItem(grupo, item) ? 0 : kFailure;
}

OPC_EXPORT std::int32_t RemoveOPCGroup(std::int32_t conexao, std::int32_t grupo) {
    const auto c = table().find(conexao);
    return c && c->removeGroup(grupo) ? 0 : kFailure;
}

OPC_EXPORT std::int32_t DisconnectOPC(std::int32_t conexao) {
    return table().remove(conexao) ? 0 : kFailure;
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
