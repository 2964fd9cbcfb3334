/*
 * Builds throwaway X.509 certificates in memory with OpenSSL: two self-signed CAs, and server
 * certificates below them that are valid, misnamed, expired or signed by the second CA. Keys and
 * certificates are held by smart pointers while in use and handed out as PEM text. The fixed set
 * is made on first use and then shared. Certificates issued later parse the first CA back from
 * that PEM and go through the same signing path.
 */
#include "test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace pelorin::testing_pki {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  return key;
}

// The context names issuer and subject because some values are computed from them: "hash" digests
// the subject's public key, so the key must already be set in `cert`.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  // X509_add_ext appends a copy (-1 means at the end), so `ext` still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// issuer/issuer_key null: self-signed.
CertPtr MakeCertificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                        bool is_ca, const char* alt_names, long not_before_s, long not_after_s) {
  static long serial = 1;
  CertPtr cert(X509_new());
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Both limits are seconds relative to now; a negative value lies in the past.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before_s);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after_s);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // When self-signed, the issuer name is read from the certificate's own subject, so the subject
  // must be filled in first.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (is_ca) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, alt_names);
  }
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers every field and extension set above.
  Check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

std::string CertPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own buffer, so the text is copied before BIO_free.
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // The null cipher writes the key unencrypted, so reading it back needs no password.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

constexpr long kDay = 24 * 3600;

TestPki Make() {
  TestPki pki;
  KeyPtr ca_key = NewKey();
  CertPtr ca = MakeCertificate(ca_key.get(), "Pelorin Test CA", nullptr, nullptr, true, nullptr,
                               -kDay, 30 * kDay);
  KeyPtr other_key = NewKey();
  CertPtr other = MakeCertificate(other_key.get(), "Other Test CA", nullptr, nullptr, true, nullptr,
                                  -kDay, 30 * kDay);
  pki.ca_pem = CertPem(ca.get());
  pki.ca_key_pem = KeyPem(ca_key.get());
  pki.other_ca_pem = CertPem(other.get());

  auto leaf = [&](X509* issuer, EVP_PKEY* issuer_key, const char* names, long from, long to) {
    KeyPtr key = NewKey();
    CertPtr cert =
        MakeCertificate(key.get(), "log server", issuer, issuer_key, false, names, from, to);
    return CertifiedKey{CertPem(cert.get()), KeyPem(key.get())};
  };
  const char* local = "DNS:localhost,IP:127.0.0.1";
  pki.server = leaf(ca.get(), ca_key.get(), local, -kDay, 30 * kDay);
  pki.wrong_name = leaf(ca.get(), ca_key.get(), "DNS:wrong.example", -kDay, 30 * kDay);
  // Valid from ten days ago until one day ago, with the right names and CA, so only the date is
  // wrong.
  pki.expired = leaf(ca.get(), ca_key.get(), local, -10 * kDay, -kDay);
  // Names and dates match `server`; only the issuer differs.
  pki.foreign = leaf(other.get(), other_key.get(), local, -kDay, 30 * kDay);
  return pki;
}

}  // namespace

const TestPki& Pki() {
  // Initialised once even if threads race here; if Make throws, the next call tries again.
  static const TestPki pki = Make();
  return pki;
}

CertifiedKey IssueServerKey(const std::string& alt_names) {
  const TestPki& pki = Pki();
  // The BIO reads the string in place, which works because `pki` refers to the static set.
  BIO* cert_bio = BIO_new_mem_buf(pki.ca_pem.data(), static_cast<int>(pki.ca_pem.size()));
  CertPtr ca(PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr));
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(pki.ca_key_pem.data(), static_cast<int>(pki.ca_key_pem.size()));
  KeyPtr ca_key(PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr));
  BIO_free(key_bio);
  // A failed parse gives null; both BIOs are already freed when this throws.
  Check(ca != nullptr && ca_key != nullptr, "CA");
  KeyPtr key = NewKey();
  CertPtr cert = MakeCertificate(key.get(), "log server", ca.get(), ca_key.get(), false,
                                 alt_names.c_str(), -kDay, 30 * kDay);
  return CertifiedKey{CertPem(cert.get()), KeyPem(key.get())};
}

}  // namespace pelorin::testing_pki
