// How the reading thread obtains the next box reading from each kind of line: the PLC tags of
// "Asuan", the packing controller's text of "Aplipack", the conveyor controller's text of
// "Torfresma", and the barcode reader with the scale on any other line.

#include "platform/serial/SerialPort.h"
#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"
#include "station/ThreadLeituraTextos.h"

#include <QMetaObject>

#include <chrono>
#include <stdexcept>

using TextosLeitura::aparar;
using TextosLeitura::codigoErroTorfresma;

namespace {

const QString kAsuan = QStringLiteral("Asuan");
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");

// How long a waiting "Asuan" station lets pass between two looks at the identifier tag; the
// controller gives no event, so the tag is read at this pace while no box is ready. It bounds
// how late a box is seen (half of it on average) against the processor time of a waiting line:
// while boxes come the tag is read often, so that a running line loses no time between boxes;
// once the line has been quiet for a while, the first box may be seen a little later and a
// line that waits (a break, the end of a shift) costs little processor time.
constexpr std::chrono::milliseconds kIntervaloLeituraOpc{5};
constexpr std::chrono::milliseconds kIntervaloLeituraOpcOcioso{20};
constexpr std::chrono::seconds kLinhaOciosaApos{2};

}  // namespace

QString TThreadLeitura::CompletaZerosEsquerda(const QString& texto, int largura) {
    return TextosLeitura::completaZerosEsquerda(texto, largura);
}

QString TThreadLeitura::GetValue() {
    caixa_.vERRO.clear();
    if (vEsteira_ == kAsuan) {
        return GetValueAsuan();
    }
    if (vEsteira_ == kAplipack) {
        return GetValueAplipack();
    }
    if (vEsteira_ == kTorfresma) {
        return GetValueTorfresma();
    }
    return GetValueSerial();
}

QString TThreadLeitura::GetValueAsuan() {
    QString resultado;
    if (!opc_ || !opc_->conectado()) {
        // The screen let go of the controller on its way to stopping the thread: nothing more
        // is read, and no failure is recorded for it.
        tela_->campos.aguardar([](const CamposTroca::Valores&) { return false; },
                               [this] { return paradaSolicitada(); }, kIntervaloLeituraOpc);
        return resultado;
    }
    if (identificadorPendente_->load()) {
        // The previous box is still on the tags until the screen's thread resets the
        // identifier; nothing is read before that.
        tela_->campos.aguardar(
            [](const CamposTroca::Valores&) { return false; },
            [this] { return paradaSolicitada() || !identificadorPendente_->load(); },
            kIntervaloLeituraOpc);
        return resultado;
    }
    const std::optional<QString> identificador = opc_->LerTagOPC(ClienteOpc::kSlotIdentificador);
    QString falha;
    if (!identificador) {
        falha = MensagensErro::Texto(9996);
    } else if (*identificador == QLatin1String("1")) {
        ultimaCaixaOpc_ = std::chrono::steady_clock::now();
        // Positions the reading does not reach hold 0 and come only after its last character:
        // a character after such a position, like a tag that cannot be read or holds no
        // character code, fails the reading instead of shifting the rest into a shorter one.
        bool fimDaLeitura = false;
        for (int slot = 0; slot < 32 && falha.isEmpty(); ++slot) {
            const std::optional<QString> valor = opc_->LerTagOPC(slot);
            const std::optional<QString> caractere =
                valor ? TextosLeitura::caractereDoTag(*valor) : std::nullopt;
            if (!caractere || (fimDaLeitura && !caractere->isEmpty())) {
                falha = MensagensErro::Texto(9997);
            } else {
                fimDaLeitura = caractere->isEmpty();
                resultado.append(*caractere);
            }
        }
        if (!falha.isEmpty()) {
            resultado.clear();
        } else if (resultado == FStringAnterior_) {
            resultado.clear();  // the same box is not taken twice
        }
    }
    if (!falha.isEmpty()) {
        if (falha != ultimaFalhaLeituraOpc_) {
            caixa_.vERRO = falha;
        }
        ultimaFalhaLeituraOpc_ = falha;
    } else if (identificador) {
        if (!ultimaFalhaLeituraOpc_.isEmpty()) {
            // The controller answers again after failing: it may have restarted and lost the
            // station's ready signal, so the station gives it again.
            opc_->EscreveTagOPC(ClienteOpc::kSlotEscrita, QStringLiteral("1"));
        }
        ultimaFalhaLeituraOpc_.clear();
    }
    if (resultado.isEmpty()) {
        // Nothing came: give the controller time before the cycle looks again, unless a stop
        // is asked for meanwhile or the station has just told the controller it is ready.
        const bool ociosa = std::chrono::steady_clock::now() - ultimaCaixaOpc_ > kLinhaOciosaApos;
        tela_->campos.aguardar(
            [](const CamposTroca::Valores&) { return false; },
            [this] { return paradaSolicitada() || prontoEscrito_->exchange(false); },
            ociosa ? kIntervaloLeituraOpcOcioso : kIntervaloLeituraOpc);
    }
    return resultado;
}

QString TThreadLeitura::GetValueAplipack() {
    CamposTroca& campos = tela_->campos;
    QString texto;
    for (;;) {
        const auto retirada = campos.retirar(CamposTroca::FilaClienteAutomatizacao,
                                             [this] { return paradaSolicitada(); });
        if (!retirada) {
            return QString();
        }
        if (retirada->perdidos > 0) {
            RegistrarPerda(*retirada);
            return QString();
        }
        texto = retirada->texto->texto;
        // Each controller text is taken once: the same text again is the same box.
        if (texto != campos.ler(CamposTroca::ControleValor)) {
            break;
        }
    }
    campos.gravar(CamposTroca::ControleValor, texto);
    textoRecebido_ = texto;
    if (TextosLeitura::naoLido(texto)) {
        caixa_.vERRO = MensagensErro::Texto(23);
        return QString();
    }
    const TextosLeitura::TextoAplipack partes = TextosLeitura::decomporAplipack(texto);
    const std::optional<QString> gramas = TextosLeitura::gramasAplipack(partes.peso);
    if (!gramas) {
        caixa_.vERRO = mensagemLeituraInvalida(2, QStringLiteral("peso inválido"), texto);
        return QString();
    }
    if (TextosLeitura::codigoAplipackVazio(partes.codigo)) {
        caixa_.vERRO = MensagensErro::Texto(1);
    }
    QString idPreEtiqueta;
    if (caixa_.vERRO.isEmpty()) {
        idPreEtiqueta =
            BuscarPreEtiqueta(true, partes.codigo.isEmpty() ? QStringLiteral("0") : partes.codigo);
    }
    if (!caixa_.vERRO.isEmpty()) {
        return QString();
    }
    const std::optional<QString> leitura =
        TextosLeitura::leituraAplipack(partes.produto, idPreEtiqueta, partes.pecas, *gramas);
    if (!leitura) {
        caixa_.vERRO =
            mensagemLeituraInvalida(19, QStringLiteral("código de produto inválido"), texto);
        return QString();
    }
    return *leitura;
}

QString TThreadLeitura::GetValueTorfresma() {
    CamposTroca& campos = tela_->campos;
    for (;;) {
        const auto retirada = campos.retirar(CamposTroca::FilaServidorAutomatizacao,
                                             [this] { return paradaSolicitada(); });
        if (!retirada) {
            return QString();
        }
        if (retirada->perdidos > 0) {
            RegistrarPerda(*retirada);
            return QString();
        }
        const QString texto = retirada->texto->texto;
        origemAtual_ = retirada->texto->origem;
        textoRecebido_ = texto;
        campos.gravar(CamposTroca::ControleValor, texto);
        if (const int codigo = codigoErroTorfresma(texto); codigo != 0) {
            // An error text is reported each time it arrives.
            caixa_.vERRO = MensagensErro::Texto(codigo);
            return texto == FStringAnterior_ ? QString() : texto;
        }
        // The same text as the previous reading is the same box: no box and no answer.
        if (texto != FStringAnterior_) {
            return texto;
        }
    }
}

QString TThreadLeitura::GetValueSerial() {
    CamposTroca& campos = tela_->campos;
    QString pacote;
    while (pacote.isEmpty()) {
        const auto retirada =
            campos.retirar(CamposTroca::FilaLeitor, [this] { return paradaSolicitada(); });
        if (!retirada) {
            return QString();
        }
        if (retirada->perdidos > 0) {
            RegistrarPerda(*retirada);
            return QString();
        }
        pacote = aparar(retirada->texto->texto);
    }
    // The field shows the packet until a newer one comes; the queue already gave it away.
    campos.limparSeIgual(CamposTroca::RetornoComPortLeitor, pacote);
    textoRecebido_ = pacote;
    QString resultado;
    if (pacote.size() != TextosLeitura::kTamanhoPacoteLeitor) {
        resultado = TextosLeitura::leituraPacoteInvalido();
        caixa_.vERRO = MensagensErro::Texto(19) + QStringLiteral(": ") +
                       TextosLeitura::textoExibivel(pacote, 60);
    } else {
        const QString id = TextosLeitura::idPreEtiquetaDoPacote(pacote);
        if (TextosLeitura::idPreEtiquetaVazio(id)) {
            caixa_.vERRO = MensagensErro::Texto(1);
        }
        if (caixa_.vERRO.isEmpty()) {
            BuscarPreEtiqueta(false, id);
        }
        if (caixa_.vERRO.isEmpty()) {
            if (!AguardarPeso(pacote)) {
                pacote.clear();  // the station is stopping; the box is left alone
            }
        }
        resultado = pacote;
    }
    LimparBuffersSeriais();
    return resultado;
}

QString TThreadLeitura::BuscarPreEtiqueta(bool porCodigoAlfa, const QString& chave) {
    platform::db::Query& aux = q_->Q_Aux;
    aux.close();
    aux.clearParams();
    if (porCodigoAlfa) {
        aux.setSql(QStringLiteral(
            " select id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra"
            " from korva_pcp.pre_Etiqueta where id_alfa = :vIdAlfanumerico"));
        aux.setString(QStringLiteral("vIdAlfanumerico"), chave);
    } else {
        aux.setSql(QStringLiteral(
            " select id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra"
            " from korva_pcp.pre_Etiqueta where id_pre_etiqueta = :id_pre_etiqueta"));
        bool numero = false;
        const double id = chave.trimmed().toDouble(&numero);
        aux.setFloat(QStringLiteral("id_pre_etiqueta"), numero ? id : 0);
    }
    aux.open();
    if (aux.isEmpty()) {
        caixa_.vERRO = MensagensErro::Texto(4);
        aux.close();
        return QString();
    }
    const QString idPreEtiqueta =
        platform::db::plainNumber(aux.field(QStringLiteral("ID_PRE_ETIQUETA")).asFloat());
    caixa_.vLinhaProducao =
        static_cast<int>(aux.field(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat());
    aux.close();

    platform::db::Query& linha = q_->Q_LinhaProducao;
    linha.close();
    linha.setFloat(QStringLiteral("id_linha_producao"), caixa_.vLinhaProducao);
    linha.open();
    if (linha.isEmpty()) {
        caixa_.vERRO = MensagensErro::Texto(14);
        return idPreEtiqueta;
    }
    vLimite_ = static_cast<int>(linha.field(QStringLiteral("TIMEOUT_PESAGEM")).asFloat());
    caixa_.vImprimiEtiquetaErro =
        static_cast<int>(linha.field(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).asFloat());
    return idPreEtiqueta;
}

bool TThreadLeitura::AguardarPeso(QString& identificador) {
    CamposTroca& campos = tela_->campos;
    // A TCP scale's text from before the window (perhaps the previous box's, perhaps from a
    // scale that has gone since) weighs nothing.
    campos.limpar(CamposTroca::RetornossClientBalanca);
    peripherals::FonteBalanca fonte;
    fonte.textoSerial = [&campos] { return campos.ler(CamposTroca::RetornoComPortBalanca); };
    fonte.textoTcp = [&campos] { return campos.ler(CamposTroca::RetornossClientBalanca); };
    fonte.aguardar = [this, &campos](std::chrono::steady_clock::time_point ate) {
        const auto agora = std::chrono::steady_clock::now();
        if (ate > agora) {
            campos.aguardar([](const CamposTroca::Valores&) { return false; },
                            [this] { return paradaSolicitada(); },
                            std::chrono::duration_cast<std::chrono::milliseconds>(ate - agora));
        }
        return !paradaSolicitada();
    };
    auto resultado =
        pesagem_.AguardarPeso(identificador, vLimite_, fonte, [this] { Sincronizar(); });
    if (paradaSolicitada()) {
        // A stop during the window (the screen closes the scale first) weighs nothing.
        resultado = peripherals::Pesagem::Resultado::Abandonada;
    }
    if (resultado == peripherals::Pesagem::Resultado::SemPeso) {
        caixa_.vERRO = MensagensErro::Texto(2);
    }
    return resultado != peripherals::Pesagem::Resultado::Abandonada;
}
