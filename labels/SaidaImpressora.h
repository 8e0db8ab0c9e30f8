#pragma once

#include "platform/printing/PrinterPort.h"

#include <QString>

#include <stdexcept>

// The printer output of the label side: how a composed label reaches the printer.

// A failure of the direct road, with the text the operator sees.
class ErroImpressora : public std::runtime_error {
public:
    explicit ErroImpressora(const QString& texto)
        : std::runtime_error(texto.toStdString()), texto_(texto) {}
    const QString& texto() const { return texto_; }

private:
    QString texto_;
};

// Direct road: sends the whole label `texto` to `porta`, in UTF-8 followed by a line end.
// Blank text sends nothing. "GENERIC" (any case) takes the RAW road to the first printer whose
// name contains "Generic"; "TSPRN" is the module's current printer; any other name is opened as
// a port (platform/printing/PrinterPort.h). Every failure raises ErroImpressora with
// "Problemas ao abrir conexão com a porta <porta> da impressora !". The Unicode flag is not used.
void EnviaTextoImpressora(const QString& texto, const QString& porta, bool unicode);

// RAW road: one RAW document "Spooler Document Name" with `texto` in UTF-8 to the first
// installed printer whose name contains `nome` (letter case aside), which then becomes the
// module's current printer; when none matches, to the current printer as it is. Returns the
// reason when the printer cannot be reached or the document fails, empty text when it printed.
QString ImprimeRawSpooler(const QString& nome, const QString& texto);
// The same with bytes already encoded.
QString ImprimeRawSpoolerBytes(const QString& nome, const QByteArray& bytes);

// The module's current printer, chosen by the RAW road; empty means the system's default.
QString ImpressoraAtual();
void DefinirImpressoraAtual(const QString& nome);

// The time limits of ports and network printers: 5 s to connect and 10 s to write unless the
// host's settings give printer/connect_timeout_ms or printer/write_timeout_ms (tests shorten
// them here).
platform::printing::PortTimeouts LimitesPortaImpressora();
void DefinirLimitesPortaImpressora(const platform::printing::PortTimeouts& limites);

// The bytes of an export layout's print file: text in the system's ANSI code page, which for
// the plant's Windows is Windows-1252. Portuguese and Spanish letters are the same bytes in
// Latin-1, which is used here; a character outside it becomes "?".
QByteArray CodificarAnsi(const QString& texto);
QString DecodificarAnsi(const QByteArray& bytes);
