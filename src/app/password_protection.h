// Protection of the remembered archive password with a per-user key (XChaCha20-Poly1305).
#pragma once

#include <QString>

#include <optional>

// The protected form: "v1:" + base64(nonce || ciphertext with tag).
inline constexpr char protected_prefix[] = "v1:";

namespace brindle::app {

bool is_protected_form(const QString& stored);

// Encrypts the password with the per-user key in $XDG_DATA_HOME/brindle/memorybank.key, which is
// created (32 random bytes, mode 0600, written under a temporary name and moved into place) when
// missing, and replaced by a fresh key when it is a file of ours of another size (cut short, say):
// what was protected with the lost key then reads as empty. Returns nothing when no usable key can
// be had: the key file is readable by others, not a regular file of ours, or cannot be created.
std::optional<QString> protect_password(const QString& password);

// The password behind a protected value; empty when it cannot be decrypted (no key, other key,
// damaged text). A value without the prefix is not handled here: the caller takes it as is.
QString unprotect_password(const QString& stored);

} // namespace brindle::app
