#pragma once
// D-Bus method calls that a stop request can end. sd-bus's own calls block until the peer
// answers or the method time-out passes; these send the call, then wait on the bus and on
// the calling thread's stop event together (platform/interrupt.h), so a worker being
// stopped is never held up by a busy or hung service. A call ended that way returns
// -ECANCELED and its answer, should it come later, is dropped.

#include <systemd/sd-bus.h>

namespace solvikar {

// Sends `call` and waits for its answer (up to the bus's method time-out): what
// sd_bus_call returns, or -ECANCELED.
int BusCallMessage(sd_bus* bus, sd_bus_message* call, sd_bus_error* error, sd_bus_message** reply);

// A method call with arguments given as for sd_bus_message_append.
int BusCall(sd_bus* bus, const char* destination, const char* path, const char* interface,
            const char* member, sd_bus_error* error, sd_bus_message** reply, const char* types, ...);

// A property read; on success `reply` stands inside the property's variant of type `type`.
int BusGetProperty(sd_bus* bus, const char* destination, const char* path, const char* interface,
                   const char* member, sd_bus_error* error, sd_bus_message** reply, const char* type);

// A property of a basic type read into `out` (as sd_bus_get_property_trivial).
int BusGetPropertyTrivial(sd_bus* bus, const char* destination, const char* path, const char* interface,
                          const char* member, sd_bus_error* error, char type, void* out);

}  // namespace solvikar
