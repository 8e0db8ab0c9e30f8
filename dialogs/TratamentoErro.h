#pragma once

// Makes a plain message box, captioned "Mensagem", the way errors are shown while the error
// dialog cannot show them: before the host lent its connection, or when translating an error
// failed itself. Runs on the screen thread.
void instalarApresentacaoErros();
