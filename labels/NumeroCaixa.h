#pragma once

#include <QString>

// The box-number rule shared by the reading thread and the label generator.
//
// Reads the line's factory code and company, the company's numbering picture
// (KORVA_PCP.PARAMETRO_NUMERO_ETIQUETA.FORMATO_NUMERO_CAIXA, "00000000" when empty) and whether
// the factory code is appended (IMPRIME_EMPRESA = 1, as "000"), draws the next value of
// KORVA_PCP.SQ_NUMERO_CAIXA and formats it. Never raises: any failure gives empty text (a value
// already drawn is then lost). The statements run on `conexao` ("Data_Base" for the reading
// thread); `codigoFabrica`, when given, receives the line's factory code (empty when the line
// has no row; left as it was when that lookup fails).
QString GerarNumeroCaixa(double idLinhaProducao,
                         const QString& conexao = QStringLiteral("Data_Base"),
                         QString* codigoFabrica = nullptr);

// Formats a whole number with a numeric picture: `0` a digit always shown, `#` a digit shown
// only when needed, text in single or double quotes copied as it stands, `,` groups thousands,
// `.` starts the decimals, `;` separates the positive, negative and zero sections; any other
// character is copied. Digits beyond the picture's positions go in front of the first one.
QString FormatarNumeroImagem(double valor, const QString& imagem);
