<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="dev_filter">
        <source>Filter by name or IMEI</source>
        <translation>按名称或IMEI筛选</translation>
    </message>
    <message id="dev_export_csv">
        <source>Export CSV</source>
        <translation>导出CSV</translation>
    </message>
    <message id="dev_csv_imei">
        <source>IMEI</source>
        <translation>IMEI</translation>
    </message>
    <message id="dev_csv_yes">
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message id="dev_csv_no">
        <source>No</source>
        <translation>否</translation>
    </message>
    <message id="dev_csv_saved">
        <source>Saved as %1</source>
        <translation>已保存为 %1</translation>
    </message>
    <message id="dev_csv_failed">
        <source>Cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
</context>
</TS>
