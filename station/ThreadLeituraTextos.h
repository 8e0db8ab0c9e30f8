#pragma once

#include <QString>

#include <QStringList>

#include <optional>

// The texts of the line's controllers and readers taken apart, without any device or
// statement: what GetValue makes of a packing controller's text, a conveyor controller's text,
// a reader's packet and a PLC tag's value. Each accepts any text.
namespace TextosLeitura {

// The fields of a packing controller's fixed-position text (positions from 1): 3-9 the
// pre-label's alphanumeric code, 11-16 the product code, 17-19 the piece count, 21-25 the net
// weight in kilograms with "." as decimal point. A short text gives short or empty fields.
struct TextoAplipack {
    QString codigo;
    QString produto;
    QString pecas;
    QString peso;
};
TextoAplipack decomporAplipack(const QString& texto);
// Whether the packing controller reports a box it could not read.
bool naoLido(const QString& texto);
// The weight field in grams as integer text; nothing when the field is not a number.
std::optional<QString> gramasAplipack(const QString& peso);
// Whether the code stands for no pre-label (empty, or the six zeros of a text cut short).
bool codigoAplipackVazio(const QString& codigo);
// The reading in the common format: product code (read as a number) padded to 9, the
// pre-label id padded to 10, "R", "1", the piece count, "%", the grams and "g". Nothing when
// the product field is not a number.
std::optional<QString> leituraAplipack(const QString& produto, const QString& idPreEtiqueta,
                                       const QString& pecas, const QString& gramas);

// The error code a conveyor controller's text reports ("ERRO1" to "ERRO4" → 24 to 27), 0 for
// none.
int codigoErroTorfresma(const QString& texto);

// The characters of code 32 or below removed from both ends.
QString aparar(const QString& texto);
// A reader's packet has exactly this many characters.
inline constexpr int kTamanhoPacoteLeitor = 25;
// The reading stored for a packet of the wrong size.
QString leituraPacoteInvalido();
// The pre-label id of a packet (positions 10 to 19).
QString idPreEtiquetaDoPacote(const QString& pacote);
// Whether a pre-label id stands for no pre-label (blank or all zeros).
bool idPreEtiquetaVazio(const QString& id);

// The character a PLC data tag's value stands for: empty for an empty value or code 0 (an
// unused position), the character of codes 1 to 255; nothing for any other value.
std::optional<QString> caractereDoTag(const QString& valor);

// `texto` left-padded with "0" to `largura`; a longer text is kept as it is.
QString completaZerosEsquerda(const QString& texto, int largura);

// Why a reading in the common format cannot be a box: the error code of its row (1 no
// pre-label, 2 no weight, 4 a pre-label id that is no number, 19 any other malformed field) and
// the reason in the operator's words.
struct FalhaLeitura {
    int codigo = 0;
    QString motivo;
};
// The most grams a reading may weigh: nine digits, far above any box.
inline constexpr double kMaximoGramas = 999999999;
// Checks every field of a reading: digits where digits belong, a piece count that is no
// negative, and a weight that is a finite number of grams above 0 and within kMaximoGramas.
// Nothing when the reading may go on to validation.
std::optional<FalhaLeitura> verificarLeitura(const QString& leitura);
// A received text as it may stand in a message or a row: characters below code 32 and from 127
// to 159 shown as "?", and a text longer than `maximo` cut and ended with "...".
QString textoExibivel(const QString& texto, int maximo);

// Cuts the bytes one connection delivers into the controller's texts. A text ends at a line
// end (CR or LF), at the "g" that ends a reading in the common format (a conveyor controller
// sends its texts without line end), or where a whole reading begins after other text; a rest
// without its end waits for the next piece, so a text split across segments is joined. A rest
// that no piece follows within kSilencioMs is a text of its own, and so is a rest that grows
// past kTamanhoMaximo, after which the bytes up to the next line end, whole reading or silence
// are dropped (a megabyte of junk gives one text, not hundreds).
class CortadorTextos {
public:
    static constexpr int kTamanhoMaximo = 4096;
    static constexpr qint64 kSilencioMs = 300;

    // The texts that `pedaco`, received at `agoraMs`, completes, in order; empty texts (a CR
    // followed by its LF) are left out.
    QStringList receber(const QString& pedaco, qint64 agoraMs);
    // The waiting rest, when no piece came for kSilencioMs before `agoraMs`.
    QStringList expirar(qint64 agoraMs);
    bool pendente() const { return !resto_.isEmpty() || descartando_; }

private:
    void cortar(QStringList& textos);

    QString resto_;
    qint64 ultimoMs_ = 0;
    bool descartando_ = false;
};

}  // namespace TextosLeitura
