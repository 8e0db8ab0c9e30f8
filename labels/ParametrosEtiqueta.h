#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TGeraEtiquetaTesteira;
struct TEtiqueta;

namespace platform::db {
class Query;
}

// The data type given to a layout statement's parameter, numbered as the ERP's client layer
// numbers field types (the number appears in the binding failure message).
enum class TipoDadoEtiqueta : int {
    Texto = 1,
    Inteiro = 3,
    Float = 6,
    Data = 9,
    DataHora = 11,
};

// One label parameter: a name (compared without regard to case), a value that may be null or
// unassigned, and the type it is bound with.
struct TParametrosEtiqueta {
    QString nome;
    QVariant valor;
    TipoDadoEtiqueta tipoDados = TipoDadoEtiqueta::Texto;
};

// The ordered parameter list of a new (ZPL) layout; it owns its entries.
class TParametrosEtiquetaList {
public:
    int Add(TParametrosEtiqueta valor);
    TParametrosEtiqueta& Get(int indice);
    int Count() const { return static_cast<int>(itens_.size()); }
    // The first entry whose name equals `nome` in upper case; null when none.
    TParametrosEtiqueta* GetParam(const QString& nome);

    // Composes and prints the labels of the new layout `idLayout` on "Data_Base": the template
    // of the station printer's resolution, one label per row of the layout's statement, each
    // sent to `porta` and stamped. Raises with the layout's message on any failure; labels
    // already sent stay printed. True otherwise (also when the statement gives no row).
    bool ImprimirEtiquetaZPL(const QString& porta, double idLayout);
    // The composition alone: hands each label of the layout, filled from one row, with the
    // Unicode flag to `entregar`, in row order, and returns the resolution code it chose ("1"
    // 203, "2" 300, "3" 600 dpi). Raises as ImprimirEtiquetaZPL does.
    QString ComporEtiquetasZPL(double idLayout,
                               const std::function<void(const QString&, bool)>& entregar);

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> itens_;
};

// The entries of a new layout's parameter list: for every parameter the job's values can fill
// that `declarados` (upper-case names) holds, in the order of the ERP's table.
void MontarParametrosZPL(const TEtiqueta& etq, const QStringList& declarados,
                         TParametrosEtiquetaList& lista);

// Binds one parameter with its type. A null or unassigned value binds null; a value that does
// not convert to the type raises.
void BindParametroEtiqueta(platform::db::Query& q, const QString& nome, TipoDadoEtiqueta tipo,
                           const QVariant& valor);

// Fills a copy of the ZPL template `modelo` with the current row of `linha`: each column's
// "<<NAME>>" placeholder, once found spelled exactly so in the template, is replaced wherever
// the template has it without regard to case by the column's text; "<<UNICODE NAME>>" by the
// column's hexadecimal UTF-16 text decoded, which sets `unicode`. Only the template's text is
// searched: placeholders inside the values put in stay as they are. A label that would pass
// `limite` characters (0: no bound) raises std::length_error before it is built.
QString PreencherModeloZPL(const QString& modelo, const platform::db::Query& linha, bool& unicode,
                           qsizetype limite = 0);

// A date-and-time job value as a variant: the empty date (a cleared record) is the zero date.
QVariant VarianteData(const QDateTime& data);
