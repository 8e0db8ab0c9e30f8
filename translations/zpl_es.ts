<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="pt_BR">
<context>
    <name>TF_ProducaoAutomatizada</name>
    <message>
        <source>Última etiqueta impressa (F8); duplo clique numa caixa mostra a sua</source>
        <translation>Última etiqueta impresa (F8); doble clic en una caja muestra la suya</translation>
    </message>
    <message>
        <source>Etiqueta</source>
        <translation>Etiqueta</translation>
    </message>
    <message>
        <source>Nenhuma etiqueta foi impressa por esta estação.</source>
        <translation>Esta estación no ha impreso ninguna etiqueta.</translation>
    </message>
    <message>
        <source>Última etiqueta impressa (%1)</source>
        <translation>Última etiqueta impresa (%1)</translation>
    </message>
    <message>
        <source>Esta linha não tem caixa registrada: não há etiqueta.</source>
        <translation>Esta fila no tiene caja registrada: no hay etiqueta.</translation>
    </message>
    <message>
        <source>Caixa %1 - etiqueta composta novamente, não impressa</source>
        <translation>Caja %1 - etiqueta compuesta de nuevo, no impresa</translation>
    </message>
</context>
<context>
    <name>TF_VisualizaEtiqueta</name>
    <message>
        <source>Etiqueta</source>
        <translation>Etiqueta</translation>
    </message>
    <message>
        <source>Etiqueta %1 não desenhada</source>
        <translation>Etiqueta %1 no dibujada</translation>
    </message>
    <message>
        <source>%1 cópias</source>
        <translation>%1 copias</translation>
    </message>
    <message>
        <source>Não desenhado:</source>
        <translation>No dibujado:</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>Etiquetas</name>
    <message>
        <source>Caixa %1 não localizada.</source>
        <translation>Caja %1 no encontrada.</translation>
    </message>
</context>
</TS>
