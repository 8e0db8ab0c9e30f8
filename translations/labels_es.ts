<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="pt_BR">
<context>
    <name>Etiquetas</name>
    <message>
        <source>Verifique a existência do Layout Informado(%1)!</source>
        <translation>Verifique la existencia del Layout informado (%1).</translation>
    </message>
    <message>
        <source>O Layout Informado(%1) encontra-se inativo! Por favor, verifique!</source>
        <translation>¡El Layout informado (%1) está inactivo! Por favor, verifique.</translation>
    </message>
    <message>
        <source>Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! Parametros: </source>
        <translation>Etiqueta no impresa, pese nuevamente. Layout (%1)! Parámetros: </translation>
    </message>
    <message>
        <source>Total parametros: </source>
        <translation>Total de parámetros: </translation>
    </message>
    <message>
        <source>Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !&#xd;</source>
        <translation>Error al imprimir la etiqueta. ¡Verifique el Layout de impresión!&#xd;</translation>
    </message>
    <message>
        <source>Layout Etiqueta (%1) não localizado. Por favor verifique.</source>
        <translation>Layout de etiqueta (%1) no encontrado. Por favor, verifique.</translation>
    </message>
    <message>
        <source>O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>El campo Comando SQL del Layout de etiqueta (%1) está vacío. Por favor, verifique.</translation>
    </message>
    <message>
        <source>Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não previsto na Rotina de Impressão</source>
        <translation>Parámetro (%1) informado en el SQL del Layout de etiqueta (%2) no previsto en la rutina de impresión</translation>
    </message>
    <message>
        <source>Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3</source>
        <translation>Atención: problemas en el parámetro %1 con valor %2 y tipo de datos %3</translation>
    </message>
    <message>
        <source>O campo Código ZPL 203 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>El campo Código ZPL 203 dpi del Layout de etiqueta (%1) está vacío. Por favor, verifique.</translation>
    </message>
    <message>
        <source>O campo Código ZPL 300 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>El campo Código ZPL 300 dpi del Layout de etiqueta (%1) está vacío. Por favor, verifique.</translation>
    </message>
    <message>
        <source>O campo Código ZPL 600 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>El campo Código ZPL 600 dpi del Layout de etiqueta (%1) está vacío. Por favor, verifique.</translation>
    </message>
    <message>
        <source>Problemas ao abrir conexão com a porta %1 da impressora !</source>
        <translation>¡Problemas al abrir la conexión con el puerto %1 de la impresora!</translation>
    </message>
    <message>
        <source>Problemas ao acessar o arquivo de impressão &quot;%1&quot;!</source>
        <translation>¡Problemas al acceder al archivo de impresión &quot;%1&quot;!</translation>
    </message>
    <message>
        <source>Problemas ao ler o arquivo de impressão &quot;%1&quot;!</source>
        <translation>¡Problemas al leer el archivo de impresión &quot;%1&quot;!</translation>
    </message>
    <message>
        <source>Problemas ao abrir a porta %1 da impressora !</source>
        <translation>¡Problemas al abrir el puerto %1 de la impresora!</translation>
    </message>
    <message>
        <source>Problemas ao enviar dados para a impressora !</source>
        <translation>¡Problemas al enviar datos a la impresora!</translation>
    </message>
    <message>
        <source>Problemas ao fechar a conexão com a impressora !</source>
        <translation>¡Problemas al cerrar la conexión con la impresora!</translation>
    </message>
    <message>
        <source>Impressora Padrão não localizada !&#xd;Caso não exista impressora Padrão Instale uma ou use impressão diretamente para porta da Impressora selecionando por exemplo a porta &quot;LPT1&quot;!</source>
        <translation>¡Impresora predeterminada no encontrada!&#xd;Si no existe una impresora predeterminada, instale una o imprima directamente en el puerto de la impresora seleccionando, por ejemplo, el puerto &quot;LPT1&quot;.</translation>
    </message>
    <message>
        <source>Problemas ao adicionar a impressão na fila de Impressão!&#xd;&#xd;Código Técnico do Erro =&gt; </source>
        <translation>¡Problemas al agregar la impresión a la cola de impresión!&#xd;&#xd;Código técnico del error =&gt; </translation>
    </message>
    <message>
        <source>Problemas ao transferir dados da impressão para fila de Impressão!&#xd;&#xd;Código Técnico do Erro =&gt; </source>
        <translation>¡Problemas al transferir los datos de la impresión a la cola de impresión!&#xd;&#xd;Código técnico del error =&gt; </translation>
    </message>
    <message>
        <source>Problemas ao escalonar impressão na fila de Impressão!&#xd;&#xd;Código Técnico do Erro =&gt; </source>
        <translation>¡Problemas al programar la impresión en la cola de impresión!&#xd;&#xd;Código técnico del error =&gt; </translation>
    </message>
    <message>
        <source>O valor de %1 está vazio e não pode ser lido como número.</source>
        <translation>El valor de %1 está vacío y no puede leerse como número.</translation>
    </message>
    <message>
        <source>Não há nome livre para o arquivo de impressão da caixa %1.</source>
        <translation>No hay un nombre libre para el archivo de impresión de la caja %1.</translation>
    </message>
    <message>
        <source>Campo '%1' não encontrado no comando SQL do layout.</source>
        <translation>Campo '%1' no encontrado en el comando SQL del layout.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) altera dados. O comando de um layout só pode consultar. Por favor verifique.</source>
        <translation>El Comando SQL del Layout de etiqueta (%1) modifica datos. El comando de un layout solo puede consultar. Por favor, verifique.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) passou do limite de %2 ms e foi cancelado. Por favor verifique.</source>
        <translation>El Comando SQL del Layout de etiqueta (%1) superó el límite de %2 ms y fue cancelado. Por favor, verifique.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) retornou mais de %2 linhas, o limite de etiquetas de uma caixa. Por favor verifique.</source>
        <translation>El Comando SQL del Layout de etiqueta (%1) devolvió más de %2 filas, el límite de etiquetas de una caja. Por favor, verifique.</translation>
    </message>
    <message>
        <source>A etiqueta do Layout Etiqueta (%1) passa de %2 caracteres. Por favor verifique.</source>
        <translation>La etiqueta del Layout de etiqueta (%1) supera los %2 caracteres. Por favor, verifique.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) não retornou nenhuma linha. Nenhuma etiqueta foi impressa. Por favor verifique.</source>
        <translation>El Comando SQL del Layout de etiqueta (%1) no devolvió ninguna fila. No se imprimió ninguna etiqueta. Por favor, verifique.</translation>
    </message>
</context>
</TS>
