// Owning handles for OpenSSL objects, each released with its own OpenSSL free function.
#include "archive/crypto/openssl_handles.h"

#include <openssl/evp.h>

void CipherContextFreer::operator()(EVP_CIPHER_CTX* context) const noexcept
{
    EVP_CIPHER_CTX_free(context);
}

void MacFreer::operator()(EVP_MAC* mac) const noexcept
{
    EVP_MAC_free(mac);
}

void MacContextFreer::operator()(EVP_MAC_CTX* context) const noexcept
{
    EVP_MAC_CTX_free(context);
}
