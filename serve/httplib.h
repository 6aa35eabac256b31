#ifndef TESSALOAM_SERVE_HTTPLIB_H
#define TESSALOAM_SERVE_HTTPLIB_H

// The HTTP server library, loaded only by the command that serves: linked into tessaloam, it and
// the TLS library it brings would be loaded, and their relocations paid for, at every start of
// every command.

#include <microhttpd.h>
#include <string>

struct HttpLibrary {
    decltype(&MHD_start_daemon) start_daemon;
    decltype(&MHD_stop_daemon) stop_daemon;
    decltype(&MHD_quiesce_daemon) quiesce_daemon;
    decltype(&MHD_lookup_connection_value) lookup_connection_value;
    decltype(&MHD_get_connection_values) get_connection_values;
    decltype(&MHD_get_connection_info) get_connection_info;
    decltype(&MHD_create_response_from_buffer) create_response_from_buffer;
    decltype(&MHD_create_response_from_callback) create_response_from_callback;
    decltype(&MHD_add_response_header) add_response_header;
    decltype(&MHD_queue_response) queue_response;
    decltype(&MHD_destroy_response) destroy_response;
};

// The library, or nullptr with the reason set when it cannot be loaded.
const HttpLibrary* httpLibrary(std::string& reason);

#endif
