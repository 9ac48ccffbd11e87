<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="first_title">
        <source>Welcome to VorLink</source>
        <translation>Welcome to VorLink</translation>
    </message>
    <message id="first_intro">
        <source>No deployment settings were found on this computer: they tell the console where its service is.</source>
        <translation>No deployment settings were found on this computer: they tell the console where its service is.</translation>
    </message>
    <message id="first_open">
        <source>Open a deployment file…</source>
        <translation>Open a deployment file…</translation>
    </message>
    <message id="first_open_note">
        <source>Choose the file you received from your service provider. It is kept for the next start.</source>
        <translation>Choose the file you received from your service provider. It is kept for the next start.</translation>
    </message>
    <message id="first_demo">
        <source>Try the demo</source>
        <translation>Try the demo</translation>
    </message>
    <message id="first_demo_note">
        <source>Runs the built-in simulated service on this computer, with demo accounts, terminals and groups.</source>
        <translation>Runs the built-in simulated service on this computer, with demo accounts, terminals and groups.</translation>
    </message>
    <message id="first_demo_starting">
        <source>Starting the simulated service…</source>
        <translation>Starting the simulated service…</translation>
    </message>
    <message id="first_quit">
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message id="first_open_title">
        <source>Open a deployment file</source>
        <translation>Open a deployment file</translation>
    </message>
    <message id="first_open_filter">
        <source>Deployment files (*.ini);;All files (*)</source>
        <translation>Deployment files (*.ini);;All files (*)</translation>
    </message>
    <message id="first_open_bad">
        <source>This deployment file cannot be used:</source>
        <translation>This deployment file cannot be used:</translation>
    </message>
    <message id="first_demo_missing">
        <source>The demo needs the simulated service, vorlink-sim, installed beside the console: %1 is not there.</source>
        <translation>The demo needs the simulated service, vorlink-sim, installed beside the console: %1 is not there.</translation>
    </message>
    <message id="first_demo_no_folder">
        <source>The demo's settings cannot be written to %1.</source>
        <translation>The demo's settings cannot be written to %1.</translation>
    </message>
    <message id="first_demo_not_started">
        <source>The simulated service could not be started.</source>
        <translation>The simulated service could not be started.</translation>
    </message>
    <message id="first_demo_ended">
        <source>The simulated service stopped (exit code %1).</source>
        <translation>The simulated service stopped (exit code %1).</translation>
    </message>
    <message id="first_demo_crashed">
        <source>The simulated service ended unexpectedly.</source>
        <translation>The simulated service ended unexpectedly.</translation>
    </message>
    <message id="first_demo_timeout">
        <source>The simulated service was not ready within %1 seconds.</source>
        <translation>The simulated service was not ready within %1 seconds.</translation>
    </message>
    <message id="login_demo_hint">
        <source>Demo account: %1, password: %2</source>
        <translation>Demo account: %1, password: %2</translation>
    </message>
</context>
</TS>
