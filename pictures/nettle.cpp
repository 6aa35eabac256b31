/*
 * Loads nettle at run time and encodes bytes in base64, directly or after hashing them with
 * SHA-256. loadNettle must have returned true before either encoder is called, since both call
 * through the pointers in loaded, which are null until then.
 */
#include "nettle.h"

#include <cstdint>
#include <dlfcn.h>
#include <nettle/base64.h>
#include <nettle/sha2.h>

namespace {

struct Nettle {
    decltype(&nettle_sha256_init) sha256Init = nullptr;
    decltype(&nettle_sha256_update) sha256Update = nullptr;
    decltype(&nettle_sha256_digest) sha256Digest = nullptr;
    decltype(&nettle_base64_encode_raw) base64EncodeRaw = nullptr;
};

Nettle loaded;

template <typename F> bool bind(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

bool loadNettle(std::string& reason) {
    // One pointer can speak for all four, because loaded is assigned only after every lookup has
    // succeeded.
    if (loaded.base64EncodeRaw != nullptr)
        return true;
    // Kept loaded for the rest of the run, as a linked library would be.
    void* library = dlopen(NETTLE_SONAME, RTLD_NOW | RTLD_LOCAL);
    // Filled apart from loaded, so that a failed lookup leaves no half-bound set and a later call
    // tries again.
    Nettle bound;
    if (library == nullptr || !bind(library, "nettle_sha256_init", bound.sha256Init) ||
        !bind(library, "nettle_sha256_update", bound.sha256Update) ||
        !bind(library, "nettle_sha256_digest", bound.sha256Digest) ||
        !bind(library, "nettle_base64_encode_raw", bound.base64EncodeRaw)) {
        const char* error = dlerror();
        reason = error != nullptr ? error : "cannot load " NETTLE_SONAME;
        return false;
    }
    loaded = bound;
    return true;
}

std::string base64(const std::string& bytes) {
    // Base64 turns each 3 bytes, or the remainder, into 4 characters, so the 32 bytes of a digest
    // need 44.
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    loaded.base64EncodeRaw(&text[0], bytes.size(),
                           reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return text;
}

std::string sha256Base64(const std::string& bytes) {
    sha256_ctx context;
    loaded.sha256Init(&context);
    loaded.sha256Update(&context, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    loaded.sha256Digest(&context, sizeof digest, digest);
    // The raw digest bytes are encoded, not their hexadecimal form, as the sha256 sources of a
    // content security policy require.
    return base64(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}
