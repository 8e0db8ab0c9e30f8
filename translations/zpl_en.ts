<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="pt_BR">
<context>
    <name>TF_ProducaoAutomatizada</name>
    <message>
        <source>Última etiqueta impressa (F8); duplo clique numa caixa mostra a sua</source>
        <translation>Last label printed (F8); double-click a box to see its label</translation>
    </message>
    <message>
        <source>Etiqueta</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Nenhuma etiqueta foi impressa por esta estação.</source>
        <translation>This station has not printed any label.</translation>
    </message>
    <message>
        <source>Última etiqueta impressa (%1)</source>
        <translation>Last label printed (%1)</translation>
    </message>
    <message>
        <source>Esta linha não tem caixa registrada: não há etiqueta.</source>
        <translation>This row has no booked box: there is no label.</translation>
    </message>
    <message>
        <source>Caixa %1 - etiqueta composta novamente, não impressa</source>
        <translation>Box %1 - label composed again, not printed</translation>
    </message>
</context>
<context>
    <name>TF_VisualizaEtiqueta</name>
    <message>
        <source>Etiqueta</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Etiqueta %1 não desenhada</source>
        <translation>Label %1 not drawn</translation>
    </message>
    <message>
        <source>%1 cópias</source>
        <translation>%1 copies</translation>
    </message>
    <message>
        <source>Não desenhado:</source>
        <translation>Not drawn:</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Etiquetas</name>
    <message>
        <source>Caixa %1 não localizada.</source>
        <translation>Box %1 not found.</translation>
    </message>
</context>
</TS>
