// The names that several of Sealforge's operations read: instance attributes and module
// attributes, interned once.
#pragma once

#include "native/names.h"

namespace sealforge {

// Being inline, each name is one object shared by all files that include this header, and it can
// serve as the template argument of native::store_argument.
inline const native::Name kOutputPath("ms_OutputPath");
inline const native::Name kCommonName("ms_CommonName");
inline const native::Name kDomain("ms_Domain");
inline const native::Name kEmail("ms_Email");
// Used on the ACME object and on the facade, each holding its own value.
inline const native::Name kProvider("me_Provider");
inline const native::Name kChallengeToken("Challenge_Token");
inline const native::Name kChallengeContent("Challenge_Content");
inline const native::Name kAcmeURL("ms_AcmeURL");
// This and the next two carry phase 1's results to phase 2.
inline const native::Name kClient("client");
inline const native::Name kOrder("order");
inline const native::Name kHttpChall("http_chall");
inline const native::Name kProviderEnum("ENUM_SSL_PROVIDER");
inline const native::Name kDatetime("datetime");
inline const native::Name kX509("x509");
inline const native::Name kSerialization("serialization");
inline const native::Name kAcmeCryptoUtil("acme_crypto_util");

}  // namespace sealforge
