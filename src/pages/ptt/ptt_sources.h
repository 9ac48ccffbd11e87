#pragma once
// Push-to-talk from several sources at once -- the on-screen button, the space bar, the global
// key, a push-to-talk device -- as one hold: pressed() when the first goes down, released() when
// the last comes up. Holding two of them is still one transmission.
// Thread: UI thread.

#include <QObject>

namespace vorlink {

class PttSources : public QObject {
    Q_OBJECT
public:
    explicit PttSources(QObject *parent = nullptr);
    ~PttSources() override;

    // A source with a pressed and a released signal.
    template<typename Source>
    void add(Source *source, void (Source::*pressedSignal)(), void (Source::*releasedSignal)())
    {
        const unsigned bit = 1u << m_count++;
        connect(source, pressedSignal, this, [this, bit] { setHeld(bit, true); });
        connect(source, releasedSignal, this, [this, bit] { setHeld(bit, false); });
    }
    // The global key and the chosen push-to-talk device (PttInputs), which listen for as long as
    // this object lives.
    void addGlobal();

    bool isHeld() const { return m_held != 0; }

Q_SIGNALS:
    void pressed();
    void released();

private:
    void setHeld(unsigned bit, bool held);

    unsigned m_held = 0;
    int m_count = 0;
    bool m_global = false;
};

} // namespace vorlink
