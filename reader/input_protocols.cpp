#include "reader/input_protocols.h"

#include <sys/stat.h>

#include <cstring>

#include "language/translation.h"

namespace {

constexpr char kFiles[] = "file";

// The network's protocols FFmpeg reads inputs through, and rtsp, its
// demuxer's; then crypto, whose URL wraps another of them.
constexpr char kWithNetwork[] =
    "file,http,https,httpproxy,tcp,tls,udp,udplite,rtp,srtp,rtsp,rtmp,rtmps,rtmpt,rtmpts,"
    "ffrtmphttp,mmsh,mmst,ftp,sftp,gopher,gophers,sctp,srt,rist,amqp,zmq,ipfs,ipns,crypto";

// The characters FFmpeg takes for a protocol's name.
constexpr char kSchemeCharacters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";

// "crypto:" or "crypto+", before the URL crypto reads.
constexpr size_t kCryptoPrefix = 7;

bool Listed(const char *list, const std::string &name) {
  const std::string all = std::string(",") + list + ",";
  return all.find("," + name + ",") != std::string::npos;
}

}  // namespace

const char *AllowedProtocols(bool network) { return network ? kWithNetwork : kFiles; }

std::string ProtocolOf(const std::string &url) {
  const size_t length = std::strspn(url.c_str(), kSchemeCharacters);
  if (url.compare(0, 8, "subfile,") == 0 && url.find(':') != std::string::npos) return "subfile";
  if (length == 0 || length >= url.size() || url[length] != ':') return "file";
  std::string name = url.substr(0, length);
  const size_t plus = name.find('+');  // "crypto+http://...": crypto over http
  return plus == std::string::npos ? name : name.substr(0, plus);
}

bool MayOpen(const std::string &url, bool network, std::string *error) {
  const std::string protocol = ProtocolOf(url);
  if (Listed(AllowedProtocols(network), protocol)) {
    // What crypto: or crypto+ wraps is held to the same list.
    return protocol != "crypto" || MayOpen(url.substr(kCryptoPrefix), network, error);
  }
  if (Listed(kWithNetwork, protocol)) {
    *error = Format(_("'%s' is read through FFmpeg's %s: protocol, which only --allow-network "
                      "allows"),
                    url.c_str(), protocol.c_str());
    return false;
  }
  struct stat status;
  *error = stat(url.c_str(), &status) == 0
               ? Format(_("'%s' names FFmpeg's %s: protocol, which vantrel does not read; for "
                          "the file of that name, write ./%s"),
                        url.c_str(), protocol.c_str(), url.c_str())
               : Format(_("'%s' names FFmpeg's %s: protocol, which vantrel does not read: it "
                          "reads files, and with --allow-network the network"),
                        url.c_str(), protocol.c_str());
  return false;
}

std::string FileReached(const std::string &url) {
  const std::string protocol = ProtocolOf(url);
  if (protocol == "file") return url.compare(0, 5, "file:") == 0 ? url.substr(5) : url;
  if (protocol == "crypto") return FileReached(url.substr(kCryptoPrefix));
  return {};
}
