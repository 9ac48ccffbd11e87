#pragma once
// The first-start screen (route "/firststart", only when no deployment file was found): a
// welcome, and the two ways on: open the deployment file the operator received, or try the
// demo on the simulated service; and a way to quit. A view over a FirstStart, which does the work
// and says when the sign-in screen may open (the shell then replaces this screen).
// Thread: UI thread.

#include <QWidget>

class QFileDialog;
class QLabel;

namespace vorlink {

class FirstStart;
class MyButton;
class ProgressIndicator;

class FirstStartPage : public QWidget {
    Q_OBJECT
public:
    explicit FirstStartPage(FirstStart *model, QWidget *parent = nullptr);

    MyButton *openButton() const { return m_open; }
    MyButton *demoButton() const { return m_demo; }
    QLabel *demoNote() const { return m_demoNote; }
    QLabel *quitLink() const { return m_quit; }
    // The activity indicator and its text, shown while the demo's service starts.
    QWidget *busyRow() const { return m_busy; }
    QLabel *errorText() const { return m_error; }
    // The open file dialog while it is open (object name "deploymentFileDialog").
    QFileDialog *fileDialog() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void refresh();
    void chooseFile();

    FirstStart *m_model;
    QLabel *m_title;
    QLabel *m_intro;
    MyButton *m_open;
    QLabel *m_openNote;
    MyButton *m_demo;
    QLabel *m_demoNote;
    QWidget *m_busy;
    ProgressIndicator *m_spinner;
    QLabel *m_busyText;
    QLabel *m_error;
    QLabel *m_quit;
};

} // namespace vorlink
