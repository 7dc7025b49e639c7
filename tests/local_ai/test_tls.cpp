/*
 * Builds, once per process, a self-signed P-256 authority and a server certificate signed by it.
 * The authority is written as PEM to a temporary file, and the server certificate and key are
 * loaded into a server SSL_CTX. make_certificate serves both roles. With no issuer it signs itself
 * and is marked as a CA. With an issuer it becomes a leaf for server authentication that lists the
 * provider hosts as alternative names. test_tls keeps the result in a function-local static whose
 * destructor removes the file and frees the context at process exit.
 */
#include "local_ai/test_tls.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tavro::testing_support {
namespace {

// Parses one extension value in the OpenSSL config syntax and throws if it cannot be parsed. The
// context carries the issuer so key-identifier extensions can read the signer's keys. X509_add_ext
// stores its own copy, so the parsed extension is freed here.
void add_extension(X509* issuer, X509* subject, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("certificate extension");
  X509_add_ext(subject, extension, -1);
  X509_EXTENSION_free(extension);
}

X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                       long serial) {
  X509* certificate = X509_new();
  // Version value 2 means X.509 v3, which the extensions added below need.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  // Valid from one hour in the past, so small clock differences do not make it not-yet-valid,
  // until seven days (7 * 86400 seconds) ahead.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A null issuer means self-signed: the certificate names itself as issuer and is its own signer
  // for the extensions.
  X509* signer = issuer != nullptr ? issuer : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  add_extension(signer, certificate, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    add_extension(signer, certificate, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(signer, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // keyid copies the issuer's subject key identifier, which is why the authority gets one when
    // it is made.
    add_extension(signer, certificate, NID_authority_key_identifier, "keyid");
    add_extension(signer, certificate, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(signer, certificate, NID_ext_key_usage, "serverAuth");
    add_extension(signer, certificate, NID_subject_alt_name,
                  "DNS:api.anthropic.com,DNS:openrouter.ai,DNS:api.z.ai,DNS:api.openai.com,"
                  "DNS:generativelanguage.googleapis.com,DNS:api.mistral.ai,DNS:api.groq.com,"
                  "DNS:api.tavro.app,DNS:login.tavro.app");
  }
  // Signing comes last so the signature covers every extension above; issuer_key must be the
  // private key of the signer.
  X509_sign(certificate, issuer_key, EVP_sha256());
  return certificate;
}

TestTls make_test_tls() {
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* server_key = EVP_EC_gen("P-256");
  if (ca_key == nullptr || server_key == nullptr) throw std::runtime_error("key generation");
  // The authority takes serial 1 and the server serial 2, so serials under this issuer differ.
  X509* ca = make_certificate(ca_key, "Tavro Test Authority", nullptr, ca_key, 1);
  X509* server = make_certificate(server_key, "Tavro Test Server", ca, ca_key, 2);

  TestTls tls;
  std::string pattern = (std::filesystem::temp_directory_path() / "tavro-ca-XXXXXX").string();
  // mkstemp rewrites the trailing XXXXXX in place, so pattern then holds the real path stored in
  // ca_file.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  FILE* file = ::fdopen(fd, "w");
  PEM_write_X509(file, ca);
  std::fclose(file);
  tls.ca_file = pattern;

  tls.server = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(tls.server, server);
  SSL_CTX_use_PrivateKey(tls.server, server_key);
  // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the local
  // ones are released.
  X509_free(ca);
  X509_free(server);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(server_key);
  return tls;
}

}  // namespace

const TestTls& test_tls() {
  struct Holder {
    TestTls tls = make_test_tls();
    ~Holder() {
      std::error_code ignored;
      std::filesystem::remove(tls.ca_file, ignored);
      SSL_CTX_free(tls.server);
    }
  };
  // The language runs this initialiser once, even with concurrent first calls, and runs the
  // destructor at exit.
  static const Holder holder;
  return holder.tls;
}

}  // namespace tavro::testing_support
