/*
 * A bounded FIFO of chunks: keep() evicts and counts the oldest at the cap, and takeAll() hands
 * the queue over by swap and resets the count.
 */
#include "voice_backlog.h"

namespace vorlink {

void VoiceBacklog::keep(const QByteArray &chunk)
{
    if (int(m_chunks.size()) >= kMaxChunks) {
        m_chunks.pop_front();
        ++m_dropped;
    }
    m_chunks.push_back(chunk);
}

std::deque<QByteArray> VoiceBacklog::takeAll()
{
    std::deque<QByteArray> out;
    out.swap(m_chunks);
    m_dropped = 0;
    return out;
}

void VoiceBacklog::clear()
{
    m_chunks.clear();
    m_dropped = 0;
}

} // namespace vorlink
