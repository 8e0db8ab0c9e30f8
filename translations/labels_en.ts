<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="pt_BR">
<context>
    <name>Etiquetas</name>
    <message>
        <source>Verifique a existência do Layout Informado(%1)!</source>
        <translation>Check that the given layout (%1) exists!</translation>
    </message>
    <message>
        <source>O Layout Informado(%1) encontra-se inativo! Por favor, verifique!</source>
        <translation>The given layout (%1) is inactive! Please check!</translation>
    </message>
    <message>
        <source>Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! Parametros: </source>
        <translation>Label not printed, weigh again. Layout (%1)! Parameters: </translation>
    </message>
    <message>
        <source>Total parametros: </source>
        <translation>Total parameters: </translation>
    </message>
    <message>
        <source>Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !&#xd;</source>
        <translation>Error printing the label. Check the print layout!&#xd;</translation>
    </message>
    <message>
        <source>Layout Etiqueta (%1) não localizado. Por favor verifique.</source>
        <translation>Label layout (%1) not found. Please check.</translation>
    </message>
    <message>
        <source>O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>The SQL command field of label layout (%1) is empty. Please check.</translation>
    </message>
    <message>
        <source>Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não previsto na Rotina de Impressão</source>
        <translation>Parameter (%1) given in the SQL of label layout (%2) is not provided for by the printing routine</translation>
    </message>
    <message>
        <source>Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3</source>
        <translation>Warning: problems with parameter %1 with value %2 and data type %3</translation>
    </message>
    <message>
        <source>O campo Código ZPL 203 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>The ZPL code 203 dpi field of label layout (%1) is empty. Please check.</translation>
    </message>
    <message>
        <source>O campo Código ZPL 300 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>The ZPL code 300 dpi field of label layout (%1) is empty. Please check.</translation>
    </message>
    <message>
        <source>O campo Código ZPL 600 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique.</source>
        <translation>The ZPL code 600 dpi field of label layout (%1) is empty. Please check.</translation>
    </message>
    <message>
        <source>Problemas ao abrir conexão com a porta %1 da impressora !</source>
        <translation>Problems opening the connection to printer port %1!</translation>
    </message>
    <message>
        <source>Problemas ao acessar o arquivo de impressão &quot;%1&quot;!</source>
        <translation>Problems accessing the print file &quot;%1&quot;!</translation>
    </message>
    <message>
        <source>Problemas ao ler o arquivo de impressão &quot;%1&quot;!</source>
        <translation>Problems reading the print file &quot;%1&quot;!</translation>
    </message>
    <message>
        <source>Problemas ao abrir a porta %1 da impressora !</source>
        <translation>Problems opening printer port %1!</translation>
    </message>
    <message>
        <source>Problemas ao enviar dados para a impressora !</source>
        <translation>Problems sending data to the printer!</translation>
    </message>
    <message>
        <source>Problemas ao fechar a conexão com a impressora !</source>
        <translation>Problems closing the connection to the printer!</translation>
    </message>
    <message>
        <source>Impressora Padrão não localizada !&#xd;Caso não exista impressora Padrão Instale uma ou use impressão diretamente para porta da Impressora selecionando por exemplo a porta &quot;LPT1&quot;!</source>
        <translation>Default printer not found!&#xd;If there is no default printer, install one or print straight to the printer port by choosing, for example, the port &quot;LPT1&quot;!</translation>
    </message>
    <message>
        <source>Problemas ao adicionar a impressão na fila de Impressão!&#xd;&#xd;Código Técnico do Erro =&gt; </source>
        <translation>Problems adding the print to the print queue!&#xd;&#xd;Technical error code =&gt; </translation>
    </message>
    <message>
        <source>Problemas ao transferir dados da impressão para fila de Impressão!&#xd;&#xd;Código Técnico do Erro =&gt; </source>
        <translation>Problems transferring the print data to the print queue!&#xd;&#xd;Technical error code =&gt; </translation>
    </message>
    <message>
        <source>Problemas ao escalonar impressão na fila de Impressão!&#xd;&#xd;Código Técnico do Erro =&gt; </source>
        <translation>Problems scheduling the print in the print queue!&#xd;&#xd;Technical error code =&gt; </translation>
    </message>
    <message>
        <source>O valor de %1 está vazio e não pode ser lido como número.</source>
        <translation>The value of %1 is empty and cannot be read as a number.</translation>
    </message>
    <message>
        <source>Não há nome livre para o arquivo de impressão da caixa %1.</source>
        <translation>There is no free name for the print file of box %1.</translation>
    </message>
    <message>
        <source>Campo '%1' não encontrado no comando SQL do layout.</source>
        <translation>Field '%1' not found in the layout's SQL command.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) altera dados. O comando de um layout só pode consultar. Por favor verifique.</source>
        <translation>The SQL command of label layout (%1) changes data. A layout's command may only query. Please check.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) passou do limite de %2 ms e foi cancelado. Por favor verifique.</source>
        <translation>The SQL command of label layout (%1) ran past its limit of %2 ms and was cancelled. Please check.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) retornou mais de %2 linhas, o limite de etiquetas de uma caixa. Por favor verifique.</source>
        <translation>The SQL command of label layout (%1) returned more than %2 rows, the limit of labels for one box. Please check.</translation>
    </message>
    <message>
        <source>A etiqueta do Layout Etiqueta (%1) passa de %2 caracteres. Por favor verifique.</source>
        <translation>The label of label layout (%1) is longer than %2 characters. Please check.</translation>
    </message>
    <message>
        <source>O Comando SQL do Layout Etiqueta (%1) não retornou nenhuma linha. Nenhuma etiqueta foi impressa. Por favor verifique.</source>
        <translation>The SQL command of label layout (%1) returned no row. No label was printed. Please check.</translation>
    </message>
</context>
</TS>
