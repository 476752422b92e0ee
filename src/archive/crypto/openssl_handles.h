// Owning handles for OpenSSL objects, each released with its own OpenSSL free function.
#pragma once

#include <memory>

// OpenSSL's own names for these types; its headers stay out of the engine's public headers.
struct evp_cipher_ctx_st;
struct evp_mac_st;
struct evp_mac_ctx_st;

struct CipherContextFreer
{
    void operator()(evp_cipher_ctx_st* context) const noexcept;
};

struct MacFreer
{
    void operator()(evp_mac_st* mac) const noexcept;
};

struct MacContextFreer
{
    void operator()(evp_mac_ctx_st* context) const noexcept;
};

using CipherContextHandle = std::unique_ptr<evp_cipher_ctx_st, CipherContextFreer>;
using MacHandle = std::unique_ptr<evp_mac_st, MacFreer>;
using MacContextHandle = std::unique_ptr<evp_mac_ctx_st, MacContextFreer>;
