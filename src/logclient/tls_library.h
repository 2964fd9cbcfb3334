#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace pelorin {

// The TLS library's functions that the transport calls.
// clang-format off
#define PELORIN_TLS_FUNCTIONS(X) \
  X(BIO_clear_flags) \
  X(BIO_free) \
  X(BIO_get_data) \
  X(BIO_get_new_index) \
  X(BIO_meth_new) \
  X(BIO_meth_set_create) \
  X(BIO_meth_set_ctrl) \
  X(BIO_meth_set_destroy) \
  X(BIO_meth_set_puts) \
  X(BIO_meth_set_read) \
  X(BIO_meth_set_write) \
  X(BIO_new) \
  X(BIO_new_mem_buf) \
  X(BIO_set_data) \
  X(BIO_set_flags) \
  X(BIO_set_init) \
  X(ERR_clear_error) \
  X(ERR_peek_last_error) \
  X(ERR_reason_error_string) \
  X(EVP_PKEY_free) \
  X(PEM_read_bio_PrivateKey) \
  X(PEM_read_bio_X509) \
  X(SSL_CTX_check_private_key) \
  X(SSL_CTX_ctrl) \
  X(SSL_CTX_free) \
  X(SSL_CTX_get_cert_store) \
  X(SSL_CTX_new) \
  X(SSL_CTX_set_verify) \
  X(SSL_CTX_use_PrivateKey) \
  X(SSL_CTX_use_certificate) \
  X(SSL_ctrl) \
  X(SSL_do_handshake) \
  X(SSL_free) \
  X(SSL_get0_param) \
  X(SSL_get_error) \
  X(SSL_get_verify_result) \
  X(SSL_has_pending) \
  X(SSL_is_init_finished) \
  X(SSL_new) \
  X(SSL_read) \
  X(SSL_set1_host) \
  X(SSL_set_accept_state) \
  X(SSL_set_bio) \
  X(SSL_set_connect_state) \
  X(SSL_set_hostflags) \
  X(SSL_shutdown) \
  X(SSL_write) \
  X(TLS_client_method) \
  X(TLS_server_method) \
  X(X509_STORE_add_cert) \
  X(X509_VERIFY_PARAM_set1_ip_asc) \
  X(X509_free) \
  X(X509_verify_cert_error_string)
// clang-format on

// The TLS library (libssl with its libcrypto), loaded by the first connection that needs it
// rather than with the program: most runs never open one, and loading the two libraries with
// every symbol bound is a good part of the program's start. Loaded with every symbol bound like
// the program's own libraries, and never unloaded.
struct TlsLibrary {
#define PELORIN_TLS_POINTER(name) decltype(&::name) name = nullptr;
  PELORIN_TLS_FUNCTIONS(PELORIN_TLS_POINTER)
#undef PELORIN_TLS_POINTER
};

// The loaded library; throws EIOTransportError (kTransportTlsFailure) when it cannot be loaded
// or lacks one of the functions. Thread-safe.
const TlsLibrary& Tls();

}  // namespace pelorin
