// The OPC client of an "Asuan" line and the thread's set-up of it: loading the library, the
// tag names, the connection and the tag registration, each failure recorded by its code.

#include "station/ThreadLeituraOpc.h"

#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"

#include "peripherals/Avisos.h"

#include <QDateTime>
#include <stdexcept>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <thread>
#include <vector>

using platform::opc::BibliotecaOpc;

// The writer thread of a client and its queue. The thread keeps this state alive until the
// client is gone and the queue is empty, so a write handed over just before the client went
// away still reaches the controller.
struct ClienteOpc::Escritor {
    // Guards `fila` and `fim`. The destructor also takes it to set `fim`, so the writer never
    // misses the end signal between its check and its wait.
    std::mutex mutex;
    std::condition_variable sinal;
    std::deque<std::function<void()>> fila;
    bool fim = false;

    // Runs on the detached thread, which holds its own `shared_ptr` to the state. It returns only
    // once the queue is empty, so tasks queued before `fim` was set still run in order.
    static void executar(const std::shared_ptr<Escritor>& e) {
        std::unique_lock lock(e->mutex);
        for (;;) {
            e->sinal.wait(lock, [&] { return e->fim || !e->fila.empty(); });
            // Woken with an empty queue can only mean `fim` is set, so the thread ends here and
            // nowhere else.
            if (e->fila.empty()) {
                return;
            }
            std::function<void()> tarefa = std::move(e->fila.front());
            e->fila.pop_front();
            // Released while the task runs, so `entregar` on another thread never waits behind a
            // slow library call.
            lock.unlock();
            tarefa();
            tarefa = nullptr;  // what it holds goes before the next wait
            lock.lock();
        }
    }

    // Tasks run in the order they are handed over. `EscreveTagOPC` and `Desconectar` rely on this
    // to keep writes ahead of the disconnection.
    void entregar(std::function<void()> tarefa) {
        std::lock_guard lock(mutex);
        fila.push_back(std::move(tarefa));
        sinal.notify_one();
    }
};

// A handle of -1 marks a slot without an item. The thread lambda copies `escritor_`, so the queue
// outlives the client.
ClienteOpc::ClienteOpc(std::shared_ptr<BibliotecaOpc> biblioteca)
    : escritor_(std::make_shared<Escritor>()), lib_(std::move(biblioteca)) {
    handles_.fill(-1);
    std::thread([e = escritor_] { Escritor::executar(e); }).detach();
}

// Only sets the end flag under the lock. Queued tasks carry their own copy of `lib_`, so the
// library stays loaded until they have run.
ClienteOpc::~ClienteOpc() {
    std::lock_guard lock(escritor_->mutex);
    escritor_->fim = true;
    escritor_->sinal.notify_one();
}

// Library calls run without the lock. The three results are published together at the end, so
// readers never see a connection handle without its group and list. An empty machine name is
// passed, and -1 asks for buffering when `myenablebuf_` is set.
bool ClienteOpc::ConectaServidorOPC(const QString& servidor) {
    const QByteArray mysvrname = servidor.left(100).toLatin1();
    const QByteArray mymachinename;
    const QByteArray mygroupname;
    const std::int32_t conexao =
        lib_->ConnectOPC(mymachinename.constData(), mysvrname.constData(), myenablebuf_ ? -1 : 0);
    if (conexao < 0) {
        return false;
    }
    // Copies are passed by pointer, so the call cannot change the configured members.
    std::int32_t taxa = myrate_;
    float banda = mydeadband_;
    const std::int32_t grupo = lib_->AddOPCGroup(conexao, mygroupname.constData(), &taxa, &banda);
    QStringList itens;
    const std::int32_t oferecidos = lib_->NumberOfOPCItems(conexao);
    // At most 100 names. The buffer has room for 101 bytes and the last one is forced to zero, so
    // a name that fills all 100 still ends.
    for (std::int32_t i = 0; i < oferecidos && i < 100; ++i) {
        char nome[101] = {};
        lib_->GetOPCItemName(conexao, i, nome, 100);
        nome[100] = '\0';
        itens.append(QString::fromLatin1(nome));
    }
    std::lock_guard lock(mutex_);
    myconnectionhandle_ = conexao;
    mygrouphandle_ = grupo;
    myitemlist_ = itens;
    return true;
}

// A slot out of 0..99 is rejected before counting. Past that, every attempt counts in
// `mynumselecteditems_`, even one the library refuses. A negative handle is stored as is, which
// keeps the slot failing for reads and writes.
std::int32_t ClienteOpc::AdicionaTagOPC(const QString& nome, int slot) {
    if (slot < 0 || slot >= kSlots) {
        return -1;
    }
    std::int32_t conexao = -1;
    std::int32_t grupo = 0;
    {
        std::lock_guard lock(mutex_);
        ++mynumselecteditems_;
        conexao = myconnectionhandle_;
        grupo = mygrouphandle_;
    }
    const QByteArray myitemname = nome.left(100).toLatin1();
    const std::int32_t handle = lib_->AddOPCItem(conexao, grupo, myitemname.constData());
    std::lock_guard lock(mutex_);
    handles_[static_cast<std::size_t>(slot)] = handle;
    return handle;
}

// Checks and queues under one lock. The task carries the handles as they are now, so a later
// `Desconectar` cannot change what this write targets.
bool ClienteOpc::EscreveTagOPC(int slot, const QString& valor, std::function<void()> feito) {
    std::lock_guard lock(mutex_);
    if (myconnectionhandle_ == -1 || slot < 0 || slot >= kSlots ||
        handles_[static_cast<std::size_t>(slot)] < 0) {
        return false;
    }
    // Taken while the lock holds, so a disconnection asked for after this is queued after it.
    escritor_->entregar([lib = lib_, conexao = myconnectionhandle_, grupo = mygrouphandle_,
                         item = handles_[static_cast<std::size_t>(slot)],
                         v = platform::opc::valorTexto(valor), feito = std::move(feito)] {
        lib->WriteOPCItem(conexao, grupo, item, &v, 0);
        if (feito) {
            feito();
        }
    });
    return true;
}

// Handles are copied under the lock and the read runs without it, so a `Desconectar` during the
// read does not wait for the library.
std::optional<QString> ClienteOpc::LerTagOPC(int slot) {
    std::int32_t conexao = -1;
    std::int32_t grupo = 0;
    std::int32_t item = -1;
    {
        std::lock_guard lock(mutex_);
        if (myconnectionhandle_ == -1 || slot < 0 || slot >= kSlots ||
            handles_[static_cast<std::size_t>(slot)] < 0) {
            return std::nullopt;
        }
        conexao = myconnectionhandle_;
        grupo = mygrouphandle_;
        item = handles_[static_cast<std::size_t>(slot)];
    }
    OpcValor valor{};
    std::int64_t horario = 0;
    std::int32_t myquality = 0;
    // A negative result is a failure; the quality is not looked at.
    if (lib_->ReadOPCItem(conexao, grupo, item, &valor, &horario, &myquality) < 0) {
        return std::nullopt;
    }
    double mytimestamp = 0;
    lib_->ConvertFileTimeToVBDate(&horario, &mytimestamp);
    return platform::opc::textoDoValor(valor);
}

// Clearing the slots and queuing the removal happen under the same lock. Once this returns,
// `conectado()` is false and new reads and writes fail, while writes queued earlier still run
// before the removal.
void ClienteOpc::Desconectar() {
    std::lock_guard lock(mutex_);
    if (myconnectionhandle_ == -1) {
        return;
    }
    std::vector<std::int32_t> itens;
    for (std::int32_t& handle : handles_) {
        if (handle >= 0) {
            itens.push_back(handle);
            handle = -1;
        }
    }
    escritor_->entregar([lib = lib_, conexao = myconnectionhandle_, grupo = mygrouphandle_, itens] {
        for (const std::int32_t item : itens) {
            lib->RemoveOPCItem(conexao, grupo, item);
        }
        lib->RemoveOPCGroup(conexao, grupo);
        lib->DisconnectOPC(conexao);
    });
    myconnectionhandle_ = -1;
    mynumselecteditems_ = 0;
}

bool ClienteOpc::conectado() const {
    std::lock_guard lock(mutex_);
    return myconnectionhandle_ != -1;
}

std::int16_t ClienteOpc::mynumselecteditems() const {
    std::lock_guard lock(mutex_);
    return mynumselecteditems_;
}

QStringList ClienteOpc::myitemlist() const {
    std::lock_guard lock(mutex_);
    return myitemlist_;
}

// Set-up stops at the first failure and records its code. 9994 covers the library or the tag-name
// row, and 9995 the connection, which also warns the operator. 9996 covers the write or identifier
// tag, and 9993 any of the 32 data tags. Failures after connecting also disconnect.
void TThreadLeitura::PrepararOpc() {
    TF_ProducaoAutomatizada& tela = *tela_;
    constexpr int QtdeTagLeitura = 31;
    QString TagServer;
    QString TagIdent;
    QString TagRead;
    QString TagWrite;
    std::shared_ptr<BibliotecaOpc> biblioteca;
    // The library and the tag names: their failure texts are not shown; the row tells.
    try {
        // A failed load becomes an exception so it shares the catch, and so code 9994, with the
        // query.
        auto carregada = BibliotecaOpc::carregar(BibliotecaOpc::caminhoPadrao());
        if (!carregada.ok()) {
            throw std::runtime_error(carregada.error().toStdString());
        }
        biblioteca = std::move(carregada).value();
        platform::db::Query& plc = tela.Q_ParametrosPLC;
        plc.close();
        plc.setFloat(QStringLiteral("codigo_empresa"), codigoEmpresa_);
        plc.setString(QStringLiteral("estacao"), nomeEstacao_);
        plc.open();
        if (plc.isEmpty()) {
            throw std::runtime_error("A estação não tem os nomes das tags do controlador.");
        }
        TagServer = plc.field(QStringLiteral("PLC_TAG_SERVER")).asString();
        TagIdent = plc.field(QStringLiteral("PLC_TAG_IDENTIFICADOR")).asString();
        TagRead = plc.field(QStringLiteral("PLC_TAG_READ_ITEM1")).asString();
        TagWrite = plc.field(QStringLiteral("PLC_TAG_WRITE_ITEM1")).asString();
        plc.close();
    } catch (const std::exception&) {
        RegistrarErroPreparacao(MensagensErro::Texto(9994), idLinhaSelecionada_);
        return;
    }

    // Assigned before connecting, so after a failed connection `opc_` exists but `conectado()` is
    // false.
    opc_ = std::make_shared<ClienteOpc>(biblioteca);
    bool conectado = false;
    try {
        conectado = opc_->ConectaServidorOPC(TagServer);
    } catch (const std::exception&) {
        conectado = false;
    }
    if (!conectado) {
        peripherals::exibirAviso(peripherals::TipoAviso::Advertencia, MensagensErro::Texto(9995));
        RegistrarErroPreparacao(MensagensErro::Texto(9995), idLinhaSelecionada_);
        return;
    }

    // Short-circuit: the identifier tag is not registered when the write tag was refused.
    if (opc_->AdicionaTagOPC(TagWrite, ClienteOpc::kSlotEscrita) < 0 ||
        opc_->AdicionaTagOPC(TagIdent, ClienteOpc::kSlotIdentificador) < 0) {
        RegistrarErroPreparacao(MensagensErro::Texto(9996), idLinhaSelecionada_);
        opc_->Desconectar();
        return;
    }
    int registradas = 0;
    // Indices 0 to 31 inclusive give 32 items, named like "Tag[0]" to "Tag[31]". All are tried
    // even after a refusal, and the count must reach 32.
    for (int indice = 0; indice <= QtdeTagLeitura; ++indice) {
        if (opc_->AdicionaTagOPC(TagRead + u'[' + QString::number(indice) + u']', indice) >= 0) {
            ++registradas;
        }
    }
    if (registradas != QtdeTagLeitura + 1) {
        RegistrarErroPreparacao(MensagensErro::Texto(9993), idLinhaSelecionada_);
        opc_->Desconectar();
    }
}
