// The protocols of FFmpeg an input may be read through, and the files they
// reach. By default an input is files only; network input is the user's
// choice. Protocols that read other URLs (concat:, subfile:, cache:,
// async:) are never opened: what they reach could not be told apart from the
// output.
#pragma once

#include <string>

// FFmpeg's protocol_whitelist for an input: "file", and with `network` the
// network's protocols and crypto (whose URL wraps another, see FileReached).
const char *AllowedProtocols(bool network);

// The protocol FFmpeg opens `url` with, as FFmpeg picks it: the letters
// before the first ':' ("http" for http://..., "concat" for concat:...,
// "crypto" for crypto+...), "subfile" for subfile,,...:, and "file" for a
// plain name.
std::string ProtocolOf(const std::string &url);

// True when `url` may be opened; otherwise false, with a one-line reason in
// *error naming the protocol and what would open it.
bool MayOpen(const std::string &url, bool network, std::string *error);

// The local file `url` reaches through the protocols above: the name itself
// for a plain name, what follows file:, what crypto: or crypto+ wraps. Empty
// for a network URL.
std::string FileReached(const std::string &url);
