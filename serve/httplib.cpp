/*
 * Opens the HTTP library at run time and fills one static table with its functions. Once that has
 * succeeded, later calls return the same table; after a failure the next call tries again from the
 * start.
 */
#include "httplib.h"

#include <dlfcn.h>

// The soname that the package depends on.
static const char* const LIBRARY = "libmicrohttpd.so.12";

const HttpLibrary* httpLibrary(std::string& reason) {
    static HttpLibrary library;
    static bool loaded = false;
    if (loaded)
        return &library;
    void* handle = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        reason = error != nullptr ? error : LIBRARY;
        return nullptr;
    }
    bool found = true;
    // The type to cast to is taken from the table's own field, so each pointer gets the signature
    // that the library's header declares. Only the first name not found goes into the reason.
    const auto load = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (function == nullptr && found) {
            found = false;
            reason = std::string(LIBRARY) + " has no " + name;
        }
    };
    load(library.start_daemon, "MHD_start_daemon");
    load(library.stop_daemon, "MHD_stop_daemon");
    load(library.quiesce_daemon, "MHD_quiesce_daemon");
    load(library.lookup_connection_value, "MHD_lookup_connection_value");
    load(library.get_connection_values, "MHD_get_connection_values");
    load(library.get_connection_info, "MHD_get_connection_info");
    load(library.create_response_from_buffer, "MHD_create_response_from_buffer");
    load(library.create_response_from_callback, "MHD_create_response_from_callback");
    load(library.add_response_header, "MHD_add_response_header");
    load(library.queue_response, "MHD_queue_response");
    load(library.destroy_response, "MHD_destroy_response");
    if (!found)
        return nullptr;
    // The library stays open from here on, since the table's pointers are valid only while it is
    // loaded.
    loaded = true;
    return &library;
}
