// The OPC client of an "Asuan" line and the thread's set-up of it: loading the library, the
// tag names, the connection and the tag registration, each failure recorded by its code.

#include "station/ThreadLeituraOpc.h"

#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"

#include "peripherals/Avisos.h"

#include <QDateTime>
#include <stdexcept>

#include <cstring>
#include <exception>

using platform::opc::BibliotecaOpc;

ClienteOpc::ClienteOpc(std::shared_ptr<BibliotecaOpc> biblioteca) : lib_(std::move(biblioteca)) {
    handles_.fill(-1);
}

bool ClienteOpc::ConectaServidorOPC(const QString& servidor) {
    std::lock_guard lock(mutex_);
    const QByteArray mysvrname = servidor.left(100).toLatin1();
    const QByteArray mymachinename;
    myconnectionhandle_ =
        lib_->ConnectOPC(mymachinename.constData(), mysvrname.constData(), myenablebuf_ ? -1 : 0);
    if (myconnectionhandle_ == -1) {
        return false;
    }
    const QByteArray mygroupname;
    mygrouphandle_ =
        lib_->AddOPCGroup(myconnectionhandle_, mygroupname.constData(), &myrate_, &mydeadband_);
    myitemlist_.clear();
    const std::int32_t oferecidos = lib_->NumberOfOPCItems(myconnectionhandle_);
    for (std::int32_t i = 0; i < oferecidos && i < 100; ++i) {
        char nome[101] = {};
        lib_->GetOPCItemName(myconnectionhandle_, i, nome, 100);
        nome[100] = '\0';
        myitemlist_.append(QString::fromLatin1(nome));
    }
    return true;
}

std::int32_t ClienteOpc::AdicionaTagOPC(const QString& nome, int slot) {
    std::lock_guard lock(mutex_);
    if (slot < 0 || slot >= kSlots) {
        return -1;
    }
    ++mynumselecteditems_;
    const QByteArray myitemname = nome.left(100).toLatin1();
    handles_[static_cast<std::size_t>(slot)] =
        lib_->AddOPCItem(myconnectionhandle_, mygrouphandle_, myitemname.constData());
    return handles_[static_cast<std::size_t>(slot)];
}

bool ClienteOpc::EscreveTagOPC(int slot, const QString& valor) {
    std::lock_guard lock(mutex_);
    if (myconnectionhandle_ == -1 || slot < 0 || slot >= kSlots ||
        handles_[static_cast<std::size_t>(slot)] < 0) {
        return false;
    }
    const OpcValor v = platform::opc::valorTexto(valor);
    return lib_->WriteOPCItem(myconnectionhandle_, mygrouphandle_,
                              handles_[static_cast<std::size_t>(slot)], &v, 0) >= 0;
}

std::optional<QString> ClienteOpc::LerTagOPC(int slot) {
    std::lock_guard lock(mutex_);
    if (myconnectionhandle_ == -1 || slot < 0 || slot >= kSlots ||
        handles_[static_cast<std::size_t>(slot)] < 0) {
        return std::nullopt;
    }
    OpcValor valor{};
    std::int64_t horario = 0;
    std::int32_t myquality = 0;
    if (lib_->ReadOPCItem(myconnectionhandle_, mygrouphandle_,
                          handles_[static_cast<std::size_t>(slot)], &valor, &horario,
                          &myquality) < 0) {
        return std::nullopt;
    }
    double mytimestamp = 0;
    lib_->ConvertFileTimeToVBDate(&horario, &mytimestamp);
    return platform::opc::textoDoValor(valor);
}

void ClienteOpc::Desconectar() {
    std::lock_guard lock(mutex_);
    if (myconnectionhandle_ == -1) {
        return;
    }
    for (std::int32_t& handle : handles_) {
        if (handle >= 0) {
            lib_->RemoveOPCItem(myconnectionhandle_, mygrouphandle_, handle);
            handle = -1;
        }
    }
    lib_->RemoveOPCGroup(myconnectionhandle_, mygrouphandle_);
    lib_->DisconnectOPC(myconnectionhandle_);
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

    if (opc_->AdicionaTagOPC(TagWrite, ClienteOpc::kSlotEscrita) < 0 ||
        opc_->AdicionaTagOPC(TagIdent, ClienteOpc::kSlotIdentificador) < 0) {
        RegistrarErroPreparacao(MensagensErro::Texto(9996), idLinhaSelecionada_);
        opc_->Desconectar();
        return;
    }
    int registradas = 0;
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
