#pragma once
// The voice captured between a press of the push-to-talk button and the grant of the floor,
// when the session talks at once: kept in capture order and sent, still in order, once the
// floor is the console's.
//
// At most kMaxChunks chunks (2 s of 20 ms chunks) are kept; beyond that the oldest go. The
// newest are the ones worth keeping: what follows the grant is the live voice, and only the
// newest chunks join it without a hole, so the listener hears one unbroken stretch of speech
// that starts late rather than a beginning, a jump and an end. A floor that takes this long is
// the exception, and the press then loses its start as it did before talking at once.
//
// Thread: the session's (UI) thread.

#include <QByteArray>

#include <deque>

namespace vorlink {

class VoiceBacklog {
public:
    static constexpr int kMaxChunks = 100;

    void keep(const QByteArray &chunk);
    // The kept chunks, oldest first; the backlog is empty afterwards.
    std::deque<QByteArray> takeAll();
    void clear();
    int size() const { return int(m_chunks.size()); }
    bool isEmpty() const { return m_chunks.empty(); }
    // Chunks dropped for the cap since the last clear() or takeAll().
    int dropped() const { return m_dropped; }

private:
    std::deque<QByteArray> m_chunks;
    int m_dropped = 0;
};

} // namespace vorlink
