// The checks a front end makes on the stored settings before it starts a
// job, so that a batch which cannot authorise a single request is refused at
// once instead of failing file after file. Any thread; nothing here asks the
// credential store, it reads what the caller loaded.
#pragma once

#include "settings/settings_file.h"

#include <optional>
#include <string>

namespace qiravox {

// Whether credentials_refusal looks at the settings of `provider_name` at
// all, so a front end asks the credential store only when it will.
bool checks_credentials(const std::string& provider_name);

// The refusal text when the settings lack the keys the requests of
// `provider_name` need, nothing when the job may start: Baidu its API Key
// and Secret Key, Tencent its SecretId and SecretKey, Aliyun its AppKey and
// a token or the AccessKey pair, Doubao its API key or APP ID and Access
// Token. `settings` holds the file, the store and the environment already
// merged. The text of the three first names the missing keys, the settings
// file's keys and the environment variables; a front end adds where its
// users type them. When the credential store could not be read the text
// says so, since a stored key is then unusable as well.
std::optional<std::string> credentials_refusal(const std::string& provider_name,
                                               const SettingsSnapshot& settings);

} // namespace qiravox
