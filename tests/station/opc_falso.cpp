// An OPC client library for the tests of the reading thread: the eleven functions of the
// station's interface over tags kept in memory, and a few functions of its own through which a
// test sets tags, reads what the station wrote and makes chosen calls fail. Built twice: once
// whole, and once without DisconnectOPC, as a library the station must refuse. It follows the
// failure contract of platform/opc/OpcApi.h like the library that ships; the tests use it only
// for what that library cannot be made to do.

#include "platform/opc/OpcApi.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Estado {
    std::mutex mutex;
    std::map<std::string, std::string> tags;
    std::vector<std::string> itens;  // item handle - 1 → tag name
    std::set<std::string> itensRecusados;
    std::set<std::string> leiturasRecusadas;
    bool recusarConexao = false;
    bool recusarLeitura = false;
    int conexoes = 0;
    int escritas = 0;
};

Estado& estado() {
    static Estado e;
    return e;
}

}  // namespace

#define EXPORTADO extern "C" __attribute__((visibility("default")))

EXPORTADO int32_t ConnectOPC(const char*, const char* servidor, int32_t) {
    std::lock_guard lock(estado().mutex);
    if (estado().recusarConexao || servidor == nullptr || servidor[0] == '\0') {
        return -1;
    }
    return ++estado().conexoes;
}

EXPORTADO int32_t AddOPCGroup(int32_t, const char*, int32_t*, float*) {
    return 1;
}

EXPORTADO int32_t NumberOfOPCItems(int32_t) {
    // Every connection of the stand-in sees the same tags.
    std::lock_guard lock(estado().mutex);
    return static_cast<int32_t>(estado().tags.size());
}

EXPORTADO int32_t GetOPCItemName(int32_t, int32_t indice, char* nome, int32_t tamanho) {
    std::lock_guard lock(estado().mutex);
    auto it = estado().tags.begin();
    for (int32_t i = 0; i < indice && it != estado().tags.end(); ++i) {
        ++it;
    }
    if (it == estado().tags.end() || tamanho <= 0) {
        return -1;
    }
    std::strncpy(nome, it->first.c_str(), static_cast<std::size_t>(tamanho) - 1);
    nome[tamanho - 1] = '\0';
    return 0;
}

EXPORTADO int32_t AddOPCItem(int32_t, int32_t, const char* item) {
    std::lock_guard lock(estado().mutex);
    if (estado().itensRecusados.count(item) > 0) {
        return -1;
    }
    estado().itens.emplace_back(item);
    return static_cast<int32_t>(estado().itens.size());
}

EXPORTADO int32_t ReadOPCItem(int32_t, int32_t, int32_t item, OpcValor* valor, int64_t* horario,
                              int32_t* qualidade) {
    std::lock_guard lock(estado().mutex);
    if (estado().recusarLeitura || item < 1 || item > static_cast<int32_t>(estado().itens.size()) ||
        estado().leiturasRecusadas.count(estado().itens[static_cast<std::size_t>(item) - 1]) > 0) {
        if (valor != nullptr) {
            *valor = OpcValor{};
        }
        if (qualidade != nullptr) {
            *qualidade = 0;
        }
        return -1;
    }
    const std::string& texto = estado().tags[estado().itens[static_cast<std::size_t>(item) - 1]];
    *valor = OpcValor{};
    valor->tipo = texto.empty() ? OPC_VAZIO : OPC_TEXTO;
    std::strncpy(valor->texto, texto.c_str(), 100);
    *horario = 0;
    *qualidade = 192;
    return 0;
}

EXPORTADO int32_t ConvertFileTimeToVBDate(const int64_t* horario, double* data) {
    if (horario == nullptr || data == nullptr) {
        return -1;
    }
    *data = 0;
    return 0;
}

EXPORTADO int32_t WriteOPCItem(int32_t, int32_t, int32_t item, const OpcValor* valor, int32_t) {
    std::lock_guard lock(estado().mutex);
    if (item < 1 || item > static_cast<int32_t>(estado().itens.size())) {
        return -1;
    }
    estado().tags[estado().itens[static_cast<std::size_t>(item) - 1]] = valor->texto;
    ++estado().escritas;
    return 0;
}

EXPORTADO int32_t RemoveOPCItem(int32_t, int32_t, int32_t) {
    return 0;
}

EXPORTADO int32_t RemoveOPCGroup(int32_t, int32_t) {
    return 0;
}

#ifndef OPC_FALSO_SEM_DESCONEXAO
EXPORTADO int32_t DisconnectOPC(int32_t) {
    return 0;
}
#endif

// The test's own functions.

EXPORTADO void OpcFalsoReiniciar() {
    std::lock_guard lock(estado().mutex);
    estado().tags.clear();
    estado().itens.clear();
    estado().itensRecusados.clear();
    estado().leiturasRecusadas.clear();
    estado().recusarConexao = false;
    estado().recusarLeitura = false;
    estado().escritas = 0;
}

EXPORTADO void OpcFalsoDefinir(const char* tag, const char* valor) {
    std::lock_guard lock(estado().mutex);
    estado().tags[tag] = valor;
}

EXPORTADO int32_t OpcFalsoLer(const char* tag, char* valor, int32_t tamanho) {
    std::lock_guard lock(estado().mutex);
    std::strncpy(valor, estado().tags[tag].c_str(), static_cast<std::size_t>(tamanho) - 1);
    valor[tamanho - 1] = '\0';
    return estado().escritas;
}

EXPORTADO void OpcFalsoRecusar(const char* oQue) {
    std::lock_guard lock(estado().mutex);
    const std::string o = oQue;
    if (o == "conexao") {
        estado().recusarConexao = true;
    } else if (o == "leitura") {
        estado().recusarLeitura = true;
    } else if (o.rfind("leitura:", 0) == 0) {
        estado().leiturasRecusadas.insert(o.substr(8));
    } else {
        estado().itensRecusados.insert(o);
    }
}
