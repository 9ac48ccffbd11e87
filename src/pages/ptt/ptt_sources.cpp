/*
 * Merges several push-to-talk sources into one hold: each added source gets one bit of m_held, and
 * pressed or released fires only when the mask leaves or reaches zero. addGlobal adds the shared
 * key and device once and acquires them; the destructor releases them.
 */
#include "ptt_sources.h"

#include "global_ptt_key.h"
#include "ptt_input_device.h"
#include "ptt_inputs.h"

namespace vorlink {

PttSources::PttSources(QObject *parent)
    : QObject(parent)
{
}

PttSources::~PttSources()
{
    if (m_global)
        PttInputs::instance()->release();
}

void PttSources::addGlobal()
{
    if (m_global)
        return;
    m_global = true;
    PttInputs *inputs = PttInputs::instance();
    add(inputs->key(), &GlobalPttKey::pressed, &GlobalPttKey::released);
    add(inputs->device(), &PttInputDevice::pressed, &PttInputDevice::released);
    inputs->acquire();
}

void PttSources::setHeld(unsigned bit, bool held)
{
    const bool before = m_held != 0;
    // E.g. two sources held gives mask 3; releasing the first leaves 2, still held, so no signal
    // fires.
    m_held = held ? (m_held | bit) : (m_held & ~bit);
    const bool after = m_held != 0;
    if (after && !before)
        emit pressed();
    else if (before && !after)
        emit released();
}

} // namespace vorlink
