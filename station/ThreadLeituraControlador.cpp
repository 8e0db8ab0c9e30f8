// How the reading thread obtains the next box reading from each kind of line: the PLC tags of
// "Asuan", the packing controller's text of "Aplipack", the conveyor controller's text of
// "Torfresma", and the barcode reader with the scale on any other line.

#include "peripherals/Texto.h"
#include "platform/serial/SerialPort.h"
#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"

#include <QMetaObject>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace {

const QString kAsuan = QStringLiteral("Asuan");
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");

// How long a waiting "Asuan" station lets pass between two looks at the identifier tag; the
// controller gives no event, so the tag is read at this pace while no box is ready.
constexpr std::chrono::milliseconds kIntervaloLeituraOpc{20};

// The characters of code 32 or below removed from both ends.
QString aparar(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto.at(inicio).unicode() <= 32) {
        ++inicio;
    }
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32) {
        --fim;
    }
    return texto.mid(inicio, fim - inicio);
}

// The code of a Torfresma controller's error text, 0 when it reports none.
int codigoErroTorfresma(const QString& texto) {
    if (texto.contains(QLatin1String("ERRO1"))) {
        return 24;
    }
    if (texto.contains(QLatin1String("ERRO2"))) {
        return 25;
    }
    if (texto.contains(QLatin1String("ERRO3"))) {
        return 26;
    }
    if (texto.contains(QLatin1String("ERRO4"))) {
        return 27;
    }
    return 0;
}

}  // namespace

QString TThreadLeitura::CompletaZerosEsquerda(const QString& texto, int largura) {
    if (texto.size() >= largura) {
        return texto;
    }
    return QString(largura - texto.size(), QLatin1Char('0')) + texto;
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
    const std::optional<QString> identificador =
        opc_ ? opc_->LerTagOPC(ClienteOpc::kSlotIdentificador) : std::nullopt;
    QString falha;
    if (!identificador) {
        falha = MensagensErro::Texto(9996);
    } else if (*identificador == QLatin1String("1")) {
        for (int slot = 0; slot < 32 && falha.isEmpty(); ++slot) {
            const std::optional<QString> valor = opc_->LerTagOPC(slot);
            bool numero = false;
            const int codigo = valor ? valor->trimmed().toInt(&numero) : 0;
            if (!valor || (!valor->isEmpty() && (!numero || codigo < 0 || codigo > 255))) {
                falha = MensagensErro::Texto(9997);
            } else if (!valor->isEmpty() && codigo > 0) {
                // A zero code is an unused position, never a character of the reading.
                resultado.append(QChar(codigo));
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
        ultimaFalhaLeituraOpc_.clear();
    }
    if (resultado.isEmpty()) {
        // Nothing came: give the controller time before the cycle looks again, unless a stop
        // is asked for meanwhile.
        tela_->campos.aguardar([](const CamposTroca::Valores&) { return false; },
                               [this] { return paradaSolicitada(); }, kIntervaloLeituraOpc);
    }
    return resultado;
}

QString TThreadLeitura::GetValueAplipack() {
    CamposTroca& campos = tela_->campos;
    const auto valores = campos.aguardar(
        [](const CamposTroca::Valores& v) {
            const QString& texto = v[CamposTroca::RetornossClientAutomatizacao];
            return !texto.isEmpty() && texto != v[CamposTroca::ControleValor];
        },
        [this] { return paradaSolicitada(); });
    if (!valores) {
        return QString();
    }
    const QString texto = (*valores)[CamposTroca::RetornossClientAutomatizacao];
    campos.gravar(CamposTroca::ControleValor, texto);
    if (texto.contains(QLatin1String("NO LEIDO"))) {
        caixa_.vERRO = MensagensErro::Texto(23);
        return QString();
    }
    const QString codigo = peripherals::copiar(texto, 3, 7);
    const QString produto = peripherals::copiar(texto, 11, 6);
    const QString pecas = peripherals::copiar(texto, 17, 3);
    const QString peso = peripherals::copiar(texto, 21, 5);

    bool pesoNumero = false;
    const double kg = peso.trimmed().toDouble(&pesoNumero);
    if (!pesoNumero || !std::isfinite(kg)) {
        throw std::runtime_error(
            QStringLiteral("'%1' não é um valor de peso válido").arg(peso).toStdString());
    }
    const QString gramas = QString::number(std::llround(kg * 1000));
    if (codigo.isEmpty() || codigo == QLatin1String("000000")) {
        caixa_.vERRO = MensagensErro::Texto(1);
    }
    QString idPreEtiqueta;
    if (caixa_.vERRO.isEmpty()) {
        idPreEtiqueta = BuscarPreEtiqueta(true, codigo.isEmpty() ? QStringLiteral("0") : codigo);
    }
    if (!caixa_.vERRO.isEmpty()) {
        return QString();
    }
    bool produtoNumero = false;
    const qlonglong codigoProduto = produto.trimmed().toLongLong(&produtoNumero);
    if (!produtoNumero) {
        throw std::runtime_error(
            QStringLiteral("'%1' não é um código de produto válido").arg(produto).toStdString());
    }
    return CompletaZerosEsquerda(QString::number(codigoProduto), 9) +
           CompletaZerosEsquerda(idPreEtiqueta, 10) + QStringLiteral("R1") + pecas +
           QLatin1Char('%') + gramas + QLatin1Char('g');
}

QString TThreadLeitura::GetValueTorfresma() {
    CamposTroca& campos = tela_->campos;
    // A text is taken once: a repeated reading waits for the next text, while an error text
    // is reported each time it arrives (its field is emptied after it was seen).
    const auto valores = campos.aguardar(
        [](const CamposTroca::Valores& v) {
            const QString& texto = v[CamposTroca::RetornossServerAutomatizacao];
            return !texto.isEmpty() &&
                   (texto != v[CamposTroca::ControleValor] || codigoErroTorfresma(texto) != 0);
        },
        [this] { return paradaSolicitada(); });
    if (!valores) {
        return QString();
    }
    const QString texto = (*valores)[CamposTroca::RetornossServerAutomatizacao];
    if (const int codigo = codigoErroTorfresma(texto); codigo != 0) {
        caixa_.vERRO = MensagensErro::Texto(codigo);
        campos.limpar(CamposTroca::ControleValor);
        // Emptied only if no newer text replaced it meanwhile.
        if (campos.ler(CamposTroca::RetornossServerAutomatizacao) == texto) {
            campos.limpar(CamposTroca::RetornossServerAutomatizacao);
        }
    }
    campos.gravar(CamposTroca::ControleValor, texto);
    return texto == FStringAnterior_ ? QString() : texto;
}

QString TThreadLeitura::GetValueSerial() {
    CamposTroca& campos = tela_->campos;
    const auto valores = campos.aguardar(
        [](const CamposTroca::Valores& v) {
            return !aparar(v[CamposTroca::RetornoComPortLeitor]).isEmpty();
        },
        [this] { return paradaSolicitada(); });
    if (!valores) {
        return QString();
    }
    // The packet is taken: the field is emptied unless a newer packet already replaced it.
    campos.limparSeIgual(CamposTroca::RetornoComPortLeitor,
                         (*valores)[CamposTroca::RetornoComPortLeitor]);
    QString pacote = aparar((*valores)[CamposTroca::RetornoComPortLeitor]);
    QString resultado;
    if (pacote.size() != 25) {
        resultado = QString(29, QLatin1Char('0')) + QLatin1Char('g');
        caixa_.vERRO = MensagensErro::Texto(19) + QStringLiteral(": ") + pacote;
    } else {
        const QString id = peripherals::copiar(pacote, 10, 10);
        if (id.trimmed().isEmpty() || id == QLatin1String("0000000000")) {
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
    const auto resultado =
        pesagem_.AguardarPeso(identificador, vLimite_, fonte, [this] { Sincronizar(); });
    if (resultado == peripherals::Pesagem::Resultado::SemPeso) {
        caixa_.vERRO = MensagensErro::Texto(2);
    }
    return resultado != peripherals::Pesagem::Resultado::Abandonada;
}
