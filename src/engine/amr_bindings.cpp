/*
 * Wraps the opencore-amrnb C interface in static calls that fix its options, so callers never pass
 * a mode, a DTX setting or a bad-frame flag; the exit calls ignore a null instance, such as one
 * whose init failed.
 */
#include "amr_bindings.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

namespace vorlink {

void *AmrEncBindings::encoderInterfaceInit()
{
    return Encoder_Interface_init(0);
}

int AmrEncBindings::encoderInterfaceEncode(void *instance, const short *speech, unsigned char *out)
{
    return Encoder_Interface_Encode(instance, MR475, speech, out, 0);
}

void AmrEncBindings::encoderInterfaceExit(void *instance)
{
    if (instance)
        Encoder_Interface_exit(instance);
}

void *AmrDecBindings::decoderInterfaceInit()
{
    return Decoder_Interface_init();
}

void AmrDecBindings::decoderInterfaceDecode(void *instance, const unsigned char *in, short *out)
{
    Decoder_Interface_Decode(instance, in, out, 0);
}

void AmrDecBindings::decoderInterfaceExit(void *instance)
{
    if (instance)
        Decoder_Interface_exit(instance);
}

} // namespace vorlink
