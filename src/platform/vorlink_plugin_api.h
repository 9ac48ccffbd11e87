/*
 * The C interface between the VorLink host and its plug-ins.
 *
 * A plug-in is a shared library named <name>_plugin.so placed beside the host executable (or in a
 * folder of VORLINK_PLUGIN_PATH). It exports exactly one function,
 *
 *     void <Name>CApiRegisterWithRegistrar(VorlinkRegistrarRef registrar);
 *
 * where <Name> is the camel-cased library name ("wave_sink_plugin" -> "WaveSinkPlugin"; the host
 * knows the spelling of its own plug-ins, e.g. "wavesink_plugin" -> "WaveSinkPlugin"). The host
 * calls it once, on its UI thread, after loading the library.
 *
 * The plug-in links nothing of the host: every service is reached through the function table
 * returned by vorlinkHostApi(registrar). Messages are opaque byte strings; channels that carry
 * values use the standard codecs documented in standard_codec.h, which the plug-in compiles in
 * itself. No C++ object ever crosses this boundary.
 *
 * Memory: byte buffers passed in either direction are borrowed for the duration of the call only;
 * the receiver copies what it keeps. Channel names are NUL-terminated UTF-8 and also borrowed.
 *
 * Threads: handlers and reply callbacks are always called on the host's UI thread. A plug-in may
 * call `send` from any thread (the message is queued to the UI thread, in call order), and it may
 * answer an incoming message with `sendReply` from any thread and at any later time (the reply is
 * queued to the UI thread), so that slow work such as opening an audio device runs on a thread of
 * the plug-in and never on the host's UI thread. Both stay safe while the host shuts down: once
 * it has begun to (before it destroys the plug-in objects) messages sent are dropped, and replies
 * whose sender is gone are dropped, so a plug-in thread needs no knowledge of the host's state.
 * The handles themselves stay valid until the plug-in's destroy callback has returned. Every
 * other function must be called on the UI thread.
 */
#ifndef VORLINK_PLUGIN_API_H
#define VORLINK_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORLINK_PLUGIN_API_VERSION 1

/* Owned by the host; lives until the host shuts down and has destroyed every plug-in object. */
typedef struct VorlinkRegistrar *VorlinkRegistrarRef;
/* Owned by the host; valid as long as the registrar. */
typedef struct VorlinkMessenger *VorlinkMessengerRef;
/* One per incoming message; answered exactly once with sendReply, which releases it. */
typedef struct VorlinkReplyHandle *VorlinkReplyHandleRef;

/* Called on the UI thread for every message sent to a channel the plug-in handles. */
typedef void (*VorlinkMessageHandler)(const uint8_t *message, size_t size, VorlinkReplyHandleRef reply,
                                      void *userData);
/* Called on the UI thread with the reply to a message the plug-in sent; an empty reply means no
 * handler (or, for method channels, "not implemented"). */
typedef void (*VorlinkReplyCallback)(const uint8_t *reply, size_t size, void *userData);
/* Destroys an object that the plug-in handed to the registrar. */
typedef void (*VorlinkDestroyCallback)(void *object);

typedef struct VorlinkHostApi {
    uint32_t version; /* VORLINK_PLUGIN_API_VERSION of the host */
    VorlinkMessengerRef (*messenger)(VorlinkRegistrarRef registrar);
    /* Installs (or, with handler NULL, removes) the handler of a channel. A later call for the
     * same channel replaces the earlier handler. */
    void (*setMessageHandler)(VorlinkMessengerRef messenger, const char *channel,
                              VorlinkMessageHandler handler, void *userData);
    /* Sends a message to the host side of a channel. onReply may be NULL. Any thread. */
    void (*send)(VorlinkMessengerRef messenger, const char *channel, const uint8_t *message, size_t size,
                 VorlinkReplyCallback onReply, void *userData);
    /* Answers an incoming message; size 0 is the empty reply. Releases the handle. Any thread. */
    void (*sendReply)(VorlinkReplyHandleRef reply, const uint8_t *data, size_t size);
    /* Hands an object to the registrar, which calls destroy(object) when it goes away (in the
     * reverse order of hand-over, after the plug-in's channel handlers have been removed). */
    void (*addPlugin)(VorlinkRegistrarRef registrar, void *object, VorlinkDestroyCallback destroy);
} VorlinkHostApi;

/* The registrar handle points at a structure whose first member is the host's function table. */
static inline const VorlinkHostApi *vorlinkHostApi(VorlinkRegistrarRef registrar)
{
    return *(const VorlinkHostApi *const *)(const void *)registrar;
}

typedef void (*VorlinkRegisterFunction)(VorlinkRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* VORLINK_PLUGIN_API_H */
