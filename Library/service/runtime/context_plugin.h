// The register/copy/delete code of our runtime plugins, written once. A
// plugin keeps a State for a context under its id and ends it with the
// context. A plugin registered while the context's blocks count against no
// memory limit (memory::counts: the plugins of a call's set-up, registered
// before its limit) keeps its state in its own block, behind the runtime's
// record of the plugin, which the runtime releases with the context: one
// block for both, counted as before (not at all). Any other state, and every
// copy's, is a block of malloc (plain_objects.h). When the runtime copies a
// context (soap_copy) it calls the plugin's fcopy, and it ends the copy's
// plugin only when there is one: so a plugin whose state is `copied` gives
// the copy a State of its own (State's copy constructor, then `adjustCopy`),
// and one without shares the original's state, which only the original ends.
//
//   constexpr plugins::Spec<State> kPlugin{"kavorm-x", true, attach};
//   plugins::install<State, kPlugin>(soap);   State* st = plugins::stateOf<State>(soap, kPlugin.id);
#pragma once

#include "service/plugins/reply_memory.h"
#include "service/runtime/plain_objects.h"
#include "soapH.h"

#include <cstddef>
#include <new>

namespace kavorm::plugins {

template <typename State>
struct Spec {
    const char* id;
    bool copied;
    // Sets a new state up: saves the runtime's hooks that the plugin replaces
    // and sets its own; `arg` is the argument given to install. Returns 0 or
    // the toolkit's code, with the context unchanged. May be null.
    int (*attach)(struct soap* soap, State& state, void* arg) = nullptr;
    // Adjusts a copy made for a copied context. May be null.
    void (*adjustCopy)(State& copy) = nullptr;
    // Releases what the state holds before it ends. May be null.
    void (*release)(struct soap* soap, State& state) = nullptr;
};

// The state of the plugin `id` of `soap` (`id` its Spec's id itself); null
// for no context or no plugin. Every plugin of our contexts is registered by
// install() below, under the address of its Spec's id: a plugin is found by
// that address alone, without the runtime's lookup, which compares the id's
// text with every plugin registered after the one looked up (a lookup that
// the memory limit makes for every allocation and release).
template <typename State>
State* stateOf(struct soap* soap, const char* id) {
    if (!soap)
        return nullptr;
    for (const struct soap_plugin* p = soap->plugins; p; p = p->next) {
        if (p->id == id)
            return static_cast<State*>(p->data);
    }
    return nullptr;
}

namespace detail {

// The runtime's record of a plugin with room for its state behind it.
template <typename State>
struct Block {
    struct soap_plugin plugin;
    alignas(State) unsigned char state[sizeof(State)];
};

// Whether a State can be kept behind the record in a block of SOAP_MALLOC.
template <typename State>
constexpr bool fitsBlock = alignof(State) <= alignof(std::max_align_t);

template <typename State, const Spec<State>& S>
void release(struct soap* soap, State* state) {
    if constexpr (S.release != nullptr) {
        if (state)
            S.release(soap, *state);
    }
}

// The fdelete of a state in a block of its own.
template <typename State, const Spec<State>& S>
void deleteState(struct soap* soap, struct soap_plugin* p) {
    auto* state = static_cast<State*>(p->data);
    release<State, S>(soap, state);
    deletePlain(state);
    p->data = nullptr;
}

// The fdelete of a state behind the plugin's record: the runtime releases
// the block after it.
template <typename State, const Spec<State>& S>
void deleteStateInRecord(struct soap* soap, struct soap_plugin* p) {
    auto* state = static_cast<State*>(p->data);
    release<State, S>(soap, state);
    if (state)
        state->~State();
    p->data = nullptr;
}

// The copy's record is the runtime's own, without room: the copy's state
// is a block of its own.
template <typename State, const Spec<State>& S>
int copyState(struct soap*, struct soap_plugin* dst, struct soap_plugin* src) {
    State* copy = newPlain<State>(*static_cast<const State*>(src->data));
    if (!copy)
        return SOAP_EOM;
    if constexpr (S.adjustCopy != nullptr)
        S.adjustCopy(*copy);
    dst->data = copy;
    dst->fdelete = deleteState<State, S>;
    return SOAP_OK;
}

// Sets the plugin up in `p`, its state in `room` (behind the record) or,
// for null, in a block of its own.
template <typename State, const Spec<State>& S>
int createState(struct soap* soap, struct soap_plugin* p, void* arg, void* room) {
    State* state = room ? new (room) State() : newPlain<State>();
    if (!state)
        return SOAP_EOM;
    if constexpr (S.attach != nullptr) {
        if (int rc = S.attach(soap, *state, arg)) {
            if (room)
                state->~State();
            else
                deletePlain(state);
            return rc;
        }
    }
    p->id = S.id;
    p->data = state;
    p->fcopy = S.copied ? copyState<State, S> : nullptr;
    p->fdelete = room ? deleteStateInRecord<State, S> : deleteState<State, S>;
    return SOAP_OK;
}

}  // namespace detail

// Puts `ours` in one of the context's hooks, keeping the hook it replaces in
// `kept`: the plugin's hook calls on to it (or does its work when it is null).
template <typename Hook>
void takeHook(Hook& hook, Hook& kept, Hook ours) {
    kept = hook;
    hook = ours;
}

// Registers the plugin on `soap`, as the runtime's soap_register_plugin_arg
// does (at the head of the context's plugins, in a block of SOAP_MALLOC that
// the runtime releases with the context): returns 0, with nothing done when
// the context already has the plugin, or the toolkit's code.
template <typename State, const Spec<State>& S>
int install(struct soap* soap, void* arg = nullptr) {
    if (stateOf<State>(soap, S.id))
        return SOAP_OK;
    const bool inRecord = detail::fitsBlock<State> && !memory::counts(soap);
    auto* p = static_cast<struct soap_plugin*>(
        SOAP_MALLOC(soap, inRecord ? sizeof(detail::Block<State>) : sizeof(struct soap_plugin)));
    if (!p)
        return soap->error = SOAP_EOM;
    *p = soap_plugin{};
    void* room = inRecord ? reinterpret_cast<detail::Block<State>*>(p)->state : nullptr;
    if (int rc = detail::createState<State, S>(soap, p, arg, room)) {
        SOAP_FREE(soap, p);
        return soap->error = rc;
    }
    p->next = soap->plugins;
    soap->plugins = p;
    return SOAP_OK;
}

}  // namespace kavorm::plugins
