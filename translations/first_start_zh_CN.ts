<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="first_title">
        <source>Welcome to VorLink</source>
        <translation>欢迎使用沃灵通</translation>
    </message>
    <message id="first_intro">
        <source>No deployment settings were found on this computer: they tell the console where its service is.</source>
        <translation>本机上没有找到部署设置：部署设置告诉调度台它的服务在哪里。</translation>
    </message>
    <message id="first_open">
        <source>Open a deployment file…</source>
        <translation>打开部署文件…</translation>
    </message>
    <message id="first_open_note">
        <source>Choose the file you received from your service provider. It is kept for the next start.</source>
        <translation>选择服务提供商提供给您的文件。下次启动时将继续使用它。</translation>
    </message>
    <message id="first_demo">
        <source>Try the demo</source>
        <translation>试用演示</translation>
    </message>
    <message id="first_demo_note">
        <source>Runs the built-in simulated service on this computer, with demo accounts, terminals and groups.</source>
        <translation>在本机运行内置的模拟服务，带有演示账号、终端和群组。</translation>
    </message>
    <message id="first_demo_starting">
        <source>Starting the simulated service…</source>
        <translation>正在启动模拟服务…</translation>
    </message>
    <message id="first_quit">
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message id="first_open_title">
        <source>Open a deployment file</source>
        <translation>打开部署文件</translation>
    </message>
    <message id="first_open_filter">
        <source>Deployment files (*.ini);;All files (*)</source>
        <translation>部署文件 (*.ini);;所有文件 (*)</translation>
    </message>
    <message id="first_open_bad">
        <source>This deployment file cannot be used:</source>
        <translation>无法使用此部署文件：</translation>
    </message>
    <message id="first_demo_missing">
        <source>The demo needs the simulated service, vorlink-sim, installed beside the console: %1 is not there.</source>
        <translation>演示需要与调度台安装在一起的模拟服务 vorlink-sim：找不到 %1。</translation>
    </message>
    <message id="first_demo_no_folder">
        <source>The demo's settings cannot be written to %1.</source>
        <translation>无法将演示的设置写入 %1。</translation>
    </message>
    <message id="first_demo_not_started">
        <source>The simulated service could not be started.</source>
        <translation>无法启动模拟服务。</translation>
    </message>
    <message id="first_demo_ended">
        <source>The simulated service stopped (exit code %1).</source>
        <translation>模拟服务已停止（退出码 %1）。</translation>
    </message>
    <message id="first_demo_crashed">
        <source>The simulated service ended unexpectedly.</source>
        <translation>模拟服务意外终止。</translation>
    </message>
    <message id="first_demo_timeout">
        <source>The simulated service was not ready within %1 seconds.</source>
        <translation>模拟服务在 %1 秒内未能就绪。</translation>
    </message>
    <message id="login_demo_hint">
        <source>Demo account: %1, password: %2</source>
        <translation>演示账号：%1，密码：%2</translation>
    </message>
</context>
</TS>
